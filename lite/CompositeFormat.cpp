/*
 * Expands format strings with numbered items such as "{0,8:F2}" into text. Format scans the
 * string, and for each item it asks the argument for its text and pads it to the width. Numbers go
 * to IntegerText or RealText, which first try the specifier as a letter with a precision and
 * otherwise read it as a digit pattern. Malformed strings and unknown specifier letters throw a
 * FormatException, so no partial text is returned.
 */
#include "lite/CompositeFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <limits>
#include <vector>

#include "lite/Exception.h"
#include "lite/Utf16.h"

namespace Vantor::Text {

namespace {

[[noreturn]] void BadFormat() { throw Sys::FormatException("Input string was not in a correct format."); }
[[noreturn]] void BadSpecifier() { throw Sys::FormatException("Format specifier was invalid."); }

// The largest precision a format may ask for.
constexpr int kMaxPrecision = 999;

// A standard specifier: one letter and an optional precision of up to 9 digits.
bool Standard(std::string_view f, char& letter, int& precision) {
    // False is no error: the callers then read the text as a custom pattern.
    if (f.empty() || !((f[0] >= 'A' && f[0] <= 'Z') || (f[0] >= 'a' && f[0] <= 'z'))) return false;
    if (f.size() > 10) return false;
    // -1 stands for no precision given, for which each specifier has its own default.
    precision = -1;
    if (f.size() > 1) {
        int p = 0;
        for (size_t i = 1; i < f.size(); ++i) {
            if (f[i] < '0' || f[i] > '9') return false;
            p = p * 10 + (f[i] - '0');
        }
        // Throws instead of returning false, so "F1000" is an error and not a pattern.
        if (p > kMaxPrecision) BadSpecifier();
        precision = p;
    }
    letter = f[0];
    return true;
}

// Puts a comma where the number of digits still to come is a multiple of 3: 1234567 gets one
// before the 2 and one before the 5. A sign would be counted as a digit, so callers add it
// afterwards.
std::string Group(std::string_view digits) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i && (n - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// Fixed text with `decimals` digits, split at the point; no sign.
void Fixed(double v, int decimals, std::string& intPart, std::string& fracPart) {
    std::vector<char> buf(static_cast<size_t>(decimals) + 340);  // 309 integer digits at most
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v), std::chars_format::fixed, decimals);
    std::string s(buf.data(), r.ptr);
    // With 0 decimals there is no point; substr then takes the whole text as the integer part.
    size_t dot = s.find('.');
    intPart = s.substr(0, dot);
    fracPart = dot == std::string::npos ? std::string() : s.substr(dot + 1);
}

bool IsZeroText(std::string_view intPart, std::string_view fracPart) {
    for (char c : intPart) if (c != '0') return false;
    for (char c : fracPart) if (c != '0') return false;
    return true;
}

std::string FixedText(double v, int decimals, bool grouped) {
    std::string ip, fp;
    Fixed(v, decimals, ip, fp);
    // The sign is decided after rounding, so -0.004 with 2 decimals gives "0.00" while -0.006
    // gives "-0.01".
    std::string out = (std::signbit(v) && !IsZeroText(ip, fp)) ? "-" : "";
    out += grouped ? Group(ip) : ip;
    if (!fp.empty()) out += "." + fp;
    return out;
}

// An exponent of 5 with 3 digits gives "E+005"; -12 with 2 digits gives "E-12".
std::string ExponentText(int exp, int minDigits) {
    std::string d = std::to_string(exp < 0 ? -exp : exp);
    while (static_cast<int>(d.size()) < minDigits) d.insert(d.begin(), '0');
    return std::string(exp < 0 ? "E-" : "E+") + d;
}

// "d.ddde+XX" of to_chars -> mantissa text and exponent.
void Scientific(double v, int precision, std::string& mantissa, int& exp) {
    std::vector<char> buf(static_cast<size_t>(std::max(precision, 0)) + 40);
    char* first = buf.data();
    char* last = first + buf.size();
    // A negative precision asks for the shortest digits that read back to the same value. The sign
    // of v stays in the mantissa text.
    auto r = precision < 0 ? std::to_chars(first, last, v, std::chars_format::scientific)
                           : std::to_chars(first, last, v, std::chars_format::scientific, precision);
    std::string s(first, r.ptr);
    size_t e = s.find('e');
    mantissa = s.substr(0, e);
    exp = std::stoi(s.substr(e + 1));
}

std::string NonFinite(double v) {
    if (std::isnan(v)) return "NaN";
    return v < 0 ? "-\u221E" : "\u221E";
}

// The shortest text that reads back to the same value, fixed unless the exponent is
// below -4 or at least the type's precision (15 digits, 7 for 32-bit reals).
std::string ShortestText(double v, bool single) {
    if (!std::isfinite(v)) return NonFinite(v);
    // Keeps the sign of a negative zero, which the fixed and custom forms drop.
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    char buf[64];
    std::string mantissa;
    int exp;
    if (single) {
        // The cast back to float matters: as a double, 0.1f would need many more digits to read
        // back exactly.
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::scientific);
        std::string s(buf, r.ptr);
        size_t e = s.find('e');
        mantissa = s.substr(0, e);
        exp = std::stoi(s.substr(e + 1));
    } else {
        Scientific(v, -1, mantissa, exp);
    }
    const int limit = single ? 7 : 15;
    // A double of 0.0001 stays fixed and 0.00001 becomes "1E-05". For a float, 1234567 stays fixed
    // and 12345678 becomes "1.2345678E+07".
    if (exp < -4 || exp >= limit) return mantissa + ExponentText(exp, 2);
    auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::fixed)
                    : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::string GeneralText(double v, int precision, bool single) {
    // Covers R, a bare G and G0.
    if (precision <= 0) return ShortestText(v, single);
    if (!std::isfinite(v)) return NonFinite(v);
    std::vector<char> buf(static_cast<size_t>(precision) + 40);
    // G drops trailing zeros and turns to an exponent once the value needs more integer digits
    // than the precision: 100 with a precision of 2 gives "1E+02".
    std::snprintf(buf.data(), buf.size(), "%.*G", precision, v);  // digits and exponent only: no locale-dependent text
    return buf.data();
}

