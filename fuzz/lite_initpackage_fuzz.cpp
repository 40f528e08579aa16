// An init package as start-up reads it: through ZipUtils, entries "0" (the assembly)
// and "1" (its symbols). No crash; every failure an exception of the library's kinds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "lite/Exception.h"
#include "lite/Log.h"
#include "lite/ZipUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Vantor::Utils::ZipUtils;
    static bool quiet = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        return true;
    }();
    (void)quiet;
    try {
        (void)ZipUtils::Create(std::span<const uint8_t>(data, size), [](Vantor::Utils::ZipArchive* zip) {
            (void)ZipUtils::HasEntry(zip, "0");
            (void)ZipUtils::ReadBin(zip, "0");
            (void)ZipUtils::ReadBin(zip, "1");
            (void)ZipUtils::ReadText(zip, "1");
        });
    } catch (const Vantor::Sys::Exception&) {
    }
    return 0;
}
