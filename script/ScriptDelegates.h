// Script delegates (C# delegates and lambdas) as host callbacks. The host callback holds
// the delegate through a strong GC handle, so it survives collections while the host
// keeps the callback, and lets it go when the last copy of the callback is dropped (on
// the main thread: see GcHandle). A call made off the main thread is handed to the main
// thread's callback queue: scripts only ever run on the main thread. The callback's
// identity is the delegate's, so the script delegate can be given back to scripts
// (ScriptTarget) and the host can remove it again.
#pragma once

#include <memory>
#include <tuple>
#include <type_traits>

#include "lite/Delegate.h"
#include "script/Adapt.h"
#include "script/Mono.h"

namespace Vantor::Kandu::IL {

class ScriptDelegateKey final : public ::Vantor::DelegateKey {
public:
    explicit ScriptDelegateKey(MonoObject* del) : del_(del) {}
    bool Equals(const ::Vantor::DelegateKey& other) const override;
    MonoObject* Target() const { return del_.Target(); }
    // Calls the delegate now, with prepared argument pointers: main thread only (callers
    // off the main thread hand the call over with detail::CallOnMainThread first).
    void Call(void** args) const;
    // The same for arguments of primitive types (32/64-bit integers, floats, MonoBoolean),
    // through the unmanaged thunk of the delegate's Invoke method: no argument array and
    // no reflective call.
    template <class... T>
    void CallDirect(T... args) const {
        MonoObject* del = Target();
        if (!del) throw ::Vantor::Sys::NullReferenceException("Delegate is null");
        if (!thunk_) thunk_ = ThunkOf(del);
        using Fn = void (*)(MonoObject*, T..., MonoException**);
        MonoException* exc = nullptr;
        reinterpret_cast<Fn>(thunk_)(del, args..., &exc);
        Mono::ThrowIfError(reinterpret_cast<MonoObject*>(exc));
    }

private:
    static void* ThunkOf(MonoObject* del);
    ManagedDelegate del_;
    mutable void* thunk_ = nullptr;  // the delegate's class is fixed, so is its Invoke
};

namespace detail {
template <class T>
inline constexpr bool kDirectArg = std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> ||
                                   std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, bool>;
template <class T>
auto DirectArg(T v) {
    if constexpr (std::is_same_v<T, bool>) return static_cast<MonoBoolean>(v ? 1 : 0);
    else return v;
}

template <class T>
struct ArgSlot {
    explicit ArgSlot(T v) : v(v) {}
    void* Ptr() { return &v; }
    T v;
};
template <>
struct ArgSlot<bool> {
    explicit ArgSlot(bool b) : v(b ? 1 : 0) {}
    void* Ptr() { return &v; }
    MonoBoolean v;
};
// Off the main thread the arguments are copied into the queued call.
void CallOnMainThread(std::shared_ptr<const ScriptDelegateKey> key, std::function<void()> call);
bool OnMainThread();
}  // namespace detail

// A host callback of value arguments (bool, int, float, blittable structs) over a script
// delegate of the same shape; empty for null.
template <class... A>
::Vantor::Delegate<void(A...)> HostDelegate(MonoObject* del) {
    if (!del) return nullptr;
    auto key = std::make_shared<const ScriptDelegateKey>(del);
    std::function<void(A...)> fn;
    if constexpr ((detail::kDirectArg<A> && ...)) {
        fn = [key](A... a) {
            if (detail::OnMainThread()) key->CallDirect(detail::DirectArg(a)...);
            else detail::CallOnMainThread(key, [key, a...] { key->CallDirect(detail::DirectArg(a)...); });
        };
        return ::Vantor::Delegate<void(A...)>(std::move(fn), key);
    }
    fn = [key](A... a) {
        auto call = [key, slots = std::make_tuple(detail::ArgSlot<A>(a)...)]() mutable {
            std::apply(
                [&](auto&... s) {
                    void* args[sizeof...(A) + 1] = {s.Ptr()..., nullptr};
                    key->Call(args);
                },
                slots);
        };
        if (detail::OnMainThread()) call();
        else detail::CallOnMainThread(key, std::move(call));
    };
    return ::Vantor::Delegate<void(A...)>(std::move(fn), key);
}

// The script delegate behind a host callback made by HostDelegate; null for none or for
// a callback of host code.
template <class Sig>
MonoObject* ScriptTarget(const ::Vantor::Delegate<Sig>& d) {
    auto* k = dynamic_cast<const ScriptDelegateKey*>(d.Key().get());
    return k ? k->Target() : nullptr;
}

}  // namespace Vantor::Kandu::IL
