// Engine objects: game objects with ordered children and components, and behaviours
// that the frame driver calls. Held by shared_ptr; a destroyed object stays readable
// and tests as none (Engine::IsAlive).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Routine.h"

namespace Engine {

class GameObject;

class Object : public std::enable_shared_from_this<Object> {
public:
    Object();
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    int32_t GetInstanceID() const noexcept { return id_; }
    const std::string& name() const noexcept { return name_; }
    virtual void setName(std::string n) { name_ = std::move(n); }
    bool IsDestroyed() const noexcept { return destroyed_; }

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

class Component : public Object {
public:
    std::shared_ptr<GameObject> gameObject() const noexcept { return gameObject_.lock(); }
    const std::string& name() const noexcept;

protected:
    void DestroyNow() override;

private:
    friend class GameObject;
    std::weak_ptr<GameObject> gameObject_;
};

class Behaviour : public Component {
public:
    ~Behaviour() override;
    bool enabled() const noexcept { return enabled_; }
    void setEnabled(bool e);
    bool isActiveAndEnabled() const noexcept;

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

class GameObject : public Object {
public:
    // A new root object in the running scene.
    static std::shared_ptr<GameObject> Create(std::string name = "GameObject");
    // Finds an active object by name among all objects.
    static std::shared_ptr<GameObject> Find(std::string_view name);
    // Keeps a root object across scene loads.
    static void DontDestroyOnLoad(const std::shared_ptr<GameObject>& obj);

    bool activeSelf() const noexcept { return active_; }
    bool activeInHierarchy() const noexcept;
    void SetActive(bool value);
    bool keptAcrossScenes() const noexcept { return keep_; }

    std::shared_ptr<GameObject> parent() const noexcept { return parent_.lock(); }
    const std::vector<std::shared_ptr<GameObject>>& children() const noexcept { return children_; }
    // Null parent makes it a root object.
    void SetParent(const std::shared_ptr<GameObject>& parent);

    template <class T, class... Args>
    std::shared_ptr<T> AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        Attach(c);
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
    const std::vector<std::shared_ptr<Component>>& components() const noexcept { return components_; }

protected:
    void DestroyNow() override;

private:
    friend class Component;
    friend class Player;
    void Attach(const std::shared_ptr<Component>& c);
    void Detach(const Component* c);
    void ActivationChanged(bool nowActive);
    std::weak_ptr<GameObject> parent_;
    std::vector<std::shared_ptr<GameObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
    bool active_ = true;
    bool keep_ = false;
};

}  // namespace Engine
