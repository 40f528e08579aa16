/*
 * Converts property values to text and back, and passes changed text on to the store. Numeric
 * parsers trim the text, take the sign off and check the form by hand before computing a value, so
 * they accept a narrower syntax than from_chars. Bad input leaves as an exception, which GetValue
 * turns into a logged error and a zero. SetValue compares texts, not values, so the From functions
 * decide what counts as a change.
 */
#include "lite/PropsSaveData.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "lite/NumberText.h"
#include "lite/Utf16.h"

namespace Vantor::Persist {

using Vantor::Sys::FormatException;
using Vantor::Sys::OverflowException;

namespace {

// The range from tab to carriage return also holds line feed, vertical tab and form feed; the
// locale plays no part.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// NULs are dropped at the end but not at the front: "12 \0" becomes "12", while a leading NUL
// stays and fails the digit checks. The result views the caller's text.
std::string_view Trim(std::string_view v) {
    while (!v.empty() && IsBlank(v.front())) v.remove_prefix(1);
    while (!v.empty() && (IsBlank(v.back()) || v.back() == '\0')) v.remove_suffix(1);
    return v;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void BadFormat(std::string_view what) {
    throw FormatException("Input string was not in a correct format for " + std::string(what) + ".");
}

// Blanks around, one leading sign, ASCII digits.
template <class T>
T ParseInteger(std::string_view text, const char* what) {
    std::string_view v = Trim(text);
    bool neg = false;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        neg = v.front() == '-';
        v.remove_prefix(1);
    }
    if (v.empty()) BadFormat(what);
    // With digits alone left, from_chars can fail only by range, that is above 2^64 - 1.
    for (char c : v)
        if (!IsDigit(c)) BadFormat(what);
    while (v.size() > 1 && v.front() == '0') v.remove_prefix(1);
    uint64_t mag = 0;
    auto r = std::from_chars(v.data(), v.data() + v.size(), mag);
    if (r.ec == std::errc::result_out_of_range) throw OverflowException(std::string("Value was either too large or too small for ") + what + ".");
    // The negative side reaches one further: for int32_t, 2147483648 passes with a minus and
    // overflows without one.
    const uint64_t limit = neg ? static_cast<uint64_t>(std::numeric_limits<T>::max()) + 1
                               : static_cast<uint64_t>(std::numeric_limits<T>::max());
    if (mag > limit) throw OverflowException(std::string("Value was either too large or too small for ") + what + ".");
    // Subtracting 1 before negating keeps the lowest value in range: 2147483648 becomes
    // -2147483647 - 1. For "-0", mag - 1 wraps and casts to -1, so the result is 1 - 1 = 0.
    if (neg) return static_cast<T>(static_cast<T>(-static_cast<int64_t>(mag - 1)) - 1);
    return static_cast<T>(mag);
}

// Folds ASCII letters only; other bytes must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Blanks around, a leading sign, digits with an optional point and exponent, or the
// words Infinity and NaN. Beyond the type's range gives an infinity, below it zero.
template <class T>
T ParseFloat(std::string_view text, const char* what) {
    std::string_view v = Trim(text);
    bool neg = false;
    // Removed by hand because from_chars rejects a leading '+'. A second sign then fails for want
    // of digits.
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        neg = v.front() == '-';
        v.remove_prefix(1);
    }
    if (EqualsNoCase(v, "Infinity") || v == "\xE2\x88\x9E") return neg ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    if (EqualsNoCase(v, "NaN")) return std::numeric_limits<T>::quiet_NaN();
    // Only the plain decimal form: from_chars would also take "inf", "nan(...)" and the like.
    size_t i = 0, digits = 0;
    while (i < v.size() && IsDigit(v[i])) ++i, ++digits;
    if (i < v.size() && v[i] == '.') {
        ++i;
        while (i < v.size() && IsDigit(v[i])) ++i, ++digits;
    }
    // Digits on either side of the point will do: "5." and ".5" pass, "." does not.
    if (digits == 0) BadFormat(what);
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
        size_t e = 0;
        while (i < v.size() && IsDigit(v[i])) ++i, ++e;
        // Without this, "1e" would get past the form check although from_chars stops after the 1.
        if (e == 0) BadFormat(what);
    }
    if (i != v.size()) BadFormat(what);
    T value{};
    auto r = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the magnitude in a wider type.
        long double wide = 0;
        auto w = std::from_chars(v.data(), v.data() + v.size(), wide, std::chars_format::general);
        // As a float, "1e39" is over 1 in the wider type and gives infinity, while "1e-60" gives
        // zero. If the wider type fails too, the exponent's sign decides: "1e-99999" gives zero.
        bool huge = w.ec == std::errc() ? wide > 1 : v.find("e-") == std::string_view::npos &&
                                                         v.find("E-") == std::string_view::npos;
        value = huge ? std::numeric_limits<T>::infinity() : T(0);
    } else if (r.ec != std::errc() || r.ptr != v.data() + v.size()) {
        BadFormat(what);
    }
    // Zero keeps its sign as well, so "-0" reads as negative zero.
    return neg ? -value : value;
}

template <class T>
std::string FloatText(T v) {
    // The special values are spelled out because to_chars would write "inf", which ParseFloat
    // rejects.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    return Vantor::Text::NumberText(v);
}

