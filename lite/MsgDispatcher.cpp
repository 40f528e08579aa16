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
bool SameKey(const std::shared_ptr<const Vantor::DelegateKey>& a, const std::shared_ptr<const Vantor::DelegateKey>& b) {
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
    if (!_handler) return true;
    try {
        _handler(msg);
    } catch (...) {
        Log::Error("Execute msg error : " + _handler.ToString(), Exception::FromCurrent());
    }
    return true;
}

bool FixedMsgHandler::IsSameHandler(const MsgHandler& handler) const {
    if (!handler) return false;
    return _handler == handler;
}

WeakMsgHandler::WeakMsgHandler(const MsgHandler& handler, std::optional<std::string> info)
    : info(std::move(info)),
      _method(handler.OnTarget()),
      _key(handler.Callable().Key()),
      _obj(handler.Target()),
      _type(handler.TargetType()) {}

bool WeakMsgHandler::Execute(const MsgDataPtr& msg) {
    if (!_method) return false;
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

void MsgDispatcher::AddListener(std::string_view name, MsgHandler handler, bool isWeak,
                                std::optional<std::string> info) {
    if (changeLock > 0) {
        changes.emplace_back(std::string(name), std::move(handler), true);
        return;
    }
    if (HasListener(name, handler)) return;
    HandlerList* list = Find(name);
    if (!list) {
        auto created = std::make_shared<HandlerList>(std::string(name));
        list = created.get();
        map.emplace(std::string_view(created->name), created);
        order.push_back(std::move(created));
    }
    if (auto record = HandlerWrapper(std::move(handler), isWeak, std::move(info))) list->handlers.push_back(std::move(record));
}

bool MsgDispatcher::HasListener(std::string_view name, const MsgHandler& handler) const {
    const HandlerList* list = Find(name);
    if (!list) return false;
    for (const auto& r : list->handlers)
        if (r && r->IsSameHandler(handler)) return true;
    return false;
}

int32_t MsgDispatcher::ListenerCount(std::string_view name) const {
    const HandlerList* list = Find(name);
    return list ? static_cast<int32_t>(list->handlers.size()) : 0;
}

void MsgDispatcher::RemoveListener(std::string_view name, const MsgHandler& handler) {
    if (changeLock > 0) {
        changes.emplace_back(std::string(name), handler, false);
        return;
    }
    HandlerList* list = Find(name);
    if (!list) return;
    if (!handler) {
        list->handlers.clear();
        return;
    }
    auto& hs = list->handlers;
    for (size_t i = 0; i < hs.size();) {
        if (!hs[i] || hs[i]->IsSameHandler(handler)) hs.erase(hs.begin() + static_cast<std::ptrdiff_t>(i));
        else ++i;
    }
}

void MsgDispatcher::SendMsg(std::string_view name) { Dispatch(name, nullptr); }

void MsgDispatcher::SendMsg(std::string_view name, std::string_view k1, MsgValue v1, std::optional<std::string_view> k2,
                            MsgValue v2, std::optional<std::string_view> k3, MsgValue v3) {
    // Nobody could see a record sent to a name without listeners.
    const HandlerList* list = Find(name);
    if (!list || list->handlers.empty()) return;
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
        isCancel = false;
        auto& hs = list->handlers;
        for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(hs.size()); ++i) {
            std::shared_ptr<IMsgHandler> record = hs[static_cast<size_t>(i)];
            if (record && !record->Execute(msg)) {
                // A nested dispatch may have moved the record: drop the record itself.
                auto it = std::find(hs.begin(), hs.end(), record);
                if (it != hs.end()) {
                    std::ptrdiff_t at = it - hs.begin();
                    hs.erase(it);
                    if (at <= i) --i;
                }
            }
            if (isCancel) break;
        }
    } catch (...) {
        auto ex = Exception::FromCurrent();
        Log::Error(fmt::format("Send msg {0} error, msg={1}, exception={2}", name, msg ? msg->ToString() : std::string(),
                               ex ? ex->Message() : std::string()),
                   ex);
    }
    --changeLock;
    ApplyChanges();
}

void MsgDispatcher::ApplyChanges() {
    if (changeLock > 0 || changes.empty()) return;
    for (size_t i = 0; i < changes.size(); ++i) {
        MsgHandlerChange c = std::move(changes[i]);
        if (c.IsAdd()) AddListener(c.Name(), c.Handler(), false, std::nullopt);
        else RemoveListener(c.Name(), c.Handler());
    }
    changes.clear();
}

void MsgDispatcher::ClearAllListener() {
    for (auto& l : order) l->handlers.clear();
    map.clear();
    order.clear();
}

std::string MsgDispatcher::ToDump() const {
    std::string s = fmt::format("[MsgDispatcher] ({0})", order.size());
    int n = 0;
    for (const auto& l : order) {
        if (l->handlers.empty()) continue;
        s += fmt::format("\n\t{0}> {1} : {2}", ++n, l->name, l->handlers.size());
        int i = 0;
        for (const auto& r : l->handlers) {
            s += fmt::format("\n\t\t{0}> {1}", i++, r ? r->ClassName() : std::string_view("null"));
            if (r && r->Info()) s += "\n\t\t\t" + *r->Info();
        }
    }
    return s;
}

}  // namespace Vantor::Msg
