/*
 * Delivers messages by name to strong or weak listener records. AddListener wraps a handler in a
 * record and pushes it onto the name's list; the SendMsg overloads lead to Dispatch, which walks
 * that list and drops records whose Execute returns false. changeLock counts nested dispatches:
 * while it is above zero, adds and removals queue in changes, and ApplyChanges replays them when
 * it returns to zero. Slot positions must hold during a walk, so a removal only empties its slot
 * and CompactIfSparse closes the gaps later.
 */
#include "lite/MsgDispatcher.h"

#include <algorithm>

#include <fmt/format.h>

#include "lite/Exception.h"
#include "lite/Log.h"
#include "lite/TypeName.h"

namespace Vantor::Msg {

using Vantor::Sys::Exception;
using Vantor::Sys::Log;

namespace {
// Handlers without a key all hash to 0. The hash only narrows the candidates; IsSameHandler
// decides.
size_t IdentityHash(const MsgHandler& handler) {
    const auto& key = handler.Callable().Key();
    return key ? key->Hash() : 0;
}

bool SameKey(const std::shared_ptr<const Vantor::DelegateKey>& a, const std::shared_ptr<const Vantor::DelegateKey>& b) {
    // Two missing keys do not count as equal, since nothing shows they belong to the same
    // listener.
    if (!a || !b) return false;
    return a == b || a->Equals(*b);
}
}  // namespace

std::string MsgHandler::ToString() const {
    if (targetType_) return "MsgHandler(" + Vantor::Sys::TypeFullName(*targetType_) + ")";
    return call_ ? "MsgHandler" : "null";
}

// ---- listener records

bool FixedMsgHandler::Execute(const MsgDataPtr& msg) {
    // A null listener does nothing but keeps its place; returning false would drop it.
    if (!_handler) return true;
    try {
        _handler(msg);
    } catch (...) {
        // A failing listener is logged and stays registered, and the listeners after it still get
        // the message.
        Log::Error("Execute msg error : " + _handler.ToString(), Exception::FromCurrent());
    }
    return true;
}

bool FixedMsgHandler::IsSameHandler(const MsgHandler& handler) const {
    if (!handler) return false;
    return _handler == handler;
}

// Takes the target call and the key but not the callable itself: the callable of a shared_ptr
// member handler captures the object and would keep it alive.
WeakMsgHandler::WeakMsgHandler(const MsgHandler& handler, std::optional<std::string> info)
    : info(std::move(info)),
      _method(handler.OnTarget()),
      _key(handler.Callable().Key()),
      _obj(handler.Target()),
      _type(handler.TargetType()) {}

bool WeakMsgHandler::Execute(const MsgDataPtr& msg) {
    // A handler made without a target call, such as a lambda or a raw-pointer member, is dropped
    // at its first dispatch.
    if (!_method) return false;
    // The locked pointer keeps the target alive for the whole call, even if the listener releases
    // the last other reference.
    std::shared_ptr<void> target = _obj.lock();
    if (!target) return false;
    try {
        (*_method)(target.get(), msg);
    } catch (...) {
        std::string ref = "WeakReference(" + (_type ? Vantor::Sys::TypeFullName(*_type) : std::string("?")) + ")";
        Log::Error("Execute weak msg error : " + ref, Exception::FromCurrent());
    }
    return true;
}

bool WeakMsgHandler::IsSameHandler(const MsgHandler& handler) const {
    if (!handler || !handler.Target()) return false;
    std::shared_ptr<void> target = _obj.lock();
    if (!target) return false;
    // The address alone is not enough, because two members of one object share it; the key tells
    // them apart.
    return handler.Target().get() == target.get() && SameKey(handler.Callable().Key(), _key);
}

// ---- dispatcher

void MsgDispatcher::Dispose() { ClearAllListener(); }

MsgDispatcher::HandlerList* MsgDispatcher::Find(std::string_view name) const {
    if (map.empty()) return nullptr;
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second.get();
}

std::shared_ptr<IMsgHandler> MsgDispatcher::HandlerWrapper(MsgHandler handler, bool isWeak,
                                                           std::optional<std::string> info) {
    if (isWeak) return std::make_shared<WeakMsgHandler>(handler, std::move(info));
    return std::make_shared<FixedMsgHandler>(std::move(handler), std::move(info));
}

// ---- one name's list

void MsgDispatcher::HandlerList::Push(std::shared_ptr<IMsgHandler> record, const MsgHandler& handler) {
    Slot slot{std::move(record), 0, false};
    // A null listener is never the same as another, so it needs no entry.
    if (handler) {
        slot.hash = IdentityHash(handler);
        slot.indexed = true;
        // slots.size() is the position the new slot is about to take, so this has to run before
        // the push_back.
        index.emplace(slot.hash, slots.size());
    }
    slots.push_back(std::move(slot));
    ++live;
}

size_t MsgDispatcher::HandlerList::FindSame(const MsgHandler& handler) const {
    if (!handler || index.empty()) return std::string::npos;
    size_t best = std::string::npos;
    auto [b, e] = index.equal_range(IdentityHash(handler));
    for (auto it = b; it != e; ++it) {
        const Slot& s = slots[it->second];
        // equal_range gives no useful order, so the lowest position wins: matches at 7 and 2 give
        // 2. npos is the largest size_t, so the first match passes the test.
        if (it->second < best && s.record && s.record->IsSameHandler(handler)) best = it->second;
    }
    return best;
}

void MsgDispatcher::HandlerList::RemoveAt(size_t at) {
    Slot& s = slots[at];
    // An already empty slot is left alone, otherwise live would be lowered twice.
    if (!s.record) return;
    if (s.indexed) {
        auto [b, e] = index.equal_range(s.hash);
        for (auto it = b; it != e; ++it)
            if (it->second == at) {
                index.erase(it);
                break;
            }
    }
    s.record.reset();
    s.indexed = false;
    --live;
}

void MsgDispatcher::HandlerList::Clear() {
    slots.clear();
    index.clear();
    live = 0;
}

void MsgDispatcher::HandlerList::CompactIfSparse() {
    const size_t dead = slots.size() - live;
    // Compacts only with at least 32 empty slots and no fewer empty than live ones: 30 empty and
    // 10 live wait, as do 40 empty and 100 live, while 32 and 32 compact. This keeps the cost of
    // moving slots and rebuilding the index rare.
    if (dead < 32 || dead < live) return;
    size_t w = 0;
    // w never passes r, so the records move down in place and keep their calling order.
    for (size_t r = 0; r < slots.size(); ++r)
        if (slots[r].record) slots[w++] = std::move(slots[r]);
    slots.resize(w);
    index.clear();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].indexed) index.emplace(slots[i].hash, i);
}

