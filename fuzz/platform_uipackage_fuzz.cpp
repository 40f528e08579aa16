// A UI package description as it comes in a bundle, and objects made from its items.
// No crash, no undefined conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Debug.h"
#include "platform/PirelUI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Engine::Debug::SetHandler([](Engine::LogSeverity, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        if (auto pkg = Pirel::UIPackage::AddPackageFromText(text)) {
            // The items it names (the fuzzer's input is short: no nesting limit needed here).
            auto d = nlohmann::json::parse(text, nullptr, false);
            if (auto it = d.find("components"); it != d.end() && it->is_array())
                for (auto& c : *it)
                    if (c.is_object() && c.contains("name") && c["name"].is_string())
                        (void)Pirel::UIPackage::CreateObject(pkg->name(), c["name"].get<std::string>());
        }
    } catch (const std::exception&) {
    }
    Pirel::UIPackage::RemoveAllPackages();
    return 0;
}
