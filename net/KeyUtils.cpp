/*
 * Scrambles text by XOR with a key read from an offset and carries the result as Base64, and
 * reverses both steps. XOR undoes itself, so both directions share ScrambleCopy and must be given
 * the same key and offset. Decoding checks the Base64 strictly, unscrambles in place and then
 * repairs invalid UTF-8. FromBase64 reports bad input by throwing, which DecodeBase64 turns into a
 * log entry and null.
 */
#include "net/KeyUtils.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

#include "lite/Exception.h"
#include "lite/Log.h"
#include "lite/Utf16.h"

namespace Vantor::Kandu::Utils {

using Vantor::Sys::FormatException;
using Vantor::Sys::Log;

namespace {
// Chunks handed to OpenSSL stay far below its int limits.
constexpr size_t kEncodeChunk = 3 * (1 << 20);
// Encoding chunks are a multiple of 3 bytes and decoding chunks a multiple of 4 characters, so no
// group is split and padding can arise only in the last chunk.
constexpr size_t kDecodeChunk = 4 * (1 << 20);

// What each character is to the decoder: outside the alphabet, in it, or a blank
// that is skipped.
enum : uint8_t { kOther = 0, kDigit = 1, kBlank = 2 };
struct Base64Table {
    // One entry for each byte value, starting as kOther. '=' stays kOther, so FromBase64 refuses
    // it anywhere but in the padding.
    uint8_t kind[256] = {};
    Base64Table() {
        for (const char* c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"; *c; ++c)
            kind[static_cast<unsigned char>(*c)] = kDigit;
        for (const char* c = " \t\r\n"; *c; ++c) kind[static_cast<unsigned char>(*c)] = kBlank;
    }
};
const Base64Table kBase64;

// Eight bytes a step; dst may be src.
void XorBlock(uint8_t* dst, const uint8_t* src, const uint8_t* key, size_t len) noexcept {
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t a, b;
        // memcpy allows unaligned addresses. Both words are loaded before the store, which is what
        // lets dst be src.
        std::memcpy(&a, src + i, 8);
        std::memcpy(&b, key + i, 8);
        a ^= b;
        std::memcpy(dst + i, &a, 8);
    }
    // The bytes left after the eight-byte steps: a length of 13 takes one step and five single
    // bytes.
    for (; i < len; ++i) dst[i] = src[i] ^ key[i];
}

// dst[i] = src[i] ^ key[(keyStart + i) mod n]; dst may be src.
void ScrambleCopy(uint8_t* dst, const uint8_t* src, size_t total, std::span<const uint8_t> key, int64_t keyStart) {
    const size_t n = key.size();
    // An empty key means a plain copy, and leaving here keeps the remainders below from dividing
    // by zero.
    if (n == 0) {
        if (dst != src) std::copy(src, src + total, dst);
        return;
    }
    int64_t start = keyStart % static_cast<int64_t>(n);
    // The remainder takes the sign of keyStart: -3 with a 64-byte key stays -3 and becomes 61.
    if (start < 0) start += static_cast<int64_t>(n);
    // The key turned to begin at the offset, then applied a key length at a time.
    uint8_t small[256];
    std::vector<uint8_t> large;
    uint8_t* rot = small;
    if (n > sizeof small) {
        large.resize(n);
        rot = large.data();
    }
    // For a 4-byte key and start 3, rot holds key bytes 3, 0, 1, 2.
    for (size_t r = 0; r < n; ++r) rot[r] = key[(static_cast<size_t>(start) + r) % n];
    size_t i = 0;
    // Each block begins at a multiple of n, so rot fits from its first byte. For 150 bytes and a
    // 64-byte key, blocks start at 0 and 64, and the last 22 bytes use the front of rot.
    for (; i + n <= total; i += n) XorBlock(dst + i, src + i, rot, n);
    XorBlock(dst + i, src + i, rot, total - i);
}

// The text as it is when it is valid UTF-8, else with U+FFFD for each bad sequence.
std::string Utf8Text(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            // No high bit set in the eight bytes means they are all ASCII and can be skipped
            // together.
            if ((w & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        size_t j = i;
        std::string_view rest(reinterpret_cast<const char*>(p), n);
        // U+FFFD from the decoder can mean a bad sequence or a genuine U+FFFD in the text, whose
        // bytes are EF BF BD. Only the former sends the whole text to be repaired; the length test
        // also keeps the byte reads within what was decoded.
        if (Vantor::Text::DecodeUtf8(rest, j) == 0xFFFD && !(j - i == 3 && p[i] == 0xEF && p[i + 1] == 0xBF && p[i + 2] == 0xBD))
            return Vantor::Text::ToValidUtf8(rest);
        i = j;
    }
    return std::string(reinterpret_cast<const char*>(p), n);
}
}  // namespace

void KeyUtils::Scramble(std::span<uint8_t> bytes, std::span<const uint8_t> key, int64_t keyStart) noexcept {
    if (key.empty() || bytes.empty()) return;
    try {
        // The one allocation in ScrambleCopy comes before any byte is changed, so the fallback
        // below starts from untouched input.
        ScrambleCopy(bytes.data(), bytes.data(), bytes.size(), key, keyStart);
    } catch (...) {
        // Only a key longer than 256 bytes allocates; fall back to the plain walk.
        const size_t n = key.size();
        int64_t start = keyStart % static_cast<int64_t>(n);
        if (start < 0) start += static_cast<int64_t>(n);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= key[(static_cast<size_t>(start) + i) % n];
    }
}

std::string KeyUtils::ToBase64(std::span<const uint8_t> bytes) {
    std::string out;
    // Four characters for each started group of three: 4 bytes need 8. EVP_EncodeBlock also writes
    // a closing zero, which at the end of the text falls on the string's own terminator.
    out.resize((bytes.size() + 2) / 3 * 4);
    size_t written = 0;
    for (size_t off = 0; off < bytes.size(); off += kEncodeChunk) {
        const size_t len = std::min(kEncodeChunk, bytes.size() - off);
        written += static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                       bytes.data() + off, static_cast<int>(len)));
    }
    out.resize(written);
    return out;
}

