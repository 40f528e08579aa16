// The holder of a script environment's interpreter domain: registrations, loading of
// script assemblies, guarded calls of static script methods, printing of script errors.
//
// Create one with ScrivoEnv::New<T>(): the constructor makes the domain, then New runs
// the virtual InitDomain() and InitCLRBindings(), so a subclass may extend either.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/ScriptValue.h"
#include "script/ScvDomain.h"

namespace Vantor::Kandu::IL {

class ScrivoEnv {
public:
    virtual ~ScrivoEnv() = default;

    template <class T = ScrivoEnv>
    static std::shared_ptr<T> New() {
        auto env = std::shared_ptr<T>(new T());
        env->InitDomain();
        env->InitCLRBindings();
        return env;
    }

    const std::shared_ptr<ScvDomain> Domain;

    // Calls Init(Domain).
    virtual void InitDomain();
    // The hook for generated call bindings; nothing here.
    virtual void InitCLRBindings() {}
    // The registrations: binders (none are needed on this runtime: the vectors are
    // shared structs), the ten adaptors in their order, delegates (native to the runtime).
    static void Init(ScvDomain& domain);

    // Loads a script assembly from memory with its debug symbols (mcs writes .mdb symbol
    // data). Without symbols: "Cannot find script pdb data", and the assembly loads without.
    // A failure to load is logged and gives false.
    bool Load(std::vector<uint8_t> dllBytes, const std::vector<uint8_t>* pdbBytes, std::span<const uint8_t> image = {});

    // How a guarded static call ended: its status and, when it did not run, the cause as
    // one line ("Cannot find Scv static T.M()", "Exectue Scv static method T.M() error : ...").
    // `logged` tells whether that line is already in the log (an unknown type is silent).
    struct Outcome {
        StaticCall status = StaticCall::Ran;
        std::string cause;
        bool logged = false;
        bool Ran() const noexcept { return status == StaticCall::Ran; }
    };

    // InvokeStaticMethod inside a guard; a failure is printed and gives none. `outcome`,
    // when given, tells how the call ended.
    ScriptValue ExecuteStaticMethod(std::string_view typeName, std::string_view methodName,
                                    const std::vector<ScriptValue>* vals = nullptr, Outcome* outcome = nullptr);

    static void PrintExcepution(const ::Vantor::Sys::Exception& ex, std::string_view typeName, std::string_view methodName);
    static void PrintILException(const ::Vantor::Sys::Exception* ex);

protected:
    ScrivoEnv();
};

}  // namespace Vantor::Kandu::IL
