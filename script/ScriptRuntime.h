// The one managed runtime of the process. It starts on first use (on the main thread),
// loads the binding assembly (the host types that scripts see) and registers every
// internal call. It cannot be restarted, so every script environment of the process,
// and every test of a test program, shares it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "script/Mono.h"

namespace Vantor::Kandu::IL {

class ScriptRuntime {
public:
    static ScriptRuntime& Get();
    static bool Started() noexcept;
    // Where the binding assembly is read from; set before the first Get(). Default: the
    // environment variable VANTOR_BINDINGS_DLL, else the build's own copy.
    static void SetBindingsPath(std::string path);

    MonoDomain* Domain() const noexcept { return domain_; }
    MonoImage* BindingImage() const noexcept { return binding_; }
    MonoClass* BindingClass(const char* ns, const char* name) const;

    // Loads an assembly from memory, with its symbol data (mcs' .mdb) when given. Null
    // and `error` set on failure. The runtime reads the image from the given bytes,
    // which it keeps for the process (moved in, they are not copied at all). When
    // `image` is given it lies within `dll` (say, an entry stored in an archive that
    // `dll` holds) and is the assembly; else `dll` is.
    MonoImage* LoadAssembly(std::vector<uint8_t> dll, const std::vector<uint8_t>* symbols,
                            const std::string& name, std::string* error, std::span<const uint8_t> image = {});
    void AddScriptImage(MonoImage* image);
    bool IsScriptImage(MonoImage* image) const;
    // Declared in a script assembly (not the binding assembly, not the class library).
    bool IsScriptClass(MonoClass* k) const;

    // Helpers of the binding assembly.
    MonoMethod* HelperDescribe() const noexcept { return describe_; }
    MonoMethod* HelperMakeException() const noexcept { return makeException_; }
    MonoMethod* HelperStackText() const noexcept { return stackText_; }
    MonoMethod* HelperObjectText() const noexcept { return objectText_; }

    // The thread that started the runtime (the main thread), or the engine core's main
    // thread once it has started.
    static bool OnMainThread() noexcept;

    // Every internal call registered by the host, by "Namespace.Class::Method".
    static void AddInternalCall(const char* name, const void* fn);

private:
    ScriptRuntime();
    MonoDomain* domain_ = nullptr;
    MonoImage* binding_ = nullptr;
    MonoMethod* describe_ = nullptr;
    MonoMethod* makeException_ = nullptr;
    MonoMethod* stackText_ = nullptr;
    MonoMethod* objectText_ = nullptr;
    std::unordered_set<MonoImage*> scriptImages_;
    std::vector<std::vector<uint8_t>> keep_;  // assembly and symbol bytes stay valid for the process
};

}  // namespace Vantor::Kandu::IL
