/*
 * Lets host code hold a script object, compare it by identity and call its ToString and OnFrame.
 * The class and hash are read once at construction, so they remain usable after a weakly held
 * object is collected, while anything that needs the object resolves the handle again. Copies of a
 * reference, and the functions BindOnFrame returns, share one GcHandle.
 */
#include "script/MonoObjectRef.h"

#include "script/Marshal.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::IL {

MonoObjectRef::MonoObjectRef(MonoObject* obj, bool weak)
    : handle_(std::make_shared<GcHandle>(obj, weak)),
      klass_(obj ? mono_object_get_class(obj) : nullptr),
      hash_(obj ? static_cast<size_t>(static_cast<uint32_t>(mono_object_hash(obj))) : 0) {}

std::shared_ptr<MonoObjectRef> MonoObjectRef::Strong(MonoObject* obj) {
    return obj ? std::make_shared<MonoObjectRef>(obj, false) : nullptr;
}

std::shared_ptr<MonoObjectRef> MonoObjectRef::WeakOf(MonoObject* obj) {
    return obj ? std::make_shared<MonoObjectRef>(obj, true) : nullptr;
}

bool MonoObjectRef::SameObject(const Core::IScriptObject& other) const noexcept {
    if (this == &other) return true;
    auto* o = dynamic_cast<const MonoObjectRef*>(&other);
    // Different hashes settle it without resolving a handle. Equal hashes can still belong to two
    // objects, so the pointers decide, and two collected targets do not count as the same.
    if (!o || o->hash_ != hash_) return false;
    MonoObject* a = Target();
    return a && a == o->Target();
}

std::shared_ptr<Core::IScriptObject> MonoObjectRef::Weak() const {
    // A copy shares the existing weak handle, so it works even when the target is gone; a new one
    // would need a live object.
    if (handle_->IsWeak()) return std::make_shared<MonoObjectRef>(*this);
    return WeakOf(Target());
}

std::string MonoObjectRef::TypeFullName() const { return Mono::ClassFullName(klass_); }

std::string MonoObjectRef::ToText() const {
    MonoObject* obj = Target();
    if (!obj) return {};
    ScriptRuntime& rt = ScriptRuntime::Get();
    // Stops at the first class that is not a script class, so an object with no ToString of its
    // own gives empty text.
    for (MonoClass* c = klass_; c && rt.IsScriptClass(c); c = mono_class_get_parent(c)) {
        if (MonoMethod* m = mono_class_get_method_from_name(c, "ToString", 0)) {
            ScriptValue r = Invoke(InfoOf(m), obj, {});
            if (auto* s = std::get_if<std::string>(&r)) return *s;
            return {};
        }
    }
    return {};
}

std::function<float()> MonoObjectRef::BindOnFrame() const {
    ScriptRuntime& rt = ScriptRuntime::Get();
    MonoMethod* found = nullptr;
    // The most derived OnFrame wins. If that one is static, the result is an empty function, and
    // base classes are not tried.
    for (MonoClass* c = klass_; c && rt.IsScriptClass(c) && !found; c = mono_class_get_parent(c))
        found = mono_class_get_method_from_name(c, "OnFrame", 0);
    if (!found && klass_ && rt.IsScriptClass(klass_)) {
        // An explicit implementation of IOnFrame.OnFrame.
        found = FindMethod(klass_, "Vantor.Kandu.Core.IOnFrame.OnFrame", 0);
    }
    if (!found) return nullptr;
    const MethodInfo& info = InfoOf(found);
    if (info.isStatic) return nullptr;
    std::shared_ptr<GcHandle> h = handle_;
    if (info.retKind == MONO_TYPE_R4) {
        using Thunk = float (*)(MonoObject*, MonoException**);
        // A float result allows a direct call through a thunk, without the argument and result
        // conversion of Invoke. The thunk bypasses RuntimeInvoke, so the lambda checks the thread
        // itself.
        auto thunk = reinterpret_cast<Thunk>(mono_method_get_unmanaged_thunk(found));
        return [h, thunk]() -> float {
            Mono::RequireAttached("OnFrame thunk");
            MonoObject* self = h->Target();
            // A collected object yields -1 without entering script code.
            if (!self) return -1.0f;
            MonoException* exc = nullptr;
            float r = thunk(self, &exc);
            Mono::ThrowIfError(reinterpret_cast<MonoObject*>(exc));
            return r;
        };
    }
    // The lambda keeps only a pointer, so the MethodInfo from InfoOf must stay in place as long as
    // the function is in use.
    const MethodInfo* pinfo = &info;
    return [h, pinfo]() -> float {
        MonoObject* self = h->Target();
        if (!self) return -1.0f;
        ScriptValue r = Invoke(*pinfo, self, {});
        if (auto* f = std::get_if<float>(&r)) return *f;
        if (auto* d = std::get_if<double>(&r)) return static_cast<float>(*d);
        if (auto* i = std::get_if<int32_t>(&r)) return static_cast<float>(*i);
        throw InvalidCastException("OnFrame() returned " + KindName(r) + ", not a float");
    };
}

MonoObject* TargetOf(const Core::IScriptObject* obj) noexcept {
    auto* r = dynamic_cast<const MonoObjectRef*>(obj);
    return r ? r->Target() : nullptr;
}

}  // namespace Vantor::Kandu::IL
