/*
 * Finds script types and methods by name and invokes them. Types are searched in images_, in load
 * order; LoadAssembly fills it and also marks each image as script code in the shared
 * ScriptRuntime. Calls on objects go through two caches: CacheMethods maps a text key to a method,
 * and fast_ maps an object's vtable, the method name and the argument count straight to the
 * method's info. Whichever path finds the method, the call ends in Invoke.
 */
#include "script/ScvDomain.h"

#include "lite/Log.h"
#include "script/MonoObjectRef.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::IL {

using Vantor::Sys::Log;

// Get() is called for its effect: the first domain starts the runtime here, or throws if it can't
// start.
ScvDomain::ScvDomain(int flags) : flags_(flags) { ScriptRuntime::Get(); }

bool ScvDomain::LoadAssembly(std::vector<uint8_t> dll, const std::vector<uint8_t>* symbols, std::string* error,
                             std::span<const uint8_t> bytes) {
    ScriptRuntime& rt = ScriptRuntime::Get();
    std::string name = "script" + std::to_string(images_.size()) + ".dll";
    MonoImage* image = rt.LoadAssembly(std::move(dll), symbols, name, error, bytes);
    if (!image) return false;
    rt.AddScriptImage(image);
    images_.push_back(image);
    return true;
}

// "A.B.C/D/E" splits into namespace A.B, type C and the nested chain D/E, which is walked one name
// at a time. The dot is looked for only before the slash, and a name without one gets the empty
// namespace.
MonoClass* ScvDomain::FindType(std::string_view fullName) const {
    std::string full(fullName);
    std::string outer = full, nested;
    size_t slash = full.find('/');
    if (slash != std::string::npos) {
        outer = full.substr(0, slash);
        nested = full.substr(slash + 1);
    }
    size_t dot = outer.rfind('.');
    std::string ns = dot == std::string::npos ? "" : outer.substr(0, dot);
    std::string name = dot == std::string::npos ? outer : outer.substr(dot + 1);
    for (MonoImage* image : images_) {
        MonoClass* k = mono_class_from_name(image, ns.c_str(), name.c_str());
        if (!k) continue;
        while (!nested.empty() && k) {
            size_t s = nested.find('/');
            std::string part = nested.substr(0, s);
            nested = s == std::string::npos ? "" : nested.substr(s + 1);
            void* iter = nullptr;
            MonoClass* found = nullptr;
            while (MonoClass* n = mono_class_get_nested_types(k, &iter))
                if (part == mono_class_get_name(n)) found = n;
            k = found;
        }
        if (k) return k;
    }
    return nullptr;
}

MonoMethod* ScvDomain::FindStaticMethod(MonoClass* k, std::string_view method, int paramCount) {
    // mono_class_get_methods lists only the class's own methods, so the parents are walked one by
    // one; the nearest class with a static method of that name and count wins. Overloads that
    // differ only in parameter types aren't told apart: the first listed is taken.
    for (MonoClass* c = k; c; c = mono_class_get_parent(c)) {
        void* iter = nullptr;
        while (MonoMethod* m = mono_class_get_methods(c, &iter)) {
            if (method != mono_method_get_name(m)) continue;
            const MethodInfo& info = InfoOf(m);
            if (info.isStatic && info.paramCount == paramCount) return m;
        }
    }
    return nullptr;
}

ScriptValue ScvDomain::InvokeStaticMethod(std::string_view type, std::string_view method, std::span<const ScriptValue> p,
                                          StaticCall* status) {
    Mono::RequireAttached("static script call");  // before the type is looked up
    MonoClass* k = FindType(type);
    if (!k) {
        if (status) *status = StaticCall::NoType;
        return std::monostate{};
    }
    MonoMethod* found = FindStaticMethod(k, method, static_cast<int>(p.size()));
    if (!found) {
        Log::Error("Cannot find Scv static " + std::string(type) + "." + std::string(method) + "()");
        if (status) *status = StaticCall::NoMethod;
        return std::monostate{};
    }
    // Set before the call, as Invoke may throw; the guard in ExecuteStaticMethod then reports
    // Failed instead.
    if (status) *status = StaticCall::Ran;
    return Invoke(InfoOf(found), nullptr, p);
}

const std::string& ScvDomain::NameOf(MonoClass* k) {
    auto it = names_.find(k);
    if (it != names_.end()) return it->second;
    return names_.emplace(k, Mono::ClassFullName(k)).first->second;
}

