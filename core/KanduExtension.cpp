/*
 * Reads and changes one engine object through its transform. The full name and the position
 * accessors reach the object through Require and so throw for a null pointer, while the component
 * and child operations test IsAlive and answer with null, false or no action. Removal by name runs
 * through Find into removal by object, which destroys only what IsChild confirms to be below the
 * given object.
 */
#include "core/KanduExtension.h"

#include <vector>

#include "core/KanduUtils.h"

namespace Vantor::Kandu {

using Engine::GameObject;
using Engine::IsAlive;
using Engine::Vector2;
using Engine::Vector3;

std::string KanduExtension::FullName(const GameObjectPtr& go) {
    return Utils::KanduUtils::GetFullName(Require(go).transform());
}

std::shared_ptr<Engine::Component> KanduExtension::GetOrNewComponent(const GameObjectPtr& go,
                                                                     const Engine::ComponentType& type) {
    // An existing component wins, so repeated calls do not pile up duplicates.
    if (!IsAlive(go)) return nullptr;
    if (auto c = go->GetComponent(type)) return c;
    return go->AddComponent(type);
}

Vector3 KanduExtension::Pos(const GameObjectPtr& go) { return Require(go).transform()->position(); }
void KanduExtension::Pos(const GameObjectPtr& go, Vector3 v) { Require(go).transform()->setPosition(v); }

// Reads the whole vector and writes it back with one part replaced: (1, 2, 3) with x = 9 becomes
// (9, 2, 3).
void KanduExtension::PosX(const GameObjectPtr& go, float x) {
    Vector3 p = Pos(go);
    Pos(go, {x, p.y, p.z});
}
void KanduExtension::PosY(const GameObjectPtr& go, float y) {
    Vector3 p = Pos(go);
    Pos(go, {p.x, y, p.z});
}
void KanduExtension::PosZ(const GameObjectPtr& go, float z) {
    Vector3 p = Pos(go);
    Pos(go, {p.x, p.y, z});
}
void KanduExtension::PosXY(const GameObjectPtr& go, Vector2 pos) {
    Vector3 p = Pos(go);
    Pos(go, {pos.x, pos.y, p.z});
}

Vector3 KanduExtension::LocalPos(const GameObjectPtr& go) { return Require(go).transform()->localPosition(); }
void KanduExtension::LocalPos(const GameObjectPtr& go, Vector3 v) { Require(go).transform()->setLocalPosition(v); }

// The same read and write-back as PosX, but relative to the parent.
void KanduExtension::LocalPosX(const GameObjectPtr& go, float x) {
    Vector3 p = LocalPos(go);
    LocalPos(go, {x, p.y, p.z});
}
void KanduExtension::LocalPosY(const GameObjectPtr& go, float y) {
    Vector3 p = LocalPos(go);
    LocalPos(go, {p.x, y, p.z});
}
void KanduExtension::LocalPosZ(const GameObjectPtr& go, float z) {
    Vector3 p = LocalPos(go);
    LocalPos(go, {p.x, p.y, z});
}
void KanduExtension::LocalPosXY(const GameObjectPtr& go, Vector2 pos) {
    Vector3 p = LocalPos(go);
    LocalPos(go, {pos.x, pos.y, p.z});
}

KanduExtension::GameObjectPtr KanduExtension::Find(const GameObjectPtr& go, std::string_view name) {
    if (!IsAlive(go)) return nullptr;
    auto t = go->transform()->Find(name);
    return t ? t->gameObject() : nullptr;
}

KanduExtension::GameObjectPtr KanduExtension::GetOrNewChild(const GameObjectPtr& go, std::string_view name) {
    if (!IsAlive(go)) return nullptr;
    if (auto found = Find(go, name)) return found;
    auto child = GameObject::Create(std::string(name));
    // Parenting keeps the world placement, so the local position and scale are set after it; set
    // earlier, they would be recalculated for the new parent.
    child->transform()->SetParent(go->transform());
    child->transform()->setLocalPosition(Vector3::zero());
    child->transform()->setLocalScale(Vector3::one());
    return child;
}

void KanduExtension::AddChild(const GameObjectPtr& go, const GameObjectPtr& child, int32_t index) {
    if (!IsAlive(go) || !IsAlive(child)) return;
    child->transform()->SetParent(go->transform());
    // The index counts among the new siblings, so this has to follow SetParent; the default of -1
    // skips it.
    if (index >= 0) child->transform()->SetSiblingIndex(index);
}

// Climbs from the parent of `other` to the root, so the cost is the depth and an object is not its
// own child. With a above b above c, IsChild(a, c) passes b and then meets a.
bool KanduExtension::IsChild(const GameObjectPtr& go, const GameObjectPtr& other) {
    if (!IsAlive(go) || !IsAlive(other)) return false;
    const auto& target = go->transform();
    for (auto t = other->transform(); t;) {
        auto p = t->parent();
        if (!p) return false;
        if (p == target) return true;
        t = std::move(p);
    }
    return false;
}

void KanduExtension::RemoveChild(const GameObjectPtr& go, const GameObjectPtr& other) {
    if (!IsChild(go, other)) return;
    // Detached first, so lookups below `go` stop finding it even if the destruction itself is
    // still to come.
    other->transform()->SetParent(nullptr);
    Engine::Object::Destroy(other);
}

void KanduExtension::RemoveChild(const GameObjectPtr& go, std::string_view name) {
    if (!IsAlive(go)) return;
    if (auto found = Find(go, name)) RemoveChild(go, found);
}

namespace {
// Lists a parent before its descendants and also descends into matches, so nested matches are all
// listed. An inactive or destroyed child is skipped with everything below it, and an empty prefix
// matches every object reached.
void CollectPrefixed(const GameObject& go, std::string_view prefix, std::vector<std::shared_ptr<GameObject>>& out) {
    for (auto& c : go.children()) {
        if (!c->activeFlag() || c->IsDestroyed()) continue;
        if (std::string_view(c->name()).starts_with(prefix)) out.push_back(c);
        CollectPrefixed(*c, prefix, out);
    }
}
}  // namespace

void KanduExtension::RemoveChildWithPrefix(const GameObjectPtr& go, std::string_view prefix) {
    if (!IsAlive(go) || !go->activeInScene()) return;
    // Collect first: destroying outside a frame happens at once and changes the lists walked.
    std::vector<std::shared_ptr<GameObject>> found;
    CollectPrefixed(*go, prefix, found);
    // A match may lie below one destroyed earlier in this loop; the list's shared pointers keep it
    // valid to pass on.
    for (auto& f : found) Engine::Object::Destroy(f);
}

}  // namespace Vantor::Kandu
