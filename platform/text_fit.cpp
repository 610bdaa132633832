#include "platform/text_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

constexpr float kStep = 0.25f;  // the painters' fonts come in quarter points
constexpr const char* kEllipsis = "\xE2\x80\xA6";

// The code point that starts at text[i], and where the next one starts.
char32_t codePointAt(const std::string& text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t ch = more == 0 ? lead : lead & (0x3F >> more);
    ++i;
    for (int k = 0; k < more && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++k, ++i)
        ch = (ch << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return ch;
}

// Marks that belong to the character before them: a cut never falls in front of one.
bool joinsPrevious(char32_t ch) {
    return (ch >= 0x0300 && ch <= 0x036F) || (ch >= 0x1AB0 && ch <= 0x1AFF) || (ch >= 0x20D0 && ch <= 0x20FF) ||
           (ch >= 0xFE00 && ch <= 0xFE0F) || (ch >= 0xFE20 && ch <= 0xFE2F) || (ch >= 0x1F3FB && ch <= 0x1F3FF) ||
           ch == 0x200D || (ch >= 0xE0100 && ch <= 0xE01EF);
}

// The byte offsets where the text may be cut: after each whole character (a code point with the
// marks that join it, a joiner joining the next one too), the end included.
std::vector<std::size_t> cutPlaces(const std::string& text) {
    std::vector<std::size_t> places;
    bool joined = false;  // the last code point was a zero-width joiner
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t ch = codePointAt(text, i);
        if (start > 0 && !joinsPrevious(ch) && !joined) places.push_back(start);
        joined = ch == 0x200D;
    }
    places.push_back(text.size());
    return places;
}

// The text's start up to place, without the blanks before the cut, and the ellipsis.
std::string cutAt(const std::string& text, std::size_t place) {
    const std::size_t kept = text.find_last_not_of(' ', place - 1);
    return text.substr(0, kept == std::string::npos ? place : kept + 1) + kEllipsis;
}

}  // namespace

float leastPoints(float points) { return std::min(points, std::max(7.0f, points * 0.5f)); }

FittedText fitText(const std::string& text, float points, int width, const MeasureText& measure) {
    FittedText fit{text, points, measure(text, points)};
    if (fit.size.w <= width || text.empty()) return fit;
    // Smaller: first as far as the width says, then a step at a time while it is still too wide.
    const float least = leastPoints(points);
    if (least < points) {
        float p = std::floor(points * float(std::max(width, 0)) / float(fit.size.w) / kStep) * kStep;
        for (p = std::max(least, std::min(p, points - kStep));; p = std::max(least, p - kStep)) {
            fit = {text, p, measure(text, p)};
            if (fit.size.w <= width || p <= least) break;
        }
        if (fit.size.w <= width) return fit;
    }
    const float p = fit.points;
    // Cut at the end: the longest run of whole characters that fits with the ellipsis.
    const std::vector<std::size_t> places = cutPlaces(text);
    if (places.size() < 2) return fit;  // one character: nothing to cut
    std::size_t fits = 0, tooWide = places.size() - 1;
    FittedText best{cutAt(text, places[0]), p, {}};
    best.size = measure(best.text, p);
    while (tooWide - fits > 1) {
        const std::size_t mid = (fits + tooWide) / 2;
        std::string cut = cutAt(text, places[mid]);
        const TextSize size = measure(cut, p);
        if (size.w <= width) {
            fits = mid;
            best = {std::move(cut), p, size};
        } else {
            tooWide = mid;
        }
    }
    return best;
}

std::vector<std::string> wrapText(const std::string& line, int width,
                                  const std::function<int(const std::string&)>& widthOf) {
    std::vector<std::string> lines;
    std::string current;
    // A word wider than the width goes on lines of its own, as much of it on each as fits.
    const auto breakWord = [&](std::string word) {
        while (widthOf(word) > width) {
            const std::vector<std::size_t> places = cutPlaces(word);
            std::size_t cut = places.front();
            for (std::size_t place : places)
                if (place < word.size() && widthOf(word.substr(0, place)) <= width) cut = place;
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        return word;
    };
    for (std::size_t at = 0; at <= line.size();) {
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        const std::string word = line.substr(at, end - at);
        at = end + 1;
        if (word.empty() && !current.empty()) continue;
        const std::string joined = current.empty() ? word : current + " " + word;
        if (widthOf(joined) <= width) {
            current = joined;
            continue;
        }
        if (!current.empty()) lines.push_back(current);
        current = breakWord(word);
    }
    if (!current.empty() || lines.empty()) lines.push_back(current);
    return lines;
}

}  // namespace platform
