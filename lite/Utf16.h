// Walking UTF-8 text as UTF-16 code units, where a rule counts such units
// (hashes, positions, lengths). Invalid UTF-8 decodes to U+FFFD first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

namespace Vantor::Text {

// Decodes one code point at s[i], advancing i; invalid input gives U+FFFD and skips
// the longest invalid prefix, as the platform's UTF-8 decoder does.
inline char32_t DecodeUtf8(std::string_view s, size_t& i) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    unsigned char c = p[i];
    if (c < 0x80) { ++i; return c; }
    int len;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
    else { ++i; return 0xFFFD; }
    size_t j = i + 1;
    for (int k = 1; k < len; ++k, ++j) {
        if (j >= n) { i = j; return 0xFFFD; }
        unsigned char cc = p[j];
        if (cc < lo || cc > hi) { i = j; return 0xFFFD; }
        lo = 0x80; hi = 0xBF;
        cp = (cp << 6) | (cc & 0x3F);
    }
    i = j;
    return cp;
}

// Calls f(char16_t) for every UTF-16 unit of the text.
template <class F>
inline void ForEachUtf16Unit(std::string_view s, F&& f) {
    size_t i = 0;
    while (i < s.size()) {
        char32_t cp = DecodeUtf8(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            f(static_cast<char16_t>(0xD800 + (cp >> 10)));
            f(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            f(static_cast<char16_t>(cp));
        }
    }
}

inline size_t Utf16Length(std::string_view s) {
    size_t n = 0;
    ForEachUtf16Unit(s, [&](char16_t) { ++n; });
    return n;
}

inline std::u16string ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    ForEachUtf16Unit(s, [&](char16_t u) { out.push_back(u); });
    return out;
}

inline void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 back to UTF-8; a lone surrogate becomes U+FFFD.
inline std::string FromUtf16(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        AppendUtf8(out, u);
    }
    return out;
}

// True when the text is valid UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF): the form that decoding leaves unchanged. ASCII runs go eight bytes at a time.
inline bool IsValidUtf8(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        while (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            const uint64_t high = w & 0x8080808080808080ull;
            if (high) {
                // Step over the ASCII bytes before the first byte with its high bit set.
                if constexpr (std::endian::native == std::endian::little) i += static_cast<size_t>(std::countr_zero(high)) / 8;
                break;
            }
            i += 8;
        }
        if (i >= n) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
        else return false;
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
inline std::string ToValidUtf8(std::string_view s) {
    if (IsValidUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) AppendUtf8(out, DecodeUtf8(s, i));
    return out;
}

}  // namespace Vantor::Text
