// A packed atlas description as it comes in a bundle. No crash, no undefined conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Debug.h"
#include "lite/Log.h"
#include "res/TPAtlas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        Engine::Debug::SetHandler([](Engine::LogSeverity, std::string_view) {});
        return true;
    }();
    (void)quiet;
    std::string error;
    (void)Vantor::Kandu::Atlas::TPTexture::Parse(std::string_view(reinterpret_cast<const char*>(data), size), error);
    return 0;
}