// The largest 96-bit value, 79228162514264337593543950335.
constexpr unsigned __int128 kMaxMantissa = (static_cast<unsigned __int128>(1) << 96) - 1;

}  // namespace

// ---- Decimal

Decimal Decimal::Parse(std::string_view text) {
    // The value is mantissa / 10^scale with the sign apart: "-1.50" gives 150, scale 2, negative.
    // A second point falls through to the digit test and is refused.
    std::string_view v = Trim(text);
    Decimal d;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        d.negative = v.front() == '-';
        v.remove_prefix(1);
    }
    size_t digits = 0;
    bool point = false;
    for (char c : v) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!IsDigit(c)) BadFormat("Decimal");
        ++digits;
        if (point) {
            // A 29th fraction digit is refused even when it is 0; nothing is rounded.
            if (d.scale == MaxScale) throw OverflowException("Value was either too large or too small for a Decimal.");
            ++d.scale;
        }
        d.mantissa = d.mantissa * 10 + static_cast<unsigned>(c - '0');
        // Checked after every digit, so the next step stays below 2^100 and cannot overflow 128
        // bits.
        if (d.mantissa > kMaxMantissa) throw OverflowException("Value was either too large or too small for a Decimal.");
    }
    if (digits == 0) BadFormat("Decimal");
    // Makes "-0.0" equal "0.0", as operator== compares the sign too.
    if (d.mantissa == 0) d.negative = false;
    return d;
}

Decimal Decimal::FromInt64(int64_t v) noexcept {
    Decimal d;
    d.negative = v < 0;
    // Adding 1 before negating avoids overflow for the lowest int64_t; the 1 is put back in 128
    // bits.
    d.mantissa = v < 0 ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
    return d;
}

std::string Decimal::ToString() const {
    // Digits are collected lowest first, then padded so that one stands before the point. Mantissa
    // 5 with scale 2 becomes "500" and is written backwards as "0.05".
    std::string digits;
    unsigned __int128 m = mantissa;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    while (digits.size() <= scale) digits.push_back('0');
    std::string out;
    if (negative && mantissa != 0) out += '-';
    for (size_t i = digits.size(); i-- > 0;) {
        out += digits[i];
        if (i == scale && scale > 0) out += '.';
    }
    return out;
}

double Decimal::ToDouble() const noexcept {
    // Through the text keeps the conversion correctly rounded.
    std::string t = ToString();
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

// ---- text forms

namespace PropText {
std::string From(int32_t v) { return Vantor::Text::NumberText(v); }
std::string From(int64_t v) { return Vantor::Text::NumberText(v); }
std::string From(uint8_t v) { return Vantor::Text::NumberText(static_cast<unsigned>(v)); }
std::string From(float v) { return FloatText(v); }
std::string From(double v) { return FloatText(v); }
std::string From(bool v) { return v ? "True" : "False"; }
std::string From(char16_t v) {
    std::string out;
    // Half of a surrogate pair has no UTF-8 form, so it is stored as U+FFFD and reads back as
    // that.
    Vantor::Text::AppendUtf8(out, (v >= 0xD800 && v <= 0xDFFF) ? U'\uFFFD' : static_cast<char32_t>(v));
    return out;
}
std::string From(const Decimal& v) { return v.ToString(); }

int32_t ToInt32(std::string_view text) { return ParseInteger<int32_t>(text, "an Int32"); }
int64_t ToInt64(std::string_view text) { return ParseInteger<int64_t>(text, "an Int64"); }
uint8_t ToByte(std::string_view text) {
    std::string_view v = Trim(text);
    // "-0" is a byte; any other negative value is out of range.
    int64_t n = ParseInteger<int64_t>(v, "a Byte");
    if (n < 0 || n > 255) throw OverflowException("Value was either too large or too small for an unsigned byte.");
    return static_cast<uint8_t>(n);
}
float ToSingle(std::string_view text) { return ParseFloat<float>(text, "a Single"); }
double ToDouble(std::string_view text) { return ParseFloat<double>(text, "a Double"); }
bool ToBoolean(std::string_view text) {
    std::string_view v = Trim(text);
    if (EqualsNoCase(v, "True")) return true;
    if (EqualsNoCase(v, "False")) return false;
    // Numbers such as "1" and "0" are refused too.
    throw FormatException("String was not recognized as a valid Boolean.");
}
// Not trimmed, since a blank is itself a valid value. A character beyond U+FFFF takes two units
// and is refused.
char16_t ToChar(std::string_view text) {
    std::u16string units = Vantor::Text::ToUtf16(text);
    if (units.size() != 1) throw FormatException("String must be exactly one character long.");
    return units[0];
}
Decimal ToDecimal(std::string_view text) { return Decimal::Parse(text); }
}  // namespace PropText

// ---- PropsSaveData

void PropsSaveData::SetValue(std::string_view name, std::optional<std::string> value) {
    const std::string* current = source_->Find(name);
    // A missing key equals null but not the empty text. As texts are compared, setting 5 over a
    // stored "05" writes again.
    const bool same = current ? (value && *value == *current) : !value;
    if (!same) source_->Create(name, std::move(value));
}

}  // namespace Vantor::Persist
