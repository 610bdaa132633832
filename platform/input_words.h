#pragma once
// The words inputs are written in, by scenario scripts and recordings alike: keys by name,
// whole numbers and times of day.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Virtual-key codes are bytes.
constexpr std::uint64_t kMaxKeyCode = 255;
// A key's virtual-key code by its name, letter, digit or decimal code (a code beyond
// kMaxKeyCode as kMaxKeyCode + 1); -1 for no key.
int keyCode(std::string_view name);
// The word for a key code: a letter, a digit or a named key by its name, any other code in
// decimal, with two digits at least. keyCode reads it back.
std::string keyName(int code);

// A word of decimal digits as a whole number, however long (saturating); nothing when the
// word is not all digits.
std::optional<std::uint64_t> wholeWord(std::string_view word);

// HH:MM:SS as seconds after midnight, and back (seconds within a day).
std::optional<std::int64_t> timeOfDay(std::string_view word);
std::string timeOfDayWord(std::int64_t seconds);

// The length of the UTF-8 character at the start of `s` that a terminal shows as a character,
// or 0: a byte that is not UTF-8, a control character (C0, DEL or C1), or a broken sequence.
std::size_t shownCharacter(std::string_view s);

}  // namespace platform