// ---- dispatcher operations

void MsgDispatcher::AddListener(std::string_view name, MsgHandler handler, bool isWeak,
                                std::optional<std::string> info) {
    // The duplicate test is left to the replay, because a removal queued earlier may still take
    // the same handler out.
    if (changeLock > 0) {
        changes.emplace_back(std::string(name), std::move(handler), true);
        return;
    }
    if (HasListener(name, handler)) return;
    HandlerList* list = Find(name);
    if (!list) {
        auto created = std::make_shared<HandlerList>(std::string(name));
        list = created.get();
        // The key views the name inside the heap-allocated list, so it stays valid when the map
        // rehashes or order grows.
        map.emplace(std::string_view(created->name), created);
        order.push_back(std::move(created));
    }
    MsgHandler identity = handler;  // the record may take the handler itself
    // An override of HandlerWrapper may return null, and then no listener is added.
    if (auto record = HandlerWrapper(std::move(handler), isWeak, std::move(info))) {
        list->CompactIfSparse();
        list->Push(std::move(record), identity);
    }
}

bool MsgDispatcher::HasListener(std::string_view name, const MsgHandler& handler) const {
    const HandlerList* list = Find(name);
    return list && list->FindSame(handler) != std::string::npos;
}

// Counts records, not reachable targets: a weak record whose target is gone still counts until a
// dispatch drops it.
int32_t MsgDispatcher::ListenerCount(std::string_view name) const {
    const HandlerList* list = Find(name);
    return list ? static_cast<int32_t>(list->live) : 0;
}

void MsgDispatcher::RemoveListener(std::string_view name, const MsgHandler& handler) {
    if (changeLock > 0) {
        changes.emplace_back(std::string(name), handler, false);
        return;
    }
    HandlerList* list = Find(name);
    if (!list) return;
    if (!handler) {
        // The emptied list stays in map and order, so a later add under this name reuses it and
        // its place in the dump.
        list->Clear();
        return;
    }
    // Every record that is this listener goes (a strong and a weak one may both be).
    for (size_t at; (at = list->FindSame(handler)) != std::string::npos;) list->RemoveAt(at);
    list->CompactIfSparse();
}

