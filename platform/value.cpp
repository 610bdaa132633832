#include "platform/value.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Lays out shortest digits (from a scientific to_chars) in plain decimal form while the
// exponent is moderate, and in exponent form beyond, as "1e+22".
std::string plainForm(const char* sci) {
    std::string s(sci);
    std::string out;
    if (!s.empty() && s[0] == '-') {
        out = "-";
        s.erase(0, 1);
    }
    auto e = s.find('e');
    if (e == std::string::npos) return out.append(s);
    int exponent = std::atoi(s.c_str() + e + 1);
    std::string digits;
    for (char c : s.substr(0, e))
        if (c != '.') digits += c;
    // Built by appending only: GCC 12 at -O3 gives a false -Wrestrict warning on std::string's operator+.
    if (exponent >= 16 || exponent < -5) {
        out.append(digits, 0, 1);
        if (digits.size() > 1) out.append(".").append(digits, 1);
        char buf[16];
        std::snprintf(buf, sizeof buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out.append(buf);
    } else if (exponent < 0) {
        out.append("0.").append(size_t(-exponent - 1), '0').append(digits);
    } else if (size_t(exponent) + 1 >= digits.size()) {
        out.append(digits).append(size_t(exponent) + 1 - digits.size(), '0');
    } else {
        out.append(digits, 0, size_t(exponent) + 1).append(".").append(digits, size_t(exponent) + 1);
    }
    return out;
}

// The shortest scientific digits that read back as v, into buf. The browser build's C++ library
// has no floating-point to_chars; there the first printf precision that reads back equal gives
// the same digits (printf rounds correctly).
template <typename F>
void shortestDigits(F v, char (&buf)[64]) {
#if defined(__cpp_lib_to_chars)
    *std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific).ptr = 0;
#else
    for (int precision = 0; precision < 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision, double(v));
        if ((sizeof(F) == sizeof(float) ? F(std::strtof(buf, nullptr)) : F(std::strtod(buf, nullptr))) == v) return;
    }
#endif
}

// A decimal number filling all of `text`, as from_chars reads one: no blanks, no plus sign, no
// hexadecimal. Nothing when it is malformed; `tooLarge` when it is out of range.
std::optional<double> readNumber(std::string_view text, bool& tooLarge) {
    tooLarge = false;
    double d = 0;
#if defined(__cpp_lib_to_chars)
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ptr != text.data() + text.size() || r.ec == std::errc::invalid_argument) return std::nullopt;
    tooLarge = r.ec == std::errc::result_out_of_range;
#else
    // The browser build: strtod on a copy, refusing what from_chars refuses.
    if (text.empty() || text.size() > 500 || text[0] == '+' || std::isspace(static_cast<unsigned char>(text[0])) ||
        text.find_first_of("xX") != std::string_view::npos)
        return std::nullopt;
    char buf[512];
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = 0;
    char* end = nullptr;
    errno = 0;
    d = std::strtod(buf, &end);
    if (end != buf + text.size()) return std::nullopt;
    tooLarge = errno == ERANGE;
#endif
    return d;
}

}  // namespace

std::string formatNumber(double v) {
    if (v == 0) return "0";
    char buf[64];
    shortestDigits(v, buf);
    return plainForm(buf);
}

std::string formatSingle(float v) {
    if (v == 0) return "0";
    char buf[64];
    shortestDigits(v, buf);
    return plainForm(buf);
}

std::string Value::toText() const {
    switch (kind_) {
    case Kind::Empty: return "";
    case Kind::Number: return single_ ? formatSingle(float(num_)) : formatNumber(num_);
    case Kind::Boolean: return num_ != 0 ? "True" : "False";
    case Kind::Text: return text_;
    case Kind::Colour: return formatNumber(num_);
    }
    return "";
}

std::string Value::toScript() const {
    switch (kind_) {
    case Kind::Empty: return "Empty";
    case Kind::Text: {
        std::string out = "\"";
        for (char c : text_) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    }
    case Kind::Colour: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%06X", unsigned(colourValue()) & 0xFFFFFFu);
        return buf;
    }
    default: return toText();
    }
}

std::optional<Value> parseScriptValue(std::string_view w, std::string* why) {
    if (w == "Empty") return Value();
    if (w == "True") return Value::boolean(true);
    if (w == "False") return Value::boolean(false);
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"') {
        std::string out;
        for (size_t i = 1; i + 1 < w.size(); ++i) {
            if (w[i] == '\\' && i + 2 < w.size()) ++i;
            out += w[i];
        }
        return Value::text(out);
    }
    if (w.size() == 7 && w[0] == '#') {
        unsigned c = 0;
        auto r = std::from_chars(w.data() + 1, w.data() + 7, c, 16);
        if (r.ec == std::errc() && r.ptr == w.data() + 7) return Value::colour(c);
        if (why) *why = "malformed colour";
        return std::nullopt;
    }
    bool tooLarge = false;
    std::optional<double> d = readNumber(w, tooLarge);
    std::string problem = "malformed value";
    if (d) {
        if (!tooLarge && std::isfinite(*d)) return Value::number(*d);
        problem = tooLarge ? "number out of range" : "not a finite number";
    }
    if (why) *why = problem;
    return std::nullopt;
}

std::optional<std::int64_t> wholeWithin(double v, std::int64_t lo, std::int64_t hi, std::string& why) {
    if (!std::isfinite(v) || v != std::floor(v)) {
        why = "not a whole number";
    } else if (v > double(hi)) {
        why = "too large (at most " + std::to_string(hi) + ")";
    } else if (v < double(lo)) {
        why = "out of range (at least " + std::to_string(lo) + ")";
    } else {
        return std::int64_t(v);
    }
    return std::nullopt;
}

}  // namespace platform
