// A cached web file's version record as a server sends it. No crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lite/Log.h"
#include "net/WebUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        return true;
    }();
    (void)quiet;
    (void)Vantor::Kandu::Utils::ParseResInfo(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
