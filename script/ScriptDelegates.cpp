/*
 * Compares script delegates for identity, invokes them and moves calls to the main thread. A
 * callback built by HostDelegate asks OnMainThread first, then either calls through its key at
 * once or queues the call with CallOnMainThread. When its arguments are all primitive the call
 * takes the thunk from ThunkOf, otherwise it goes through Call.
 */
#include "script/ScriptDelegates.h"

#include "core/MainThreadCallback.h"
#include "core/VantorEngine.h"

namespace Vantor::Kandu::IL {

bool ScriptDelegateKey::Equals(const ::Vantor::DelegateKey& other) const {
    if (this == &other) return true;
    auto* o = dynamic_cast<const ScriptDelegateKey*>(&other);
    if (!o) return false;
    MonoObject* a = Target();
    MonoObject* b = o->Target();
    // Two keys without a target are equal; a key with a target never equals one without.
    if (!a || !b) return a == b;
    // Delegates compare by target and method, as the runtime's Delegate.Equals does.
    static MonoMethod* baseEq = mono_class_get_method_from_name(mono_get_object_class(), "Equals", 1);
    MonoMethod* eq = mono_object_get_virtual_method(a, baseEq);
    void* args[1] = {b};
    MonoObject* exc = nullptr;
    MonoObject* r = mono_runtime_invoke(eq, a, args, &exc);
    // An Equals that throws counts as not equal, so its exception doesn't reach the host.
    return !exc && r && *static_cast<MonoBoolean*>(mono_object_unbox(r)) != 0;
}

void ScriptDelegateKey::Call(void** args) const { del_.Invoke(args); }

void* ScriptDelegateKey::ThunkOf(MonoObject* del) {
    MonoMethod* invoke = mono_get_delegate_invoke(mono_object_get_class(del));
    if (!invoke) throw Vantor::Sys::InvalidOperationException("Delegate without Invoke");
    return mono_method_get_unmanaged_thunk(invoke);
}

namespace detail {
bool OnMainThread() {
    // Before the engine core starts there is no frame loop to hand over to.
    return !Core::VantorEngine::IsInited() || Core::VantorEngine::IsMainThread();
}
void CallOnMainThread(std::shared_ptr<const ScriptDelegateKey> key, std::function<void()> call) {
    Core::MainThreadCallback::Add([key = std::move(key), call = std::move(call)] { call(); });
}
}  // namespace detail

}  // namespace Vantor::Kandu::IL
