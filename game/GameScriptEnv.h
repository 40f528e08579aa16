// The game's script environment: the script host with the game's registrations, the
// initial assembly, and static calls by name.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/ScrivoEnv.h"

namespace Zelk::Tarvo::Game {

class GameScriptEnv {
public:
    // A new environment: the script host's domain and registrations, the game's own
    // registrations, then the call bindings of the host classes.
    static std::shared_ptr<GameScriptEnv> Create();

    // The game's registrations on a domain: the drop-table adaptor.
    static void Init(Vantor::Kandu::IL::ScvDomain& domain);

    const std::shared_ptr<Vantor::Kandu::IL::ScrivoEnv>& Scv() const noexcept { return scv_; }
    // True once an assembly was loaded outside the interpreter switch (UseScv off).
    bool HasAssembly() const noexcept { return assemblyLoaded_; }

    // With `image`, the assembly is that part of dllBytes (an entry stored in the archive
    // dllBytes holds), read in place.
    bool Load(std::vector<uint8_t> dllBytes, const std::vector<uint8_t>* pdbBytes, std::span<const uint8_t> image = {});
    bool Load(const std::string& dllFilename, const std::string& pdbFilename);
    // Guarded in interpreter mode (UseScv); otherwise found by name and argument count and
    // unguarded (lookup failures are logged, script errors reach the caller). The
    // outcome tells whether the method ran, and why not.
    Vantor::Kandu::IL::ScrivoEnv::Outcome ExecuteStaticMethod(
        std::string_view typeName, std::string_view methodName,
        const std::vector<Vantor::Kandu::IL::ScriptValue>* param = nullptr);

private:
    GameScriptEnv() = default;
    std::shared_ptr<Vantor::Kandu::IL::ScrivoEnv> scv_;
    bool assemblyLoaded_ = false;
};

}  // namespace Zelk::Tarvo::Game
