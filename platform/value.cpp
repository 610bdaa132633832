#include "platform/value.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// Lays out shortest digits (from a scientific to_chars) in plain decimal form while the
// exponent is moderate, and in exponent form beyond, as "1e+22".
std::string plainForm(const char* sci) {
    std::string s(sci);
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.erase(0, 1);
    auto e = s.find('e');
    if (e == std::string::npos) return (negative ? "-" : "") + s;
    int exponent = std::atoi(s.c_str() + e + 1);
    std::string digits;
    for (char c : s.substr(0, e))
        if (c != '.') digits += c;
    std::string out;
    if (exponent >= 16 || exponent < -5) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char buf[16];
        std::snprintf(buf, sizeof buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += buf;
    } else if (exponent < 0) {
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else if (size_t(exponent) + 1 >= digits.size()) {
        out = digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
    } else {
        out = digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
    }
    return (negative ? "-" : "") + out;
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

std::optional<Value> parseScriptValue(std::string_view w) {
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
        return std::nullopt;
    }
    double d = 0;
    auto r = std::from_chars(w.data(), w.data() + w.size(), d);
    if (r.ec == std::errc() && r.ptr == w.data() + w.size()) return Value::number(d);
    return std::nullopt;
}

}  // namespace platform
