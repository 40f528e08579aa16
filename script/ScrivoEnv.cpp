/*
 * Guards calls into a ScvDomain: an exception from a static script method becomes log lines and an
 * Outcome. Building the environment creates the domain, which starts the script runtime if it
 * isn't running yet; the adaptors are registered afterwards through InitDomain and Init. Load then
 * adds assemblies to the domain, and ExecuteStaticMethod has its types looked up there.
 */
#include "script/ScrivoEnv.h"

#include "lite/Log.h"
#include "script/Adaptors.h"

namespace Vantor::Kandu::IL {

using Vantor::Sys::Exception;
using Vantor::Sys::Log;

ScrivoEnv::ScrivoEnv() : Domain(std::make_shared<ScvDomain>(0)) {}

void ScrivoEnv::InitDomain() { Init(*Domain); }

void ScrivoEnv::Init(ScvDomain& domain) {
    (void)domain;
    Adaptor::RegisterHostAdaptors();
}

bool ScrivoEnv::Load(std::vector<uint8_t> dllBytes, const std::vector<uint8_t>* pdbBytes, std::span<const uint8_t> image) {
    // Missing symbols are logged as an error but don't stop the load; an empty vector is treated
    // like a null one.
    if (!pdbBytes || pdbBytes->empty()) {
        Log::Error("Cannot find script pdb data");
        pdbBytes = nullptr;
    }
    std::string error;
    if (!Domain->LoadAssembly(std::move(dllBytes), pdbBytes, &error, image)) {
        Log::Error("Cannot load script dll : " + error);
        return false;
    }
    return true;
}

ScriptValue ScrivoEnv::ExecuteStaticMethod(std::string_view typeName, std::string_view methodName,
                                           const std::vector<ScriptValue>* vals, Outcome* outcome) {
    static const std::vector<ScriptValue> none;
    const std::string call = std::string(typeName) + "." + std::string(methodName) + "()";
    // Fills the caller's outcome, if one was given. For NoMethod logged is true because
    // InvokeStaticMethod has written that line itself.
    auto set = [&](StaticCall status, std::string cause, bool logged) {
        if (outcome) *outcome = Outcome{status, std::move(cause), logged};
    };
    if (!Domain) {
        set(StaticCall::NoType, "Cannot find Scv static " + call, false);
        return std::monostate{};
    }
    StaticCall status = StaticCall::Ran;
    try {
        ScriptValue r = Domain->InvokeStaticMethod(typeName, methodName, vals ? *vals : none, &status);
        set(status, status == StaticCall::Ran ? std::string() : "Cannot find Scv static " + call,
            status == StaticCall::NoMethod);
        return r;
    } catch (...) {
        // InvokeStaticMethod sets status to Ran before it invokes, so after a throw status can't
        // be relied on and Failed is reported instead.
        auto ex = Exception::FromCurrent();
        PrintExcepution(*ex, typeName, methodName);
        set(StaticCall::Failed, "Exectue Scv static method " + call + " error : " + ex->Message(), true);
        return std::monostate{};
    }
}

void ScrivoEnv::PrintExcepution(const Exception& ex, std::string_view typeName, std::string_view methodName) {
    Log::Error("Exectue Scv static method " + std::string(typeName) + "." + std::string(methodName) + "() error : " +
                   ex.Message(),
               ex);
    PrintILException(&ex);
    // One level of inner exception is printed; deeper ones aren't followed.
    if (const auto& inner = ex.InnerException()) {
        Log::Error("InnerException : " + inner->Message(), *inner);
        PrintILException(inner.get());
    }
}

void ScrivoEnv::PrintILException(const Exception* ex) {
    if (!ex) return;
    const auto& data = ex->Data();
    auto st = data.find("StackTrace");
    // Without a StackTrace entry nothing is printed; a missing ThisInfo or LocalInfo is shown as
    // empty text.
    if (st == data.end()) return;
    auto entry = [&](const char* key) {
        auto it = data.find(key);
        return it == data.end() ? std::string() : it->second;
    };
    Log::Debug("ThisInfo : " + entry("ThisInfo") + "\nStackTrace : " + st->second + "\nLocalInfo : " + entry("LocalInfo"));
}

}  // namespace Vantor::Kandu::IL
