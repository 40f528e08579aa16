// Engine objects: game objects with names, active flags, layers, tags, a transform,
// ordered children and components, and behaviours that the frame driver calls.
// Held by shared_ptr; a destroyed object stays readable and tests as none
// (Engine::IsAlive), so no handle ever dangles.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/MathTypes.h"
#include "engine/Routine.h"

namespace Engine {

class GameObject;
class Component;
class Transform;
class Collider2D;

// The readable C++ name of a type, as "Engine::Camera".
std::string TypeName(const std::type_info& type);
// The last part of TypeName, as "Camera".
std::string ShortTypeName(const std::type_info& type);

class Object : public std::enable_shared_from_this<Object> {
public:
    Object();
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Unique for the run, never reused: the stable identity of the object.
    int32_t GetInstanceID() const noexcept { return id_; }
    int32_t GetHashCode() const noexcept { return id_; }
    const std::string& name() const noexcept { return name_; }
    virtual void setName(std::string n) { name_ = std::move(n); }
    bool IsDestroyed() const noexcept { return destroyed_; }
    // "name (Engine::GameObject)".
    virtual std::string ToString() const;

    // Destroys at the end of the current frame (at once when no frame runs).
    static void Destroy(const std::shared_ptr<Object>& obj);
    static void DestroyImmediate(const std::shared_ptr<Object>& obj);

protected:
    virtual void DestroyNow() { destroyed_ = true; }
    bool destroyed_ = false;

private:
    int32_t id_;
    std::string name_;
};

// True for a present object that has not been destroyed.
template <class T>
inline bool IsAlive(const std::shared_ptr<T>& p) noexcept { return p && !p->IsDestroyed(); }
template <class T>
inline bool IsAlive(const T* p) noexcept { return p && !p->IsDestroyed(); }

// A component type as a value: what a caller that names a type at run time passes.
class ComponentType {
public:
    using IsInstanceFn = bool (*)(const Component&);
    using CreateFn = std::shared_ptr<Component> (*)();

    template <class T>
    static const ComponentType& Of();

    const std::type_info& type() const noexcept { return *type_; }
    std::string fullName() const { return TypeName(*type_); }
    bool IsInstance(const Component& c) const { return isInstance_(c); }
    // Abstract types (Component, Behaviour) cannot be added.
    bool CanCreate() const noexcept { return create_ != nullptr; }
    std::shared_ptr<Component> Create() const { return create_ ? create_() : nullptr; }
    friend bool operator==(const ComponentType& a, const ComponentType& b) { return *a.type_ == *b.type_; }

private:
    ComponentType(const std::type_info& t, IsInstanceFn is, CreateFn create) : type_(&t), isInstance_(is), create_(create) {}
    const std::type_info* type_;
    IsInstanceFn isInstance_;
    CreateFn create_;
};

class Component : public Object {
public:
    std::shared_ptr<GameObject> gameObject() const noexcept { return gameObject_.lock(); }
    const std::string& name() const noexcept;
    void setName(std::string n) override;
    std::shared_ptr<Transform> transform() const;
    std::string ToString() const override;

    template <class T>
    std::shared_ptr<T> GetComponent() const;

    // Turns the component's on/off switch (behaviours, sprite renderers, 2D colliders);
    // false for a component that has none.
    virtual bool SetEnabledSwitch(bool) { return false; }

protected:
    void DestroyNow() override;
    // Runs once the component sits on its object, before Awake (a component that
    // needs another one adds it here).
    virtual void OnAttach() {}

private:
    friend class GameObject;
    std::weak_ptr<GameObject> gameObject_;
};

class Behaviour : public Component {
public:
    ~Behaviour() override;
    bool enabled() const noexcept { return enabled_; }
    void setEnabled(bool e);
    bool SetEnabledSwitch(bool e) override {
        setEnabled(e);
        return true;
    }
    bool enabledInScene() const noexcept;

    // Starts a routine; its first step runs inside this call.
    CoroutineHandle StartCoroutine(std::shared_ptr<IEnumerator> routine);
    CoroutineHandle StartCoroutine(Routine&& routine) { return StartCoroutine(std::move(routine).Share()); }
    void StopCoroutine(const CoroutineHandle& handle);
    void StopAllCoroutines();

    // Life events, called by the frame driver.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool) {}
    virtual void OnApplicationFocus(bool) {}
    virtual void OnApplicationQuit() {}

protected:
    void DestroyNow() override;

private:
    friend class GameObject;
    friend class Player;
    void StepRoutines();
    bool StepOne(const CoroutineHandle& c);
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    std::vector<CoroutineHandle> routines_;
};

// Named render layers 0 to 31 and the project's name-to-layer table.
class LayerMask {
public:
    // The layer of that name, or -1.
    static int32_t LayerByName(std::string_view name);
    // The name of the layer, or "" for an unnamed or invalid layer.
    static std::string LayerToName(int32_t layer);
    // The mask with the bits of the named layers; unknown names add nothing.
    static int32_t GetMask(std::initializer_list<std::string_view> names);
    // Project settings: names a layer ("" removes the name).
    static void SetLayerName(int32_t layer, std::string name);
    // Back to the default table: 0 "Default", 5 "UI".
    static void ResetLayers();
};

class GameObject : public Object {
public:
    GameObject();
    ~GameObject() override;