void MsgDispatcher::SendMsg(std::string_view name) { Dispatch(name, nullptr); }

void MsgDispatcher::SendMsg(std::string_view name, std::string_view k1, MsgValue v1, std::optional<std::string_view> k2,
                            MsgValue v2, std::optional<std::string_view> k3, MsgValue v3) {
    // Nobody could see a record sent to a name without listeners.
    const HandlerList* list = Find(name);
    if (!list || list->live == 0) return;
    Dispatch(name, std::make_shared<MsgData>(std::string(name), k1, std::move(v1), k2, std::move(v2), k3, std::move(v3)));
}

void MsgDispatcher::SendMsg(const MsgDataPtr& msg) {
    if (!msg) throw Vantor::Sys::ArgumentNullException("msg");
    Dispatch(msg->Name(), msg);
}

void MsgDispatcher::Dispatch(std::string_view name, const MsgDataPtr& msg) {
    HandlerList* found = Find(name);
    if (!found) return;  // nothing to call and nothing deferred
    ++changeLock;
    // The list and the running record stay alive even when a listener clears the dispatcher.
    std::shared_ptr<HandlerList> list = map.find(name)->second;
    try {
        // Clears a CancelMsg called before this dispatch, which would otherwise stop it after the
        // first listener.
        isCancel = false;
        // Slots keep their place during a dispatch (removals leave them empty and no
        // compaction runs), so the walk needs no fix-up when a nested dispatch drops one.
        auto& slots = list->slots;
        // The size is read on each pass because a listener may clear the list, which then ends the
        // walk.
        for (size_t i = 0; i < slots.size(); ++i) {
            std::shared_ptr<IMsgHandler> record = slots[i].record;
            if (record && !record->Execute(msg)) {
                // The listener may have cleared the list, or a nested dispatch may have emptied
                // this slot, so the record is removed only if it is still here.
                if (i < slots.size() && slots[i].record == record) list->RemoveAt(i);
            }
            if (isCancel) break;
        }
    } catch (...) {
        // Catching here lets control reach the decrement below; otherwise a throwing record would
        // leave changeLock raised and later adds and removals would stay queued.
        auto ex = Exception::FromCurrent();
        Log::Error(fmt::format("Send msg {0} error, msg={1}, exception={2}", name, msg ? msg->ToString() : std::string(),
                               ex ? ex->Message() : std::string()),
                   ex);
    }
    --changeLock;
    if (changeLock == 0) list->CompactIfSparse();
    ApplyChanges();
}

void MsgDispatcher::ApplyChanges() {
    if (changeLock > 0 || changes.empty()) return;
    for (size_t i = 0; i < changes.size(); ++i) {
        // Moved out first, so the change does not depend on its place in the vector while the
        // calls below run. Replay keeps the recorded order: remove then add leaves the handler
        // listening, add then remove does not.
        MsgHandlerChange c = std::move(changes[i]);
        if (c.IsAdd()) AddListener(c.Name(), c.Handler(), false, std::nullopt);
        else RemoveListener(c.Name(), c.Handler());
    }
    changes.clear();
}

void MsgDispatcher::ClearAllListener() {
    // Lists are emptied, not just released, because a running Dispatch holds its own reference and
    // would go on calling their records.
    for (auto& l : order) l->Clear();
    map.clear();
    order.clear();
}

std::string MsgDispatcher::ToDump() const {
    // This total includes names whose lists are empty, which the loop skips: two names with one
    // emptied print (2) and a single entry. Names are numbered from 1, records from 0.
    std::string s = fmt::format("[MsgDispatcher] ({0})", order.size());
    int n = 0;
    for (const auto& l : order) {
        if (l->live == 0) continue;
        s += fmt::format("\n\t{0}> {1} : {2}", ++n, l->name, l->live);
        int i = 0;
        for (const auto& slot : l->slots) {
            const auto& r = slot.record;
            if (!r) continue;
            s += fmt::format("\n\t\t{0}> {1}", i++, r->ClassName());
            if (r && r->Info()) s += "\n\t\t\t" + *r->Info();
        }
    }
    return s;
}

}  // namespace Vantor::Msg
