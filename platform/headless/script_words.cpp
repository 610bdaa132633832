/*
 * Breaks a script line into raw words, compares two values by kind, and escapes text one character
 * at a time. The three functions share no state and don't call one another. Quoted words keep
 * their quotes and backslashes, undecoded; the escaping asks shownCharacter for the next
 * character's length and takes 0 to mean one byte to escape.
 */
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
                // The character after a backslash is taken along unexamined, so an escaped quote
                // doesn't end the word.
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
        // One Number is enough for the tolerance; Booleans and Colours among themselves must match
        // exactly.
        if (a.kind() == K::Number || e.kind() == K::Number) return std::fabs(a.toNumber() - e.toNumber()) <= 0.001;
        return a.toNumber() == e.toNumber();
    }
    if (a.kind() != e.kind()) return false;
    return a.kind() == K::Empty || a.textValue() == e.textValue();
}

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
        // Tested before the unit goes in, so no unit is split; the dots come on top of `most`.
        if (shown.size() + unit.size() > most) return shown + "...";
        shown += unit;
    }
    return shown;
}

}  // namespace platform::headless
