// A script save record's stored text, built into script objects as a read of the save
// layer does: through the JSON object mapper (a class without ISaveObj) and through a
// script's own FromSaveData. No crash; every failure an exception.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "lite/Log.h"
#include "persist/ScriptSave.h"
#include "script/ScrivoEnv.h"
#include "script/ScvDomain.h"
#include "engine/Debug.h"

namespace {

std::shared_ptr<Vantor::Kandu::IL::ScrivoEnv> g_env;
Vantor::Kandu::Persist::SaveType g_types[2];

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
    Engine::Debug::SetHandler([](Engine::LogSeverity, std::string_view) {});
    g_env = Vantor::Kandu::IL::ScrivoEnv::New();
    auto dll = ReadBytes(VANTOR_FUZZ_SCRIPTS), mdb = ReadBytes(std::string(VANTOR_FUZZ_SCRIPTS) + ".mdb");
    if (!g_env->Load(dll, &mdb)) std::abort();
    const char* names[] = {"Zelk.Tarvo.PersistTest.PlainData", "Zelk.Tarvo.PersistTest.Hero"};
    for (int i = 0; i < 2; ++i) {
        MonoClass* k = g_env->Domain->FindType(names[i]);
        if (!k) std::abort();
        g_types[i] = Vantor::Kandu::Persist::ScriptSave::TypeOf(k);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& type : g_types) {
        try {
            (void)type.Build(text);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
