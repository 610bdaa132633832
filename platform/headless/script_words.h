#pragma once
// The words of a scenario script: a line split into words, values compared as `expect`
// compares them, and text made safe to show on a terminal. Keys, whole numbers and times of
// day are the platform's input words.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_words.h"
#include "platform/value.h"

namespace platform::headless {

// What is wrong with a line; the run stops there.
struct ScriptError {
    std::string message;
};

// The words of a line, separated by blanks; a quoted text is one word, quotes included.
// Nothing when a quoted text is not closed.
std::optional<std::vector<std::string>> splitWords(const std::string& line);

// Whether an actual value holds the expected one: numbers within 0.001.
bool sameValue(const Value& actual, const Value& expected);

// The text with control characters, DEL and bytes that are not UTF-8 written as \xHH, cut
// to at most `most` bytes (whole characters and escapes) with "..." when cut.
std::string printable(std::string_view text, std::size_t most = std::string_view::npos);

}  // namespace platform::headless
