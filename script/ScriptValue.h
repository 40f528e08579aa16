// Values that pass between host code and scripts, independent of the runtime: the
// adaptor wrappers, the by-name calls and the static calls take and give these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

#include "core/ScriptObject.h"
#include "lite/Exception.h"

namespace Vantor::Kandu::IL {

VANTOR_DECLARE_EXCEPTION(InvalidCastException, ::Vantor::Sys::Exception);

// A byte array; null stands for none.
using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

// A value of a script-visible enumeration, as its full type name and number.
struct EnumValue {
    std::string typeName;
    int32_t value = 0;
    friend bool operator==(const EnumValue&, const EnumValue&) = default;
};

// A host object handed to scripts: the object and the full name of its script-visible class.
struct HostValue {
    std::shared_ptr<void> ptr;
    std::string typeName;
    const std::type_info* type = nullptr;
    friend bool operator==(const HostValue& a, const HostValue& b) { return a.ptr == b.ptr; }
};

// A host error handed to scripts (or a script error handed back).
struct ErrorValue {
    std::shared_ptr<const ::Vantor::Sys::Exception> error;
    friend bool operator==(const ErrorValue& a, const ErrorValue& b) { return a.error == b.error; }
};

// std::monostate is none (null). Any other managed object arrives as an IScriptObject.
using ScriptValue = std::variant<std::monostate, bool, int32_t, int64_t, float, double, uint8_t, std::string, Bytes,
                                 EnumValue, HostValue, ErrorValue, std::shared_ptr<Core::IScriptObject>>;

inline bool IsNone(const ScriptValue& v) noexcept { return std::holds_alternative<std::monostate>(v); }

// A visitor made of lambdas, one per alternative (or a generic one for the rest):
// std::visit(Overloaded{[](bool b) {...}, [](const std::string& s) {...}, ...}, v).
// Dispatch is by type, so the order of the alternatives never matters.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

template <class T>
HostValue Host(std::shared_ptr<T> p, std::string typeName) {
    return HostValue{std::shared_ptr<void>(p), std::move(typeName), &typeid(T)};
}

// A short description of the value's kind, for messages ("none", "Int32", "String", ...).
std::string KindName(const ScriptValue& v);

// The general conversions of results: none is false or 0, a boolean stays, a number is
// true when not zero, a text is read as "true"/"false" (any case, blanks around ignored);
// anything else is an InvalidCastException. A text that is no such word is a FormatException.
bool ToBoolean(const ScriptValue& v);
// None is 0, a boolean is 1 or 0, a number is rounded to nearest (even on ties), a text is parsed.
int32_t ToInt32(const ScriptValue& v);

}  // namespace Vantor::Kandu::IL
