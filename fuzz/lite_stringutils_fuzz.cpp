// Number tests, parses and the UTF-16 walk over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lite/StringUtils.h"
#include "lite/Utf16.h"

// Calls the number helpers for their side effects alone, then takes the bytes to UTF-16 and back
// and checks the result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view s(reinterpret_cast<const char*>(data), size);
    using Vantor::Utils::StringUtils;
    (void)StringUtils::IntHash(s);
    (void)StringUtils::IsNum(s);
    (void)StringUtils::ToInt(s);
    (void)StringUtils::ToFloat(s);
    (void)StringUtils::ToFloat(s, 0.0);
    auto u = Vantor::Text::ToUtf16(s);
    auto back = Vantor::Text::FromUtf16(u);
    // Compared with back rather than s, since malformed input need not survive the round trip.
    if (Vantor::Text::ToValidUtf8(back) != back) __builtin_trap();
    return 0;
}
