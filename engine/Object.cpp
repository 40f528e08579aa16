/*
 * Runs the life of game objects and their components: creation, parenting, activation, coroutines
 * and destruction, plus the table of layer names. A GameObject owns its children and components
 * through shared pointers, while links upwards are weak. Attach, activation changes and
 * destruction call the behaviours' own methods through Debug::Guarded. Those methods may add,
 * remove or destroy things, so loops that call them walk over copies of the lists. A change of
 * active state travels from parent to children, whereas destruction finishes the children before
 * the parent.
 */
#include "engine/Object.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <unordered_map>

#include "engine/Debug.h"
#include "engine/Player.h"
#include "engine/Time.h"

namespace Engine {

namespace {
// Source of object ids, starting at 1. Relaxed order is enough because the ids need only be
// distinct, not to order other memory between threads.
std::atomic<int32_t> g_nextId{1};
}  // namespace

// Gives the readable C++ name of a type, or the raw one when demangling fails. The buffer comes
// from malloc, so it is released with free, which accepts null as well.
std::string TypeName(const std::type_info& type) {
    int status = 0;
    char* s = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && s ? std::string(s) : std::string(type.name());
    std::free(s);
    return out;
}

// Drops the namespaces: "Engine::Foo<Bar::Baz>" sets cut to 8 and gives "Foo<Bar::Baz>".
std::string ShortTypeName(const std::type_info& type) {
    std::string full = TypeName(type);
    // Template arguments may hold "::" too; cut at the last one outside angle brackets.
    int depth = 0;
    size_t cut = 0;
    // Writing the bound as i + 1 keeps full[i + 1] in range and avoids the wrap-around that size()
    // - 1 has for an empty string.
    for (size_t i = 0; i + 1 < full.size(); ++i) {
        if (full[i] == '<') ++depth;
        else if (full[i] == '>') --depth;
        else if (depth == 0 && full[i] == ':' && full[i + 1] == ':') cut = i + 2;
    }
    return full.substr(cut);
}

// ---- Object ----

Object::Object() : id_(g_nextId.fetch_add(1, std::memory_order_relaxed)) {}

// Dereferencing this makes typeid report the most derived type, not Object.
std::string Object::ToString() const { return name() + " (" + TypeName(typeid(*this)) + ")"; }

// During a frame the object is only queued, so it still counts as alive for the code that runs
// after this call. Outside a frame it goes at once. Null and already destroyed objects are
// ignored.
void Object::Destroy(const std::shared_ptr<Object>& obj) {
    if (!obj || obj->destroyed_) return;
    if (Player::InFrame()) Player::QueueDestroy(obj);
    else obj->DestroyNow();
}

// Skips the queue even in the middle of a frame, so a caller's list may shrink while it is being
// walked.
void Object::DestroyImmediate(const std::shared_ptr<Object>& obj) {
    if (obj && !obj->destroyed_) obj->DestroyNow();
}

// ---- Component ----

const std::string& Component::name() const noexcept {
    // The method returns a reference, so a component without a game object needs a string that
    // outlives the call.
    static const std::string empty;
    auto go = gameObject_.lock();
    return go ? go->name() : empty;
}

// A component has no name of its own: this renames the whole game object, and does nothing once
// that object is gone.
void Component::setName(std::string n) {
    if (auto go = gameObject_.lock()) go->setName(std::move(n));
}

std::shared_ptr<Transform> Component::transform() const {
    auto go = gameObject_.lock();
    return go ? go->transform() : nullptr;
}

std::string Component::ToString() const { return name() + " (" + TypeName(typeid(*this)) + ")"; }

// The flag is set before Detach, so a second call returns early. Detach drops the game object's
// shared pointer, which means the caller must hold one of its own while this runs.
void Component::DestroyNow() {
    if (destroyed_) return;
    destroyed_ = true;
    if (auto go = gameObject_.lock()) go->Detach(this);
}

// ---- Behaviour ----

Behaviour::~Behaviour() = default;

// True only if the behaviour is alive and enabled and its game object is active along with all its
// parents.
bool Behaviour::enabledInScene() const noexcept {
    if (destroyed_ || !enabled_) return false;
    auto go = gameObject();
    return go && go->activeInScene();
}

// Compares the effective state before and after, so on an inactive object only the flag changes
// and no callback runs. Disabling does not stop coroutines; deactivating the game object does.
void Behaviour::setEnabled(bool e) {
    if (e == enabled_ || destroyed_) return;
    bool wasActive = enabledInScene();
    enabled_ = e;
    bool nowActive = enabledInScene();
    if (nowActive && !wasActive) Debug::Guarded([&] { OnEnable(); }, "OnEnable");
    if (!nowActive && wasActive) Debug::Guarded([&] { OnDisable(); }, "OnDisable");
}

// OnDisable comes before OnDestroy, and both run while destroyed_ is still false, so they can use
// the game object as usual. A behaviour that was never awake gets no OnDestroy.
void Behaviour::DestroyNow() {
    if (destroyed_) return;
    if (enabledInScene()) Debug::Guarded([&] { OnDisable(); }, "OnDisable");
    if (awoken_) Debug::Guarded([&] { OnDestroy(); }, "OnDestroy");
    // Handles may be held elsewhere, for example by a routine waiting on this one, so each must
    // read as done before the list is dropped.
    for (auto& r : routines_) r->done = true;
    routines_.clear();
    Component::DestroyNow();
}

// Runs the routine up to its first yield before returning. The handle is never null: a null
// routine or a destroyed behaviour gives one that is already done.
CoroutineHandle Behaviour::StartCoroutine(std::shared_ptr<IEnumerator> routine) {
    auto c = std::make_shared<CoroutineState>();
    c->routine = std::move(routine);
    if (!c->routine || destroyed_) {
        c->done = true;
        return c;
    }
    // Counts the first step as this frame's step, so StepRoutines does not advance the routine
    // again in the same frame.
    c->lastStepFrame = Time::frameCount();
    // Added only after the first step, so a routine that ends at once never enters the list. A
    // nested routine started during that step stands ahead of its outer one, which can then resume
    // in the frame the inner one ends.
    if (StepOne(c)) routines_.push_back(c);
    return c;
}

// The flag matters as much as the erase: StepRoutines may be walking a copy that still holds this
// handle, and a routine can stop itself while it is running.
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
    // The routine may have stopped itself inside MoveNext, so the flag is checked even when more
    // steps remain.
    if (!more || c->done) {
        c->done = true;
        return false;
    }
    c->waitFor = c->routine->Current();
    // Turns the delay into a fixed time: 2 seconds yielded at time 10 resumes at the first step
    // with time 12 or later.
    if (auto* w = std::get_if<WaitForSeconds>(&c->waitFor)) c->resumeAt = Time::time() + w->seconds;
    else if (auto* e = std::get_if<std::shared_ptr<IEnumerator>>(&c->waitFor)) {
        // A nested routine runs on this behaviour; the outer one waits for its end.
        c->waitFor = StartCoroutine(*e);
    }
    return true;
}

