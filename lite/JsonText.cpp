/*
 * Measures how deeply a JSON text nests without parsing it, and turns raw text into a bounded,
 * quoted excerpt for messages. Neither function keeps state between calls or checks that the text
 * is valid.
 */
#include "lite/JsonText.h"

namespace Vantor::Json {

size_t NestingDepth(std::string_view text, size_t stopAbove) {
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // An escape covers one byte, so after two backslashes in a string the next quote still
            // ends it.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > deepest) {
                    deepest = depth;
                    // With a limit of 128 this returns 129 at the 129th open level, however deep
                    // the rest goes.
                    if (deepest > stopAbove) return deepest;
                }
                break;
            case ']':
            case '}':
                // Unmatched closers must not wrap the unsigned counter.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

std::string Quote(std::string_view raw, size_t max) {
    size_t n = raw.size() <= max ? raw.size() : max;
    // Never end inside a UTF-8 sequence: back off over continuation bytes.
    if (n < raw.size())
        while (n > 0 && (static_cast<unsigned char>(raw[n]) & 0xC0) == 0x80) --n;
    std::string out = "\"";
    out.reserve(n + 32);
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        out.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    }
    out.push_back('"');
    if (n < raw.size()) out += "... (" + std::to_string(raw.size()) + " bytes)";
    return out;
}

}  // namespace Vantor::Json
