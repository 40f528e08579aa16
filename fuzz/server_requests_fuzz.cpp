// What the reference server reads from outside: form fields, client error reports and
// fault rules (a control body, and the same rules inside a configuration). The input
// is "form \0 report \0 rules". No crash, no undefined conversion.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lite/JsonText.h"
#include "server/Faults.h"
#include "server/Forms.h"
#include "server/ReferenceServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Vantor::Server;
    std::string_view in(reinterpret_cast<const char*>(data), size), parts[3];
    for (auto& p : parts) {
        const size_t cut = in.find('\0');
        p = in.substr(0, cut);
        in = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
    }
    const Fields form = ParseFields(parts[0]);
    if (form.size() > MaxFormFields) __builtin_trap();
    (void)FieldOf(form, "data");
    (void)ReportLine(parts[1]);
    std::string error;
    if (auto rules = FaultRule::ListFromText(parts[2], error)) {
        for (const auto& r : *rules)
            if (r.ms < 0 || r.ms > FaultRule::MaxStallMs || r.after < -1) __builtin_trap();
        (void)MatchFault(*rules, "/blob/1", 2);
    }
    auto config = Vantor::Json::Parse(parts[2]);
    if (!config.is_discarded()) (void)ServerConfig::FromJson(config, error);
    return 0;
}