    // A new root object in the running scene, with a plain transform.
    static std::shared_ptr<GameObject> Create(std::string name = "GameObject");
    // The first active object of that name among the loaded scene's objects. A name
    // with "/" is a path: "a/b" finds an active "a" anywhere with an active child "b";
    // "/a/b" requires "a" to be a root object.
    static std::shared_ptr<GameObject> Find(std::string_view name);
    // Keeps a root object across scene loads.
    static void KeepAcrossScenes(const std::shared_ptr<GameObject>& obj);

    void setName(std::string n) override;

    bool activeFlag() const noexcept { return active_; }
    bool activeInScene() const noexcept;
    void SetActiveFlag(bool value);
    bool keptAcrossScenes() const noexcept { return keep_; }

    int32_t layer() const noexcept { return layer_; }
    // 0 to 31; another value is logged and ignored.
    void setLayer(int32_t layer);
    const std::string& tag() const noexcept { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const noexcept { return tag_ == tag; }

    // The object's transform (a RectTransform on UI objects); never null.
    const std::shared_ptr<Transform>& transform() const;

    std::shared_ptr<GameObject> parent() const noexcept { return parent_.lock(); }
    const std::vector<std::shared_ptr<GameObject>>& children() const noexcept { return children_; }
    // Null parent makes it a root object. Keeps the world placement unless told otherwise.
    void SetParent(const std::shared_ptr<GameObject>& parent, bool worldPositionStays = true);
    // The first child of that name in child order, inactive children included.
    std::shared_ptr<GameObject> FindChild(std::string_view name) const;

    template <class T, class... Args>
    std::shared_ptr<T> AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        if (!Attach(c)) return nullptr;
        return c;
    }
    template <class T>
    std::shared_ptr<T> GetComponent() const {
        for (auto& c : components_)
            if (auto t = std::dynamic_pointer_cast<T>(c); t && !t->IsDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<std::shared_ptr<T>> GetComponents() const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& c : components_)
            if (auto t = std::dynamic_pointer_cast<T>(c); t && !t->IsDestroyed()) out.push_back(t);
        return out;
    }
    // The first such component on this object or its parents, nearest first.
    template <class T>
    std::shared_ptr<T> GetComponentInParent() const {
        for (const GameObject* g = this; g;) {
            if (auto t = g->GetComponent<T>()) return t;
            auto p = g->parent_.lock();
            g = p.get();
        }
        return nullptr;
    }
    // Such components on this object and all below it, depth first; only active objects
    // unless `includeInactive`.
    template <class T>
    void GetComponentsInChildren(std::vector<std::shared_ptr<T>>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInScene()) return;
        CollectInChildren(out, includeInactive);
    }
    // Run-time typed forms: the first component of the type, or a new one (none for a
    // type that cannot be added).
    std::shared_ptr<Component> GetComponent(const ComponentType& type) const;
    std::shared_ptr<Component> AddComponent(const ComponentType& type);
    const std::vector<std::shared_ptr<Component>>& components() const noexcept { return components_; }

    // Behaviour slots whose script could not be loaded: they read as none.
    int32_t missingScriptCount() const noexcept { return missingScripts_; }
    void AddMissingScript() { ++missingScripts_; }

protected:
    void DestroyNow() override;

private:
    friend class Component;
    friend class Player;
    friend class Transform;
    friend class RectTransform;
    friend class Physics2D;
    friend class Collider2D;
    struct ChildIndex;
    template <class T>
    void CollectInChildren(std::vector<std::shared_ptr<T>>& out, bool includeInactive) const {
        for (auto& c : components_)
            if (auto t = std::dynamic_pointer_cast<T>(c); t && !t->IsDestroyed()) out.push_back(t);
        for (auto& k : children_)
            if (includeInactive || k->active_) k->CollectInChildren(out, includeInactive);
    }
    bool Attach(const std::shared_ptr<Component>& c);
    void ReplaceTransform(const std::shared_ptr<Transform>& t);
    void Detach(const Component* c);
    void ActivationChanged(bool nowActive);
    const GameObject* FindChildRaw(std::string_view name) const;
    // Moves this object under `parent` (null: root); false when nothing moved. The
    // caller places the object, then calls ActivationChanged when `activationChanged`.
    bool Reparent(const std::shared_ptr<GameObject>& parent, bool& activationChanged);
    void ChildAdded(GameObject* child);
    void ChildRemoved(GameObject* child);
    void DropChildIndex() const;
    std::weak_ptr<GameObject> parent_;
    std::vector<std::shared_ptr<GameObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
    mutable std::shared_ptr<Transform> transform_;
    mutable std::unique_ptr<ChildIndex> childIndex_;
    std::string tag_ = "Untagged";
    int32_t layer_ = 0;
    int32_t missingScripts_ = 0;
    std::vector<Collider2D*> colliders_;  // 2D colliders on it, re-filed when it moves
    bool active_ = true;
    bool keep_ = false;
    bool destroying_ = false;
};

template <class T>
std::shared_ptr<T> Component::GetComponent() const {
    auto go = gameObject_.lock();
    return go ? go->template GetComponent<T>() : nullptr;
}

namespace detail {
template <class T>
bool IsInstanceOf(const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }
template <class T>
std::shared_ptr<Component> CreateComponent() { return std::make_shared<T>(); }
}  // namespace detail

template <class T>
const ComponentType& ComponentType::Of() {
    static_assert(std::is_base_of_v<Component, T>);
    CreateFn create = nullptr;
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T> && !std::is_same_v<T, Component> &&
                  !std::is_same_v<T, Behaviour>)
        create = &detail::CreateComponent<T>;
    static const ComponentType t(typeid(T), &detail::IsInstanceOf<T>, create);
    return t;
}

}  // namespace Engine

#include "engine/Transform.h"
