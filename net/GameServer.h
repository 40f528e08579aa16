// The client of the game server's form protocol. Every action is one form POST to
// the client's address:
//
//   a  the action, scrambled from key offset keyStart + half the key length
//   d  the data, scrambled from key offset keyStart
//   t  the time stamp (adjusted game clock, ms; strictly rising within the process)
//   c  the device identity      r  the run count
//   p  real seconds since start u  the user, or ""
//   s  lowercase hex MD5 of c + t + ServerKey + u (the signing string is never sent)
//   ... the form handler's fields, then the cache-buster "_ts_"
//
// The key is Keys[t mod 32] and keyStart = (t div 100) mod 64; the answer comes back
// scrambled the same way and is decoded before the caller sees it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/JsonUtils.h"
#include "lite/Settings.h"
#include "net/WebRequest.h"

namespace Vantor::Kandu::Net {

class GameServer {
public:
    // The decoded answer; null when the exchange failed or the answer did not decode.
    using Callback = std::function<void(std::optional<std::string>)>;
    using FormHandler = std::function<void(WWWForm&)>;
    using Key = std::optional<std::string>;
    using Value = Vantor::Kandu::Utils::JsonValue;

    // No key table (none, or an empty one) sends act and data in plain text.
    GameServer(std::string address, std::string serverKey, std::string ucid, int32_t runs,
               std::optional<KeyTable> keys = std::nullopt);
    // A client with the signing string and key table of the settings in force.
    static GameServer FromSettings(std::string address, std::string ucid, int32_t runs);

    const std::string& Address() const noexcept { return address_; }
    void SetAddress(std::string v) { address_ = std::move(v); }
    const std::string& ServerKey() const noexcept { return serverKey_; }
    void SetServerKey(std::string v) { serverKey_ = std::move(v); }
    const std::string& UCID() const noexcept { return ucid_; }
    void SetUCID(std::string v) { ucid_ = std::move(v); }
    int32_t Runs() const noexcept { return runs_; }
    void SetRuns(int32_t v) noexcept { runs_ = v; }
    const std::optional<KeyTable>& Keys() const noexcept { return keys_; }
    void SetKeys(std::optional<KeyTable> v) { keys_ = std::move(v); }

    // The logged-in player's id; sent as "" while null.
    std::optional<std::string> User;

    // The stamp of the last request of any client.
    static inline int64_t LastTimeStamp = 0;

    // Sends one action. With an empty identity it logs "UCID is empty", sends nothing
    // and calls back with null.
    void Request(std::string_view act, std::optional<std::string_view> data, Callback callback = nullptr,
                 FormHandler formHandler = nullptr);
    // Sends the compact text of a JSON object as the data.
    template <class Json>
        requires(std::is_same_v<Json, nlohmann::json> || std::is_same_v<Json, nlohmann::ordered_json>)
    void Request(std::string_view act, const Json& json, Callback callback) {
        Request(act, std::optional<std::string_view>(json.dump()), std::move(callback));
    }
    // Sends a JSON object of up to five pairs; a pair counts only when its name and all
    // earlier names are given. An empty act sends nothing and calls back with null.
    void Request(std::string_view act, Callback callback = nullptr, const Key& k1 = {}, const Value& v1 = {},
                 const Key& k2 = {}, const Value& v2 = {}, const Key& k3 = {}, const Value& v3 = {},
                 const Key& k4 = {}, const Value& v4 = {}, const Key& k5 = {}, const Value& v5 = {});

    // The action "log" with the data type + compact JSON text, no callback.
    template <class Json>
        requires(std::is_same_v<Json, nlohmann::json> || std::is_same_v<Json, nlohmann::ordered_json>)
    void SendLog(std::string_view type, const Json& json) {
        Request("log", std::optional<std::string_view>(std::string(type) + json.dump()));
    }
    // The same with up to five pairs whose values are their text forms.
    void SendLog(std::string_view type, const Key& k1 = {}, const Value& v1 = {}, const Key& k2 = {},
                 const Value& v2 = {}, const Key& k3 = {}, const Value& v3 = {}, const Key& k4 = {},
                 const Value& v4 = {}, const Key& k5 = {}, const Value& v5 = {});

    // Lowercase hex MD5 of the text's UTF-8 bytes; "" (logged) on failure.
    static std::string MakeSign(std::string_view text);

private:
    std::string address_;
    std::string serverKey_;
    std::string ucid_;
    int32_t runs_;
    std::optional<KeyTable> keys_;
};

}  // namespace Vantor::Kandu::Net
