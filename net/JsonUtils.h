// Plain values to JSON nodes, for the name/value forms of the game-server client.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace Vantor::Kandu::Utils {

// A boxed value: null, a number, a boolean, a text, a list of integers or texts, or
// any other value given by its text form (`Other`).
class JsonValue {
public:
    struct Other {
        std::string text;
    };
    using Storage = std::variant<std::monostate, int32_t, int64_t, float, double, uint8_t, bool, std::string,
                                 std::vector<int32_t>, std::vector<std::string>, Other>;

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(int32_t v) : v_(v) {}
    JsonValue(int64_t v) : v_(v) {}
    JsonValue(float v) : v_(v) {}
    JsonValue(double v) : v_(v) {}
    JsonValue(uint8_t v) : v_(v) {}
    JsonValue(bool v) : v_(v) {}
    JsonValue(const char* v) : v_(std::string(v)) {}
    JsonValue(std::string_view v) : v_(std::string(v)) {}
    JsonValue(std::string v) : v_(std::move(v)) {}
    JsonValue(std::vector<int32_t> v) : v_(std::move(v)) {}
    JsonValue(std::vector<std::string> v) : v_(std::move(v)) {}
    JsonValue(Other v) : v_(std::move(v)) {}

    bool IsNull() const noexcept { return std::holds_alternative<std::monostate>(v_); }
    const Storage& Value() const noexcept { return v_; }
    // The value's text form: "" for null, "True"/"False" for booleans, invariant numbers,
    // lists as their type name as the platform prints them.
    std::string ToString() const;

private:
    Storage v_;
};

class JsonUtils {
public:
    // Null gives a JSON null.
    static nlohmann::ordered_json ToNode(const JsonValue& value);
};

}  // namespace Vantor::Kandu::Utils
