/*
 * Hashes UTF-8 text by its UTF-16 units, tests whether text has the form of a number, and parses
 * numbers with a fallback. The four tests share MatchNumber and differ by its flags; integers go
 * through TryToInt and floats through ParseFloat, which both trim white space and end in
 * std::from_chars. Tests and parses follow different rules: " 5 " parses as 5 though IsInt refuses
 * it, and IsNum accepts the empty text, for which ToFloat returns its default.
 */
#include "lite/StringUtils.h"

#include <charconv>
#include <limits>
#include <string>

#include "lite/Utf16.h"

namespace Vantor::Utils {

namespace {

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// The range '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage return.
bool IsParseSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// "$" also matches before one final line break.
std::string_view DropFinalNewline(std::string_view v) {
    // One at most: "12\n" becomes "12", but "12\n\n" keeps a line break and then fails the match.
    if (!v.empty() && v.back() == '\n') v.remove_suffix(1);
    return v;
}

bool MatchNumber(std::string_view v, bool sign, bool needDigit, bool allowPoint) {
    v = DropFinalNewline(v);
    size_t i = 0;
    if (sign && i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    // Counts the digits before the point; those after it do not satisfy needDigit.
    size_t digits = 0;
    while (i < v.size() && IsAsciiDigit(v[i])) ++i, ++digits;
    if (allowPoint) {
        if (i < v.size() && v[i] == '.') ++i;
        while (i < v.size() && IsAsciiDigit(v[i])) ++i;
    }
    // Anything left over, such as the x in "12x", stops the scan early and fails here.
    return i == v.size() && (!needDigit || digits > 0);
}

std::string_view TrimSpace(std::string_view v) {
    while (!v.empty() && IsParseSpace(v.front())) v.remove_prefix(1);
    while (!v.empty() && IsParseSpace(v.back())) v.remove_suffix(1);
    return v;
}

// Float text in the invariant format: sign, digits with group separators, point, exponent.
template <class T>
bool ParseFloat(std::string_view v, T& out) {
    // Rebuilds the text in the form from_chars takes, which allows no leading plus and no group
    // separators: "+1,234.5E+2" becomes "1234.5e+2" and reads as 123450.
    v = TrimSpace(v);
    if (v.empty()) return false;
    std::string s;
    s.reserve(v.size());
    size_t i = 0;
    bool neg = false;
    if (v[i] == '+' || v[i] == '-') { neg = v[i] == '-'; ++i; }
    std::string_view rest = v.substr(i);
    if (rest == "Infinity" || rest == "\u221E") { out = neg ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity(); return true; }
    // The sign is ignored here, so "-NaN" gives the same result as "NaN".
    if (rest == "NaN") { out = std::numeric_limits<T>::quiet_NaN(); return true; }
    if (neg) s.push_back('-');
    // These two decide where a comma may stand: after the first digit and before the point or
    // exponent. Group width is not checked, so "1,2" reads as 12.
    bool seenDigit = false, inInteger = true;
    for (; i < v.size(); ++i) {
        char c = v[i];
        if (IsAsciiDigit(c)) { seenDigit = true; s.push_back(c); }
        else if (c == ',' && inInteger && seenDigit) continue;
        else if (c == '.' && inInteger) { inInteger = false; s.push_back(c); }
        else if ((c == 'e' || c == 'E') && seenDigit) {
            s.push_back('e');
            inInteger = false;
            if (i + 1 < v.size() && (v[i + 1] == '+' || v[i + 1] == '-')) s.push_back(v[++i]);
            // An exponent needs a digit: "1e" and "1e+" both fail.
            if (i + 1 >= v.size()) return false;
            for (++i; i < v.size(); ++i) {
                if (!IsAsciiDigit(v[i])) return false;
                s.push_back(v[i]);
            }
            break;
        } else return false;
    }
    // Refuses text such as "-" or "."; ".5" and "5." both pass.
    if (!seenDigit) return false;
    T value{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // A value out of range for T, such as "1e999", is a failure too, and `out` is left unwritten.
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    out = value;
    return true;
}

}  // namespace

int32_t StringUtils::IntHash(std::string_view str) noexcept {
    // Unsigned, because the wrap-around is intended and signed overflow would be undefined.
    uint32_t h = 0;
    size_t i = 0;
    const size_t n = str.size();
    const auto* p = reinterpret_cast<const unsigned char*>(str.data());
    // ASCII runs four units at a time: h*131^4 + a*131^3 + b*131^2 + c*131 + d.
    constexpr uint32_t k1 = 131, k2 = k1 * k1, k3 = k2 * k1, k4 = k3 * k1;
    for (;;) {
        // OR-ing the four bytes shows in one test whether any has its high bit set, that is, is
        // not ASCII.
        while (i + 4 <= n && ((p[i] | p[i + 1] | p[i + 2] | p[i + 3]) & 0x80) == 0) {
            h = h * k4 + p[i] * k3 + p[i + 1] * k2 + p[i + 2] * k1 + p[i + 3];
            i += 4;
        }
        if (i >= n) break;
        // A single step for an ASCII byte the fast loop could not take; "ab" gives 97 * 131 + 98 =
        // 12805. The fast loop is then tried again.
        if (p[i] < 0x80) { h = h * k1 + p[i]; ++i; continue; }
        // Moves i past the character; nothing else advances it on this path.
        char32_t cp = Text::DecodeUtf8(str, i);
        if (cp >= 0x10000) {
            // Splits into a surrogate pair, hashed as two units: U+1F600 gives 0xD83D, then
            // 0xDE00.
            cp -= 0x10000;
            h = h * k1 + static_cast<uint32_t>(0xD800 + (cp >> 10));
            h = h * k1 + static_cast<uint32_t>(0xDC00 + (cp & 0x3FF));
        } else {
            h = h * k1 + static_cast<uint32_t>(cp);
        }
    }
    return static_cast<int32_t>(h);
}

// With needDigit false, the empty text, "+" and "." match as well.
bool StringUtils::IsNum(std::string_view v) noexcept { return MatchNumber(v, true, false, true); }
bool StringUtils::IsInt(std::string_view v) noexcept { return MatchNumber(v, true, true, false); }
bool StringUtils::IsUnsignedNum(std::string_view v) noexcept { return MatchNumber(v, false, false, true); }
bool StringUtils::IsUnsignedInt(std::string_view v) noexcept { return MatchNumber(v, false, true, false); }

std::optional<int32_t> StringUtils::TryToInt(std::string_view value) noexcept {
    std::string_view v = TrimSpace(value);
    if (!v.empty() && v.front() == '+') {
        v.remove_prefix(1);
        // from_chars reads '-' itself but not '+', so the plus is removed by hand; without this
        // test "+-5" would read as -5.
        if (!v.empty() && v.front() == '-') return std::nullopt;  // one sign at most
    }
    if (v.empty()) return std::nullopt;
    int32_t out = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    // Covers both "2147483648", which is out of range, and "12x", where the parse stops early.
    if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
    return out;
}

int32_t StringUtils::ToInt(std::string_view value, int32_t defaultValue) noexcept {
    return TryToInt(value).value_or(defaultValue);
}

float StringUtils::ToFloat(std::string_view value, float defaultValue) noexcept {
    float out;
    // ParseFloat builds a string and may throw; in a noexcept function that would end the process,
    // so it becomes the default. `out` is read only after success.
    try { return ParseFloat(value, out) ? out : defaultValue; } catch (...) { return defaultValue; }
}

// The type of the default picks the overload: a call without one gets the float version.
double StringUtils::ToFloat(std::string_view value, double defaultValue) noexcept {
    double out;
    try { return ParseFloat(value, out) ? out : defaultValue; } catch (...) { return defaultValue; }
}

}  // namespace Vantor::Utils
