/*
 * Turns JSON into fault rules, picks the rule for one numbered request and carries out waits and
 * resets on a live connection. FromJson checks a single object and ListFromText runs it over a
 * whole list, so one bad rule means no list at all. StallConnection and ResetOnClose are given
 * only the two port numbers and find the socket themselves among the process's open descriptors.
 * No state is kept here: the caller holds the rules, the request count and the stop flag.
 */
#include "server/Faults.h"

#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "lite/JsonRecord.h"
#include "lite/JsonText.h"

namespace Vantor::Server {

namespace {

// The -1 for other address families, such as a Unix socket, equals no real port, so callers skip
// those descriptors.
int PortOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
}

// The server-side descriptor of the connection between the two ports, or -1. Only
// looked at, never closed: the library's worker owns it.
int ConnectionFd(int localPort, int remotePort) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* e = ::readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        // Passes over the standard streams, and also "." and "..", which atoi turns into 0.
        if (fd <= 2) continue;
        sockaddr_storage a{}, b{};
        socklen_t la = sizeof a, lb = sizeof b;
        // getsockname fails on files and pipes, which drops them. The local port alone is not
        // enough, since all accepted connections share it.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &la) != 0 || PortOf(a) != localPort) continue;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&b), &lb) != 0 || PortOf(b) != remotePort) continue;
        found = fd;
        break;
    }
    ::closedir(dir);
    return found;
}

// Whether the client has closed its end (a stall then ends early).
bool PeerClosed(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, POLLRDHUP, 0};
    // The zero timeout makes poll look without waiting; POLLHUP and POLLERR are reported even
    // though they were not asked for.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// An integer field: out of int's range or no number is a bad rule.
int IntField(const nlohmann::json& j, const char* key, int dflt) {
    auto it = j.find(key);
    return it == j.end() ? dflt : Vantor::Json::Number<int>(*it, key);
}

// A length field, clamped into lo..hi (a huge or fractional value is no reason to fail,
// and never converts out of range).
int64_t ClampedField(const nlohmann::json& j, const char* key, int64_t dflt, int64_t lo, int64_t hi) {
    auto it = j.find(key);
    if (it == j.end()) return dflt;
    if (!it->is_number()) throw Vantor::Sys::FormatException(std::string(key) + " is not a number");
    if (it->is_number_integer()) {
        // Compared unsigned, so a value above INT64_MAX becomes hi instead of turning negative.
        if (it->is_number_unsigned()) return std::min<uint64_t>(it->get<uint64_t>(), static_cast<uint64_t>(hi));
        return std::clamp(it->get<int64_t>(), lo, hi);
    }
    const double d = it->get<double>();
    // NaN fails every comparison below and would reach the cast, so it takes the default here.
    if (std::isnan(d)) return dflt;
    // Compared as doubles, converted only once inside (hi as a double may round up).
    if (d <= static_cast<double>(lo)) return lo;
    // With hi = INT64_MAX the double is 2^63, one past the range; the >= keeps that value from the
    // cast.
    if (d >= static_cast<double>(hi)) return hi;
    return std::clamp(static_cast<int64_t>(d), lo, hi);
}

}  // namespace

std::optional<FaultRule> FaultRule::FromJson(const nlohmann::json& j, std::string& error) {
    if (!j.is_object() || !j.contains("path") || !j["path"].is_string()) {
        error = "a fault rule needs a \"path\"";
        return std::nullopt;
    }
    FaultRule r;
    r.path = j["path"].get<std::string>();
    auto kindIt = j.find("kind");
    if (kindIt != j.end() && !kindIt->is_string()) {
        error = "a fault kind is a text";
        return std::nullopt;
    }
    const std::string kind = kindIt == j.end() ? std::string("status") : kindIt->get<std::string>();
    if (kind == "status") r.kind = Kind::Status;
    else if (kind == "stall") r.kind = Kind::Stall;
    else if (kind == "stall-before-headers") r.kind = Kind::StallBeforeHeaders;
    else if (kind == "reset") r.kind = Kind::Reset;
    else if (kind == "close") r.kind = Kind::Close;
    else if (kind == "trickle") r.kind = Kind::Trickle;
    else {
        // The kind comes from the request, so only its first 64 bytes go into the message.
        error = "unknown fault kind \"" + kind.substr(0, 64) + "\"";
        return std::nullopt;
    }
    try {
        r.from = IntField(j, "from", 1);
        r.to = IntField(j, "to", 0);
        r.status = IntField(j, "status", 500);
        // Out-of-range lengths are clamped, not refused: -5 becomes 0 and 1e12 becomes 86400000.
        r.ms = ClampedField(j, "ms", 0, 0, MaxStallMs);
        r.after = ClampedField(j, "after", -1, -1, INT64_MAX);
    } catch (const std::exception& e) {
        error = std::string("bad fault rule: ") + e.what();
        return std::nullopt;
    }
    if (r.status < 100 || r.status > 999) {
        error = "bad fault rule: status is not an HTTP status";
        return std::nullopt;
    }
    return r;
}

std::optional<std::vector<FaultRule>> FaultRule::ListFromText(std::string_view text, std::string& error) {
    auto j = Vantor::Json::Parse(text);
    if (j.is_discarded()) {
        error = "Not JSON";
        return std::nullopt;
    }
    // A lone rule is wrapped so that one loop serves both forms; an empty array is valid and gives
    // an empty list.
    if (!j.is_array()) j = nlohmann::json::array({std::move(j)});
    std::vector<FaultRule> rules;
    for (auto& r : j) {
        auto rule = FromJson(r, error);
        if (!rule) return std::nullopt;
        rules.push_back(std::move(*rule));
    }
    return rules;
}

std::optional<FaultRule> MatchFault(const std::vector<FaultRule>& rules, const std::string& path, int hit) {
    for (auto& r : rules) {
        const bool prefix = !r.path.empty() && r.path.back() == '*';
        const bool pathOk = prefix ? path.starts_with(std::string_view(r.path).substr(0, r.path.size() - 1)) : path == r.path;
        if (pathOk && hit >= r.from && (r.to == 0 || hit <= r.to)) return r;
    }
    return std::nullopt;
}

bool StallConnection(int64_t ms, const std::atomic<bool>& stopping, int localPort, int remotePort) {
    // Clamped again because a rule's ms can be set without FromJson; the bound also keeps the end
    // time from overflowing.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::clamp<int64_t>(ms, 0, FaultRule::MaxStallMs));
    // Looked up once. With -1 PeerClosed stays false, so the wait runs its full time unless the
    // server stops.
    const int fd = ConnectionFd(localPort, remotePort);
    while (!stopping && std::chrono::steady_clock::now() < end) {
        if (PeerClosed(fd)) return false;
        // The slice bounds how late a stop or a closed client is noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stopping;
}

void ResetOnClose(int localPort, int remotePort) {
    const int fd = ConnectionFd(localPort, remotePort);
    if (fd < 0) return;
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

}  // namespace Vantor::Server
