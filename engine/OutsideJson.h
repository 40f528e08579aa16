// JSON the engine layer reads from outside (the preference file, bundle manifests, UI
// package descriptions): parsed with a nesting limit. The library's dump, copy and
// comparison recurse once per nesting level, so a 100,000-deep array in such a file
// would overflow the stack the first time it is copied or written back.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace Engine::OutsideJson {

// Deeper than any description or preference value of the system.
inline constexpr int MaxDepth = 128;

// The parsed value, or a discarded value (is_discarded()) when the text is no JSON or
// nests deeper than `maxDepth`: parsing stops at the first level too deep.
template <class BasicJsonType = nlohmann::json>
BasicJsonType Parse(std::string_view text, int maxDepth = MaxDepth) {
    struct TooDeep {};
    try {
        return BasicJsonType::parse(
            text,
            [maxDepth](int depth, typename BasicJsonType::parse_event_t, BasicJsonType&) {
                if (depth > maxDepth) throw TooDeep{};
                return true;
            },
            false);
    } catch (const TooDeep&) {
        return BasicJsonType(BasicJsonType::value_t::discarded);
    }
}

}  // namespace Engine::OutsideJson