// Only a method declared in a script assembly is accepted; one from the binding assembly or the
// class library counts as not found. Failures aren't cached, so a later call searches and logs
// again.
MonoMethod* ScvDomain::Lookup(MonoClass* k, std::string_view methodName, int n, const std::string& key) {
    MonoMethod* m = FindMethod(k, methodName, n, false);
    if (m && ScriptRuntime::Get().IsScriptClass(mono_method_get_class(m))) {
        CacheMethods.emplace(key, m);
        return m;
    }
    Log::Error("Cannto find " + std::string(methodName) + "() in " + NameOf(k));
    return nullptr;
}

ScriptValue ScvDomain::InvokeCachedMethod(const std::shared_ptr<Core::IScriptObject>& obj, std::string_view methodName,
                                          const std::optional<std::string>& cacheID, std::span<const ScriptValue> p) {
    return InvokeCachedMethod(TargetOf(obj), methodName, cacheID, p);
}

ScriptValue ScvDomain::InvokeCachedMethod(MonoObject* obj, std::string_view methodName,
                                          const std::optional<std::string>& cacheID, std::span<const ScriptValue> p) {
    Mono::RequireAttached("cached script call");  // before the method is looked up
    if (!obj) return std::monostate{};
    const int n = static_cast<int>(p.size());
    if (!cacheID) {
        // The default key is determined by (class, name, count): look that up without building it.
        auto it = fast_.find(FastView{Mono::VTableOf(obj), methodName, n});
        // Keyed by class and count: the method fits this object and these arguments.
        if (it != fast_.end()) [[likely]] return Invoke(*it->second, obj, p);
    }
    MonoClass* k = mono_object_get_class(obj);
    MonoMethod* m = nullptr;
    if (!cacheID) {
        std::string key = std::string(methodName) + "(" + std::to_string(n) + ")" + NameOf(k);
        auto c = CacheMethods.find(key);
        if (c != CacheMethods.end()) {
            m = c->second;
        } else {
            m = Lookup(k, methodName, n, key);
            if (!m) return std::monostate{};
        }
        // fast_ keeps the address of the info, so what InfoOf returns must stay in place as long
        // as the entry does. A method found by a cacheID isn't put here, since such a key needn't
        // match the object's class.
        fast_.emplace(FastKey{Mono::VTableOf(obj), std::string(methodName), n}, &InfoOf(m));
    } else {
        auto c = CacheMethods.find(*cacheID);
        if (c != CacheMethods.end()) {
            m = c->second;
        } else {
            m = Lookup(k, methodName, n, *cacheID);
            if (!m) return std::monostate{};
        }
    }
    const MethodInfo* info = &InfoOf(m);
    // If a cacheID was first stored for a call with one argument and now comes with two,
    // CacheMethods still gives the one-argument method. That entry stays as it is, so the search
    // below is repeated on each such call.
    if (info->paramCount != n) {
        // A key reused with another argument count: use the method of this count.
        MonoMethod* other = FindMethod(k, methodName, n, false);
        if (!other || !ScriptRuntime::Get().IsScriptClass(mono_method_get_class(other))) {
            Log::Error("Cannto find " + std::string(methodName) + "() in " + NameOf(k));
            return std::monostate{};
        }
        info = &InfoOf(other);
    }
    // Invoking a method on an object of an unrelated class would hand it a wrong this, so the
    // owner is checked before the call.
    if (!mono_object_isinst(obj, info->owner)) {
        // A caller key that named another type's method.
        MonoMethod* other = FindMethod(k, methodName, n, false);
        if (!other) {
            Log::Error("Cannto find " + std::string(methodName) + "() in " + NameOf(k));
            return std::monostate{};
        }
        info = &InfoOf(other);
    }
    return Invoke(*info, obj, p);
}

void ScvDomain::InIntepreter(const void* i) {
    if (i) IntepreterStack.push_back(i);
}

// Entries above i are dropped too, which covers inner ones that were not taken off: with a, b, c
// on the stack, leaving b leaves just a.
void ScvDomain::OutIntepreter(const void* i) {
    if (!i) return;
    while (!IntepreterStack.empty() && IntepreterStack.back() != i) IntepreterStack.pop_back();
    if (!IntepreterStack.empty()) IntepreterStack.pop_back();
}

std::optional<std::string> ScvDomain::CurrentStackTrace() const {
    if (!CurrentILIntepreter()) return std::nullopt;
    MonoObject* exc = nullptr;
    MonoObject* r = Mono::RuntimeInvoke(ScriptRuntime::Get().HelperStackText(), nullptr, nullptr, &exc, "script stack trace");
    Mono::ThrowIfError(exc);
    return Mono::ToOptString(reinterpret_cast<MonoString*>(r));
}

}  // namespace Vantor::Kandu::IL
