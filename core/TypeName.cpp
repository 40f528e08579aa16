/*
 * Demangles a C++ type name, rewrites its scope separators as dots, and cuts the short form from
 * that same dotted text.
 */
#include "core/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>

namespace Vantor::Kandu::Core {

std::string TypeFullName(const std::type_info& type) {
    int status = 0;
    char* dem = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && dem) ? dem : type.name();
    // The text has already been copied into a string, and free accepts null, so a failed demangle
    // needs no branch here.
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

std::string TypeShortName(const std::type_info& type) {
    std::string full = TypeFullName(type);
    size_t dot = full.rfind('.');
    return dot == std::string::npos ? full : full.substr(dot + 1);
}

}  // namespace Vantor::Kandu::Core
