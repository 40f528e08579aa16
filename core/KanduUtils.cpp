/*
 * Finds objects by name, globally or below a transform, and builds the names used in messages. A
 * failed lookup returns null, and `required` decides only whether it is also logged.
 */
#include "core/KanduUtils.h"

#include "lite/TypeName.h"

namespace Vantor::Kandu::Utils {

KanduUtils::GameObjectPtr KanduUtils::FindGameObject(std::string_view name, bool required) {
    auto go = Engine::GameObject::Find(name);
    if (!go && required) Sys::Log::Error("Cannot find GameObject : " + std::string(name));
    return go;
}

KanduUtils::GameObjectPtr KanduUtils::FindGameObject(const TransformPtr& t, std::string_view name, bool required) {
    std::shared_ptr<Engine::Transform> found = Engine::IsAlive(t) ? t->Find(name) : nullptr;
    GameObjectPtr go = found ? found->gameObject() : nullptr;
    // A null `t` ends up here too and is logged as "null".
    if (!go && required)
        Sys::Log::Error("Cannot find GameObject : " + std::string(name) + " at " + (t ? t->name() : std::string("null")));
    return go;
}

std::string KanduUtils::GetFullName(const TransformPtr& tf) {
    if (!tf) return {};
    std::string out = tf->name();
    // Each parent is put in front: "c", then "b.c", then "a.b.c".
    for (auto p = tf->parent(); p; p = p->parent()) out = p->name() + "." + out;
    return out;
}

std::string KanduUtils::TypeFullName(const std::type_info& type) { return Vantor::Sys::TypeFullName(type); }

std::string KanduUtils::TextOf(const Engine::Object& obj) {
    return obj.name() + " (" + TypeFullName(typeid(obj)) + ")";
}

}  // namespace Vantor::Kandu::Utils
