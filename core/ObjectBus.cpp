/*
 * Schedules objects through one shared Bus, whose table is walked on each frame beat. Add and
 * Remove only append to a queue; OnFrame applies it before walking the table, so the table stays
 * fixed while objects run and may themselves add or remove. An item's return value decides its
 * future: positive is a wait in seconds, zero means the next pass, negative queues its removal.
 * Nothing here locks, so calls must not overlap across threads.
 */
#include "core/ObjectBus.h"

#include <chrono>
#include <cstdio>
#include <unordered_map>

#include "core/OnFrameProxy.h"
#include "core/VantorEngine.h"
#include "engine/Object.h"
#include "engine/Time.h"
#include "lite/Log.h"
#include "core/TypeName.h"

namespace Vantor::Kandu::Core {

using Vantor::Sys::Log;

namespace {

// The longest finite float takes 45 characters here (sign, 39 digits, point, 4 decimals), so the
// buffer cannot truncate it.
std::string Four(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
    return buf;
}

// The identity of a scheduled object.
struct BusKey {
    const void* native = nullptr;
    std::weak_ptr<const void> owner;        // host object: its owner block
    std::shared_ptr<IScriptObject> script;  // script object: a weak reference
    size_t hash = 0;

    static BusKey Of(const std::shared_ptr<IOnFrame>& obj) {
        BusKey k;
        k.native = obj.get();
        // Shares the owner block of obj without needing its type. Stored weakly, it does not keep
        // the object alive, but it does keep the block distinct from that of any later object at
        // the same address.
        k.owner = std::shared_ptr<const void>(obj, obj.get());
        k.hash = std::hash<const void*>()(k.native);
        return k;
    }
    static BusKey Of(const std::shared_ptr<IScriptObject>& obj) {
        BusKey k;
        k.script = obj->Weak();
        k.hash = obj->IdentityHash();
        return k;
    }
};

// Uses the hash taken when the key was made, so lookups still work after the object is gone.
struct KeyHash {
    size_t operator()(const BusKey& k) const noexcept { return k.hash; }
};
struct KeyEq {
    bool operator()(const BusKey& a, const BusKey& b) const noexcept {
        // A script key never equals a host key.
        if (a.script || b.script) return a.script && b.script && a.script->SameObject(*b.script);
        // Neither owner ordering before the other means the same owner block; this also holds for
        // expired owners, where the address alone could have been reused.
        return a.native == b.native && !a.owner.owner_before(b.owner) && !b.owner.owner_before(a.owner);
    }
};

// In the queue a null item means removal; entries in the table always have an item.
struct Entry {
    BusKey key;
    std::shared_ptr<OnFrameItem> item;
};

struct Bus {
    std::vector<Entry> items;  // walked by index; never changed during a pass
    // Position of each key in items. Both must change together, or lookups reach the wrong entry.
    std::unordered_map<BusKey, size_t, KeyHash, KeyEq> index;
    std::vector<Entry> queue;  // applied in order, so the last change per object wins
    bool subscribed = false;
};

Bus& B() {
    static Bus b;
    return b;
}

// The flag keeps the beat from holding the pass twice, which would run every object twice a frame.
void Subscribe() {
    Bus& b = B();
    if (b.subscribed) return;
    b.subscribed = true;
    VantorEngine::BEAT_BY_FRAME += Action(&ObjectBus::OnFrame);
}

void Queue(BusKey key, std::shared_ptr<OnFrameItem> item) {
    Subscribe();
    B().queue.push_back(Entry{std::move(key), std::move(item)});
}

void Apply() {
    Bus& b = B();
    for (Entry& e : b.queue) {
        auto it = b.index.find(e.key);
        if (e.item) {
            if (it != b.index.end()) {
                // Adding a registered object again keeps its position but brings a fresh item with
                // zeroed timers, so it is due in the coming pass.
                b.items[it->second].item = std::move(e.item);
            } else {
                // The key is copied into the index before the entry is moved away; the current
                // size is the position it is about to take.
                b.index.emplace(e.key, b.items.size());
                b.items.push_back(std::move(e));
            }
        } else if (it != b.index.end()) {
            size_t i = it->second;
            b.index.erase(it);
            // Fills the gap with the last entry to avoid shifting the rest, so order is not kept.
            // Removing A from [A, B, C] gives [C, B], and C's index becomes 0. The last entry
            // itself is simply popped.
            if (i + 1 != b.items.size()) {
                b.items[i] = std::move(b.items.back());
                b.index.find(b.items[i].key)->second = i;
            }
            b.items.pop_back();
        }
    }
    b.queue.clear();
}

// The pointer holds only until an Apply replaces or removes the item.
OnFrameItem* Find(const BusKey& key) {
    Bus& b = B();
    auto it = b.index.find(key);
    return it == b.index.end() ? nullptr : b.items[it->second].item.get();
}

std::shared_ptr<IScriptObject> Unwrap(const std::shared_ptr<IOnFrame>& obj) {
    if (auto* a = dynamic_cast<IAdaptedObject*>(obj.get())) return a->ILInstance();
    return nullptr;
}

}  // namespace

std::string OnFrameItem::Detail() const {
    return "CallTime:" + Four(callTime) + " PassTime:" + Four(passTime) + " ExecTime:" + Four(executeTime);
}

CLRItem::CLRItem(const std::shared_ptr<IOnFrame>& target) : target_(target) {
    if (auto b = std::dynamic_pointer_cast<Engine::Behaviour>(target)) {
        behaviour_ = b;
        // Tells an object that never was a behaviour from one whose weak pointer has expired.
        isBehaviour_ = true;
    }
}

float CLRItem::Execute() {
    // The locked pointer keeps the object alive for the whole call, even if its last other owner
    // lets go meanwhile.
    std::shared_ptr<IOnFrame> t = target_.lock();
    if (!t) return -1.0f;
    if (isBehaviour_) {
        auto b = behaviour_.lock();
        if (!b || b->IsDestroyed()) return -1.0f;
        // A disabled behaviour stays registered and is looked at again after one second.
        if (!b->enabledInScene()) return 1.0f;
    }
    return t->OnFrame();
}

std::optional<std::string> CLRItem::TypeName() const {
    auto t = target_.lock();
    if (!t) return std::nullopt;
    // typeid on a reference to the object yields its dynamic type, not IOnFrame.
    const IOnFrame& obj = *t;
    return TypeFullName(typeid(obj));
}

std::string CLRItem::ToString() const {
    auto t = target_.lock();
    if (!t) return "Null@CLRItem";
    if (auto* p = dynamic_cast<OnFrameProxy*>(t.get())) return p->ToString();
    const IOnFrame& obj = *t;
    return TypeFullName(typeid(obj));
}

std::string CLRItem::Detail() const {
    std::string d = OnFrameItem::Detail();
    if (!target_.expired()) d += "\n" + ToString();
    return d;
}

ILItem::ILItem(std::shared_ptr<IScriptObject> target) : target_(std::move(target)) {
    if (!target_) return;
    typeName_ = target_->TypeFullName();
    method_ = target_->BindOnFrame();
    if (!method_) Log::Debug("Cannot find OnFrame() in " + typeName_);
}

float ILItem::Execute() {
    // An object without OnFrame() also ends here, so it is dropped on its first pass.
    if (!method_ || !target_ || !target_->IsAlive()) return -1.0f;
    return method_();
}

std::optional<std::string> ILItem::TypeName() const {
    if (!target_ || !target_->IsAlive()) return std::nullopt;
    return typeName_;
}

std::string ILItem::ToString() const {
    if (!target_ || !target_->IsAlive()) return "Null@ILItem";
    return typeName_;
}

std::string ILItem::Detail() const {
    std::string d = OnFrameItem::Detail();
    if (target_ && target_->IsAlive()) {
        std::string text = target_->ToText();
        if (!text.empty()) d += "\n" + text;
    }
    return d;
}

void ObjectBus::Add(const std::shared_ptr<IOnFrame>& obj) {
    if (!obj) return;
    if (auto s = Unwrap(obj)) return Add(s);
    Queue(BusKey::Of(obj), std::make_shared<CLRItem>(obj));
}

void ObjectBus::Add(const std::shared_ptr<IScriptObject>& obj) {
    if (!obj) return;
    BusKey key = BusKey::Of(obj);
    // Built before the key is moved from. Key and item share the weak reference, so registration
    // does not keep the script object alive.
    auto item = std::make_shared<ILItem>(key.script);
    Queue(std::move(key), std::move(item));
}

void ObjectBus::Remove(const std::shared_ptr<IOnFrame>& obj) {
    if (!obj) return;
    if (auto s = Unwrap(obj)) return Remove(s);
    Queue(BusKey::Of(obj), nullptr);
}

void ObjectBus::Remove(const std::shared_ptr<IScriptObject>& obj) {
    if (!obj) return;
    Queue(BusKey::Of(obj), nullptr);
}

bool ObjectBus::Exist(const std::shared_ptr<IOnFrame>& obj) {
    if (!obj) return false;
    // Must unwrap just as Add does, since a wrapper is registered under its script object's key.
    if (auto s = Unwrap(obj)) return Exist(s);
    return Find(BusKey::Of(obj)) != nullptr;
}

bool ObjectBus::Exist(const std::shared_ptr<IScriptObject>& obj) {
    return obj && Find(BusKey::Of(obj)) != nullptr;
}

void ObjectBus::Reset(const std::shared_ptr<IOnFrame>& obj, float time) {
    if (!obj) return;
    // Only applied registrations are found; one still queued keeps its own timers.
    if (OnFrameItem* item = Find(BusKey::Of(obj))) {
        item->callTime = time;
        item->passTime = 0;
    }
}

void ObjectBus::Reset(const std::shared_ptr<IScriptObject>& obj, float time) {
    if (!obj) return;
    if (OnFrameItem* item = Find(BusKey::Of(obj))) {
        item->callTime = time;
        item->passTime = 0;
    }
}

void ObjectBus::AddUnknown(std::string_view typeName) {
    Log::Error("Unknow onFrame() type : " + std::string(typeName));
}

std::map<std::string, int> ObjectBus::CountObjectByType() {
    std::map<std::string, int> out;
    for (const Entry& e : B().items) {
        if (auto n = e.item->TypeName()) ++out[*n];
    }
    return out;
}

size_t ObjectBus::Count() noexcept { return B().items.size(); }
size_t ObjectBus::QueuedCount() noexcept { return B().queue.size(); }

void ObjectBus::OnFrame() {
    Bus& b = B();
    if (!b.queue.empty()) Apply();
    if (b.items.empty()) return;
    const float dt = Engine::Time::deltaTime();
    const bool develop = VantorEngine::Develop();
    const size_t n = b.items.size();
    for (size_t i = 0; i < n; ++i) {
        Entry& e = b.items[i];
        OnFrameItem& item = *e.item;
        // With a wait of 0.5 and frames of 0.2, the sums 0.2 and 0.4 skip and 0.6 calls. The
        // surplus 0.1 is discarded, not carried into the next wait.
        if (item.callTime > 0) {
            item.passTime += dt;
            if (item.passTime < item.callTime) continue;
            item.callTime = 0;
            item.passTime = 0;
        }
        try {
            float r;
            if (develop) {
                auto t0 = std::chrono::steady_clock::now();
                r = item.Execute();
                item.executeTime += std::chrono::duration<float>(std::chrono::steady_clock::now() - t0).count();
            } else {
                r = item.Execute();
            }
            // A result of 0 leaves callTime alone, so a Reset the object made on itself during the
            // call stands; a positive result overwrites it.
            if (r > 0) {
                item.callTime = r;
            } else if (r < 0) {
                // Queued after anything the object added during its call, so the removal wins over
                // its own re-registration.
                b.queue.push_back(Entry{b.items[i].key, nullptr});
            }
        } catch (...) {
            // A throwing object loses its registration, while the remaining items still get their
            // turn.
            Log::Error("Execute OnFrame() Error : " + item.ToString(), Vantor::Sys::Exception::FromCurrent());
            b.queue.push_back(Entry{b.items[i].key, nullptr});
        }
    }
}

void ObjectBus::ResetForTests() {
    Bus& b = B();
    b.items.clear();
    b.index.clear();
    b.queue.clear();
    // Lets the next queued change subscribe again; if the beat still held the old subscription,
    // each frame would run two passes.
    b.subscribed = false;
}

}  // namespace Vantor::Kandu::Core
