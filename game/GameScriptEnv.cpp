/*
 * Runs the game's scripts in one of two modes: through the script host, or by direct lookup and
 * invocation in its domain. Create comes first, since both modes work on the host it makes; Load
 * then brings in the assembly that ExecuteStaticMethod calls into. Load and ExecuteStaticMethod
 * each read GameConfig::UseScv anew, so changing it between them switches the path without loading
 * anything again.
 */
#include "game/GameScriptEnv.h"

#include <fmt/format.h>

#include "game/DropTable.h"
#include "game/GameConfig.h"
#include "lite/IOUtils.h"
#include "lite/Log.h"
#include "script/Marshal.h"

namespace Zelk::Tarvo::Game {

using Vantor::Sys::Log;
namespace IL = Vantor::Kandu::IL;

void RegisterHostBindings();  // BindingsRegistry.cpp: every folder's generated bindings

std::shared_ptr<GameScriptEnv> GameScriptEnv::Create() {
    // make_shared cannot reach the private constructor, hence the plain new.
    auto env = std::shared_ptr<GameScriptEnv>(new GameScriptEnv());
    env->scv_ = IL::ScrivoEnv::New();
    Init(*env->scv_->Domain);
    RegisterHostBindings();
    return env;
}

// The game's own adaptors: script drop tables.
void GameScriptEnv::Init(IL::ScvDomain&) { Data::Drop::RegisterDropTableScripting(); }

bool GameScriptEnv::Load(std::vector<uint8_t> dllBytes, const std::vector<uint8_t>* pdbBytes, std::span<const uint8_t> image) {
    if (GameConfig::UseScv) {
        // With an image, the size logged is that of the entry, not of the archive holding it.
        Log::Info(fmt::format("Load script with Scv mode, {} bytes", image.empty() ? dllBytes.size() : image.size()));
        return scv_->Load(std::move(dllBytes), pdbBytes, image);
    }
    Log::Info(fmt::format("Load script with CLR mode, {} bytes", image.empty() ? dllBytes.size() : image.size()));
    std::string error;
    assemblyLoaded_ = scv_->Domain->LoadAssembly(std::move(dllBytes), pdbBytes, &error, image);
    if (!assemblyLoaded_) Log::Error("Load script error : " + error);
    return assemblyLoaded_;
}

bool GameScriptEnv::Load(const std::string& dllFilename, const std::string& pdbFilename) {
    auto dll = Vantor::Utils::IOUtils::ReadFile(dllFilename);
    // The symbol file is optional: if it cannot be read, loading goes on with a null pointer,
    // whereas a missing assembly ends the load.
    auto pdb = Vantor::Utils::IOUtils::ReadFile(pdbFilename);
    if (!dll) return false;
    return Load(std::move(*dll), pdb ? &*pdb : nullptr);
}

IL::ScrivoEnv::Outcome GameScriptEnv::ExecuteStaticMethod(std::string_view typeName, std::string_view methodName,
                                                          const std::vector<IL::ScriptValue>* param) {
    IL::ScrivoEnv::Outcome outcome;
    if (GameConfig::UseScv) {
        scv_->ExecuteStaticMethod(typeName, methodName, param, &outcome);
        return outcome;
    }
    MonoClass* k = scv_->Domain->FindType(typeName);
    if (!k) {
        outcome = {IL::StaticCall::NoType, "Cannot find type in script : " + std::string(typeName), true};
        Log::Error(outcome.cause);
        return outcome;
    }
    // One lookup, by name and argument count, so Main() is found beside Main(string[]).
    static const std::vector<IL::ScriptValue> none;
    // A null param counts as no arguments, so the lookup then asks for a method with zero
    // parameters.
    const std::vector<IL::ScriptValue>& args = param ? *param : none;
    MonoMethod* m = IL::ScvDomain::FindStaticMethod(k, methodName, static_cast<int>(args.size()));
    if (!m) {
        outcome = {IL::StaticCall::NoMethod,
                   "Cannot find script method " + std::string(methodName) + " in " + std::string(typeName), true};
        Log::Error(outcome.cause);
        return outcome;
    }
    IL::Invoke(IL::InfoOf(m), nullptr, args);  // outside the interpreter, script errors reach the caller
    return outcome;
}

}  // namespace Zelk::Tarvo::Game
