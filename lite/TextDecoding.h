// Bytes to text the way the platform's text readers do it: UTF-8 unless a byte-order
// mark selects UTF-8, UTF-16 or UTF-32; the result is always valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lite/Utf16.h"

namespace Vantor::Text {

// Decodes bytes: a byte-order mark (EF BB BF, FF FE, FE FF, FF FE 00 00, 00 00 FE FF)
// is dropped and selects the encoding; without one the bytes are UTF-8. Invalid
// sequences become U+FFFD.
std::string DecodeText(std::span<const uint8_t> bytes);
inline std::string DecodeText(std::string_view bytes) {
    return DecodeText(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}
// UTF-8 bytes whatever marks they start with: only a UTF-8 byte-order mark is dropped;
// invalid sequences become U+FFFD.
std::string DecodeUtf8Text(std::span<const uint8_t> bytes);

// White space as the platform's trim sees it (tabs to carriage returns, blanks, the
// Unicode space separators, U+0085, U+2028, U+2029, U+3000 and the like).
bool IsWhiteSpace(char32_t cp) noexcept;
// The text without white space at either end.
std::string_view Trim(std::string_view s) noexcept;

}  // namespace Vantor::Text
