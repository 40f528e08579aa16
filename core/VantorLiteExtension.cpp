/*
 * Reads vectors from a message record through one template that the two public calls share,
 * falling back to a zero vector when the value is absent or of another type.
 */
#include "core/VantorLiteExtension.h"

#include "lite/Log.h"
#include "lite/TypeName.h"

namespace Vantor::Kandu {

namespace {
template <class V>
V GetVector(const Vantor::Msg::MsgData& msg, std::string_view propName, const char* phrase) {
    // An absent key is "no value" here: ask before reading, so the record logs nothing.
    if (!msg.HasData(propName)) return V();
    const std::any& v = msg.GetData(propName);
    if (!v.has_value()) return V();
    // The cast matches the stored type exactly, with no conversion: a Vector2 read as a Vector3 is
    // logged as an error, not widened.
    if (const V* p = std::any_cast<V>(&v)) return *p;
    std::string text = "Property \"";
    text.append(propName).append("\" in ").append(msg.Name()).append(phrase).append(
        Vantor::Sys::ValueTypeShortName(v.type()));
    Vantor::Sys::Log::Error(text);
    return V();
}
}  // namespace

Engine::Vector3 VantorLiteExtension::GetVector3(const Vantor::Msg::MsgData& msg, std::string_view propName) {
    return GetVector<Engine::Vector3>(msg, propName, " messgae not a Vector3, real type : ");
}

Engine::Vector2 VantorLiteExtension::GetVector2(const Vantor::Msg::MsgData& msg, std::string_view propName) {
    return GetVector<Engine::Vector2>(msg, propName, " messgae not a Vector2, real type : ");
}

}  // namespace Vantor::Kandu