// Patterns of '0', '#', ',', '.' and '%', with other characters taken literally.
std::string CustomText(double v, std::string_view pattern) {
    // One pass over the pattern counts the placeholders and splits off the literals before and
    // after them; the value is then rounded to the largest fraction length and trimmed to the
    // smallest. 1234.5 with "#,##0.00" gives "1,234.50".
    if (!std::isfinite(v)) return NonFinite(v);
    std::string prefix, suffix;
    int minInt = 0, minFrac = 0, maxFrac = 0;
    bool grouping = false, percent = false, inFrac = false, seenDigit = false, done = false;
    for (char c : pattern) {
        const bool placeholder = c == '0' || c == '#';
        // The digits must form one run: "0-0" is refused because a literal has already ended it.
        if (placeholder && done) BadSpecifier();
        if (placeholder) {
            seenDigit = true;
            if (inFrac) {
                ++maxFrac;
                // The last '0' sets the minimum, including any '#' before it: ".0#0#" requires 3
                // decimals and allows 4.
                if (c == '0') minFrac = maxFrac;
            } else if (c == '0') {
                ++minInt;
            }
        } else if (c == '.' && !inFrac && !done) {
            inFrac = true;
            seenDigit = true;
        } else if (c == ',' && seenDigit && !inFrac && !done) {
            // One comma after the first placeholder groups the whole integer part, wherever it
            // stands. A comma before any placeholder is a literal.
            grouping = true;
        } else {
            if (c == '%') percent = true;
            if (seenDigit) done = true;
            (seenDigit ? suffix : prefix).push_back(c);
        }
    }
    // Scaling comes before rounding, so the pattern's decimals apply to the percentage.
    if (percent) v *= 100;
    std::string ip, fp;
    Fixed(v, maxFrac, ip, fp);
    while (static_cast<int>(fp.size()) > minFrac && fp.back() == '0') fp.pop_back();
    size_t lead = 0;
    while (lead + 1 < ip.size() && ip[lead] == '0') ++lead;
    ip = ip.substr(lead);
    // Without a '0' before the point a zero integer part vanishes: 0.5 gives ".5" with "#.##" but
    // "0.5" with "0.##", and 0 with "#" gives empty text.
    if (ip == "0" && minInt == 0) ip.clear();
    while (static_cast<int>(ip.size()) < minInt) ip.insert(ip.begin(), '0');
    // The sign goes ahead of the literal prefix: -5 with "$0" gives "-$5".
    std::string out = (std::signbit(v) && !IsZeroText(ip, fp)) ? "-" : "";
    out += prefix;
    out += grouping ? Group(ip) : ip;
    if (!fp.empty()) out += "." + fp;
    out += suffix;
    return out;
}

