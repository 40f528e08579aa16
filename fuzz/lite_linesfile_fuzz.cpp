// A lines file of any bytes (a byte-order mark picks its encoding), then the line
// operations over what it read. No crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lite/Exception.h"
#include "lite/LinesFile.h"
#include "lite/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        return "/tmp/vantor_fuzz_lines_" + std::to_string(::getpid()) + ".txt";
    }();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    Vantor::Data::LinesFile lines(path);
    try {
        for (int32_t i = 0; i < lines.Count() && i < 64; ++i) (void)lines.GetIndent(i);
        (void)lines.MatchLine("^\\s*\\w+");
        (void)lines.MatchLastLine("=");
        if (lines.Count() > 0) lines.InsertLine(1, "x = 1");
        if (lines.Count() > 1) lines.DeleteLine(0, 2);
    } catch (const Vantor::Sys::Exception&) {
    }
    return 0;
}
