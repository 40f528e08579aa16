// The built-in version record "ver": parsed, mapped onto the record and written back as
// start-up logs it. No crash, no undefined conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/VerInfo.h"
#include "lite/JsonText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto j = Vantor::Json::Parse(std::span<const uint8_t>(data, size));
    if (!j.is_object()) return 0;
    try {
        auto ver = j.get<Zelk::Tarvo::Data::VerInfo>();
        (void)nlohmann::ordered_json(ver).dump();
    } catch (const std::exception&) {
    }
    return 0;
}
