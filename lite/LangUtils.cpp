/*
 * Converts names, numbers and bytes to and from text, and runs paired start and end actions. The
 * name and escape functions decode UTF-8 first, so their decisions fall on whole characters or
 * UTF-16 units, not on loose bytes. The integer list reader hands each part to one strict parser,
 * and the hexadecimal functions share one byte writer, so digit case and order are settled in one
 * place. Bad input is answered in two ways: the list parser and the radix-64 writer throw, while
 * the column-letter and property functions log and return an empty or zero result. The conversions
 * keep no state between calls.
 */
#include "lite/LangUtils.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "lite/DeferAction.h"
#include "lite/Exception.h"
#include "lite/Log.h"
#include "lite/Utf16.h"

namespace vantor::utils {

using Vantor::Sys::Log;

namespace {

// Unicode number characters (Nd, Nl, No) of the Basic Multilingual Plane, Unicode 14.
constexpr uint16_t kNumberRanges[][2] = {
    {0x0030, 0x0039}, {0x00B2, 0x00B3}, {0x00B9, 0x00B9}, {0x00BC, 0x00BE}, {0x0660, 0x0669}, {0x06F0, 0x06F9},
    {0x07C0, 0x07C9}, {0x0966, 0x096F}, {0x09E6, 0x09EF}, {0x09F4, 0x09F9}, {0x0A66, 0x0A6F}, {0x0AE6, 0x0AEF},
    {0x0B66, 0x0B6F}, {0x0B72, 0x0B77}, {0x0BE6, 0x0BF2}, {0x0C66, 0x0C6F}, {0x0C78, 0x0C7E}, {0x0CE6, 0x0CEF},
    {0x0D58, 0x0D5E}, {0x0D66, 0x0D78}, {0x0DE6, 0x0DEF}, {0x0E50, 0x0E59}, {0x0ED0, 0x0ED9}, {0x0F20, 0x0F33},
    {0x1040, 0x1049}, {0x1090, 0x1099}, {0x1369, 0x137C}, {0x16EE, 0x16F0}, {0x17E0, 0x17E9}, {0x17F0, 0x17F9},
    {0x1810, 0x1819}, {0x1946, 0x194F}, {0x19D0, 0x19DA}, {0x1A80, 0x1A89}, {0x1A90, 0x1A99}, {0x1B50, 0x1B59},
    {0x1BB0, 0x1BB9}, {0x1C40, 0x1C49}, {0x1C50, 0x1C59}, {0x2070, 0x2070}, {0x2074, 0x2079}, {0x2080, 0x2089},
    {0x2150, 0x2182}, {0x2185, 0x2189}, {0x2460, 0x249B}, {0x24EA, 0x24FF}, {0x2776, 0x2793}, {0x2CFD, 0x2CFD},
    {0x3007, 0x3007}, {0x3021, 0x3029}, {0x3038, 0x303A}, {0x3192, 0x3195}, {0x3220, 0x3229}, {0x3248, 0x324F},
    {0x3251, 0x325F}, {0x3280, 0x3289}, {0x32B1, 0x32BF}, {0xA620, 0xA629}, {0xA6E6, 0xA6EF}, {0xA830, 0xA835},
    {0xA8D0, 0xA8D9}, {0xA900, 0xA909}, {0xA9D0, 0xA9D9}, {0xA9F0, 0xA9F9}, {0xAA50, 0xAA59}, {0xABF0, 0xABF9},
    {0xFF10, 0xFF19}
};

// The early return relies on the ranges being in ascending order without overlap: once u is below
// a range's start, no later range can hold it. For 0x00BA the scan passes 0x00B9 and stops at
// 0x00BC. A new range must be put in its sorted place.
bool IsNumberUnit(char16_t u) {
    for (const auto& r : kNumberRanges) {
        if (u < r[0]) return false;
        if (u <= r[1]) return true;
    }
    return false;
}

bool IsAsciiDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsParseWhite(char16_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Gives -1 for a character that is no hexadecimal digit, which ParseHex4 tests for, since 0 is a
// valid digit value.
int HexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four characters as a hexadecimal number, blanks around them allowed.
bool ParseHex4(const char16_t* p, char16_t& out) {
    // The window [b, e) shrinks from both ends, so blanks are accepted only outside the digits: "
    // 41 " gives 0x41, while "4 1 " fails on the inner blank. The caller must guarantee four
    // readable units at p.
    int b = 0, e = 4;
    while (b < e && IsParseWhite(p[b])) ++b;
    while (e > b && IsParseWhite(p[e - 1])) --e;
    // Four blanks hold no digit and would otherwise be read as the number 0.
    if (b == e) return false;
    unsigned v = 0;
    for (int i = b; i < e; ++i) {
        int h = HexValue(p[i]);
        if (h < 0) return false;
        v = v * 16 + static_cast<unsigned>(h);
    }
    // At most four digits are read, so v is at most 0xFFFF and the cast loses nothing. On failure
    // out is left untouched.
    out = static_cast<char16_t>(v);
    return true;
}

std::string_view TrimParseWhite(std::string_view s) {
    while (!s.empty() && IsParseWhite(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && IsParseWhite(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A 32-bit decimal integer as the platform's integer parse reads it (invariant).
int32_t ParseInt32(std::string_view part) {
    std::string_view s = TrimParseWhite(part);
    bool neg = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    // The digits are checked before any arithmetic, so a long number with a stray letter is a
    // FormatException and not an OverflowException. A lone sign, a second sign or an empty part
    // also ends here.
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw Vantor::Sys::FormatException("Input string was not in a correct format.");
    int64_t v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        // The limit inside the loop is one above the largest int32, because 2147483648 is still
        // valid with a minus sign; the sign is applied after the loop and the exact range tested
        // there. Stopping early also keeps v from overflowing 64 bits on very long input.
        if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1)
            throw Vantor::Sys::OverflowException("Value was either too large or too small for an Int32.");
    }
    if (neg) v = -v;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        throw Vantor::Sys::OverflowException("Value was either too large or too small for an Int32.");
    return static_cast<int32_t>(v);
}

void AppendHexByte(std::string& out, uint8_t b) {
    out += LangUtils::HEXString[b >> 4];
    out += LangUtils::HEXString[b & 0xF];
}

}  // namespace

std::string LangUtils::ChangeWithVariableOrder(std::string_view value) {
    if (value.empty()) return std::string();
    std::string s = Vantor::Text::ToValidUtf8(value);
    size_t i = 0;
    // The first character is judged before the replacements below, and the "_" goes in last:
    // "1.5-a" becomes "1_5_a" and then "_1_5_a".
    char32_t first = Vantor::Text::DecodeUtf8(s, i);
    // The first UTF-16 unit: a character beyond the BMP starts with a surrogate, never a number.
    bool numeric = first < 0x10000 && IsNumberUnit(static_cast<char16_t>(first));
    // Working byte by byte is sound here because the bytes of a multi-byte UTF-8 character are all
    // 0x80 or above and cannot equal one of these ASCII signs.
    for (char& c : s)
        if (c == '-' || c == ':' || c == '?' || c == '.') c = '_';
    if (numeric) s.insert(s.begin(), '_');
    return s;
}

// Does the full conversion and compares, so the two functions cannot drift apart. The empty text
// passes.
bool LangUtils::checkWithVariableOrder(std::string_view value) { return ChangeWithVariableOrder(value) == value; }

std::string LangUtils::toVarFormat(std::string_view str) {
    std::string out;
    out.reserve(str.size() + 1);
    Vantor::Text::ForEachUtf16Unit(str, [&](char16_t u) {
        out += (IsAsciiLetter(u) || IsAsciiDigit(u) || u == '_') ? static_cast<char>(u) : '_';
    });
    // By now out is pure ASCII, so its first byte is its first character: "3d-x" becomes "3d_x"
    // and then "_3d_x".
    if (!out.empty() && IsAsciiDigit(static_cast<unsigned char>(out.front()))) out.insert(out.begin(), '_');
    return out;
}

std::string LangUtils::unicodeToChs(std::string_view str) {
    if (str.empty()) return std::string();
    std::u16string s = Vantor::Text::ToUtf16(str);
    std::u16string out;
    out.reserve(s.size());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        char16_t code;
        // The length test comes before s[i + 1] and the four units at i + 2 are read; an escape
        // takes six units, so five must follow the backslash. The subtraction cannot wrap since i
        // < n. If any test fails, only the one unit is copied and the scan goes on behind it.
        if (s[i] == u'\\' && n - i - 1 >= 5 && s[i + 1] == u'u' && ParseHex4(s.data() + i + 2, code)) {
            out += code;
            i += 6;
        } else {
            out += s[i++];
        }
    }
    return Vantor::Text::FromUtf16(out);
}

std::string LangUtils::To64Num(int64_t v, int32_t len) {
    if (v < 0) throw Vantor::Sys::IndexOutOfRangeException("Index was outside the bounds of the array.");
    std::string digits;
    // The do loop runs at least once, so 0 gives "0" and not the empty text. Digits come out least
    // significant first, which is why the padding is appended before the reversal: 64 with len 4
    // collects "01", is padded to "0100" and reversed to "0010". A result longer than len is not
    // cut.
    do {
        digits += SFString[static_cast<size_t>(v % 64)];
        v /= 64;
    } while (v > 0);
    while (static_cast<int32_t>(digits.size()) < len) digits += '0';
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string LangUtils::NumToLetter(int32_t value) {
    if (value <= 0) {
        if (Log::DebugEnabled()) Log::Debug("Bad number to letter : " + std::to_string(value));
        return std::string();
    }
    std::string out;
    int64_t v = value;
    while (v > 0) {
        // The letters stand for 1 to 26 with no zero digit, so one is taken off before each
        // division. For 28: 27 gives "B" and leaves 1, then 0 gives "A", and the reversed text is
        // "AB". Without this step 26 would not give "Z".
        --v;
        out += static_cast<char>('A' + v % 26);
        v /= 26;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

int32_t LangUtils::LetterToNum(std::string_view value) {
    auto bad = [&] {
        Log::Error("Bad letter to number : " + std::string(value));
        return 0;
    };
    // The 0 given for bad input cannot be mistaken for a result, since the smallest valid text,
    // "A", is 1.
    if (value.empty()) return bad();
    int64_t v = 0;
    for (char c : value) {
        char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (u < 'A' || u > 'Z') return bad();
        // Each letter counts 1 to 26, mirroring NumToLetter: "AB" is 1 * 26 + 2 = 28. Testing the
        // limit after each letter keeps the 64-bit v far from overflow however long the text is.
        v = v * 26 + (u - 'A' + 1);
        if (v > std::numeric_limits<int32_t>::max()) return bad();
    }
    return static_cast<int32_t>(v);
}

std::string LangUtils::IntsToString(std::span<const int32_t> val) {
    std::string out;
    char buf[16];
    for (size_t i = 0; i < val.size(); ++i) {
        if (i) out += ',';
        // The longest int32 text, "-2147483648", has 11 characters and fits the 16-byte buffer, so
        // the error code needs no check.
        auto r = std::to_chars(buf, buf + sizeof buf, val[i]);
        out.append(buf, r.ptr);
    }
    return out;
}

std::optional<std::vector<int32_t>> LangUtils::StringToInts(std::optional<std::string_view> str) {
    if (!str) return std::nullopt;
    std::vector<int32_t> out;
    std::string_view s = *str;
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        // Each part is parsed, even an empty one, so the empty text, "1,,2" and a trailing comma
        // raise a FormatException. "1, -2" gives 1 and -2.
        out.push_back(ParseInt32(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

std::string LangUtils::ToHexStr(std::span<const uint8_t> data) {
    std::string out;
    out.reserve(data.size() * 2);
    for (uint8_t b : data) AppendHexByte(out, b);
    return out;
}

std::string LangUtils::ToHexStr(uint32_t value) {
    std::string out;
    // Shifting picks the bytes by value, so the text does not depend on the machine's byte order:
    // 0x12345678 gives "78563412".
    for (int i = 0; i < 4; ++i) AppendHexByte(out, static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

// The cast keeps the bit pattern, so -2 gives "FEFFFFFF".
std::string LangUtils::ToHexStr(int32_t value) { return ToHexStr(static_cast<uint32_t>(value)); }

std::string LangUtils::DumpData(std::span<const uint8_t> data, std::string_view endLine, std::string_view indent) {
    std::string out;
    out.reserve(data.size() * 4);
    for (size_t i = 0; i < data.size(); ++i) {
        // The offset is decimal, and endLine goes only between lines, so the dump does not end
        // with one. The blanks add up at a line start: bytes AB CD give "[0]", three blanks, then
        // "AB CD" and a trailing blank.
        if (i % 32 == 0) {
            if (i != 0) out.append(endLine);
            out.append(indent);
            out += '[';
            out += std::to_string(i);
            out += "] ";
        }
        if (i % 4 == 0) out += ' ';
        if (i % 8 == 0) out += ' ';
        AppendHexByte(out, data[i]);
        out += ' ';
    }
    return out;
}

std::any LangUtils::getProperty(const IPropertyObject* obj, std::string_view name) {
    if (!obj) {
        Log::Error("Object is null");
        return {};
    }
    std::any value;
    // A missing property and a null object both give an any without a value; only the log level
    // and text tell them apart.
    if (!obj->TryGetProperty(name, value)) {
        Log::Info("Cannot find property : " + std::string(name) + " with " + obj->GetTypeFullName());
        return {};
    }
    return value;
}

void LangUtils::setProperty(IPropertyObject* obj, std::string_view name, const std::any& value) {
    if (!obj) {
        Log::Error("Object is null");
        return;
    }
    if (!obj->TrySetProperty(name, value))
        Log::Info("Cannot find property : " + std::string(name) + " with " + obj->GetTypeFullName());
}

}  // namespace vantor::utils

namespace Vantor::Sys {

// The start action runs inside the constructor. If it throws, the object was never completed, so
// the destructor, and with it the end action, does not run.
DeferAction::DeferAction(std::function<void()> start, std::function<void()> end)
    : startAction(std::move(start)), endAction(std::move(end)) {
    if (startAction) startAction();
}

DeferAction::~DeferAction() {
    if (disposed || !endAction) return;
    // An exception leaving a destructor would end the program, so it is caught and logged here.
    try {
        endAction();
    } catch (...) {
        Log::Error("DeferAction end action error", Exception::FromCurrent());
    }
}

void DeferAction::Dispose() {
    // The flag is set before the action runs, so even if the action throws, the destructor will
    // not run it again. Unlike the destructor, Dispose lets that exception reach its caller.
    disposed = true;
    if (endAction) endAction();
}

}  // namespace Vantor::Sys
