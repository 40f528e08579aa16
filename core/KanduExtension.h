// Operations on one engine object: its full name, components got or added, world and
// local position by axis, and children found, created, added and removed.
//
// A missing object is a null or destroyed one. Operations that list a result for a
// missing object give it; FullName, HasComponent and the position accessors need a
// present object and throw NullReferenceException for a null one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/KanduUtils.h"
#include "engine/Object.h"
#include "lite/Exception.h"

namespace Vantor::Kandu {

class KanduExtension {
public:
    using GameObjectPtr = std::shared_ptr<Engine::GameObject>;

    // KanduUtils::GetFullName of the object's transform ("a.b.c").
    static std::string FullName(const GameObjectPtr& go);

    static std::shared_ptr<Engine::Component> GetOrNewComponent(const GameObjectPtr& go, const Engine::ComponentType& type);
    template <class T>
    static std::shared_ptr<T> GetOrNewComponent(const GameObjectPtr& go) {
        return Utils::KanduUtils::GetOrNewComponent<T>(go);
    }
    template <class T>
    static std::shared_ptr<T> Com(const GameObjectPtr& go) { return GetOrNewComponent<T>(go); }
    template <class T>
    static bool HasComponent(const GameObjectPtr& go) { return Require(go).GetComponent<T>() != nullptr; }

    // World position.
    static Engine::Vector3 Pos(const GameObjectPtr& go);
    static void Pos(const GameObjectPtr& go, Engine::Vector3 v);
    static float PosX(const GameObjectPtr& go) { return Pos(go).x; }
    static float PosY(const GameObjectPtr& go) { return Pos(go).y; }
    static float PosZ(const GameObjectPtr& go) { return Pos(go).z; }
    // One world coordinate; the other two stay.
    static void PosX(const GameObjectPtr& go, float x);
    static void PosY(const GameObjectPtr& go, float y);
    static void PosZ(const GameObjectPtr& go, float z);
    // The whole world position, as Pos(go, v).
    static void PosX(const GameObjectPtr& go, Engine::Vector3 v) { Pos(go, v); }
    static Engine::Vector2 PosXY(const GameObjectPtr& go) { return Pos(go).xy(); }
    // World x and y; the world z stays.
    static void PosXY(const GameObjectPtr& go, Engine::Vector2 pos);

    // Local position.
    static Engine::Vector3 LocalPos(const GameObjectPtr& go);
    static void LocalPos(const GameObjectPtr& go, Engine::Vector3 v);
    static float LocalPosX(const GameObjectPtr& go) { return LocalPos(go).x; }
    static float LocalPosY(const GameObjectPtr& go) { return LocalPos(go).y; }
    static float LocalPosZ(const GameObjectPtr& go) { return LocalPos(go).z; }
    static void LocalPosX(const GameObjectPtr& go, float x);
    static void LocalPosY(const GameObjectPtr& go, float y);
    static void LocalPosZ(const GameObjectPtr& go, float z);
    static Engine::Vector2 LocalPosXY(const GameObjectPtr& go) { return LocalPos(go).xy(); }
    static void LocalPosXY(const GameObjectPtr& go, Engine::Vector2 pos);

    // The object at the path ("a/b") below `go`; none for a missing object or path.
    static GameObjectPtr Find(const GameObjectPtr& go, std::string_view name);
    static GameObjectPtr GetChild(const GameObjectPtr& go, std::string_view name) { return Find(go, name); }
    static bool HasChild(const GameObjectPtr& go, std::string_view name) { return Find(go, name) != nullptr; }
    // Find's result, or a new object of that name under `go` at local (0, 0, 0), scale 1.
    static GameObjectPtr GetOrNewChild(const GameObjectPtr& go, std::string_view name);
    // Puts `child` under `go` keeping its world placement; an index of 0 or more moves it
    // to that place among its siblings.
    static void AddChild(const GameObjectPtr& go, const GameObjectPtr& child, int32_t index = -1);
    // Whether `go` is found among the parents of `other` (not `other` itself).
    static bool IsChild(const GameObjectPtr& go, const GameObjectPtr& other);
    // Detaches and destroys `other` when it is below `go`.
    static void RemoveChild(const GameObjectPtr& go, const GameObjectPtr& other);
    static void RemoveChild(const GameObjectPtr& go, std::string_view name);
    // Destroys every active object below `go`, at any depth, whose name begins with
    // `prefix`; `go` itself stays.
    static void RemoveChildWithPrefix(const GameObjectPtr& go, std::string_view prefix);

private:
    static Engine::GameObject& Require(const GameObjectPtr& go) {
        if (!go) throw Sys::NullReferenceException("The game object is null");
        return *go;
    }
};

}  // namespace Vantor::Kandu
