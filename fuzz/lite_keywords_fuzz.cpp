// A keyword table from a downloaded word list (one word a line), then a text searched
// and replaced with it. The input is "words \0 text". No crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lite/KeywordsTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t cut = in.find('\0');
    std::string_view words = in.substr(0, cut), text = cut == std::string_view::npos ? in : in.substr(cut + 1);
    std::vector<std::string> list;
    for (size_t pos = 0; pos <= words.size();) {
        size_t nl = words.find('\n', pos);
        if (nl == std::string_view::npos) nl = words.size();
        list.emplace_back(words.substr(pos, nl - pos));
        pos = nl + 1;
    }
    Vantor::Algo::String::KeywordsTable table(list);
    (void)table.Find(text);
    (void)table.Replace(text, "*");
    return 0;
}
