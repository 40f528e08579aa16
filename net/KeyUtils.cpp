#include "net/KeyUtils.h"

#include <openssl/evp.h>

#include <algorithm>

#include "lite/Exception.h"
#include "lite/Log.h"
#include "lite/Utf16.h"

namespace Vantor::Kandu::Utils {

using Vantor::Sys::FormatException;
using Vantor::Sys::Log;

namespace {
// Chunks handed to OpenSSL stay far below its int limits.
constexpr size_t kEncodeChunk = 3 * (1 << 20);
constexpr size_t kDecodeChunk = 4 * (1 << 20);

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}
}  // namespace

void KeyUtils::Scramble(std::span<uint8_t> bytes, std::span<const uint8_t> key, int64_t keyStart) noexcept {
    const size_t n = key.size();
    if (n == 0 || bytes.empty()) return;
    int64_t start = keyStart % static_cast<int64_t>(n);
    if (start < 0) start += static_cast<int64_t>(n);
    size_t j = static_cast<size_t>(start);
    uint8_t* p = bytes.data();
    const uint8_t* k = key.data();
    size_t i = 0;
    const size_t total = bytes.size();
    // Up to the end of the key, then whole key-length runs.
    while (i < total) {
        const size_t run = std::min(total - i, n - j);
        for (size_t r = 0; r < run; ++r) p[i + r] ^= k[j + r];
        i += run;
        j = 0;
    }
}

std::string KeyUtils::ToBase64(std::span<const uint8_t> bytes) {
    std::string out;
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
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (!IsBlank(c)) clean.push_back(c);
    if (clean.size() % 4 != 0) throw FormatException("The input is not a valid Base-64 string: its length is not a multiple of 4");
    size_t pad = 0;
    if (!clean.empty() && clean.back() == '=') pad = (clean.size() >= 2 && clean[clean.size() - 2] == '=') ? 2 : 1;
    for (size_t i = 0; i < clean.size() - pad; ++i)
        if (!IsBase64Char(clean[i])) throw FormatException("The input is not a valid Base-64 string: it holds a character outside the alphabet");
    std::vector<uint8_t> out(clean.size() / 4 * 3);
    size_t written = 0;
    for (size_t off = 0; off < clean.size(); off += kDecodeChunk) {
        const size_t len = std::min(kDecodeChunk, clean.size() - off);
        int n = EVP_DecodeBlock(out.data() + written, reinterpret_cast<const unsigned char*>(clean.data() + off),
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
        std::vector<uint8_t> bytes(text->begin(), text->end());
        Scramble(bytes, key, keyStart);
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
        Scramble(bytes, key, keyStart);
        return Vantor::Text::ToValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (...) {
        Log::ErrorCurrent("DecodeBase64() Error: " + std::string(*text));
        return std::nullopt;
    }
}

}  // namespace Vantor::Kandu::Utils
