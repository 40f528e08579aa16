// Fault injection of the reference server, apart from its routes: rules switched per
// path and per request count on that path (an HTTP status, a stall before the headers
// or after some body bytes, a trickle of one byte every `ms` after some body bytes, a
// connection reset or a plain close after some body bytes),
// and the waits and resets that carry them out on the thread serving the connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Vantor::Server {

struct FaultRule {
    enum class Kind { Status, Stall, StallBeforeHeaders, Reset, Close, Trickle };
    // Exact path, or a prefix followed by "*".
    std::string path;
    // Request counts on the path that the rule takes, from 1; to = 0 means no end.
    int from = 1;
    int to = 0;
    Kind kind = Kind::Status;
    int status = 500;
    // Stall length (for a trickle, the pause before each byte), clamped to 0 .. MaxStallMs.
    int64_t ms = 0;
    // Body bytes sent before a stall, reset or close; -1 means half the body.
    int64_t after = -1;

    static constexpr int64_t MaxStallMs = 24LL * 3600 * 1000;

    static std::optional<FaultRule> FromJson(const nlohmann::json& j, std::string& error);
    // A control request's body: one rule or a list of them; none (error set) when any
    // rule is bad or the text is no JSON within the nesting limit.
    static std::optional<std::vector<FaultRule>> ListFromText(std::string_view text, std::string& error);
};

// The first rule that takes the request numbered `hit` on `path`.
std::optional<FaultRule> MatchFault(const std::vector<FaultRule>& rules, const std::string& path, int hit);

// Waits `ms` on the thread serving the connection between the two ports; false when
// `stopping` turns true or the client closes its end meanwhile.
bool StallConnection(int64_t ms, const std::atomic<bool>& stopping, int localPort, int remotePort);

// Makes the coming close of the connection between the two ports a reset (RST, not FIN):
// a zero linger time on its socket. Called on the thread serving that connection, from
// inside its content provider, which then returns false so the library closes it.
void ResetOnClose(int localPort, int remotePort);

}  // namespace Vantor::Server