// Advances each routine whose wait is over, at most once per frame.
void Behaviour::StepRoutines() {
    if (routines_.empty()) return;
    const uint64_t frame = Time::frameCount();
    // A step may start or stop routines and so change routines_. Routines started meanwhile are
    // not in the copy and wait for a later call.
    auto list = routines_;
    for (auto& c : list) {
        // Checked for each entry because an earlier step may have stopped this routine or
        // destroyed the whole behaviour.
        if (c->done || destroyed_) continue;
        if (c->lastStepFrame == frame) continue;
        bool ready = std::visit(
            [&](auto& w) -> bool {
                using W = std::decay_t<decltype(w)>;
                // A null operation or handle counts as finished, so it cannot block a routine
                // forever. Yields of the remaining kinds just wait for the next frame.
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

// ---- LayerMask ----

namespace {
// Built on first use, so the names are ready even for code that runs during static initialisation.
std::array<std::string, 32>& LayerNames() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n;
        n[0] = "Default";
        n[5] = "UI";
        return n;
    }();
    return names;
}
}  // namespace

// Returns the lowest layer with that name, or -1. An empty name is refused first, because unnamed
// layers hold empty strings and would match.
int32_t LayerMask::LayerByName(std::string_view name) {
    if (name.empty()) return -1;
    auto& names = LayerNames();
    for (int32_t i = 0; i < 32; ++i)
        if (names[i] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int32_t layer) {
    if (layer < 0 || layer > 31) return {};
    return LayerNames()[layer];
}

// Sets one bit per known name and skips unknown ones: "Default" and "UI" give 1 + 32 = 33. The
// shift is unsigned so that layer 31 works; its mask is negative once returned as int32_t.
int32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    for (auto n : names)
        if (int32_t l = LayerByName(n); l >= 0) mask |= 1u << l;
    return static_cast<int32_t>(mask);
}

void LayerMask::SetLayerName(int32_t layer, std::string name) {
    if (layer < 0 || layer > 31) {
        Debug::LogError("Layer index out of range: " + std::to_string(layer));
        return;
    }
    LayerNames()[layer] = std::move(name);
}

// Restores the starting names, the same two that LayerNames sets up; the two places must be kept
// in step.
void LayerMask::ResetLayers() {
    auto& n = LayerNames();
    for (auto& s : n) s.clear();
    n[0] = "Default";
    n[5] = "UI";
}

// ---- GameObject ----

// Child lookup by name for objects with many children: name → the first child of that
// name. Built on first use; dropped whenever an entry could be stale.
struct GameObject::ChildIndex {
    // The keys are views into the children's own name strings, so an entry must go before its
    // child is renamed or freed.
    std::unordered_map<std::string_view, GameObject*> first;
};

namespace {
// Below this many children a plain scan is used and no index is built.
constexpr size_t kIndexFrom = 8;
}

GameObject::GameObject() = default;

// The transform is shared and may outlive this object, so its raw back pointer has to be cleared.
GameObject::~GameObject() {
    if (transform_) transform_->owner_ = nullptr;
}

// The transform is attached here and not in the constructor, since Attach uses shared_from_this,
// which needs a shared pointer to exist already.
std::shared_ptr<GameObject> GameObject::Create(std::string name) {
    auto go = std::make_shared<GameObject>();
    go->setName(std::move(name));
    go->transform();
    Player::AddRoot(go);
    return go;
}

namespace {
// Searches depth first, an object before its children. An inactive or destroyed object hides
// everything below it.
const GameObject* FindIn(const std::vector<std::shared_ptr<GameObject>>& list, std::string_view name) {
    for (auto& go : list) {
        if (!go->activeFlag() || go->IsDestroyed()) continue;
        if (go->name() == name) return go.get();
        if (auto f = FindIn(go->children(), name)) return f;
    }
    return nullptr;
}

// Follows the rest of a path through active children.
const GameObject* FollowActive(const GameObject* go, std::string_view rest) {
    // Takes one segment per turn: "b/c" becomes seg "b" and rest "c". The first active child of
    // that name is taken without trying later namesakes, and an empty segment, as in "b//c", finds
    // nothing.
    while (go && !rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view seg = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (seg.empty()) return nullptr;
        const GameObject* next = nullptr;
        for (auto& c : go->children())
            if (c->activeFlag() && !c->IsDestroyed() && c->name() == seg) { next = c.get(); break; }
        go = next;
    }
    return go;
}

// Looks for an object that starts the path and tries the rest from there. If the rest fails, the
// search goes on with the next candidate; with deep set, a path may start at any level.
const GameObject* FindPathIn(const std::vector<std::shared_ptr<GameObject>>& list, std::string_view first,
                             std::string_view rest, bool deep) {
    for (auto& go : list) {
        if (!go->activeFlag() || go->IsDestroyed()) continue;
        if (go->name() == first)
            if (auto f = FollowActive(go.get(), rest)) return f;
        if (deep)
            if (auto f = FindPathIn(go->children(), first, rest, true)) return f;
    }
    return nullptr;
}

// Gives the searches' raw pointer back as an owner. The const_cast is needed because the result is
// a non-const shared pointer.
std::shared_ptr<GameObject> Share(const GameObject* go) {
    return go ? std::static_pointer_cast<GameObject>(const_cast<GameObject*>(go)->shared_from_this()) : nullptr;
}
}  // namespace

// Finds active objects only. A plain name matches at any depth, "A/B" may start at any depth, and
// "/A/B" must start at a root.
std::shared_ptr<GameObject> GameObject::Find(std::string_view name) {
    if (name.empty()) return nullptr;
    const auto roots = Player::RootObjects();
    if (name.find('/') == std::string_view::npos) return Share(FindIn(roots, name));
    bool rooted = name.front() == '/';
    if (rooted) name.remove_prefix(1);
    size_t slash = name.find('/');
    std::string_view first = name.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    // Refuses "/" and "A/", which lack a first or a following segment.
    if (first.empty() || (slash != std::string_view::npos && rest.empty())) return nullptr;
    return Share(FindPathIn(roots, first, rest, !rooted));
}

void GameObject::KeepAcrossScenes(const std::shared_ptr<GameObject>& obj) {
    if (obj) obj->keep_ = true;
}

// The parent's index views the old name string, so it is dropped before that string changes.
void GameObject::setName(std::string n) {
    if (n == name()) return;
    if (auto p = parent_.lock()) p->DropChildIndex();
    Object::setName(std::move(n));
}

// Walks up the parents: one inactive ancestor makes the whole branch inactive, whatever the flags
// below it say.
bool GameObject::activeInScene() const noexcept {
    if (destroyed_ || !active_) return false;
    auto p = parent_.lock();
    return !p || p->activeInScene();
}

// Callbacks follow only if the effective state flips. Under an inactive parent just the flag is
// stored, and it takes effect once the parent becomes active.
void GameObject::SetActiveFlag(bool value) {
    if (value == active_ || destroyed_) return;
    bool was = activeInScene();
    active_ = value;
    bool now = activeInScene();
    if (was != now) ActivationChanged(now);
}

void GameObject::setLayer(int32_t layer) {
    if (layer < 0 || layer > 31) {
        Debug::LogError("A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    layer_ = layer;
}

// Creates the transform on first access, even on a const object. The object must already be owned
// by a shared pointer.
const std::shared_ptr<Transform>& GameObject::transform() const {
    if (!transform_) const_cast<GameObject*>(this)->Attach(std::make_shared<Transform>());
    return transform_;
}

void GameObject::SetParent(const std::shared_ptr<GameObject>& parent, bool worldPositionStays) {
    transform()->SetParent(parent ? parent->transform() : nullptr, worldPositionStays);
}

std::shared_ptr<GameObject> GameObject::FindChild(std::string_view name) const { return Share(FindChildRaw(name)); }

// Searches direct children only, inactive ones included, unlike Find. With duplicate names both
// ways return the first child: the scan stops there, and emplace does not overwrite an existing
// entry.
const GameObject* GameObject::FindChildRaw(std::string_view name) const {
    if (children_.size() < kIndexFrom) {
        for (auto& c : children_)
            if (c->name() == name) return c.get();
        return nullptr;
    }
    if (!childIndex_) {
        childIndex_ = std::make_unique<ChildIndex>();
        childIndex_->first.reserve(children_.size());
        for (auto& c : children_) childIndex_->first.emplace(c->name(), c.get());
    }
    auto it = childIndex_->first.find(name);
    return it == childIndex_->first.end() ? nullptr : it->second;
}

void GameObject::DropChildIndex() const { childIndex_.reset(); }

// The new child is last in the list, so emplace rightly leaves an earlier namesake in place.
void GameObject::ChildAdded(GameObject* child) {
    if (childIndex_) childIndex_->first.emplace(child->name(), child);
}

// Only the child the index points to makes it stale, since a later namesake may now be first.
// Removing any other child leaves the index valid.
void GameObject::ChildRemoved(GameObject* child) {
    if (!childIndex_) return;
    auto it = childIndex_->first.find(child->name());
    if (it != childIndex_->first.end() && it->second == child) DropChildIndex();
}

// Moves the object between its parent's list and the root list. It runs no callbacks itself:
// activationChanged tells the caller whether the effective state flipped. False means nothing was
// moved.
bool GameObject::Reparent(const std::shared_ptr<GameObject>& parent, bool& activationChanged) {
    activationChanged = false;
    if (destroyed_) return false;
    auto old = parent_.lock();
    if (old == parent) return false;
    if (parent && parent->destroyed_) {
        Debug::LogError("Cannot set the parent of " + name() + " to the destroyed object " + parent->name());
        return false;
    }
    // Climbs from the new parent to the root. A loop in the tree would make upward walks such as
    // activeInScene endless.
    for (auto p = parent; p; p = p->parent()) {
        if (p.get() == this) {
            Debug::LogError("Cannot make " + name() + " a child of itself or of an object below it");
            return false;
        }
    }
    // Keeps the object alive while it is in neither the old list nor the new one.
    auto self = std::static_pointer_cast<GameObject>(shared_from_this());
    bool wasActive = activeInScene();
    if (old) {
        old->ChildRemoved(this);
        std::erase(old->children_, self);
    } else {
        Player::RemoveRoot(this);
    }
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(self);
        parent->ChildAdded(this);
    } else {
        Player::AddRoot(self);
    }
    activationChanged = wasActive != activeInScene();
    return true;
}

// Adds a component and starts its life. An object has one transform: the first is stored, a plain
// one may later be replaced by a rectangle one, and any other is refused with an error.
bool GameObject::Attach(const std::shared_ptr<Component>& c) {
    if (!c) return false;
    auto self = std::static_pointer_cast<GameObject>(shared_from_this());
    if (auto t = std::dynamic_pointer_cast<Transform>(c)) {
        if (!transform_) {
            t->owner_ = this;
            t->gameObject_ = self;
            // The transform goes to the front, so the reverse loop in DestroyNow reaches it last.
            components_.insert(components_.begin(), t);
            transform_ = t;
            t->MarkDirtyAll();
            return true;
        }
        if (t->IsRect() && !transform_->IsRect() && !destroyed_) {
            ReplaceTransform(t);
            return true;
        }
        const Component& added = *t;
        Debug::LogError("Can't add component '" + ShortTypeName(typeid(added)) + "' to " + name() +
                        " because such a component is already added to the game object!");
        return false;
    }
    if (destroyed_) {
        const Component& added = *c;
        Debug::LogError("Can't add component '" + ShortTypeName(typeid(added)) + "' to the destroyed object " + name());
        return false;
    }
    // Set before the callbacks so that OnAttach and Awake can already reach the game object.
    c->gameObject_ = self;
    components_.push_back(c);
    Debug::Guarded([&] { c->OnAttach(); }, "OnAttach");
    if (auto b = std::dynamic_pointer_cast<Behaviour>(c)) {
        Player::Register(b);
        // OnAttach may have destroyed the behaviour, hence the check. On an inactive object Awake
        // is left to ActivationChanged.
        if (activeInScene() && !b->IsDestroyed()) {
            // Marked before the call, so a change of activation made inside Awake does not run
            // Awake again.
            b->awoken_ = true;
            Debug::Guarded([&] { b->Awake(); }, "Awake");
            if (b->enabled_ && !b->IsDestroyed()) Debug::Guarded([&] { b->OnEnable(); }, "OnEnable");
        }
    }
    return true;
}

// Swaps in a rectangle transform while keeping the local position, rotation and scale and the
// place in the component list. The old one is marked destroyed, so code still holding it can tell
// that it is no longer in use.
void GameObject::ReplaceTransform(const std::shared_ptr<Transform>& t) {
    auto old = transform_;
    t->localPos_ = old->localPos_;
    t->localRot_ = old->localRot_;
    t->localScale_ = old->localScale_;
    t->owner_ = this;
    t->gameObject_ = std::static_pointer_cast<GameObject>(shared_from_this());
    for (auto& c : components_)
        if (c == old) c = t;
    transform_ = t;
    old->owner_ = nullptr;
    old->destroyed_ = true;
    t->MarkDirtyAll();
    if (auto* rt = dynamic_cast<RectTransform*>(t.get())) rt->SyncAnchoredPos();
    // The children now sit in a rectangle: their anchored positions follow from it.
    for (auto& k : children_)
        if (auto* krt = dynamic_cast<RectTransform*>(k->transform_.get())) krt->SyncAnchoredPos();
}

void GameObject::Detach(const Component* c) {
    std::erase_if(components_, [c](const std::shared_ptr<Component>& x) { return x.get() == c; });
}

// Tells the behaviours of this object first, then those of its children. Going active runs a
// pending Awake before OnEnable; going inactive runs OnDisable and then ends the coroutines.
void GameObject::ActivationChanged(bool nowActive) {
    auto comps = components_;
    for (auto& c : comps) {
        auto b = std::dynamic_pointer_cast<Behaviour>(c);
        if (!b || b->IsDestroyed()) continue;
        if (nowActive) {
            if (!b->awoken_) { b->awoken_ = true; Debug::Guarded([&] { b->Awake(); }, "Awake"); }
            if (b->enabled_) Debug::Guarded([&] { b->OnEnable(); }, "OnEnable");
        } else {
            if (b->enabled_) Debug::Guarded([&] { b->OnDisable(); }, "OnDisable");
            b->StopAllCoroutines();
        }
    }
    auto kids = children_;
    // A child whose own flag is off was inactive before and stays so, which means its branch needs
    // no callbacks.
    for (auto& k : kids)
        if (k->active_) k->ActivationChanged(nowActive);
}

std::shared_ptr<Component> GameObject::GetComponent(const ComponentType& type) const {
    for (auto& c : components_)
        if (c && !c->IsDestroyed() && type.IsInstance(*c)) return c;
    return nullptr;
}

// Gives null for an abstract type and also when Attach refuses the component, for instance a
// second plain transform.
std::shared_ptr<Component> GameObject::AddComponent(const ComponentType& type) {
    if (!type.CanCreate()) {
        Debug::LogError("Cannot add a component of the abstract type " + type.fullName() + " to " + name());
        return nullptr;
    }
    auto c = type.Create();
    return Attach(c) ? c : nullptr;
}

// Destroys children first, then components from last to first. destroyed_ is set only afterwards,
// so callbacks still see a live object, while destroying_ stops a nested call from starting over.
void GameObject::DestroyNow() {
    if (destroyed_ || destroying_) return;
    destroying_ = true;
    auto kids = children_;
    for (auto& k : kids) k->DestroyNow();
    auto comps = components_;
    for (auto it = comps.rbegin(); it != comps.rend(); ++it) (*it)->DestroyNow();
    destroyed_ = true;
    // Removing the object from its parent or the roots may drop the last other owner, so this
    // pointer keeps it alive to the end.
    auto self = std::static_pointer_cast<GameObject>(shared_from_this());
    if (auto p = parent_.lock()) {
        // A parent that is being destroyed drops all its children at once afterwards:
        // erasing each from its list would cost the square of their number.
        if (!p->destroying_) {
            // The index is checked before the erase, while the child and the name it views still
            // exist.
            p->ChildRemoved(this);
            std::erase(p->children_, self);
        }
    } else {
        Player::RemoveRoot(this);
    }
    children_.clear();
    DropChildIndex();
}

}  // namespace Engine
