// The interpreter domain of a script environment, with the host's additions: static
// calls by name, cached by-name calls on script objects, and the script call stack.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/Marshal.h"
#include "script/Mono.h"
#include "script/ScriptValue.h"

namespace Vantor::Kandu::IL {

// How a static call by name ended.
enum class StaticCall { Ran, NoType, NoMethod, Failed };

class ScvDomain : public std::enable_shared_from_this<ScvDomain> {
public:
    explicit ScvDomain(int flags = 0);
    int Flags() const noexcept { return flags_; }

    // Loads a script assembly; false (with `error`) when it cannot be loaded.
    bool LoadAssembly(std::vector<uint8_t> dll, const std::vector<uint8_t>* symbols, std::string* error,
                      std::span<const uint8_t> image = {});
    const std::vector<MonoImage*>& Images() const noexcept { return images_; }

    // A script type by its full name ("Ns.Name"; nested "Ns.Outer/Inner"), or null.
    MonoClass* FindType(std::string_view fullName) const;

    // The static method `method` with exactly p.size() parameters on the script type
    // `type` or its bases. Unknown type: none, silently. Unknown method: logs
    // "Cannot find Scv static T.M()" and gives none. Script errors pass to the caller.
    // `status`, when given, tells the three apart (Ran, NoType, NoMethod).
    ScriptValue InvokeStaticMethod(std::string_view type, std::string_view method, std::span<const ScriptValue> p,
                                   StaticCall* status = nullptr);
    // The static method `method` with `paramCount` parameters on `k` or its bases, or null.
    static MonoMethod* FindStaticMethod(MonoClass* k, std::string_view method, int paramCount);

    // A by-name call on a script object, cached under `cacheID` (default: name + "(" +
    // argument count + ")" + type full name). A miss logs "Cannto find X() in T" and is not
    // cached. A cached method with another number of parameters is never invoked with the
    // wrong arguments: that call looks its own method up. Script errors pass to the caller.
    ScriptValue InvokeCachedMethod(const std::shared_ptr<Core::IScriptObject>& obj, std::string_view methodName,
                                   const std::optional<std::string>& cacheID, std::span<const ScriptValue> p);
    ScriptValue InvokeCachedMethod(MonoObject* obj, std::string_view methodName,
                                   const std::optional<std::string>& cacheID, std::span<const ScriptValue> p);

    // The same, for primitive arguments and result, through an unmanaged thunk: no
    // argument array and no boxing. The method's signature must be exactly (A...) -> R.
    template <class R, class... A>
    R InvokeCachedThunk(MonoObject* obj, std::string_view methodName, A... args);

    // The script call stack (never pushed by the host itself).
    const void* CurrentILIntepreter() const noexcept { return IntepreterStack.empty() ? nullptr : IntepreterStack.back(); }
    void InIntepreter(const void* i);
    void OutIntepreter(const void* i);
    // Null while no interpreter is on the stack; else the managed call stack text.
    std::optional<std::string> CurrentStackTrace() const;

    std::unordered_map<std::string, MonoMethod*> CacheMethods;
    std::vector<const void*> IntepreterStack;

private:
    MonoMethod* Lookup(MonoClass* k, std::string_view methodName, int n, const std::string& key);
    // Default keys by (class, name, count), looked up without building a key text; the
    // class is named by its vtable (one per class in the one domain), read from the object.
    struct FastKey {
        const void* k;
        std::string name;
        int n;
    };
    struct FastView {
        const void* k;
        std::string_view name;
        int n;
    };
    struct FastHash {
        using is_transparent = void;
        size_t operator()(const FastView& f) const noexcept {
            return std::hash<const void*>()(f.k) ^ (std::hash<std::string_view>()(f.name) * 31u) ^ static_cast<size_t>(f.n);
        }
        size_t operator()(const FastKey& f) const noexcept { return (*this)(FastView{f.k, f.name, f.n}); }
    };
    struct FastEq {
        using is_transparent = void;
        static FastView V(const FastKey& f) noexcept { return {f.k, f.name, f.n}; }
        static FastView V(const FastView& f) noexcept { return f; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const noexcept {
            FastView x = V(a), y = V(b);
            return x.k == y.k && x.n == y.n && x.name == y.name;
        }
    };
    // The method of each default key with its call shape, decided once.
    std::unordered_map<FastKey, const MethodInfo*, FastHash, FastEq> fast_;
    std::unordered_map<MonoClass*, std::string> names_;
    std::unordered_map<MonoMethod*, void*> thunks_;
    const std::string& NameOf(MonoClass* k);
    int flags_ = 0;
    std::vector<MonoImage*> images_;
};

template <class R, class... A>
R ScvDomain::InvokeCachedThunk(MonoObject* obj, std::string_view methodName, A... args) {
    Mono::RequireAttached("cached thunk call");
    if (!obj) return R{};
    constexpr int n = static_cast<int>(sizeof...(A));
    MonoMethod* m = nullptr;
    auto it = fast_.find(FastView{Mono::VTableOf(obj), methodName, n});
    if (it != fast_.end()) {
        m = it->second->method;
    } else {
        MonoClass* k = mono_object_get_class(obj);
        std::string key = std::string(methodName) + "(" + std::to_string(n) + ")" + NameOf(k);
        m = Lookup(k, methodName, n, key);
        if (!m) return R{};
        if (InfoOf(m).isStatic) throw Vantor::Sys::ArgumentException(std::string(methodName) + "() is static");
        fast_.emplace(FastKey{Mono::VTableOf(obj), std::string(methodName), n}, &InfoOf(m));
    }
    void*& thunk = thunks_[m];
    if (!thunk) thunk = mono_method_get_unmanaged_thunk(m);
    using Fn = R (*)(MonoObject*, A..., MonoException**);
    MonoException* exc = nullptr;
    if constexpr (std::is_void_v<R>) {
        reinterpret_cast<Fn>(thunk)(obj, args..., &exc);
        Mono::ThrowIfError(reinterpret_cast<MonoObject*>(exc));
    } else {
        R r = reinterpret_cast<Fn>(thunk)(obj, args..., &exc);
        Mono::ThrowIfError(reinterpret_cast<MonoObject*>(exc));
        return r;
    }
}

}  // namespace Vantor::Kandu::IL
