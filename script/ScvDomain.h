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
    ScriptValue InvokeStaticMethod(std::string_view type, std::string_view method, std::span<const ScriptValue> p);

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
    MonoMethod* Lookup(MonoClass* k, std::string_view methodName, int n, const std::string& key, bool* cachedOk);
    struct FastKey {
        MonoClass* k;
        std::string name;
        int n;
        bool operator==(const FastKey& o) const noexcept { return k == o.k && n == o.n && name == o.name; }
    };
    struct FastHash {
        size_t operator()(const FastKey& f) const noexcept {
            return std::hash<const void*>()(f.k) ^ (std::hash<std::string>()(f.name) * 31u) ^ static_cast<size_t>(f.n);
        }
    };
    std::unordered_map<FastKey, MonoMethod*, FastHash> fast_;  // default keys, by class
    std::unordered_map<MonoClass*, std::string> names_;
    std::unordered_map<MonoMethod*, void*> thunks_;
    const std::string& NameOf(MonoClass* k);
    int flags_ = 0;
    std::vector<MonoImage*> images_;
};

template <class R, class... A>
R ScvDomain::InvokeCachedThunk(MonoObject* obj, std::string_view methodName, A... args) {
    if (!obj) return R{};
    MonoClass* k = mono_object_get_class(obj);
    constexpr int n = static_cast<int>(sizeof...(A));
    MonoMethod* m = nullptr;
    auto it = fast_.find(FastKey{k, std::string(methodName), n});
    if (it != fast_.end()) {
        m = it->second;
    } else {
        std::string key = std::string(methodName) + "(" + std::to_string(n) + ")" + NameOf(k);
        bool ok = false;
        m = Lookup(k, methodName, n, key, &ok);
        if (!m) return R{};
        if (InfoOf(m).isStatic) throw Vantor::Sys::ArgumentException(std::string(methodName) + "() is static");
        fast_.emplace(FastKey{k, std::string(methodName), n}, m);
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
