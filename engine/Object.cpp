#include "engine/Object.h"

#include <algorithm>

#include "engine/Debug.h"
#include "engine/Player.h"
#include "engine/Time.h"

namespace Engine {

namespace {
int32_t g_nextId = 1;

template <class F>
void Guarded(F&& f, const char* where) {
    try {
        f();
    } catch (...) {
        Debug::LogException(std::current_exception(), where);
    }
}
}  // namespace

Object::Object() : id_(g_nextId++) {}

void Object::Destroy(const std::shared_ptr<Object>& obj) {
    if (!obj || obj->destroyed_) return;
    if (Player::InFrame()) Player::QueueDestroy(obj);
    else obj->DestroyNow();
}

void Object::DestroyImmediate(const std::shared_ptr<Object>& obj) {
    if (obj && !obj->destroyed_) obj->DestroyNow();
}

const std::string& Component::name() const noexcept {
    static const std::string empty;
    auto go = gameObject_.lock();
    return go ? go->name() : empty;
}

void Component::DestroyNow() {
    if (destroyed_) return;
    destroyed_ = true;
    if (auto go = gameObject_.lock()) go->Detach(this);
}

Behaviour::~Behaviour() = default;

bool Behaviour::isActiveAndEnabled() const noexcept {
    if (destroyed_ || !enabled_) return false;
    auto go = gameObject();
    return go && go->activeInHierarchy();
}

void Behaviour::setEnabled(bool e) {
    if (e == enabled_ || destroyed_) return;
    bool wasActive = isActiveAndEnabled();
    enabled_ = e;
    bool nowActive = isActiveAndEnabled();
    if (nowActive && !wasActive) Guarded([&] { OnEnable(); }, "OnEnable");
    if (!nowActive && wasActive) Guarded([&] { OnDisable(); }, "OnDisable");
}

void Behaviour::DestroyNow() {
    if (destroyed_) return;
    if (isActiveAndEnabled()) Guarded([&] { OnDisable(); }, "OnDisable");
    if (awoken_) Guarded([&] { OnDestroy(); }, "OnDestroy");
    for (auto& r : routines_) r->done = true;
    routines_.clear();
    Component::DestroyNow();
}

CoroutineHandle Behaviour::StartCoroutine(std::shared_ptr<IEnumerator> routine) {
    auto c = std::make_shared<CoroutineState>();
    c->routine = std::move(routine);
    if (!c->routine || destroyed_) {
        c->done = true;
        return c;
    }
    c->lastStepFrame = Time::frameCount();
    if (StepOne(c)) routines_.push_back(c);
    return c;
}

void Behaviour::StopCoroutine(const CoroutineHandle& handle) {
    if (!handle) return;
    handle->done = true;
    std::erase(routines_, handle);
}

void Behaviour::StopAllCoroutines() {
    for (auto& r : routines_) r->done = true;
    routines_.clear();
}

// Runs one step; false when the routine has ended (or failed, which is logged).
bool Behaviour::StepOne(const CoroutineHandle& c) {
    bool more = false;
    try {
        more = c->routine->MoveNext();
    } catch (...) {
        Debug::LogException(std::current_exception(), "Coroutine");
        more = false;
    }
    if (!more || c->done) {
        c->done = true;
        return false;
    }
    c->waitFor = c->routine->Current();
    if (auto* w = std::get_if<WaitForSeconds>(&c->waitFor)) c->resumeAt = Time::time() + w->seconds;
    else if (auto* e = std::get_if<std::shared_ptr<IEnumerator>>(&c->waitFor)) {
        // A nested routine runs on this behaviour; the outer one waits for its end.
        c->waitFor = StartCoroutine(*e);
    }
    return true;
}

void Behaviour::StepRoutines() {
    if (routines_.empty()) return;
    const uint64_t frame = Time::frameCount();
    auto list = routines_;
    for (auto& c : list) {
        if (c->done || destroyed_) continue;
        if (c->lastStepFrame == frame) continue;
        bool ready = std::visit(
            [&](auto& w) -> bool {
                using W = std::decay_t<decltype(w)>;
                if constexpr (std::is_same_v<W, WaitForSeconds>) return Time::time() >= c->resumeAt;
                else if constexpr (std::is_same_v<W, std::shared_ptr<AsyncOperation>>) return !w || w->isDone();
                else if constexpr (std::is_same_v<W, std::shared_ptr<CoroutineState>>) return !w || w->done;
                else return true;
            },
            c->waitFor);
        if (!ready) continue;
        c->lastStepFrame = frame;
        if (!StepOne(c)) std::erase(routines_, c);
    }
}

std::shared_ptr<GameObject> GameObject::Create(std::string name) {
    auto go = std::make_shared<GameObject>();
    go->setName(std::move(name));
    Player::AddRoot(go);
    return go;
}

namespace {
std::shared_ptr<GameObject> FindIn(const std::vector<std::shared_ptr<GameObject>>& list, std::string_view name) {
    for (auto& go : list) {
        if (!go->activeSelf() || go->IsDestroyed()) continue;
        if (go->name() == name) return go;
        if (auto f = FindIn(go->children(), name)) return f;
    }
    return nullptr;
}
}  // namespace

std::shared_ptr<GameObject> GameObject::Find(std::string_view name) { return FindIn(Player::RootObjects(), name); }

void GameObject::DontDestroyOnLoad(const std::shared_ptr<GameObject>& obj) {
    if (obj) obj->keep_ = true;
}

bool GameObject::activeInHierarchy() const noexcept {
    if (destroyed_ || !active_) return false;
    auto p = parent_.lock();
    return !p || p->activeInHierarchy();
}

void GameObject::SetActive(bool value) {
    if (value == active_ || destroyed_) return;
    bool was = activeInHierarchy();
    active_ = value;
    bool now = activeInHierarchy();
    if (was != now) ActivationChanged(now);
}

void GameObject::ActivationChanged(bool nowActive) {
    auto comps = components_;
    for (auto& c : comps) {
        auto b = std::dynamic_pointer_cast<Behaviour>(c);
        if (!b || b->IsDestroyed()) continue;
        if (nowActive) {
            if (!b->awoken_) { b->awoken_ = true; Guarded([&] { b->Awake(); }, "Awake"); }
            if (b->enabled_) Guarded([&] { b->OnEnable(); }, "OnEnable");
        } else {
            if (b->enabled_) Guarded([&] { b->OnDisable(); }, "OnDisable");
            b->StopAllCoroutines();
        }
    }
    auto kids = children_;
    for (auto& k : kids)
        if (k->active_) k->ActivationChanged(nowActive);
}

void GameObject::SetParent(const std::shared_ptr<GameObject>& parent) {
    auto self = std::static_pointer_cast<GameObject>(shared_from_this());
    auto old = parent_.lock();
    if (old == parent) return;
    for (auto p = parent; p; p = p->parent()) if (p.get() == this) return;  // no cycles
    if (old) std::erase(old->children_, self);
    else Player::RemoveRoot(this);
    parent_ = parent;
    if (parent) parent->children_.push_back(self);
    else Player::AddRoot(self);
}

void GameObject::Attach(const std::shared_ptr<Component>& c) {
    c->gameObject_ = std::static_pointer_cast<GameObject>(shared_from_this());
    components_.push_back(c);
    if (auto b = std::dynamic_pointer_cast<Behaviour>(c)) {
        Player::Register(b);
        if (activeInHierarchy()) {
            b->awoken_ = true;
            Guarded([&] { b->Awake(); }, "Awake");
            if (b->enabled_ && !b->IsDestroyed()) Guarded([&] { b->OnEnable(); }, "OnEnable");
        }
    }
}

void GameObject::Detach(const Component* c) {
    std::erase_if(components_, [c](const std::shared_ptr<Component>& x) { return x.get() == c; });
}

void GameObject::DestroyNow() {
    if (destroyed_) return;
    auto kids = children_;
    for (auto& k : kids) k->DestroyNow();
    auto comps = components_;
    for (auto it = comps.rbegin(); it != comps.rend(); ++it) (*it)->DestroyNow();
    destroyed_ = true;
    auto self = std::static_pointer_cast<GameObject>(shared_from_this());
    if (auto p = parent_.lock()) std::erase(p->children_, self);
    else Player::RemoveRoot(this);
    children_.clear();
}

}  // namespace Engine