std::vector<uint8_t> KeyUtils::FromBase64(std::string_view text) {
    // '=' only as the last one or two characters, blanks anywhere.
    size_t blanks = 0, end = text.size();
    while (end > 0 && kBase64.kind[static_cast<unsigned char>(text[end - 1])] == kBlank) --end;
    // Blanks around the padding are stepped over, so "QQ = =" counts two. A third '=' stays inside
    // the range scanned below and is refused there.
    size_t pad = 0;
    while (end > 0 && pad < 2 && text[end - 1] == '=') {
        --end;
        ++pad;
        while (end > 0 && kBase64.kind[static_cast<unsigned char>(text[end - 1])] == kBlank) --end;
    }
    bool bad = false;
    for (size_t i = 0; i < end; ++i) {
        const uint8_t k = kBase64.kind[static_cast<unsigned char>(text[i])];
        bad |= k == kOther;
        blanks += k == kBlank;
    }
    if (bad) throw FormatException("The input is not a valid Base-64 string: it holds a character outside the alphabet");
    // Declared outside the branch because text may become a view of it. Input without blanks is
    // decoded directly, with no copy.
    std::string clean;
    if (blanks > 0 || end + pad != text.size()) {
        clean.reserve(end + pad);
        for (size_t i = 0; i < end; ++i)
            if (kBase64.kind[static_cast<unsigned char>(text[i])] != kBlank) clean.push_back(text[i]);
        clean.append(pad, '=');
        text = clean;
    }
    // Padding is required: "QQ" is refused, "QQ==" is accepted. Text of blanks only has length 0
    // by now and gives an empty result.
    if (text.size() % 4 != 0) throw FormatException("The input is not a valid Base-64 string: its length is not a multiple of 4");
    // For "QQ==" this makes 3 bytes and the decoder reports 3; taking off the 2 padding bytes at
    // the end leaves the single byte of "A".
    std::vector<uint8_t> out(text.size() / 4 * 3);
    size_t written = 0;
    for (size_t off = 0; off < text.size(); off += kDecodeChunk) {
        const size_t len = std::min(kDecodeChunk, text.size() - off);
        int n = EVP_DecodeBlock(out.data() + written, reinterpret_cast<const unsigned char*>(text.data() + off),
                                static_cast<int>(len));
        if (n < 0) throw FormatException("The input is not a valid Base-64 string");
        written += static_cast<size_t>(n);
    }
    // OpenSSL counts the padding as zero bytes.
    out.resize(written - pad);
    return out;
}

std::optional<std::string> KeyUtils::EncodeBase64(std::optional<std::string_view> text, std::span<const uint8_t> key,
                                                  int64_t keyStart) {
    if (!text || text->empty()) return text ? std::optional<std::string>(std::string()) : std::nullopt;
    try {
        std::vector<uint8_t> bytes(text->size());
        // The input is a read-only view, so the scrambled bytes go to a buffer of their own. "A"
        // (0x41) with key byte 0x01 becomes 0x40, which is sent as "QA==".
        ScrambleCopy(bytes.data(), reinterpret_cast<const uint8_t*>(text->data()), text->size(), key, keyStart);
        return ToBase64(bytes);
    } catch (...) {
        Log::ErrorCurrent("EncodeBase64() Error: " + std::string(*text));
        return std::nullopt;
    }
}

std::optional<std::string> KeyUtils::DecodeBase64(std::optional<std::string_view> text, std::span<const uint8_t> key,
                                                  int64_t keyStart) {
    if (!text || text->empty()) return text ? std::optional<std::string>(std::string()) : std::nullopt;
    try {
        std::vector<uint8_t> bytes = FromBase64(*text);
        // A wrong key or offset is not noticed here: it yields other text, perhaps with U+FFFD in
        // it, not null.
        ScrambleCopy(bytes.data(), bytes.data(), bytes.size(), key, keyStart);
        return Utf8Text(bytes.data(), bytes.size());
    } catch (...) {
        Log::ErrorCurrent("DecodeBase64() Error: " + std::string(*text));
        return std::nullopt;
    }
}

}  // namespace Vantor::Kandu::Utils
