// Maps a plain record to and from JSON, for both nlohmann::json and ordered_json.
// Members missing from the text keep their defaults; ordered_json writes the members
// in declaration order, as the game's records are written back to logs and servers.
// Numbers are range-checked on the way in: a value the member's type cannot hold
// (1e300 or 2^63 for an int64_t, 3e38 * 10 for a float) is a FormatException naming
// the member, never a silent wrap or an undefined conversion.
//
//   struct VerInfo { std::string Name; int32_t BuildVersion = 0; };
//   VANTOR_JSON_RECORD(VerInfo, Name, BuildVersion)
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "lite/Exception.h"

namespace Vantor::Json {

namespace Detail {
template <class T>
inline constexpr bool IsNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;
// A list of numbers.
template <class T>
struct IsNumberList : std::false_type {};
template <class U, class A>
struct IsNumberList<std::vector<U, A>> : std::bool_constant<IsNumber<U>> {};

[[noreturn]] inline void OutOfRange(std::string_view what) {
    throw Vantor::Sys::FormatException(std::string(what) + " is out of range");
}
}  // namespace Detail

// A JSON number as T (an integer or floating type), or a FormatException naming `what`
// when it is no number or out of T's range. Floating values are cut toward zero for
// integer types.
template <class T, class BasicJsonType>
T Number(const BasicJsonType& j, std::string_view what) {
    static_assert(Detail::IsNumber<T>);
    if (!j.is_number()) throw Vantor::Sys::FormatException(std::string(what) + " is not a number");
    if constexpr (std::is_floating_point_v<T>) {
        const double d = j.template get<double>();
        if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max())) Detail::OutOfRange(what);
        return static_cast<T>(d);
    } else {
        if (j.is_number_unsigned()) {
            const uint64_t v = j.template get<uint64_t>();
            if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) Detail::OutOfRange(what);
            return static_cast<T>(v);
        }
        if (j.is_number_integer()) {
            const int64_t v = j.template get<int64_t>();
            if constexpr (std::is_signed_v<T>) {
                if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                    v > static_cast<int64_t>(std::numeric_limits<T>::max()))
                    Detail::OutOfRange(what);
            } else {
                if (v < 0 || static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                    Detail::OutOfRange(what);
            }
            return static_cast<T>(v);
        }
        const double d = std::trunc(j.template get<double>());
        // The bounds as doubles: min is a power of two (exact), max + 1 likewise.
        const double lo = static_cast<double>(std::numeric_limits<T>::min());
        const double hi = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
        if (!(d >= lo && d < hi)) Detail::OutOfRange(what);
        return static_cast<T>(d);
    }
}

// One member of a mapped record: numbers (also inside lists) through Number, the rest
// through the library's own conversion.
template <class T, class BasicJsonType>
T Member(const BasicJsonType& j, std::string_view what) {
    if constexpr (Detail::IsNumber<T>) {
        return Number<T>(j, what);
    } else if constexpr (Detail::IsNumberList<T>::value) {
        if (!j.is_array()) throw Vantor::Sys::FormatException(std::string(what) + " is not a list");
        T out;
        out.reserve(j.size());
        for (const auto& e : j) out.push_back(Number<typename T::value_type>(e, what));
        return out;
    } else {
        return j.template get<T>();
    }
}

template <class BasicJsonType>
void RequireObject(const BasicJsonType& j, std::string_view type) {
    if (!j.is_object()) throw Vantor::Sys::FormatException(std::string(type) + " is not a JSON object");
}

template <class BasicJsonType, class T>
void ReadMember(const BasicJsonType& j, const char* key, T& field, const T& dflt) {
    auto it = j.find(key);
    field = it == j.end() ? dflt : Member<T>(*it, key);
}

}  // namespace Vantor::Json

#define VANTOR_JSON_RECORD_FROM(v1) ::Vantor::Json::ReadMember(nlohmann_json_j, #v1, nlohmann_json_t.v1, nlohmann_json_default_obj.v1);

#define VANTOR_JSON_RECORD(Type, ...)                                                                 \
    template <class BasicJsonType>                                                                    \
    inline void to_json(BasicJsonType& nlohmann_json_j, const Type& nlohmann_json_t) {                \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                       \
    }                                                                                                 \
    template <class BasicJsonType>                                                                    \
    inline void from_json(const BasicJsonType& nlohmann_json_j, Type& nlohmann_json_t) {              \
        ::Vantor::Json::RequireObject(nlohmann_json_j, #Type);                                        \
        const Type nlohmann_json_default_obj{};                                                       \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VANTOR_JSON_RECORD_FROM, __VA_ARGS__))               \
    }
