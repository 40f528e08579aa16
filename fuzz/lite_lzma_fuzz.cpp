// The LZMA-alone decoder over arbitrary bytes (a clean error or a result, never a crash),
// and a round trip of the input through the compressor.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lite/DataUtils.h"
#include "lite/Exception.h"
#include "lite/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using Vantor::Utils::DataUtils;
    std::vector<uint8_t> data(bytes, bytes + size);
    try {
        (void)DataUtils::UncompressByLZMA(data);
    } catch (const Vantor::Sys::Exception&) {
    }
    if (size <= 4096) {
        std::vector<uint8_t> packed = DataUtils::CompressByLZMA(data);
        if (DataUtils::UncompressByLZMA(std::move(packed)) != data) __builtin_trap();
    }
    return 0;
}
