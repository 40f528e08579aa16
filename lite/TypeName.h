// Readable type names for messages: demangled, with "::" written as ".".
#pragma once

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <typeinfo>

namespace Vantor::Sys {

inline std::string TypeFullName(const std::type_info& type) {
    int status = 0;
    char* dem = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && dem) ? std::string(dem) : std::string(type.name());
    std::free(dem);
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            out += '.';
            ++i;
        } else {
            out += name[i];
        }
    }
    return out;
}

// The last part of the full name ("Vantor.Kandu.Core.OnFrameProxy" gives "OnFrameProxy");
// dots inside template arguments do not count.
inline std::string TypeShortName(std::string_view fullName) {
    int depth = 0;
    size_t cut = 0;
    for (size_t i = 0; i < fullName.size(); ++i) {
        if (fullName[i] == '<') ++depth;
        else if (fullName[i] == '>') --depth;
        else if (depth == 0 && fullName[i] == '.') cut = i + 1;
    }
    return std::string(fullName.substr(cut));
}
inline std::string TypeShortName(const std::type_info& type) { return TypeShortName(TypeFullName(type)); }

// The name the scripts know a value's type by: the platform's names for the plain kinds.
inline std::string ValueTypeName(const std::type_info& type) {
    if (type == typeid(int32_t)) return "System.Int32";
    if (type == typeid(int64_t)) return "System.Int64";
    if (type == typeid(uint32_t)) return "System.UInt32";
    if (type == typeid(uint64_t)) return "System.UInt64";
    if (type == typeid(int16_t)) return "System.Int16";
    if (type == typeid(uint16_t)) return "System.UInt16";
    if (type == typeid(uint8_t)) return "System.Byte";
    if (type == typeid(int8_t)) return "System.SByte";
    if (type == typeid(float)) return "System.Single";
    if (type == typeid(double)) return "System.Double";
    if (type == typeid(bool)) return "System.Boolean";
    if (type == typeid(std::string)) return "System.String";
    return TypeFullName(type);
}
// Its last part ("Int32", "String", "Vector2").
inline std::string ValueTypeShortName(const std::type_info& type) { return TypeShortName(ValueTypeName(type)); }

}  // namespace Vantor::Sys
