// The init answer as the server sends it: Base64, unscrambled with a key of the table,
// mapped onto the init record and its time checked. No crash, no undefined conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/VerInfo.h"
#include "lite/JsonText.h"
#include "lite/Log.h"
#include "net/KeyUtils.h"
#include "lite/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Vantor::Kandu::Utils::KeyUtils;
    static const auto settings = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        return Vantor::Kandu::Net::Settings::Defaults();
    }();
    if (size < 1) return 0;
    // The first byte picks the key and its start, as a request's stamp does.
    const auto& key = settings.Keys[data[0] % settings.Keys.size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (auto decoded : {KeyUtils::DecodeBase64(text, key, data[0] / 32), KeyUtils::DecodeBase64(text), std::optional<std::string>(text)}) {
        if (!decoded) continue;
        auto j = Vantor::Json::Parse(*decoded);
        if (!j.is_object()) continue;
        try {
            auto init = j.get<Zelk::Tarvo::Data::InitInfo>();
            (void)Zelk::Tarvo::Data::IsSaneServerTime(init.Time, 1700000000000);
            (void)nlohmann::ordered_json(init).dump();
        } catch (const std::exception&) {
        }
    }
    return 0;
}
