/*
 * Turns raw bytes into valid UTF-8 and trims white space from UTF-8 text. DecodeText looks for a
 * byte-order mark and passes the bytes after it to the UTF-16 or UTF-32 decoder; with neither mark
 * it hands everything to DecodeUtf8Text, which drops a UTF-8 mark itself. Both wide decoders end
 * with one U+FFFD when the input stops in the middle of a unit.
 */
#include "lite/TextDecoding.h"

#include <cstring>

#include "lite/Utf16.h"

namespace Vantor::Text {

namespace {

template <bool BigEndian>
std::string DecodeUtf16(const uint8_t* p, size_t n) {
    std::u16string units;
    units.reserve(n / 2);
    for (size_t i = 0; i + 1 < n; i += 2) {
        units.push_back(BigEndian ? static_cast<char16_t>((p[i] << 8) | p[i + 1])
                                  : static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
    }
    std::string out = FromUtf16(units);
    if (n % 2) AppendUtf8(out, 0xFFFD);  // a dangling byte
    return out;
}

template <bool BigEndian>
std::string DecodeUtf32(const uint8_t* p, size_t n) {
    std::string out;
    out.reserve(n / 4);
    for (size_t i = 0; i + 3 < n; i += 4) {
        uint32_t cp = BigEndian ? (uint32_t(p[i]) << 24) | (uint32_t(p[i + 1]) << 16) | (uint32_t(p[i + 2]) << 8) | p[i + 3]
                                : uint32_t(p[i]) | (uint32_t(p[i + 1]) << 8) | (uint32_t(p[i + 2]) << 16) | (uint32_t(p[i + 3]) << 24);
        // Surrogates and values above U+10FFFF are not characters that UTF-8 can carry, so they
        // are replaced before encoding.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        AppendUtf8(out, cp);
    }
    if (n % 4) AppendUtf8(out, 0xFFFD);
    return out;
}

}  // namespace

std::string DecodeText(std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    if (n >= 4 && p[0] == 0x00 && p[1] == 0x00 && p[2] == 0xFE && p[3] == 0xFF) return DecodeUtf32<true>(p + 4, n - 4);
    // UTF-32LE before UTF-16LE: both begin with FF FE.
    if (n >= 4 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0x00 && p[3] == 0x00) return DecodeUtf32<false>(p + 4, n - 4);
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return DecodeUtf16<false>(p + 2, n - 2);
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return DecodeUtf16<true>(p + 2, n - 2);
    return DecodeUtf8Text(bytes);
}

std::string DecodeUtf8Text(std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    const size_t start = (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) ? 3 : 0;
    return ToValidUtf8(std::string_view(reinterpret_cast<const char*>(p) + start, n - start));
}

bool IsWhiteSpace(char32_t cp) noexcept {
    if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
           cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string_view Trim(std::string_view s) noexcept {
    size_t b = 0;
    while (b < s.size()) {
        size_t j = b;
        if (!IsWhiteSpace(DecodeUtf8(s, j))) break;
        b = j;
    }
    size_t e = s.size();
    // Works backwards one code point at a time: U+3000 is E3 80 80, so k steps over two
    // continuation bytes to E3 and e moves back by three. At most three steps are taken, as a
    // UTF-8 sequence has at most four bytes.
    while (e > b) {
        // Step back to the start of the last code point.
        size_t k = e - 1;
        while (k > b && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && e - k < 4) --k;
        size_t j = k;
        char32_t cp = DecodeUtf8(s, j);
        // The decode has to end exactly at e; otherwise the tail is not one whole code point and
        // is kept.
        if (j != e || !IsWhiteSpace(cp)) break;
        e = k;
    }
    return s.substr(b, e - b);
}

}  // namespace Vantor::Text
