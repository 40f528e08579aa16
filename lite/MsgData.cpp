/*
 * Stores a message's named values in a vector and finds them by linear search. SetData replaces or
 * appends an entry, and the typed getters read through GetData and GetKind, which log a missing
 * key or a wrong kind and fall back to a zero value instead of throwing. ToString prints the
 * entries through ValueText.
 */
#include "lite/MsgData.h"

#include "lite/Log.h"
#include "lite/NumberText.h"
#include "lite/TypeName.h"

namespace Vantor::Msg {

using Vantor::Sys::Log;
using Vantor::Text::NumberText;

namespace {
// GetData returns this by reference for an absent key, so it has to outlive the call.
const std::any kNull;
}  // namespace

MsgData::MsgData(std::string name, std::string_view k1, MsgValue v1, std::optional<std::string_view> k2, MsgValue v2,
                 std::optional<std::string_view> k3, MsgValue v3, std::optional<std::string_view> k4, MsgValue v4,
                 std::optional<std::string_view> k5, MsgValue v5)
    : name_(std::move(name)) {
    // Going through SetData means a key repeated among the pairs keeps its first position and
    // takes the later value.
    SetData(k1, std::move(v1));
    if (k2) SetData(*k2, std::move(v2));
    if (k3) SetData(*k3, std::move(v3));
    if (k4) SetData(*k4, std::move(v4));
    if (k5) SetData(*k5, std::move(v5));
}

// Null means the key is absent; a stored null value gives a pointer to an empty any. The pointer
// goes into props_, so adding a new key may invalidate it, and the same holds for the reference
// GetData returns.
const std::any* MsgData::Find(std::string_view key) const {
    for (const auto& e : props_)
        if (e.first == key) return &e.second;
    return nullptr;
}

MsgData& MsgData::SetData(std::string_view propName, MsgValue value) {
    for (auto& e : props_) {
        if (e.first == propName) {
            e.second = std::move(value).Value();
            return *this;
        }
    }
    props_.emplace_back(std::string(propName), std::move(value).Value());
    return *this;
}

bool MsgData::HasData(std::string_view propName) const { return Find(propName) != nullptr; }

const std::any& MsgData::GetData(std::string_view propName) const {
    if (const std::any* v = Find(propName)) return *v;
    std::string msg = "Cannot find property \"";
    msg.append(propName).append("\" in ").append(name_).append(" message data");
    Log::Error(msg);
    return kNull;
}

template <class T>
T MsgData::GetKind(std::string_view propName, const char* phrase, T zero) const {
    const std::any& v = GetData(propName);
    // Also covers the absent key: GetData has already logged it and returned the empty value, so
    // nothing is logged twice.
    if (!v.has_value()) return zero;
    // The pointer form of any_cast gives null on a mismatch instead of throwing. It needs the
    // exact type: an int64_t 5 read through GetInt is logged and gives 0.
    if (const T* p = std::any_cast<T>(&v)) return *p;
    std::string msg = "Property \"";
    msg.append(propName).append("\" in ").append(name_).append(phrase).append(Vantor::Sys::ValueTypeName(v.type()));
    Log::Error(msg);
    return zero;
}

int32_t MsgData::GetInt(std::string_view propName) const {
    return GetKind<int32_t>(propName, " messgae not a integer, real type : ", 0);
}
float MsgData::GetFloat(std::string_view propName) const {
    return GetKind<float>(propName, " messgae not a float, real type : ", 0.0f);
}
double MsgData::GetDouble(std::string_view propName) const {
    return GetKind<double>(propName, " messgae not a double, real type : ", 0.0);
}
std::string MsgData::GetString(std::string_view propName) const {
    return GetKind<std::string>(propName, " messgae not a string, real type : ", std::string());
}

std::string MsgData::ValueText(const std::any& v) {
    if (!v.has_value()) return {};
    // Types are compared exactly, without conversion, so a kind that lacks its own line below
    // prints its type name instead of its value.
    const std::type_info& t = v.type();
    if (t == typeid(std::string)) return *std::any_cast<std::string>(&v);
    if (t == typeid(int32_t)) return NumberText(*std::any_cast<int32_t>(&v));
    if (t == typeid(int64_t)) return NumberText(*std::any_cast<int64_t>(&v));
    if (t == typeid(uint32_t)) return NumberText(*std::any_cast<uint32_t>(&v));
    if (t == typeid(uint64_t)) return NumberText(*std::any_cast<uint64_t>(&v));
    if (t == typeid(int16_t)) return NumberText(*std::any_cast<int16_t>(&v));
    if (t == typeid(uint16_t)) return NumberText(*std::any_cast<uint16_t>(&v));
    if (t == typeid(uint8_t)) return NumberText(*std::any_cast<uint8_t>(&v));
    if (t == typeid(int8_t)) return NumberText(*std::any_cast<int8_t>(&v));
    if (t == typeid(float)) return NumberText(*std::any_cast<float>(&v));
    if (t == typeid(double)) return NumberText(*std::any_cast<double>(&v));
    if (t == typeid(bool)) return *std::any_cast<bool>(&v) ? "True" : "False";
    return Vantor::Sys::ValueTypeName(t);
}

// A message Hit with who set to "A" and a null src gives "[Msg]Hit(who=A,src=)"; without entries
// it gives "[Msg]Hit()". Names and values are not escaped.
std::string MsgData::ToString() const {
    std::string s = "[Msg]";
    s += name_;
    s += '(';
    bool first = true;
    for (const auto& e : props_) {
        if (!first) s += ',';
        first = false;
        s += e.first;
        s += '=';
        s += ValueText(e.second);
    }
    s += ')';
    return s;
}

}  // namespace Vantor::Msg
