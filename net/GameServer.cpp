/*
 * Turns a named action into one signed form POST and hands the decoded answer to the caller's
 * callback. The overloads that take name/value pairs build an ordered JSON object and funnel into
 * the text overload of Request, which picks the stamp, derives key and offset from it, signs,
 * fills the form and posts. The answer handler carries that key and offset along, since they
 * belong to this one stamp. LastTimeStamp is shared by all clients, so stamps rise across
 * instances, not just within one.
 */
#include "net/GameServer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <span>

#include <fmt/format.h>

#include "core/GameTime.h"
#include "engine/Time.h"
#include "lite/Exception.h"
#include "lite/Log.h"
#include "lite/NumberText.h"
#include "net/KeyUtils.h"
#include "net/WebUtils.h"

namespace Vantor::Kandu::Net {

using Vantor::Kandu::Core::GameTime;
using Vantor::Kandu::Utils::JsonUtils;
using Vantor::Kandu::Utils::KeyUtils;
using Vantor::Kandu::Utils::WebUtils;
using Vantor::Sys::Log;

GameServer::GameServer(std::string address, std::string serverKey, std::string ucid, int32_t runs,
                       std::optional<KeyTable> keys)
    : address_(std::move(address)), serverKey_(std::move(serverKey)), ucid_(std::move(ucid)), runs_(runs),
      keys_(std::move(keys)) {
    // An empty table becomes no table here, because Request takes the stamp modulo the table size.
    if (keys_ && keys_->empty()) keys_.reset();
}

GameServer GameServer::FromSettings(std::string address, std::string ucid, int32_t runs) {
    // The signing string and the key table are copied into the new client, so a later change of
    // settings does not reach it.
    auto s = Settings::Current();
    return GameServer(std::move(address), s->ServerKey, std::move(ucid), runs, s->Keys);
}

std::string GameServer::MakeSign(std::string_view text) {
    try {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        // The throw lands in the catch-all below, so a failed digest ends in the same "" as other
        // errors.
        if (EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr) != 1)
            throw Vantor::Sys::InvalidOperationException("MD5 digest failed");
        static const char* digits = "0123456789abcdef";
        std::string out;
        out.reserve(len * 2);
        // High half first, two digits a byte: 0x0A gives "0a", and the 16 MD5 bytes give 32
        // characters.
        for (unsigned int i = 0; i < len; ++i) {
            out.push_back(digits[md[i] >> 4]);
            out.push_back(digits[md[i] & 15]);
        }
        return out;
    } catch (...) {
        // The empty result is the failure signal: Request sends nothing when it gets one.
        Log::ErrorCurrent("Maek sign error");
        return {};
    }
}

