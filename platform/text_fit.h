#pragma once
// How a text is fitted to the width of its box: whole at its own size when it fits, else made
// smaller down to a least size, else cut at its end, between whole characters, with an
// ellipsis. Every backend shares the rule; each only measures.
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A text's size in pixels as the backend's font draws it.
struct TextSize {
    int w = 0, h = 0;
};

// What a box shows of its text: the text (perhaps cut), the size it is drawn at, and its size.
struct FittedText {
    std::string text;
    float points = 0;
    TextSize size;
};

// The size of a text drawn at the given points, as the backend's font draws it.
using MeasureText = std::function<TextSize(const std::string& text, float points)>;

// The least size a text of the given points is made smaller to before it is cut.
float leastPoints(float points);

// The text fitted to width pixels. At least its first character stays, even if that alone is
// wider than the box.
FittedText fitText(const std::string& text, float points, int width, const MeasureText& measure);

// Before a line of a notice (lines separated by '\n'): the line is drawn large, as a room's code
// to read out.
inline constexpr char kLargeLine = '\f';

// A line of a notice broken into lines no wider than `width` pixels, as `widthOf` measures them:
// at its blanks, and a word wider than the width between whole characters. Never cut; a
// single character wider than the width stays alone on its line.
std::vector<std::string> wrapText(const std::string& line, int width, const std::function<int(const std::string&)>& widthOf);

}  // namespace platform
