/*
 * Converts between Mono objects and host values for the bindings: type names, texts, byte arrays,
 * lists, engine objects and message handlers. Component types live in one shared table that
 * AddComponentType fills and FindComponentType reads, keyed by the full name that TypeName
 * produces, so a type must be registered before it is looked up. Exceptions thrown by script code
 * during a call made here are collected and rethrown on the host side. Null input generally has a
 * result of its own, such as an empty string, no bytes or a null object.
 */
#include "script/BindSupport.h"

#include <cstring>
#include <functional>
#include <unordered_map>

#include <mono/metadata/reflection.h>

#include "engine/Assets.h"
#include "engine/AudioSource.h"
#include "lite/Exception.h"
#include "script/Marshal.h"
#include "script/ScriptDelegates.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::IL::BindSupport {

std::string TypeName(MonoObject* systemType) {
    if (!systemType) return {};
    // The cast is unchecked, so callers must pass a System.Type object.
    MonoType* t = mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(systemType));
    return t ? Mono::ClassFullName(mono_class_from_mono_type(t)) : std::string();
}

std::string ObjectText(MonoObject* o) {
    if (!o) return {};
    // Strings are converted directly; other objects go through a managed helper.
    if (mono_object_get_class(o) == mono_get_string_class()) return Mono::ToString(reinterpret_cast<MonoString*>(o));
    void* args[1] = {o};
    MonoObject* exc = nullptr;
    // The exception arrives through exc and is not thrown by Mono, so r is used after ThrowIfError
    // has passed.
    MonoObject* r = mono_runtime_invoke(ScriptRuntime::Get().HelperObjectText(), nullptr, args, &exc);
    Mono::ThrowIfError(exc);
    return r ? Mono::ToString(reinterpret_cast<MonoString*>(r)) : std::string();
}

namespace {
std::unordered_map<std::string, const Engine::ComponentType*>& ComponentTypes() {
    // The table is built on first use, so a registration during static initialisation still finds
    // it ready.
    static std::unordered_map<std::string, const Engine::ComponentType*> types = {
        {"Engine.AudioSource", &Engine::ComponentType::Of<Engine::AudioSource>()},
    };
    return types;
}
}  // namespace

void AddComponentType(const std::string& scriptName, const Engine::ComponentType& type) {
    // The address is stored, so type must outlive the table. A second registration under the same
    // name replaces the first.
    ComponentTypes()[scriptName] = &type;
}

const Engine::ComponentType* FindComponentType(const std::string& scriptName) {
    auto& types = ComponentTypes();
    auto it = types.find(scriptName);
    return it == types.end() ? nullptr : it->second;
}

MonoObject* WrapEngineObject(const std::shared_ptr<Engine::Object>& obj) {
    if (!obj) return nullptr;
    // Its own class when bound (a component of a folder above this one, for instance).
    const Engine::Object& object = *obj;
    // Through a reference, typeid gives the object's actual class, not Engine::Object.
    const std::type_info& own = typeid(object);
    // The wrapped pointer shares ownership with obj but holds the address of the complete object,
    // which can differ from that of its Engine::Object base.
    if (HostObjects::FactoryOf(own))
        return HostObjects::WrapRaw(std::shared_ptr<void>(obj, dynamic_cast<void*>(obj.get())), own, std::string());
    // Specific classes are tried before Component and the plain object, so a script gets the
    // closest wrapper.
    if (auto p = std::dynamic_pointer_cast<Engine::GameObject>(obj)) return HostObjects::Wrap(p);
    if (auto p = std::dynamic_pointer_cast<Engine::AudioSource>(obj)) return HostObjects::Wrap(p);
    if (auto p = std::dynamic_pointer_cast<Engine::TextAsset>(obj)) return HostObjects::Wrap(p);
    if (auto p = std::dynamic_pointer_cast<Engine::Texture2D>(obj)) return HostObjects::Wrap(p);
    if (auto p = std::dynamic_pointer_cast<Engine::AudioClip>(obj)) return HostObjects::Wrap(p);
    if (auto p = std::dynamic_pointer_cast<Engine::Component>(obj)) return HostObjects::Wrap(p);
    return HostObjects::Wrap(obj);
}

MonoObject* NewProxyListRaw(const std::string& className, size_t n, const std::function<MonoObject*(size_t)>& item) {
    // A class of the binding assembly unless the name says its assembly ("System.Object, mscorlib").
    std::string qualified = className.find(',') == std::string::npos ? className + ", Vantor.Bindings" : className;
    // For "Engine.Component" this gives "System.Collections.Generic.List`1[[Engine.Component,
    // Vantor.Bindings]]".
    std::string name = "System.Collections.Generic.List`1[[" + qualified + "]]";
    MonoType* t = mono_reflection_type_from_name(name.data(), mono_get_corlib());
    if (!t) throw Vantor::Sys::InvalidOperationException("Cannot make " + name);
    MonoClass* k = mono_class_from_mono_type(t);
    MonoObject* list = mono_object_new(ScriptRuntime::Get().Domain(), k);
    mono_runtime_object_init(list);
    MonoMethod* add = mono_class_get_method_from_name(k, "Add", 1);
    for (size_t i = 0; i < n; ++i) {
        void* args[1] = {item(i)};
        MonoObject* exc = nullptr;
        mono_runtime_invoke(add, list, args, &exc);
        Mono::ThrowIfError(exc);
    }
    return list;
}

std::optional<std::vector<uint8_t>> BytesIn(MonoObject* arr) {
    if (!arr) return std::nullopt;
    auto* a = reinterpret_cast<MonoArray*>(arr);
    size_t n = mono_array_length(a);
    std::vector<uint8_t> v(n);
    // An array of length 0 has no element to take an address of, so the copy is skipped and the
    // result is an empty vector, not nullopt.
    if (n) std::memcpy(v.data(), mono_array_addr(a, uint8_t, 0), n);
    return v;
}

MonoObject* BytesOut(const uint8_t* p, size_t n) {
    return ToManaged(ScriptValue(std::make_shared<const std::vector<uint8_t>>(p, p + n)));
}

Vantor::Msg::MsgHandler MsgHandlerOf(MonoObject* del) {
    if (!del) return nullptr;
    // The key both calls the delegate and identifies the handler. RemoveListener builds a new
    // handler each time, so matching has to rest on the key, not on the function object.
    auto key = std::make_shared<const ScriptDelegateKey>(del);
    std::function<void(const Vantor::Msg::MsgDataPtr&)> fn = [key](const Vantor::Msg::MsgDataPtr& msg) {
        void* args[1] = {msg ? HostObjects::Wrap(msg) : nullptr};
        key->Call(args);
    };
    return Vantor::Msg::MsgHandler(Vantor::Msg::MsgCallable(std::move(fn), key));
}

}  // namespace Vantor::Kandu::IL::BindSupport