void GameServer::Request(std::string_view act, std::optional<std::string_view> data, Callback callback,
                         FormHandler formHandler) {
    // Checked before a stamp is drawn, so a refused call leaves LastTimeStamp as it was.
    if (ucid_.empty()) {
        Log::Error("UCID is empty");
        if (callback) callback(std::nullopt);
        return;
    }
    const std::string plainData = data ? std::string(*data) : std::string();

    // Strictly rising stamps: two requests in one millisecond, or a clock set back,
    // never repeat an earlier stamp (the server may use it to tell requests apart).
    const int64_t t = std::max(GameTime::GetMSTimeStamp(), LastTimeStamp + 1);
    // With a last stamp of 5000 and a clock at 4990, t is 5001. The stamp is used up even if
    // signing fails below.
    LastTimeStamp = t;
    const std::string tText = std::to_string(t);

    std::vector<uint8_t> key;
    int32_t keyStart = 0;
    if (keys_) {
        // With 32 keys of 64 bytes, t = 1234567 picks key 7 (t mod 32) and offset 57 (12345 mod
        // 64). An empty key in the table leaves the fields unscrambled.
        key = (*keys_)[static_cast<size_t>(t % static_cast<int64_t>(keys_->size()))];
        if (!key.empty()) keyStart = static_cast<int32_t>((t / 100) % static_cast<int64_t>(key.size()));
    }
    // User is read once, so the signature and the field "u" hold the same text.
    const std::string user = User.value_or(std::string());
    const std::string sign = MakeSign(ucid_ + tText + serverKey_ + user);
    if (sign.empty()) {
        // Unsigned requests would only be refused; tell the caller at once.
        if (callback) callback(std::nullopt);
        return;
    }

    auto form = std::make_shared<WWWForm>();
    if (!key.empty()) {
        // Half a key apart, action and data start on different key bytes. With a 64-byte key and
        // keyStart 57 the action's offset is 89, which the scrambler wraps to 25.
        form->AddField("a", KeyUtils::EncodeBase64(act, key, keyStart + static_cast<int32_t>(key.size() / 2)).value_or(""));
        form->AddField("d", KeyUtils::EncodeBase64(plainData, key, keyStart).value_or(""));
    } else {
        form->AddField("a", std::string(act));
        form->AddField("d", plainData);
    }
    const float realtime = static_cast<float>(Engine::Time::timeSinceStart());
    form->AddField("t", tText);
    form->AddField("c", ucid_);
    form->AddField("r", std::to_string(runs_));
    form->AddField("p", Vantor::Text::NumberText(realtime));
    form->AddField("u", user);
    form->AddField("s", sign);
    if (formHandler) formHandler(*form);

    if (Log::DebugEnabled()) {
        Log::Debug(fmt::format("[HttpReqeust] {0}, act={1}, data={2}, ucid={3}, runs={4}, realtime={5}", address_, act,
                               LogPlainData ? plainData : std::to_string(plainData.size()) + " bytes", ucid_, runs_,
                               Vantor::Text::NumberText(realtime)));
    }

    // The action is copied because the caller's view may be gone when the answer arrives. The
    // handler does not capture the client itself, only what decoding, logging and the callback
    // need.
    WebUtils::GetText(
        address_, form,
        [act = std::string(act), key = std::move(key), keyStart, callback = std::move(callback)](std::optional<std::string> answer) {
            std::optional<std::string> decoded = std::move(answer);
            // Null and "" pass through untouched. Other answers are Base64-decoded even when the
            // key is empty, and one that does not decode turns into null.
            if (decoded && !decoded->empty()) decoded = KeyUtils::DecodeBase64(*decoded, key, keyStart);
            if (Log::DebugEnabled()) {
                // The test for null comes before the size is read; a missing answer is logged as
                // an empty result.
                Log::Debug("[HttpRequestCallback] act=" + act + ", result=" +
                           (LogPlainData || !decoded ? decoded.value_or("") : std::to_string(decoded->size()) + " bytes"));
            }
            if (callback) callback(std::move(decoded));
        },
        WebUtils::WebRequestType::Post);
}

void GameServer::Request(std::string_view act, Callback callback, const Key& k1, const Value& v1, const Key& k2,
                         const Value& v2, const Key& k3, const Value& v3, const Key& k4, const Value& v4, const Key& k5,
                         const Value& v5) {
    if (act.empty()) {
        if (callback) callback(std::nullopt);
        return;
    }
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    const Key* keys[] = {&k1, &k2, &k3, &k4, &k5};
    const Value* values[] = {&v1, &v2, &v3, &v4, &v5};
    // Stops at the first missing name: with k1 and k3 given but not k2, only k1 is sent. A
    // repeated name keeps its first position and takes the later value.
    for (int i = 0; i < 5 && *keys[i]; ++i) json[**keys[i]] = JsonUtils::ToNode(*values[i]);
    Request(act, json, std::move(callback));
}

void GameServer::SendLog(std::string_view type, const Key& k1, const Value& v1, const Key& k2, const Value& v2,
                         const Key& k3, const Value& v3, const Key& k4, const Value& v4, const Key& k5, const Value& v5) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    const Key* keys[] = {&k1, &k2, &k3, &k4, &k5};
    const Value* values[] = {&v1, &v2, &v3, &v4, &v5};
    // Values go in as text, unlike in the pair form of Request: 5 becomes "5", true becomes "True"
    // and null becomes "".
    for (int i = 0; i < 5 && *keys[i]; ++i) json[**keys[i]] = values[i]->ToString();
    // Type "x" with the pair a = 5 is sent as x{"a":"5"}; without pairs it is x{}.
    SendLog(type, json);
}

}  // namespace Vantor::Kandu::Net
