#include "script/Adapt.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "script/Adaptors.h"
#include "script/HostObjects.h"
#include "script/MonoObjectRef.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::IL {

namespace {
MonoClass* InterfaceClass(const std::string& full) {
    size_t dot = full.rfind('.');
    std::string ns = full.substr(0, dot), name = full.substr(dot + 1);
    if (MonoClass* k = ScriptRuntime::Get().BindingClass(ns.c_str(), name.c_str())) return k;
    return mono_class_from_name(mono_get_corlib(), ns.c_str(), name.c_str());
}

// One wrapper per script object and adapted type, for as long as host code holds it:
// found again by the object's hash (stable across collections) and its weak handle.
struct WrapperTable {
    struct Entry {
        const std::type_info* type;  // the adapted host type
        GcHandle obj;  // weak: the wrapper itself holds the object
        std::weak_ptr<void> wrapper;
    };
    std::mutex lock;
    std::unordered_multimap<int32_t, Entry> byHash;
    size_t sweepAt = 64;

    void Sweep() {
        std::erase_if(byHash, [](const auto& e) { return e.second.wrapper.expired(); });
        sweepAt = std::max<size_t>(64, byHash.size() * 2);
    }
};

WrapperTable& Wrappers() {
    static WrapperTable* t = new WrapperTable;  // outlives every holder at exit
    return *t;
}

std::shared_ptr<void> WrapperOf(MonoObject* obj, const Adaptor::AdaptorInfo& a) {
    const int32_t hash = static_cast<int32_t>(mono_object_hash(obj));
    WrapperTable& t = Wrappers();
    std::lock_guard<std::mutex> g(t.lock);
    auto [it, end] = t.byHash.equal_range(hash);
    while (it != end) {
        std::shared_ptr<void> w = it->second.wrapper.lock();
        if (!w) {
            it = t.byHash.erase(it);
            continue;
        }
        if (*it->second.type == *a.cppType && it->second.obj.Target() == obj) return w;
        ++it;
    }
    std::shared_ptr<void> w = a.create(MonoScriptRuntime(), MonoObjectRef::Strong(obj));
    t.byHash.emplace(hash, WrapperTable::Entry{a.cppType, GcHandle(obj, true), w});
    if (t.byHash.size() >= t.sweepAt) t.Sweep();
    return w;
}
}  // namespace

size_t LiveWrapperCount() {
    WrapperTable& t = Wrappers();
    std::lock_guard<std::mutex> g(t.lock);
    t.Sweep();
    return t.byHash.size();
}

bool IsScriptObject(MonoObject* obj) {
    return obj && ScriptRuntime::Get().IsScriptClass(mono_object_get_class(obj));
}

std::shared_ptr<void> AdaptRaw(MonoObject* obj, const std::type_info& type) {
    if (!obj) return nullptr;
    if (HostObjects::IsProxy(obj)) return HostObjects::ArgRaw(obj, type, true, "obj");
    MonoClass* k = mono_object_get_class(obj);
    const Adaptor::AdaptorInfo* a = Adaptor::Find(type);
    if (a && ScriptRuntime::Get().IsScriptClass(k)) {
        MonoClass* iface = InterfaceClass(a->hostType);
        if (iface && mono_class_is_assignable_from(iface, k))
            return WrapperOf(obj, *a);
    }
    throw InvalidCastException("Cannot use " + Mono::ClassFullName(k) + " as " +
                               (a ? a->hostType : std::string(type.name())));
}

ManagedDelegate::ManagedDelegate(MonoObject* del) : handle_(del ? std::make_shared<GcHandle>(del, false) : nullptr) {}

MonoObject* ManagedDelegate::Invoke(void** args) const {
    MonoObject* del = Target();
    if (!del) throw Vantor::Sys::NullReferenceException("Delegate is null");
    // Through the delegate's Invoke method: mono_runtime_invoke enters the runtime's
    // GC-unsafe mode for the call, mono_runtime_delegate_invoke expects the caller to be in
    // it already, and a script that then calls into the host aborts the runtime.
    MonoMethod* invoke = mono_get_delegate_invoke(mono_object_get_class(del));
    if (!invoke) throw Vantor::Sys::InvalidOperationException("Delegate without Invoke");
    MonoObject* exc = nullptr;
    MonoObject* r = Mono::RuntimeInvoke(invoke, del, args, &exc, "delegate call");
    Mono::ThrowIfError(exc);
    return r;
}

}  // namespace Vantor::Kandu::IL