std::string RealText(double v, bool single, std::string_view format) {
    if (format.empty()) return ShortestText(v, single);
    char letter;
    int precision;
    if (!Standard(format, letter, precision)) return CustomText(v, format);
    if (!std::isfinite(v)) return NonFinite(v);
    switch (letter) {
        case 'G': case 'g': case 'R': case 'r': {
            // R ignores a precision and always takes the shortest text.
            std::string s = GeneralText(v, letter == 'R' || letter == 'r' ? -1 : precision, single);
            if (letter == 'g') for (char& c : s) if (c == 'E') c = 'e';
            return s;
        }
        case 'F': case 'f': return FixedText(v, precision < 0 ? 2 : precision, false);
        case 'N': case 'n': return FixedText(v, precision < 0 ? 2 : precision, true);
        // 0.256 with P1 gives "25.6 %".
        case 'P': case 'p': return FixedText(v * 100, precision < 0 ? 2 : precision, true) + " %";
        case 'E': case 'e': {
            std::string mantissa;
            int exp;
            Scientific(v, precision < 0 ? 6 : precision, mantissa, exp);
            // This form has at least 3 exponent digits, where the shortest text has 2: 1234.5 with
            // E2 gives "1.23E+003".
            std::string s = mantissa + ExponentText(exp, 3);
            if (letter == 'e') for (char& c : s) if (c == 'E') c = 'e';
            return s;
        }
        default: BadSpecifier();
    }
}

std::string IntegerText(const FormatArg::Integer& n, std::string_view format) {
    const bool negative = !n.isUnsigned && n.value < 0;
    // Negation is done unsigned because the smallest 64-bit value has no positive signed
    // counterpart and negating it would overflow.
    const uint64_t magnitude = n.isUnsigned ? static_cast<uint64_t>(n.value)
                               : negative   ? 0 - static_cast<uint64_t>(n.value)
                                            : static_cast<uint64_t>(n.value);
    // The minimum counts digits without the sign: -42 with D5 gives "-00042". A precision of -1
    // adds no zeros.
    auto decimal = [&](int minDigits) {
        std::string d = std::to_string(magnitude);
        while (static_cast<int>(d.size()) < minDigits) d.insert(d.begin(), '0');
        return (negative ? "-" : "") + d;
    };
    if (format.empty()) return decimal(0);
    char letter;
    int precision;
    // Used by custom patterns and the real-number specifiers; a double holds each integer exactly
    // only up to 2^53. The D, X and plain forms work on the integer itself.
    const double asReal = n.isUnsigned ? static_cast<double>(static_cast<uint64_t>(n.value)) : static_cast<double>(n.value);
    if (!Standard(format, letter, precision)) return CustomText(asReal, format);
    switch (letter) {
        case 'D': case 'd': return decimal(precision);
        case 'G': case 'g': return precision <= 0 ? decimal(0) : RealText(asReal, false, format);
        case 'X': case 'x': {
            uint64_t bits = static_cast<uint64_t>(n.value);
            // Cuts the sign extension down to the argument's own width, so an 8-bit -1 gives "FF"
            // and not 16 digits. 64 is left out because shifting by the full width is undefined.
            if (n.bits < 64) bits &= (uint64_t(1) << n.bits) - 1;
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, bits, 16);
            std::string s(buf, r.ptr);
            if (letter == 'X') for (char& c : s) if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
            while (static_cast<int>(s.size()) < precision) s.insert(s.begin(), '0');
            return s;
        }
        case 'N': case 'n': case 'F': case 'f': case 'E': case 'e': case 'P': case 'p':
            return RealText(asReal, false, format);
        default: BadSpecifier();
    }
}

}  // namespace

