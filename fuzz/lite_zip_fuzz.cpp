// The zip reader over arbitrary bytes: opening and reading every entry either works or
// raises one of our errors; it never crashes and never holds more than an entry allows.
#include <cstddef>
#include <cstdint>
#include <span>

#include "lite/Exception.h"
#include "lite/ZipReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Vantor::Tools::Zip::ZipReader;
    try {
        ZipReader r(std::span<const uint8_t>(data, size), "fuzz");
        for (int32_t i = 0; i < r.numFiles(); ++i) {
            auto rec = r.getFileRecord(i);
            try {
                auto bytes = r.decompressFile(rec);
                if (bytes.size() != rec.uncompressedSize) __builtin_trap();
            } catch (const Vantor::Sys::Exception&) {
            }
            (void)r.hasFile(rec.filename);
        }
        (void)r.getFiles();
    } catch (const Vantor::Sys::Exception&) {
    }
    return 0;
}
