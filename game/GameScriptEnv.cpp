#include "game/GameScriptEnv.h"

#include <mono/metadata/class.h>
#include <mono/metadata/loader.h>

#include <fmt/format.h>

#include "game/DropTable.h"
#include "game/GameConfig.h"
#include "lite/IOUtils.h"
#include "lite/Log.h"

namespace Zelk::Tarvo::Game {

using Vantor::Sys::Log;
namespace IL = Vantor::Kandu::IL;

void RegisterHostBindings();  // BindingsRegistry.cpp: every folder's generated bindings

std::shared_ptr<GameScriptEnv> GameScriptEnv::Create() {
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
    auto pdb = Vantor::Utils::IOUtils::ReadFile(pdbFilename);
    if (!dll) return false;
    return Load(std::move(*dll), pdb ? &*pdb : nullptr);
}

void GameScriptEnv::ExecuteStaticMethod(std::string_view typeName, std::string_view methodName,
                                        const std::vector<IL::ScriptValue>* param) {
    if (GameConfig::UseScv) {
        scv_->ExecuteStaticMethod(typeName, methodName, param);
        return;
    }
    MonoClass* k = scv_->Domain->FindType(typeName);
    if (!k) {
        Log::Error("Cannot find type in script : " + std::string(typeName));
        return;
    }
    std::string name(methodName);
    MonoMethod* m = mono_class_get_method_from_name(k, name.c_str(), -1);
    if (!m) {
        Log::Error("Cannot find script method " + name + " in " + std::string(typeName));
        return;
    }
    const size_t given = param ? param->size() : 0;
    const size_t wanted = mono_signature_get_param_count(mono_method_signature(m));
    if (given != wanted)
        throw Vantor::Sys::ArgumentException(fmt::format("Parameter count mismatch calling {}.{}: {} given, {} wanted",
                                                         typeName, name, given, wanted));
    std::vector<IL::ScriptValue> none;
    scv_->Domain->InvokeStaticMethod(typeName, methodName, param ? *param : none);
}

}  // namespace Zelk::Tarvo::Game
