/*
 * Converts between components and the managed objects that scripts hold, and sorts what a script
 * passes to AddManagedCom into a host proxy, a script object or a refusal.
 */
#include "entity/ScriptComs.h"

#include "lite/Log.h"
#include "script/HostObjects.h"
#include "script/MonoObjectRef.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::Entity {

MonoObject* ToManaged(const ComRef& com) {
    if (com.script) return com.script->Target();
    if (!com.host) return nullptr;
    // The proxy of the component's own (most derived) type.
    std::shared_ptr<void> p(com.host, dynamic_cast<void*>(com.host.get()));
    const auto& host = *com.host;
    return IL::HostObjects::WrapRaw(p, typeid(host), std::string());
}

MonoClass* ClassOfType(MonoObject* type) {
    if (!type) return nullptr;
    MonoClass* k = mono_object_get_class(type);
    std::string kname = IL::Mono::ClassFullName(k);
    // The class name is checked first because the cast below is valid only for reflection type
    // objects.
    if (kname != "System.RuntimeType" && kname != "System.MonoType") return nullptr;
    MonoType* t = mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(type));
    return t ? mono_class_from_mono_type(t) : nullptr;
}

bool AddManagedCom(GameEntity& entity, MonoObject* com) {
    if (!com) return false;
    // Tested first so that passing a type instead of an instance gets its own hint.
    if (ClassOfType(com)) {
        Sys::Log::Error("Cannot use AddCom() with Type, please change to NewCom()");
        return false;
    }
    if (IL::HostObjects::IsProxy(com)) {
        auto host = IL::HostObjects::Arg<IGameCom>(com, true, "com");
        return entity.AddCom(host);
    }
    MonoClass* k = mono_object_get_class(com);
    if (!IL::ScriptRuntime::Get().IsScriptClass(k)) {
        Sys::Log::Error("Add a bad GameCom : " + IL::Mono::ClassFullName(k));
        return false;
    }
    return entity.AddCom(IL::MonoObjectRef::Strong(com));
}

}  // namespace Vantor::Kandu::Entity
