// A script domain of the drop-table bench's own, apart from the game's: a second domain
// of the managed runtime, with the bench's script assembly and its debug symbols loaded
// from memory, static calls by name, and delegate conversions that turn script
// delegates into host callbacks.
//
// Code of the domain's assemblies only runs while the domain is current: every call
// into it (static calls, converted callbacks) enters the domain and leaves it again.
// Script objects that host code keeps (the delegates behind converted callbacks) are
// held by the domain and let go before it is unloaded, so a callback that outlives its
// domain does nothing. Main thread only.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "script/Mono.h"
#include "script/ScvDomain.h"

namespace Tarvo::Tools::DropTable {

class BenchDomain : public std::enable_shared_from_this<BenchDomain> {
public:
    // Starts the script runtime when it has not started, then makes a new domain. The
    // binding assembly (the host types scripts see) is loaded into it.
    static std::shared_ptr<BenchDomain> Create(std::string name = "DropBench");
    ~BenchDomain();
    BenchDomain(const BenchDomain&) = delete;
    BenchDomain& operator=(const BenchDomain&) = delete;

    const std::string& Name() const noexcept { return name_; }
    MonoDomain* Raw() const noexcept { return domain_; }

    // Loads an assembly from memory with its symbol data (mcs' .mdb; empty: none).
    // False, with the runtime's reason in `error`, when the bytes are no assembly.
    bool LoadAssembly(std::vector<uint8_t> dll, std::vector<uint8_t> symbols, std::string* error);
    size_t AssemblyCount() const noexcept { return images_.size(); }
    // A type of the loaded assemblies by its full name ("Ns.Name"), or null.
    MonoClass* FindType(std::string_view fullName) const;

    // Calls the static parameterless method `method` of the script type `type` (full
    // name) in this domain. No such type: NoType, silently. No such method: NoMethod
    // with an engine error line. A script error: Failed, logged on the engine console
    // with the script's stack (file and line when the symbols were loaded).
    Vantor::Kandu::IL::StaticCall CallStatic(std::string_view type, std::string_view method);

    // Delegate conversions: `convert` makes a host callback of type T from a script
    // delegate. ConvertDelegate<T> without a registered conversion logs an engine error
    // line and gives an empty T.
    template <class T>
    void RegisterDelegateConvertor(std::function<T(MonoObject*)> convert) {
        convertors_[std::type_index(typeid(T))] = std::move(convert);
    }
    template <class T>
    T ConvertDelegate(MonoObject* del) {
        auto it = convertors_.find(std::type_index(typeid(T)));
        if (it == convertors_.end()) {
            MissingConvertor(typeid(T).name());
            return T{};
        }
        return std::any_cast<std::function<T(MonoObject*)>&>(it->second)(del);
    }

    // The parameterless-action conversion: a callback that holds the delegate, enters
    // the domain and invokes it. A delegate of another shape fails with an invalid-cast
    // error when the callback is called; a script error is logged and the call returns.
    // Once the domain is gone the callback does nothing.
    std::function<void()> WrapAction(MonoObject* del);

    // Script objects held for host code, by handle (0 for null).
    uint32_t Hold(MonoObject* obj);
    MonoObject* Target(uint32_t handle) const;
    void Release(uint32_t handle);
    size_t HeldCount() const noexcept { return held_.size(); }

    // Makes this domain current for the scope and restores the one before.
    class Scope {
    public:
        explicit Scope(const BenchDomain& d);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        MonoDomain* old_;
    };

private:
    explicit BenchDomain(std::string name);
    void MissingConvertor(const char* type) const;
    std::string name_;
    MonoDomain* domain_ = nullptr;
    std::vector<MonoImage*> images_;
    std::unordered_set<uint32_t> held_;
    std::unordered_map<std::type_index, std::any> convertors_;
    int loads_ = 0;
};

// The text of a managed error object (its ToString: type, message and stack), read in
// the current domain.
std::string DescribeManagedError(MonoObject* exc);

}  // namespace Tarvo::Tools::DropTable
