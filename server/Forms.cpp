/*
 * Splits form text into ordered, decoded pairs, finds a field by name and turns report data into
 * one line of text. ParseFields cuts at '&' and '=' before DecodeUrl sees a piece, so an encoded
 * separator stays inside its name or value. FieldOf points into the caller's list, which must
 * outlive the result.
 */
#include "server/Forms.h"

#include <nlohmann/json.hpp>

#include "lite/JsonText.h"

namespace Vantor::Server {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string DecodeUrl(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2])));
            i += 2;
        } else {
            // A '%' without two hex digits after it is kept as it stands: "%4" stays "%4", while
            // "%41" becomes "A".
            out.push_back(c);
        }
    }
    return out;
}
}  // namespace

Fields ParseFields(std::string_view text) {
    Fields out;
    size_t pos = 0;
    while (pos < text.size() && out.size() < MaxFormFields) {
        size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) amp = text.size();
        std::string_view pair = text.substr(pos, amp - pos);
        if (!pair.empty()) {
            // Only the first '=' splits: "a=b=c" gives "a" and "b=c", and "a" alone gets an empty
            // value.
            const size_t eq = pair.find('=');
            out.emplace_back(DecodeUrl(pair.substr(0, eq)),
                             DecodeUrl(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1)));
        }
        pos = amp + 1;
    }
    return out;
}

const std::string* FieldOf(const Fields& f, std::string_view name) {
    for (auto& [k, v] : f)
        if (k == name) return &v;
    return nullptr;
}

std::string ReportLine(std::string_view data) {
    auto parsed = Vantor::Json::Parse<nlohmann::ordered_json>(data);
    // Without this handler dump throws on bytes that are not valid UTF-8.
    const auto replace = nlohmann::ordered_json::error_handler_t::replace;
    if (parsed.is_discarded()) return nlohmann::ordered_json(std::string(data)).dump(-1, ' ', false, replace) + "\n";
    return parsed.dump(-1, ' ', false, replace) + "\n";
}

}  // namespace Vantor::Server
