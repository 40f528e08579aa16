// The settings file: any text gives settings whose keys have the sizes the protocol
// needs, or none. No crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lite/Log.h"
#include "lite/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Vantor::Kandu::Net::Settings;
    static bool quiet = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        return true;
    }();
    (void)quiet;
    auto s = Settings::FromJsonText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    if (!s) return 0;
    if (s->Keys.size() != 32 || s->SysDataKey.size() != 64 || s->ServerKey.empty()) std::abort();
    for (const auto& k : s->Keys)
        if (k.size() != 64) std::abort();
    (void)Settings::ToJsonText(*s);
    return 0;
}
