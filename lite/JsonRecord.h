// Maps a plain record to and from JSON, for both nlohmann::json and ordered_json.
// Members missing from the text keep their defaults; ordered_json writes the members
// in declaration order, as the game's records are written back to logs and servers.
//
//   struct VerInfo { std::string Name; int32_t BuildVersion = 0; };
//   VANTOR_JSON_RECORD(VerInfo, Name, BuildVersion)
#pragma once

#include <nlohmann/json.hpp>

#define VANTOR_JSON_RECORD(Type, ...)                                                                 \
    template <class BasicJsonType>                                                                    \
    inline void to_json(BasicJsonType& nlohmann_json_j, const Type& nlohmann_json_t) {                \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                       \
    }                                                                                                 \
    template <class BasicJsonType>                                                                    \
    inline void from_json(const BasicJsonType& nlohmann_json_j, Type& nlohmann_json_t) {              \
        const Type nlohmann_json_default_obj{};                                                       \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_FROM_WITH_DEFAULT, __VA_ARGS__))        \
    }
