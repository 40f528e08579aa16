// Outside JSON text (server answers, downloaded records, files a user may edit): parsed
// with a nesting limit, and quoted in error messages only as a bounded prefix of the raw
// text. The library's dump, copy and comparison recurse once per nesting level, so a
// 100,000-deep array would overflow the stack; a value parsed here never nests deeper
// than the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Vantor::Json {

// Deeper than any record of the system (save records and UI packages nest a dozen levels).
inline constexpr size_t MaxDepth = 128;

// The deepest nesting of arrays and objects in a JSON text (brackets inside strings do
// not count). Counting stops once `stopAbove` is passed.
size_t NestingDepth(std::string_view text, size_t stopAbove = SIZE_MAX);

// The parsed value, or a discarded value (is_discarded()) when the text is no JSON or
// nests deeper than `maxDepth`.
template <class BasicJsonType = nlohmann::json>
BasicJsonType Parse(std::string_view text, size_t maxDepth = MaxDepth) {
    if (NestingDepth(text, maxDepth) > maxDepth) return BasicJsonType(BasicJsonType::value_t::discarded);
    return BasicJsonType::parse(text, nullptr, false);
}

template <class BasicJsonType = nlohmann::json>
BasicJsonType Parse(std::span<const uint8_t> bytes, size_t maxDepth = MaxDepth) {
    return Parse<BasicJsonType>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), maxDepth);
}

// Like the library's parse with exceptions: a FormatException when the text is no JSON
// or nests too deep.
template <class BasicJsonType = nlohmann::json>
BasicJsonType ParseOrThrow(std::string_view text, size_t maxDepth = MaxDepth);

// Raw text for an error message: at most `max` bytes (cut on a character boundary),
// control characters shown as '?', in double quotes, and the full length named when
// cut: "[[[[[[[["... (100000 bytes)
std::string Quote(std::string_view raw, size_t max = 80);

}  // namespace Vantor::Json

#include "lite/Exception.h"

template <class BasicJsonType>
BasicJsonType Vantor::Json::ParseOrThrow(std::string_view text, size_t maxDepth) {
    if (NestingDepth(text, maxDepth) > maxDepth)
        throw Vantor::Sys::FormatException("JSON nests deeper than " + std::to_string(maxDepth) + " levels");
    auto j = BasicJsonType::parse(text, nullptr, false);
    if (j.is_discarded()) throw Vantor::Sys::FormatException("Not JSON: " + Quote(text));
    return j;
}
