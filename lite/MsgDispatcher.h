// Named publish and subscribe inside one object. Listeners are called in the order they
// were added; a listener may send, add and remove while a dispatch runs, and changes to
// the lists then wait until the outermost dispatch ends. Single-threaded (main thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "lite/Delegate.h"
#include "lite/MsgData.h"

namespace Vantor::Msg {

using MsgCallable = Vantor::Delegate<void(const MsgDataPtr&)>;

// A listener callable with an identity (for removal) and, when it is a member of an object,
// that object (for weak holding). Copies are the same listener. A lambda is its own
// identity: keep the MsgHandler to remove it later. A listener given as a member of an
// object held by shared_ptr keeps the object alive while it is held strongly; add it
// weakly (or give a raw pointer) when the object owns the dispatcher it listens on.
class MsgHandler {
public:
    using TargetCall = std::function<void(void* target, const MsgDataPtr& msg)>;

    MsgHandler() = default;
    MsgHandler(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, MsgHandler> &&
                                                !std::is_same_v<std::decay_t<F>, MsgCallable> &&
                                                std::is_invocable_v<F&, const MsgDataPtr&>>>
    MsgHandler(F f) : call_(std::move(f)) {}
    MsgHandler(MsgCallable call) : call_(std::move(call)) {}

    // A member of an object held by shared_ptr.
    template <class T>
    MsgHandler(const std::shared_ptr<T>& obj, void (T::*m)(const MsgDataPtr&))
        : call_([obj, m](const MsgDataPtr& msg) { ((*obj).*m)(msg); },
                std::make_shared<Vantor::detail::MemberKey<T, void (T::*)(const MsgDataPtr&)>>(obj.get(), m)),
          target_(obj),
          targetCall_(std::make_shared<const TargetCall>(
              [m](void* t, const MsgDataPtr& msg) { (static_cast<T*>(t)->*m)(msg); })),
          targetType_(&typeid(T)) {
        if (!obj) *this = MsgHandler();
    }
    // A member of an object that is not held by shared_ptr: equal to the shared_ptr form of
    // the same object and member, but it cannot be held weakly (a weak add of it is dropped).
    template <class T>
    MsgHandler(T* obj, void (T::*m)(const MsgDataPtr&)) : call_(obj, m), targetType_(&typeid(T)) {}

    // A callable whose target the caller supplies (the script host's delegates).
    MsgHandler(MsgCallable call, std::shared_ptr<void> target, TargetCall onTarget, const std::type_info* type = nullptr)
        : call_(std::move(call)),
          target_(std::move(target)),
          targetCall_(onTarget ? std::make_shared<const TargetCall>(std::move(onTarget)) : nullptr),
          targetType_(type) {}

    explicit operator bool() const noexcept { return static_cast<bool>(call_); }
    void operator()(const MsgDataPtr& msg) const { call_(msg); }
    const MsgCallable& Callable() const noexcept { return call_; }
    const std::shared_ptr<void>& Target() const noexcept { return target_; }
    const std::shared_ptr<const TargetCall>& OnTarget() const noexcept { return targetCall_; }
    const std::type_info* TargetType() const noexcept { return targetType_; }
    std::string ToString() const;

    friend bool operator==(const MsgHandler& a, const MsgHandler& b) { return a.call_ == b.call_; }

private:
    MsgCallable call_;
    std::shared_ptr<void> target_;
    std::shared_ptr<const TargetCall> targetCall_;
    const std::type_info* targetType_ = nullptr;
};

// A listener record of a dispatcher.
class IMsgHandler {
public:
    virtual ~IMsgHandler() = default;
    // Calls the listener; false asks the dispatcher to drop this record.
    virtual bool Execute(const MsgDataPtr& msg) = 0;
    virtual bool IsSameHandler(const MsgHandler& handler) const = 0;
    virtual const std::optional<std::string>& Info() const = 0;
    // Full class name, as the dump prints it.
    virtual std::string_view ClassName() const = 0;
};

// Holds its callable strongly; never asks to be dropped.
class FixedMsgHandler : public IMsgHandler {
public:
    FixedMsgHandler(MsgHandler handler, std::optional<std::string> info)
        : _handler(std::move(handler)), info(std::move(info)) {}
    bool Execute(const MsgDataPtr& msg) override;
    bool IsSameHandler(const MsgHandler& handler) const override;
    const std::optional<std::string>& Info() const override { return info; }
    std::string_view ClassName() const override { return "Vantor.Msg.FixedMsgHandler"; }

private:
    MsgHandler _handler;
    std::optional<std::string> info;
};

// Holds the callable's target weakly; dropped once the target is gone (or when it had none).
class WeakMsgHandler : public IMsgHandler {
public:
    WeakMsgHandler(const MsgHandler& handler, std::optional<std::string> info);
    bool Execute(const MsgDataPtr& msg) override;
    bool IsSameHandler(const MsgHandler& handler) const override;
    const std::optional<std::string>& Info() const override { return info; }
    std::string_view ClassName() const override { return "Vantor.Msg.WeakMsgHandler"; }

private:
    std::optional<std::string> info;
    std::shared_ptr<const MsgHandler::TargetCall> _method;
    std::shared_ptr<const Vantor::DelegateKey> _key;
    std::weak_ptr<void> _obj;
    const std::type_info* _type = nullptr;
};

// One change to the listener lists recorded during a dispatch.
class MsgHandlerChange {
public:
    MsgHandlerChange(std::string name, MsgHandler handler, bool isAdd = true)
        : name(std::move(name)), handler(std::move(handler)), isAdd(isAdd) {}
    const std::string& Name() const noexcept { return name; }
    const MsgHandler& Handler() const noexcept { return handler; }
    bool IsAdd() const noexcept { return isAdd; }

private:
    std::string name;
    MsgHandler handler;
    bool isAdd = true;
};

class MsgDispatcher {
public:
    MsgDispatcher() = default;
    virtual ~MsgDispatcher() = default;
    MsgDispatcher(const MsgDispatcher&) = delete;
    MsgDispatcher& operator=(const MsgDispatcher&) = delete;

