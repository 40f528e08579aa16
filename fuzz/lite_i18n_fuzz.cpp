// The localisation text parser and the composite formatter over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lite/CompositeFormat.h"
#include "lite/Exception.h"
#include "lite/I18n.h"
#include "lite/Log.h"
#include "lite/TextDecoding.h"

// Decodes the bytes to text, parses it into a table, then checks that each key listed by Entries
// is also found by Find and uses each value as a format string with five arguments of mixed types.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        return true;
    }();
    (void)quiet;
    std::string text = Vantor::Text::DecodeText(std::string_view(reinterpret_cast<const char*>(data), size));
    Vantor::I18n::I18nParser parser;
    parser.Parse(text);
    for (const auto& [key, value] : parser.Values.Entries()) {
        if (!parser.Values.Find(key)) __builtin_trap();
        // The try sits inside the loop, so a value that Format rejects does not keep the later
        // entries from being tested.
        try {
            (void)Vantor::Text::Format(value, {"a", 12, -3.25, 1.5f, true});
        } catch (const Vantor::Sys::Exception&) {
        }
    }
    return 0;
}
