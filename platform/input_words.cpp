/*
 * Turns key codes and times of day into words and back, reads whole numbers, and measures the
 * UTF-8 character at the start of a text. wholeWord is the digit reader beneath both keyCode and
 * timeOfDay: it saturates rather than wraps, so their range checks still catch an overlong number.
 * keyCode and keyName search the same table before anything else, which keeps the two directions
 * in step.
 */
#include "platform/input_words.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/screens.h"

namespace platform {

namespace {

struct NamedKey {
    std::string_view name;
    int code;
};
constexpr std::array<NamedKey, 14> kNamedKeys{{
    {"Space", vk::Space}, {"Escape", vk::Escape}, {"Return", vk::Return}, {"Tab", vk::Tab},
    {"Up", vk::Up}, {"Down", vk::Down}, {"Left", vk::Left}, {"Right", vk::Right},
    {"Home", vk::Home}, {"End", vk::End}, {"PageUp", vk::PageUp}, {"PageDown", vk::PageDown},
    {"Shift", vk::Shift}, {"Control", vk::Control},
}};

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int keyCode(std::string_view k) {
    for (const NamedKey& key : kNamedKeys)
        if (key.name == k) return key.code;
    // Clearing bit 0x20 turns 'a' (97) into 'A' (65) and leaves capitals alone.
    if (k.size() == 1 && isLetter(k[0])) return k[0] & ~0x20;  // the capital letter's code
    if (k.size() == 1 && isDigit(k[0])) return k[0];
    // A lone digit was taken above, so "5" is the digit's key, 53, while "05" is code 5. The cap
    // comes before the cast, as a huge number wouldn't fit an int.
    if (auto n = wholeWord(k)) return int(std::min(*n, kMaxKeyCode + 1));
    return -1;
}

std::string keyName(int code) {
    for (const NamedKey& key : kNamedKeys)
        if (key.code == code) return std::string(key.name);
    if ((code >= 'A' && code <= 'Z') || isDigit(char(code))) return std::string(1, char(code));
    // Two digits at least: a single digit names the digit's own key. (Appended: GCC 12 at -O3
    // warns falsely of overlapping copies in operator+.)
    std::string name(code >= 0 && code < 10 ? "0" : "");
    return name.append(std::to_string(code));
}

std::optional<std::uint64_t> wholeWord(std::string_view s) {
    if (s.empty() || !std::all_of(s.begin(), s.end(), isDigit)) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        const std::uint64_t digit = std::uint64_t(c - '0');
        // Compared before multiplying, since the product itself could wrap. Once saturated, n
        // stays there whatever digits follow.
        n = n > (UINT64_MAX - digit) / 10 ? UINT64_MAX : n * 10 + digit;
    }
    return n;
}

std::optional<std::int64_t> timeOfDay(std::string_view word) {
    // Three fields of digits between two colons; each field is read whole, however long.
    const auto first = word.find(':');
    const auto second = first == std::string_view::npos ? first : word.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    // A third colon lands in the last field, which wholeWord then refuses, as it does an empty
    // field. Single digits pass: "7:5:0" gives 25500.
    auto hh = wholeWord(word.substr(0, first)), mm = wholeWord(word.substr(first + 1, second - first - 1)),
         sec = wholeWord(word.substr(second + 1));
    if (!hh || !mm || !sec || *hh > 23 || *mm > 59 || *sec > 59) return std::nullopt;
    return std::int64_t(*hh * 3600 + *mm * 60 + *sec);
}

std::string timeOfDayWord(std::int64_t seconds) {
    char word[16];
    // The remainders drop whole days: 86400 gives 00:00:00.
    std::snprintf(word, sizeof word, "%02d:%02d:%02d", int(seconds / 3600 % 24), int(seconds / 60 % 60),
                  int(seconds % 60));
    return word;
}

std::size_t shownCharacter(std::string_view s) {
    // Reading past the end gives 0, below every continuation range, so a sequence cut short fails
    // without a length check of its own.
    const auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    const unsigned lead = byte(0);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    std::size_t length;
    unsigned low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        if (lead == 0xC2) low = 0xA0;  // U+0080 to U+009F are controls
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

}  // namespace platform
