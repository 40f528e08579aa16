// Preferences as they lie on disk: the preference file, and a module's preference
// object inside it, read back through the typed getters. The input is
// "file \0 module text". No crash, no undefined conversion.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "lite/Log.h"
#include "net/ClientUtils.h"

// Splits the input at its first zero byte, writes the first part to disk as the preference file
// and reloads it, then stores the second part under "data_m" and reads it through ClientUtils. The
// folder is set up once per process and reused, so the file and the preferences are shared state
// that each run must replace before reading.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Vantor::Kandu::Utils::ClientUtils;
    static const std::string dir = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        // The process id keeps fuzzers running in parallel from overwriting each other's file.
        std::string d = "/tmp/vantor_fuzz_prefs_" + std::to_string(::getpid());
        std::filesystem::create_directories(d);
        Engine::Application::SetDataFolder(d);
        return d;
    }();
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t cut = in.find('\0');
    const std::string_view file = in.substr(0, cut);
    // Without a zero byte the module is empty; npos + 1 would wrap to 0 and give the whole input
    // again.
    const std::string_view module = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
    if (FILE* f = std::fopen((dir + "/" + Engine::Preferences::FileName).c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    Engine::Preferences::Reload();
    for (const char* key : {"a", "data_m"}) {
        (void)Engine::Preferences::GetString(key);
        (void)Engine::Preferences::GetInt(key, 1);
        (void)Engine::Preferences::GetFloat(key, 1.5f);
    }
    ClientUtils::ResetForTests();
    // Done after the loop above, which still needs the file's own "data_m".
    Engine::Preferences::SetString("data_m", module);
    for (const char* key : {"a", "b"}) {
        (void)ClientUtils::GetString("m", key);
        (void)ClientUtils::GetValue<int32_t>("m", key);
        (void)ClientUtils::GetValue<float>("m", key);
        (void)ClientUtils::GetValue<std::vector<int64_t>>("m", key);
        (void)ClientUtils::GetValue<std::map<std::string, double>>("m", key);
    }
    return 0;
}
