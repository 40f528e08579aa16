// Text store files as they lie on disk (a length-prefixed, scrambled text), with the
// system key and unscrambled. No crash; a bad file gives none.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lite/Log.h"
#include "lite/PersistUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Vantor::Utils::PersistUtils;
    static bool quiet = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        return true;
    }();
    (void)quiet;
    static const std::vector<uint8_t> key = [] {
        std::vector<uint8_t> k(64);
        for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(i * 37 + 11);
        return k;
    }();
    const std::span<const uint8_t> bytes(data, size);
    (void)PersistUtils::ReadData(bytes, "fuzz", key);
    (void)PersistUtils::ReadData(bytes, "fuzz", {});
    return 0;
}
