#pragma once
// A value as the game's variables and properties hold it: no value, a number, a boolean,
// a text or a colour. "No value" counts as 0 in arithmetic and shows as the empty text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Color = std::uint32_t;  // 0xRRGGBB
constexpr Color rgb(int r, int g, int b) { return Color((r << 16) | (g << 8) | b); }

class Value {
public:
    enum class Kind { Empty, Number, Boolean, Text, Colour };

    Value() = default;
    static Value number(double v) { Value r; r.kind_ = Kind::Number; r.num_ = v; return r; }
    // A single-precision number (positions): printed in its own shortest form.
    static Value single(float v) { Value r = number(v); r.single_ = true; return r; }
    static Value boolean(bool v) { Value r; r.kind_ = Kind::Boolean; r.num_ = v ? -1 : 0; return r; }
    static Value text(std::string v) { Value r; r.kind_ = Kind::Text; r.text_ = std::move(v); return r; }
    static Value colour(Color c) { Value r; r.kind_ = Kind::Colour; r.num_ = c; return r; }

    Kind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == Kind::Empty; }
    // Arithmetic view: no value is 0, True is -1.
    double toNumber() const { return kind_ == Kind::Text ? 0 : num_; }
    bool isTrue() const { return kind_ != Kind::Text && num_ != 0; }
    // The game's conversion to text: no value gives "", numbers their shortest form.
    std::string toText() const;
    // The driver's form: Empty, True/False, quoted text, #RRGGBB, shortest number.
    std::string toScript() const;
    const std::string& textValue() const { return text_; }
    Color colourValue() const { return Color(num_); }
    bool operator==(const Value&) const = default;

private:
    Kind kind_ = Kind::Empty;
    double num_ = 0;
    bool single_ = false;
    std::string text_;
};

// Shortest decimal form that reads back as the same number ("0", "3", "5950.5").
std::string formatNumber(double v);
std::string formatSingle(float v);

// Parses a driver value: Empty, True, False, "text", #RRGGBB or a finite number; when the
// word is none of these, `why` (if given) says what is wrong with it.
std::optional<Value> parseScriptValue(std::string_view word, std::string* why = nullptr);

// A number as a whole number within [lo, hi], for the game's integer and colour stores;
// otherwise nothing, and `why` says why the number does not fit.
std::optional<std::int64_t> wholeWithin(double v, std::int64_t lo, std::int64_t hi, std::string& why);

}  // namespace platform