    // Empties the dispatcher.
    virtual void Dispose();

    // During a dispatch the add is recorded and applied (as a strong listener without
    // description) when the outermost dispatch ends. A handler already listening is not added twice.
    void AddListener(std::string_view name, MsgHandler handler, bool isWeak = false,
                     std::optional<std::string> info = std::nullopt);
    bool HasListener(std::string_view name, const MsgHandler& handler) const;
    bool HasListener(std::string_view name) const { return ListenerCount(name) > 0; }
    int32_t ListenerCount(std::string_view name) const;
    // A null handler empties the name's list. Deferred during a dispatch.
    void RemoveListener(std::string_view name, const MsgHandler& handler = nullptr);

    // Listeners receive a null record.
    void SendMsg(std::string_view name);
    // The record is made only when the name has listeners.
    void SendMsg(std::string_view name, std::string_view k1, MsgValue v1,
                 std::optional<std::string_view> k2 = std::nullopt, MsgValue v2 = {},
                 std::optional<std::string_view> k3 = std::nullopt, MsgValue v3 = {});
    // Sent under the record's own name; the record must be given.
    void SendMsg(const MsgDataPtr& msg);

    // Stops the running dispatch after the current listener returns.
    void CancelMsg() noexcept { isCancel = true; }
    // Empties every list and the table at once, also during a dispatch.
    void ClearAllListener();

    std::string ToDump() const;

protected:
    virtual std::shared_ptr<IMsgHandler> HandlerWrapper(MsgHandler handler, bool isWeak,
                                                        std::optional<std::string> info);

private:
    // One name's listeners in the order they were added. A removed record leaves an
    // empty slot (so positions stay put while a dispatch walks the list) until the list is
    // compacted outside any dispatch; an index from the listener's identity hash to its
    // slots makes finding a listener constant time.
    struct HandlerList {
        explicit HandlerList(std::string n) : name(std::move(n)) {}
        struct Slot {
            std::shared_ptr<IMsgHandler> record;  // null once removed
            size_t hash = 0;
            bool indexed = false;
        };
        std::string name;
        std::vector<Slot> slots;
        std::unordered_multimap<size_t, size_t> index;  // identity hash -> slot
        size_t live = 0;

        void Push(std::shared_ptr<IMsgHandler> record, const MsgHandler& handler);
        // The slot of the first record that is the same listener, or npos.
        size_t FindSame(const MsgHandler& handler) const;
        void RemoveAt(size_t at);
        void Clear();
        // Closes the empty slots once they outnumber the records; never during a dispatch.
        void CompactIfSparse();
    };

    HandlerList* Find(std::string_view name) const;
    void Dispatch(std::string_view name, const MsgDataPtr& msg);
    void ApplyChanges();

    // Keys view the name held by their list.
    std::unordered_map<std::string_view, std::shared_ptr<HandlerList>> map;
    std::vector<std::shared_ptr<HandlerList>> order;  // table order, for the dump
    int32_t changeLock = 0;
    std::vector<MsgHandlerChange> changes;
    bool isCancel = false;
};

}  // namespace Vantor::Msg
