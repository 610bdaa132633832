#include "platform/headless/script_words.h"

#include <cctype>
#include <cmath>

namespace platform::headless {

std::optional<std::vector<std::string>> splitWords(const std::string& line) {
    std::vector<std::string> words;
    bool closed = true;
    std::size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) { ++i; continue; }
        std::string w;
        if (line[i] == '"') {
            w += line[i++];
            closed = false;
            while (i < line.size()) {
                char c = line[i++];
                w += c;
                if (c == '\\' && i < line.size()) { w += line[i++]; continue; }
                if (c == '"') { closed = true; break; }
            }
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
        }
        words.push_back(w);
    }
    if (!closed) return std::nullopt;
    return words;
}

bool sameValue(const Value& a, const Value& e) {
    using K = Value::Kind;
    auto numeric = [](const Value& v) { return v.kind() == K::Number || v.kind() == K::Boolean || v.kind() == K::Colour; };
    if (numeric(a) && numeric(e)) {
        if (a.kind() == K::Number || e.kind() == K::Number) return std::fabs(a.toNumber() - e.toNumber()) <= 0.001;
        return a.toNumber() == e.toNumber();
    }
    if (a.kind() != e.kind()) return false;
    return a.kind() == K::Empty || a.textValue() == e.textValue();
}

namespace {

// The length of the UTF-8 character at the start of `s` that a terminal shows as a character,
// or 0: a byte that is not UTF-8, a control character (C0, DEL or C1), or a broken sequence.
std::size_t shownCharacter(std::string_view s) {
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

}  // namespace

std::string printable(std::string_view text, std::size_t most) {
    std::string shown;
    std::size_t i = 0;
    while (i < text.size()) {
        std::string unit;
        if (std::size_t n = shownCharacter(text.substr(i))) {
            unit = text.substr(i, n);
            i += n;
        } else {
            static const char hex[] = "0123456789abcdef";
            const auto b = static_cast<unsigned char>(text[i++]);
            unit = {'\\', 'x', hex[b >> 4], hex[b & 15]};
        }
        if (shown.size() + unit.size() > most) return shown + "...";
        shown += unit;
    }
    return shown;
}

}  // namespace platform::headless
