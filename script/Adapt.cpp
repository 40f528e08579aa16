#include "script/Adapt.h"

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
}  // namespace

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
            return a->create(MonoScriptRuntime(), MonoObjectRef::Strong(obj));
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
