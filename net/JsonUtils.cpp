/*
 * Gives a boxed value its two outward forms, plain text and a JSON node. Both visit the variant
 * and pick the branch for the stored type at compile time; the pair form of SendLog uses the text,
 * that of Request the node.
 */
#include "net/JsonUtils.h"

#include "lite/NumberText.h"

namespace Vantor::Kandu::Utils {

using Vantor::Text::NumberText;

std::string JsonValue::ToString() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // bool and uint8_t also count as arithmetic, so their branches must stay ahead of the
            // general number branch.
            if constexpr (std::is_same_v<T, std::monostate>) return {};
            else if constexpr (std::is_same_v<T, bool>) return v ? "True" : "False";
            else if constexpr (std::is_same_v<T, uint8_t>) return NumberText(static_cast<unsigned>(v));
            else if constexpr (std::is_arithmetic_v<T>) return NumberText(v);
            else if constexpr (std::is_same_v<T, std::string>) return v;
            else if constexpr (std::is_same_v<T, std::vector<int32_t>>) return "System.Int32[]";
            else if constexpr (std::is_same_v<T, std::vector<std::string>>) return "System.String[]";
            else return v.text;
        },
        v_);
}

nlohmann::ordered_json JsonUtils::ToNode(const JsonValue& value) {
    return std::visit(
        [](const auto& v) -> nlohmann::ordered_json {
            using T = std::decay_t<decltype(v)>;
            // Other is unwrapped to a JSON string; the remaining types convert directly, so lists
            // become arrays.
            if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<T, JsonValue::Other>) return v.text;
            else return v;
        },
        value.Value());
}

}  // namespace Vantor::Kandu::Utils
