#include "platform/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

std::string formatNumber(double v) {
    if (v == 0) return "0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific);
    *r.ptr = 0;
    return plainForm(buf);
}

std::string formatSingle(float v) {
    if (v == 0) return "0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific);
    *r.ptr = 0;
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
    double d = 0;
    auto r = std::from_chars(w.data(), w.data() + w.size(), d);
    std::string problem = "malformed value";
    if (r.ptr == w.data() + w.size()) {
        if (r.ec == std::errc() && std::isfinite(d)) return Value::number(d);
        problem = r.ec == std::errc() ? "not a finite number" : "number out of range";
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
