// The scrambler of the game-server protocol: UTF-8 bytes XORed with a key from an
// offset, then standard Base64 (padding, no line breaks); and the way back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Kandu::Utils {

class KeyUtils {
public:
    // Null and empty texts come back unchanged. An empty key means no key: plain
    // Base64. A failure logs "EncodeBase64() Error: " / "DecodeBase64() Error: " with
    // the input and gives null. Decoded bytes that are not UTF-8 read as U+FFFD.
    static std::optional<std::string> EncodeBase64(std::optional<std::string_view> text,
                                                   std::span<const uint8_t> key = {}, int64_t keyStart = 0);
    static std::optional<std::string> DecodeBase64(std::optional<std::string_view> text,
                                                   std::span<const uint8_t> key = {}, int64_t keyStart = 0);

    // b[i] ^= key[(keyStart + i) mod key length]; nothing for an empty key.
    static void Scramble(std::span<uint8_t> bytes, std::span<const uint8_t> key, int64_t keyStart) noexcept;
    static std::string ToBase64(std::span<const uint8_t> bytes);
    // Standard Base64; blanks and line breaks are skipped. Throws FormatException.
    static std::vector<uint8_t> FromBase64(std::string_view text);
};

}  // namespace Vantor::Kandu::Utils