std::string FormatArg::ToString(std::string_view format) const {
    switch (value_.index()) {
        // Strings, like the booleans below, ignore the format text.
        case 0: return std::get<std::string>(value_);
        case 1: return IntegerText(std::get<Integer>(value_), format);
        case 2: {
            const Real& r = std::get<Real>(value_);
            return RealText(r.value, r.single, format);
        }
        default: return std::get<bool>(value_) ? "True" : "False";
    }
}

std::string Format(std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    const size_t n = format.size();
    size_t i = 0;
    while (i < n) {
        char c = format[i];
        if (c == '}') {
            if (i + 1 < n && format[i + 1] == '}') { out.push_back('}'); i += 2; continue; }
            // A single '}' outside an item is an error; literal braces have to be doubled.
            BadFormat();
        }
        if (c != '{') { out.push_back(c); ++i; continue; }
        if (i + 1 < n && format[i + 1] == '{') { out.push_back('{'); i += 2; continue; }
        // {index[,alignment][:format]}
        ++i;
        // The index must follow the brace directly; spaces are accepted only after it.
        if (i >= n || format[i] < '0' || format[i] > '9') BadFormat();
        size_t index = 0;
        while (i < n && format[i] >= '0' && format[i] <= '9') {
            index = index * 10 + static_cast<size_t>(format[i] - '0');
            // Tested after each digit, so a long run of digits cannot overflow the index.
            if (index > 1000000) BadFormat();
            ++i;
        }
        while (i < n && format[i] == ' ') ++i;
        int64_t width = 0;
        bool left = false;
        if (i < n && format[i] == ',') {
            ++i;
            while (i < n && format[i] == ' ') ++i;
            if (i < n && format[i] == '-') { left = true; ++i; }
            if (i >= n || format[i] < '0' || format[i] > '9') BadFormat();
            while (i < n && format[i] >= '0' && format[i] <= '9') {
                width = width * 10 + (format[i] - '0');
                if (width > 1000000) BadFormat();
                ++i;
            }
            while (i < n && format[i] == ' ') ++i;
        }
        std::string_view spec;
        if (i < n && format[i] == ':') {
            size_t start = ++i;
            // The specifier runs to the first '}', so it can hold neither kind of brace.
            while (i < n && format[i] != '}') {
                if (format[i] == '{') BadFormat();
                ++i;
            }
            spec = format.substr(start, i - start);
        }
        // Also catches a string that ends inside an item.
        if (i >= n || format[i] != '}') BadFormat();
        ++i;
        // Checked once the item has been read to its end, so a malformed item reports the format
        // error first.
        if (index >= args.size())
            throw Sys::FormatException(
                "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        std::string text = args[index].ToString(spec);
        const size_t units = Utf16Length(text);  // widths count UTF-16 units
        // The width is a minimum and longer text is not cut: "ab" with width 5 gets 3 spaces, in
        // front for 5 and behind for -5.
        const size_t pad = static_cast<size_t>(width) > units ? static_cast<size_t>(width) - units : 0;
        if (!left) out.append(pad, ' ');
        out += text;
        if (left) out.append(pad, ' ');
    }
    return out;
}

}  // namespace Vantor::Text
