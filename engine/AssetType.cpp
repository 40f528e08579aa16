/*
 * Names objects for messages: assets by their virtual TypeName, others by their trimmed C++ type
 * name.
 */
#include "engine/AssetType.h"

namespace Engine {

std::string detail::ShortTypeName(const std::type_info& t) {
    std::string name = TypeName(t);
    // Template arguments go first, since a "::" inside them would win the rfind below.
    if (auto lt = name.find('<'); lt != std::string::npos) name.resize(lt);
    if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

std::string TypeNameOf(const Object& obj) {
    if (auto* a = dynamic_cast<const Asset*>(&obj)) return std::string(a->TypeName());
    return detail::ShortTypeName(typeid(obj));
}

std::string ToString(const Object& obj) { return obj.name() + " (" + TypeNameOf(obj) + ")"; }

}  // namespace Engine
