// Object lookups by name with optional error logging, component lookups through them,
// the dot-joined full name of a transform, and the two no-position markers.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/Object.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Utils {

class KanduUtils {
public:
    using GameObjectPtr = std::shared_ptr<Engine::GameObject>;
    using TransformPtr = std::shared_ptr<Engine::Transform>;

    // Mark a missing position where a vector is required: every component is the
    // lowest finite float.
    static constexpr Engine::Vector2 NullVector2{std::numeric_limits<float>::lowest(),
                                                 std::numeric_limits<float>::lowest()};
    static constexpr Engine::Vector3 NullVector3{std::numeric_limits<float>::lowest(),
                                                 std::numeric_limits<float>::lowest(),
                                                 std::numeric_limits<float>::lowest()};

    // The engine's global lookup; logs "Cannot find GameObject : " + name when required.
    static GameObjectPtr FindGameObject(std::string_view name, bool required = true);
    // The object at the path below `t`; logs "Cannot find GameObject : " + name + " at " +
    // the name of `t` when required.
    static GameObjectPtr FindGameObject(const TransformPtr& t, std::string_view name, bool required = true);

    template <class T>
    static std::shared_ptr<T> GetComponent(const GameObjectPtr& go, bool required = true) {
        if (!Engine::IsAlive(go)) {
            if (required) Sys::Log::Error("Get component " + TypeFullName(typeid(T)) + " error, GameObject is null");
            return nullptr;
        }
        auto c = go->GetComponent<T>();
        if (!c && required) Sys::Log::Error("Get component " + TypeFullName(typeid(T)) + " error at " + TextOf(*go));
        return c;
    }
    template <class T>
    static std::shared_ptr<T> GetComponent(std::string_view name, bool required = true) {
        auto go = FindGameObject(name, required);
        return go ? GetComponent<T>(go, required) : nullptr;
    }
    template <class T>
    static std::shared_ptr<T> GetComponent(const TransformPtr& t, std::string_view name, bool required = true) {
        auto go = FindGameObject(t, name, required);
        return go ? GetComponent<T>(go, required) : nullptr;
    }

    template <class T>
    static std::shared_ptr<T> GetOrNewComponent(const GameObjectPtr& go) {
        if (!Engine::IsAlive(go)) return nullptr;
        if (auto c = go->GetComponent<T>()) return c;
        return go->AddComponent<T>();
    }
    template <class T>
    static std::shared_ptr<T> GetOrNewComponent(std::string_view name, bool required = true) {
        return GetOrNewComponent<T>(FindGameObject(name, required));
    }
    template <class T>
    static std::shared_ptr<T> GetOrNewComponent(const TransformPtr& t, std::string_view name, bool required = true) {
        return GetOrNewComponent<T>(FindGameObject(t, name, required));
    }

    template <class T>
    static bool HasComponent(const GameObjectPtr& go) {
        return Engine::IsAlive(go) && go->GetComponent<T>() != nullptr;
    }

    // The names from the root down to `tf`, joined by "." ("" for none).
    static std::string GetFullName(const TransformPtr& tf);

    // A type's name in the dotted form of messages: "Engine.Camera".
    static std::string TypeFullName(const std::type_info& type);
    // An object's text form in messages: "name (Engine.GameObject)".
    static std::string TextOf(const Engine::Object& obj);
};

}  // namespace Vantor::Kandu::Utils
