#include "server/ReferenceServer.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

// As production servers do: a listen queue that takes a burst of connections, and
// small responses sent without waiting for the client's delayed acknowledgement.
#define CPPHTTPLIB_LISTEN_BACKLOG 128
#include <httplib.h>

#include "lite/SystemClock.h"
#include "net/GameServer.h"
#include "net/KeyUtils.h"

namespace fs = std::filesystem;

namespace Vantor::Server {

using Vantor::Kandu::Net::GameServer;
using Vantor::Kandu::Utils::KeyUtils;
using Fields = std::vector<std::pair<std::string, std::string>>;

// An answer before it is sent. The bytes are shared and const, so several workers can send one
// cached blob without copying it.
struct ReferenceServer::Body {
    int status = 200;
    std::shared_ptr<const std::string> data = std::make_shared<const std::string>();
    std::string contentType = "text/plain; charset=utf-8";
    bool chunked = false;

    void Set(int s, std::string text, std::string type = "text/plain; charset=utf-8") {
        status = s;
        data = std::make_shared<const std::string>(std::move(text));
        contentType = std::move(type);
    }
};

namespace {

// Upper limit of one write; the library calls the provider again with a higher offset for the
// rest.
constexpr size_t kWriteChunk = 1 << 20;

// Ordered fields of "k=v&k=v", decoded.
Fields ParseFields(std::string_view text) {
    Fields out;
    size_t pos = 0;
    // A text without a final '&' sets amp to the size, so pos ends one past it and the loop stops.
    // Empty pairs are skipped: "a=1&&b" gives two fields.
    while (pos <= text.size() && !text.empty()) {
        size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) amp = text.size();
        std::string_view pair = text.substr(pos, amp - pos);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string k(pair.substr(0, eq));
            std::string v(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
            // Decoded only after the split, so an encoded '&' or '=' stays in its value; the true
            // argument turns '+' into a blank.
            out.emplace_back(httplib::detail::decode_url(k, true), httplib::detail::decode_url(v, true));
        }
        pos = amp + 1;
    }
    return out;
}

// The first field of that name wins. The pointer leads into f and is valid only while that list
// lives unchanged.
const std::string* FieldOf(const Fields& f, std::string_view name) {
    for (auto& [k, v] : f)
        if (k == name) return &v;
    return nullptr;
}

std::optional<int64_t> ToInt64(std::string_view s) {
    int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be a number in range: "", "12x", "+5" and " 5" all give none.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// A resource name stays inside the folder.
bool SafeName(std::string_view name) {
    // A leading '/' must be refused before the join, because an absolute right-hand path replaces
    // the folder in fs::path's operator/.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    size_t pos = 0;
    // The <= gives a name ending in '/' one last, empty part, so "a/" is refused like "a//b" and
    // "a/../b".
    while (pos <= name.size()) {
        size_t slash = name.find('/', pos);
        if (slash == std::string_view::npos) slash = name.size();
        std::string_view part = name.substr(pos, slash - pos);
        if (part.empty() || part == "." || part == "..") return false;
        pos = slash + 1;
    }
    return true;
}

std::optional<std::string> ReadWhole(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data(static_cast<size_t>(fs::file_size(p, ec)), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    // A file that shrank after its size was taken gives none instead of a text padded with zero
    // bytes.
    if (static_cast<size_t>(in.gcount()) != data.size()) return std::nullopt;
    return data;
}

int PortOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
}

// Calls f(fd, remotePort) for each connected socket on the local port, until f returns false.
template <class F>
void ForEachConnection(int localPort, F&& f) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        int fd = std::atoi(e->d_name);
        // atoi turns "." and ".." into 0, so this drops them along with the standard streams.
        if (fd <= 2) continue;
        sockaddr_storage a{}, b{};
        socklen_t la = sizeof a, lb = sizeof b;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &la) != 0 || PortOf(a) != localPort) continue;
        // The listening socket has the same local port but no peer, so it drops out here.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&b), &lb) != 0) continue;
        if (!f(fd, PortOf(b))) break;
    }
    ::closedir(dir);
}

// The server-side descriptor of the connection between the two ports, or -1.
int ConnectionFd(int localPort, int remotePort) {
    int found = -1;
    // The local port is shared by all accepted connections; the client's port tells them apart.
    // Returning false ends the search at the first match.
    ForEachConnection(localPort, [&](int fd, int port) {
        if (port != remotePort) return true;
        found = fd;
        return false;
    });
    return found;
}

// Whether the client has closed its end (a stall then ends early).
bool PeerClosed(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Resets the server side of one connection: with a zero linger time the close sends
// RST instead of FIN. The descriptor number is taken over by /dev/null in the same
// step, so the server's own later writes and close land there harmlessly.
bool ResetConnection(int localPort, int remotePort) {
    const int found = ConnectionFd(localPort, remotePort);
    if (found < 0) return false;
    linger l{1, 0};
    ::setsockopt(found, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    // dup2 below closes the socket as it takes over the number, and that close sends the reset.
    // The linger option must therefore be set before it.
    int nul = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nul < 0) return false;
    ::dup2(nul, found);
    ::close(nul);
    return true;
}

// Ends the server side of every open connection on the port, so that workers waiting
// for the next request on a kept-alive connection return at once.
void ShutdownConnections(int localPort) {
    // Only shuts the sockets down; the descriptors stay open for the workers that own them to
    // close.
    ForEachConnection(localPort, [](int fd, int) {
        ::shutdown(fd, SHUT_RDWR);
        return true;
    });
}

std::string Substitute(std::string text, const std::string& base) {
    const std::string token = "{base}";
    // Each search starts again at the beginning, so base must not contain the token itself or the
    // loop would never end.
    for (size_t pos; (pos = text.find(token)) != std::string::npos;) text.replace(pos, token.size(), base);
    return text;
}

// CRC-32 (zlib) of a file's bytes: the version the resource server names files by.
uint32_t Crc32(const std::string& data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    size_t off = 0;
    while (off < data.size()) {
        // zlib takes the length as a uInt, so large data goes in slices of at most 1 GiB, with the
        // running crc carried along. Empty data gives 0.
        const uInt n = static_cast<uInt>(std::min<size_t>(data.size() - off, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + off), n);
        off += n;
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace

// Missing keys keep their defaults, so {"path": "/init"} alone answers every request on that path
// with status 500. On failure the result is none and error says why.
std::optional<FaultRule> FaultRule::FromJson(const nlohmann::json& j, std::string& error) {
    if (!j.is_object() || !j.contains("path") || !j["path"].is_string()) {
        error = "a fault rule needs a \"path\"";
        return std::nullopt;
    }
    FaultRule r;
    r.path = j["path"].get<std::string>();
    const std::string kind = j.value("kind", std::string("status"));
    if (kind == "status") r.kind = Kind::Status;
    else if (kind == "stall") r.kind = Kind::Stall;
    else if (kind == "stall-before-headers") r.kind = Kind::StallBeforeHeaders;
    else if (kind == "reset") r.kind = Kind::Reset;
    else if (kind == "close") r.kind = Kind::Close;
    else if (kind == "trickle") r.kind = Kind::Trickle;
    else {
        error = "unknown fault kind \"" + kind + "\"";
        return std::nullopt;
    }
    try {
        // A value of the wrong type, such as a text for "from", throws here and becomes the error
        // text below.
        r.from = j.value("from", 1);
        r.to = j.value("to", 0);
        r.status = j.value("status", 500);
        r.ms = j.value("ms", int64_t(0));
        r.after = j.value("after", int64_t(-1));
    } catch (const std::exception& e) {
        error = std::string("bad fault rule: ") + e.what();
        return std::nullopt;
    }
    return r;
}

// Unknown names are errors at both levels, so a misspelt key is reported instead of silently
// leaving a default in place. Values of the wrong type throw from get and end in the same catch.
std::optional<ServerConfig> ServerConfig::FromJson(const nlohmann::json& j, std::string& error) {
    if (!j.is_object()) {
        error = "the configuration is not a JSON object";
        return std::nullopt;
    }
    ServerConfig c;
    try {
        for (auto& [k, v] : j.items()) {
            if (k == "port") c.port = v.get<int>();
            else if (k == "resDir") c.resDir = v.get<std::string>();
            else if (k == "reportFile") c.reportFile = v.get<std::string>();
            else if (k == "tlsCert") c.tlsCert = v.get<std::string>();
            else if (k == "tlsKey") c.tlsKey = v.get<std::string>();
            else if (k == "init") {
                for (auto& [ik, iv] : v.items()) {
                    if (ik == "ServerName") c.init.ServerName = iv.get<std::string>();
                    else if (ik == "ServerURL") c.init.ServerURL = iv.get<std::string>();
                    else if (ik == "ResURL") c.init.ResURL = iv.get<std::string>();
                    else if (ik == "LogURL") c.init.LogURL = iv.get<std::string>();
                    else if (ik == "Error") c.init.Error = iv.get<std::string>();
                    else if (ik == "Time") c.init.Time = iv.get<int64_t>();
                    else throw std::invalid_argument("unknown init field \"" + ik + "\"");
                }
            } else if (k == "faults") {
                for (auto& f : v) {
                    auto rule = FaultRule::FromJson(f, error);
                    // FromJson has already filled error, so it is passed on as it is.
                    if (!rule) return std::nullopt;
                    c.faults.push_back(std::move(*rule));
                }
            } else {
                throw std::invalid_argument("unknown field \"" + k + "\"");
            }
        }
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
    return c;
}

// The live rules begin as a copy, so clearing or replacing them leaves the configuration as it
// was.
ReferenceServer::ReferenceServer(ServerConfig config, std::shared_ptr<const Vantor::Kandu::Net::Settings> settings)
    : config_(std::move(config)), settings_(std::move(settings)), faults_(config_.faults) {}

// The handlers use this object's members, so the threads must have ended before those are
// destroyed.
ReferenceServer::~ReferenceServer() { Stop(); }

// Returns true without a second server when one already runs. A failure empties http_ again, so
// Start can be retried. TLS needs both certificate and key; with only one of them the server
// speaks plain HTTP.
bool ReferenceServer::Start() {
    if (http_) return true;
    if (!config_.tlsCert.empty() && !config_.tlsKey.empty())
        http_ = std::make_unique<httplib::SSLServer>(config_.tlsCert.c_str(), config_.tlsKey.c_str());
    else
        http_ = std::make_unique<httplib::Server>();
    if (!http_->is_valid()) {
        http_.reset();
        return false;
    }
    // A stalled or kept-alive connection occupies its worker the whole time, so the pool must be
    // larger than the number of connections held at once. The library takes ownership of the
    // queue.
    http_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    http_->set_keep_alive_max_count(1000);
    // Headers and body leave in separate writes; without this each answer waits out the
    // peer's delayed acknowledgement (about 40 ms on loopback).
    http_->set_tcp_nodelay(true);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    // The pattern takes every path, so the choice by path is made in Handle and Route, not by the
    // library.
    http_->Get(".*", handler);
    http_->Post(".*", handler);
    http_->Delete(".*", handler);
    // Port 0 lets the system choose a free port, which port_ then holds for BaseURL and the
    // "{base}" texts. A failed bind leaves a value of 0 or less, caught below.
    if (config_.port == 0) {
        port_ = http_->bind_to_any_port("127.0.0.1");
    } else {
        port_ = http_->bind_to_port("127.0.0.1", config_.port) ? config_.port : -1;
    }
    if (port_ <= 0) {
        http_.reset();
        port_ = 0;
        return false;
    }
    // Cleared before the loop starts; left true from an earlier Stop, it would make each Sleep
    // give up at once.
    stopping_ = false;
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    // A stop before the loop runs would be lost; wait until it does.
    while (!http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The order matters: the flag ends running stalls, stop ends the accept loop, and the shutdown
// wakes workers waiting on idle connections. Only then can the join finish, since the loop waits
// for its workers. Calling it again does nothing.
void ReferenceServer::Stop() {
    if (!http_) return;
    stopping_ = true;
    http_->stop();
    ShutdownConnections(port_);
    if (thread_.joinable()) thread_.join();
    http_.reset();
}

// Uses the same TLS test as Start. The port is known only once Start has bound it.
std::string ReferenceServer::BaseURL() const {
    const bool tls = !config_.tlsCert.empty() && !config_.tlsKey.empty();
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// Added at the end, so an earlier rule that takes the same request still wins. Counts are kept: a
// rule with from = 1 and to = 1 added after the first request never fires on that path.
void ReferenceServer::AddFault(FaultRule rule) {
    std::lock_guard<std::mutex> g(lock_);
    faults_.push_back(std::move(rule));
}

// Leaves the request counts alone, unlike a POST of new rules to /_control/faults.
void ReferenceServer::ClearFaults() {
    std::lock_guard<std::mutex> g(lock_);
    faults_.clear();
}

// Counts requests whatever their outcome, by path without the query. A path not seen since the
// counts were last cleared gives 0.
int ReferenceServer::Hits(const std::string& path) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
}

// Returns a copy made under the lock, so the caller can read it while workers go on appending.
std::vector<SeenRequest> ReferenceServer::Requests() const {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

// Holds the calls whose fields could be decoded, those with a wrong sign included; signOk tells
// them apart.
std::vector<GameCall> ReferenceServer::Calls() const {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
}

// Takes no lock itself: the caller must hold lock_, as Handle does. The rule is returned as a
// copy, so it stays valid when the list is replaced during the answer.
std::optional<FaultRule> ReferenceServer::MatchFault(const std::string& path, int hit) const {
    for (auto& r : faults_) {
        const bool prefix = !r.path.empty() && r.path.back() == '*';
        const bool pathOk = prefix ? path.starts_with(std::string_view(r.path).substr(0, r.path.size() - 1)) : path == r.path;
        // With from = 2 and to = 3 the second and third requests are taken, while the first and
        // fourth go on to later rules.
        if (pathOk && hit >= r.from && (r.to == 0 || hit <= r.to)) return r;
    }
    return std::nullopt;
}

// True only when the full time has passed. False means the server is stopping or the client has
// gone, and the caller then gives up the answer.
bool ReferenceServer::Sleep(int64_t ms, int localPort, int remotePort) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Looked up once, before the loop. If no descriptor is found, only the time or a stop ends the
    // wait.
    const int fd = ConnectionFd(localPort, remotePort);
    while (!stopping_ && std::chrono::steady_clock::now() < end) {
        if (PeerClosed(fd)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stopping_;
}

void ReferenceServer::Handle(const httplib::Request& req, httplib::Response& res) {
    try {
        const Fields form = req.method == "POST" ? ParseFields(req.body) : Fields{};
        // Parsed from the raw target, which keeps the order and the repeats of the query fields.
        const size_t q = req.target.find('?');
        SeenRequest seen{req.method, req.path, q == std::string::npos ? Fields{} : ParseFields(std::string_view(req.target).substr(q + 1)), form};
        std::optional<FaultRule> fault;
        const bool control = req.path.starts_with("/_control/");
        {
            std::lock_guard<std::mutex> g(lock_);
            // Counting and matching share one lock, so two simultaneous requests on a path get
            // different numbers. Control paths are counted too but take no fault, so a rule for
            // "*" cannot block its own removal.
            const int hit = ++hits_[req.path];
            if (!control) fault = MatchFault(req.path, hit);
            requests_.push_back(std::move(seen));
        }
        Body body;
        // After a full stall the request goes on to its normal answer.
        if (fault && fault->kind == FaultRule::Kind::StallBeforeHeaders && !Sleep(fault->ms, req.local_port, req.remote_port))
            return;
        if (fault && fault->kind == FaultRule::Kind::Status) {
            body.Set(fault->status, "Injected fault");
            // The fault is spent once the status is set; without this Send would still work out a
            // cut for it.
            fault.reset();
        } else if (control) {
            Control(req, body);
        } else {
            Route(req, form, body);
        }
        Send(req, res, std::move(body), fault);
    } catch (const std::exception& e) {
        // Covers what is thrown while the answer is prepared. The body is written later, outside
        // this try.
        res.status = 500;
        res.set_content(std::string("Server error: ") + e.what(), "text/plain");
    }
}

void ReferenceServer::Route(const httplib::Request& req, const Fields& form, Body& out) {
    const std::string& path = req.path;
    // Both paths lead to the same code: the decoded act decides what happens, not the path.
    if (path == "/game" || path == "/init") {
        if (req.method != "POST") return out.Set(405, "POST only");
        return GameAction(form, out);
    }
    if (path.starts_with("/res/")) return Resource(path.substr(5), out);
    if (path == "/log/client_error") {
        if (req.method != "POST") return out.Set(405, "POST only");
        return Report(form, out);
    }
    if (path.starts_with("/blob/")) {
        auto n = ToInt64(std::string_view(path).substr(6));
        // Accepts 0 up to 2^30 bytes (1 GiB), checked before any memory is taken.
        if (!n || *n < 0 || *n > (int64_t(1) << 30)) return out.Set(400, "Bad size");
        std::shared_ptr<const std::string> blob;
        {
            // The lock is held while the blob is built, so a second request for it waits and then
            // shares the same bytes. The key is the path text, not the size.
            std::lock_guard<std::mutex> g(cacheLock_);
            auto& slot = blobs_[path];
            if (!slot) {
                std::string data(static_cast<size_t>(*n), '\0');
                // Each byte follows from its offset alone, so a client can check any part: offset
                // 1 gives 31, and offset 251 gives (7781 + 1) & 0xFF = 102. The i / 251 term keeps
                // the pattern from repeating every 256 bytes.
                for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
                slot = std::make_shared<const std::string>(std::move(data));
            }
            blob = slot;
        }
        out.status = 200;
        out.data = std::move(blob);
        out.contentType = "application/octet-stream";
        out.chunked = req.has_param("chunked") && req.get_param_value("chunked") == "1";
        return;
    }
    if (path == "/echo") {
        // Pairs are written as arrays, not as object members, so order and repeats survive:
        // "a=1&a=2" gives [["a","1"],["a","2"]].
        auto toJson = [](const Fields& f) {
            auto a = nlohmann::ordered_json::array();
            for (auto& [k, v] : f) a.push_back({k, v});
            return a;
        };
        const size_t q = req.target.find('?');
        nlohmann::ordered_json j;
        j["method"] = req.method;
        j["path"] = req.path;
        j["query"] = toJson(q == std::string::npos ? Fields{} : ParseFields(std::string_view(req.target).substr(q + 1)));
        j["form"] = toJson(form);
        return out.Set(200, j.dump(), "application/json");
    }
    out.Set(404, "Not Found");
}

void ReferenceServer::GameAction(const Fields& form, Body& out) {
    const std::string* a = FieldOf(form, "a");
    const std::string* d = FieldOf(form, "d");
    const std::string* t = FieldOf(form, "t");
    const std::string* c = FieldOf(form, "c");
    const std::string* s = FieldOf(form, "s");
    const std::string* u = FieldOf(form, "u");
    const std::string* r = FieldOf(form, "r");
    // -1 stands for a missing or unreadable t. Negative stamps are refused as well, since the
    // stamp picks an index below.
    int64_t stamp = -1;
    if (t) stamp = ToInt64(*t).value_or(-1);
    if (!a || !d || !c || !s || stamp < 0) return out.Set(400, "Missing or bad form fields");

    std::span<const uint8_t> key;
    int64_t keyStart = 0;
    if (!settings_->Keys.empty()) {
        // The stamp picks the key and the start within it. With 3 keys of 16 bytes, stamp 12345
        // takes key 12345 % 3 = 0 and start 123 % 16 = 11; the act starts half a key further, at
        // 19.
        key = settings_->Keys[static_cast<size_t>(stamp % static_cast<int64_t>(settings_->Keys.size()))];
        if (!key.empty()) keyStart = (stamp / 100) % static_cast<int64_t>(key.size());
    }
    auto act = KeyUtils::DecodeBase64(*a, key, keyStart + static_cast<int64_t>(key.size() / 2));
    auto data = KeyUtils::DecodeBase64(*d, key, keyStart);
    // With no keys, or an empty one, the fields count as plain text and replace the decoded
    // results.
    if (key.empty()) {
        act = *a;
        data = *d;
    }
    if (!act || !data) return out.Set(400, "Undecodable act or data");

    GameCall call;
    call.act = *act;
    call.data = *data;
    call.t = stamp;
    call.ucid = *c;
    call.runs = r ? *r : std::string();
    call.user = u ? *u : std::string();
    // Signs the texts as they were sent: t goes in as its original digits, not as the parsed
    // number, and a missing u counts as empty.
    call.signOk = GameServer::MakeSign(*c + *t + settings_->ServerKey + call.user) == *s;
    for (auto& f : form) call.fieldNames.push_back(f.first);
    const bool signOk = call.signOk;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Recorded before the sign is acted on, so refused calls show up in Calls as well.
        calls_.push_back(call);
    }

    std::string reply;
    const int64_t now = Vantor::Sys::SystemClock::UtcNowMs();
    // A wrong sign still gets status 200, with the error inside the encoded reply. Status 400 is
    // kept for fields that are missing or cannot be decoded.
    if (!signOk) {
        reply = nlohmann::ordered_json{{"Error", "Invalid sign"}}.dump();
    } else if (*act == "init") {
        // The port may be chosen only at Start, so the configured addresses carry "{base}" and are
        // filled in for each reply.
        const std::string base = "http://127.0.0.1:" + std::to_string(port_);
        nlohmann::ordered_json rec;
        rec["ServerName"] = Substitute(config_.init.ServerName, base);
        rec["ServerURL"] = Substitute(config_.init.ServerURL, base);
        rec["ResURL"] = Substitute(config_.init.ResURL, base);
        rec["LogURL"] = Substitute(config_.init.LogURL, base);
        rec["Error"] = config_.init.Error;
        // A configured time overrides the clock and gives the same answer on each call.
        rec["Time"] = config_.init.Time.value_or(now);
        reply = rec.dump();
    } else if (*act == "echo") {
        reply = *data;
    } else if (*act == "time") {
        reply = nlohmann::ordered_json{{"Time", now}}.dump();
    } else if (*act == "log") {
        reply.clear();
    } else {
        reply = nlohmann::ordered_json{{"Error", "Unknown action : " + *act}}.dump();
    }
    // Encoded with the key and start of the data field, so the stamp the client sent is enough to
    // decode the reply. A failed encoding gives an empty body.
    out.Set(200, KeyUtils::EncodeBase64(reply, key, keyStart).value_or(""));
}

void ReferenceServer::Resource(const std::string& name, Body& out) {
    if (!SafeName(name) || config_.resDir.empty()) return out.Set(404, "Not Found");
    const fs::path dir(config_.resDir);
    // The version record of a file: its own ".ver" file when the folder has one
    // (verbatim), else computed from the file.
    auto recordOf = [&](const std::string& file) -> std::optional<std::string> {
        // A ".ver" file wins over the computed record, even when the file itself is absent or has
        // another crc.
        if (auto ver = ReadWhole(dir / (file + ".ver"))) return ver;
        std::error_code ec;
        auto data = ReadWhole(dir / file);
        if (!data) return std::nullopt;
        const auto mtime = fs::last_write_time(dir / file, ec);
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::file_clock::to_sys(mtime).time_since_epoch()).count();
        nlohmann::ordered_json rec;
        // Only the last part of the name goes in: "ui/a.png" is recorded as "a.png".
        rec["name"] = fs::path(file).filename().string();
        rec["crc"] = Crc32(*data);
        rec["size"] = data->size();
        rec["time"] = static_cast<int32_t>(secs);
        return rec.dump();
    };
    if (name.ends_with(".ver")) {
        // Cuts the four characters of ".ver" to get the file's own name.
        if (auto rec = recordOf(name.substr(0, name.size() - 4))) return out.Set(200, std::move(*rec), "application/json");
        return out.Set(404, "Not Found");
    }
    // "<file>.<crc>": a file kept under its versioned name, or the file whose record
    // carries that crc.
    const size_t dot = name.rfind('.');
    // Only the last dot counts: "ui/a.png.123" is file "ui/a.png" with crc 123. A name without a
    // whole number after that dot ends in 404, so plain file names are not served.
    auto crc = dot == std::string::npos ? std::nullopt : ToInt64(std::string_view(name).substr(dot + 1));
    if (!crc) return out.Set(404, "Not Found");
    auto serve = [&out](std::string bytes) {
        out.status = 200;
        out.data = std::make_shared<const std::string>(std::move(bytes));
        out.contentType = "application/octet-stream";
    };
    // Tried before the record, so an older version kept under its versioned name is still served
    // after the record has moved on.
    if (auto exact = ReadWhole(dir / name)) return serve(std::move(*exact));
    const std::string file = name.substr(0, dot);
    auto rec = recordOf(file);
    if (!rec) return out.Set(404, "Not Found");
    // The record may be a ".ver" file with arbitrary content, so it is parsed without exceptions
    // and its crc is checked to be a number before get. int64_t holds the full unsigned 32-bit
    // range.
    auto recJson = nlohmann::json::parse(*rec, nullptr, false);
    if (recJson.is_discarded() || !recJson.is_object() || !recJson.contains("crc") || !recJson["crc"].is_number() ||
        recJson["crc"].get<int64_t>() != *crc)
        return out.Set(404, "Not Found");
    auto data = ReadWhole(dir / file);
    // Can fail even though a record was found, since a ".ver" file may stand there without its
    // file.
    if (!data) return out.Set(404, "Not Found");
    serve(std::move(*data));
}

void ReferenceServer::Report(const Fields& form, Body& out) {
    const std::string* data = FieldOf(form, "data");
    if (!data) return out.Set(400, "Missing field data");
    // With exceptions off, a text that is no JSON comes back as discarded and is stored as a
    // string instead of failing the request.
    auto parsed = nlohmann::ordered_json::parse(*data, nullptr, false);
    // One report a line: the JSON as sent (members in their order), compacted; anything
    // else as a JSON string.
    const std::string line = (parsed.is_discarded() ? nlohmann::ordered_json(*data) : parsed).dump() + "\n";
    // Without a configured file the report is accepted and dropped.
    if (!config_.reportFile.empty()) {
        // Keeps the lines of simultaneous reports from mixing. The file is opened for each report,
        // so it may be moved away between two of them.
        std::lock_guard<std::mutex> g(reportLock_);
        std::ofstream outFile(config_.reportFile, std::ios::binary | std::ios::app);
        outFile << line;
        if (!outFile) return out.Set(500, "Cannot write the report file");
    }
    out.Set(200, "");
}

void ReferenceServer::Control(const httplib::Request& req, Body& out) {
    if (req.path == "/_control/faults") {
        if (req.method == "DELETE") {
            ClearFaults();
            return out.Set(200, "");
        }
        if (req.method != "POST") return out.Set(405, "POST or DELETE");
        auto j = nlohmann::json::parse(req.body, nullptr, false);
        if (j.is_discarded()) return out.Set(400, "Not JSON");
        // A single rule is wrapped so that the loop below handles both forms.
        if (!j.is_array()) j = nlohmann::json::array({j});
        // Collected apart from the live list, so one bad rule leaves the old rules and counts in
        // force.
        std::vector<FaultRule> rules;
        std::string error;
        for (auto& r : j) {
            auto rule = FaultRule::FromJson(r, error);
            if (!rule) return out.Set(400, error);
            rules.push_back(std::move(*rule));
        }
        // New rules count requests afresh.
        std::lock_guard<std::mutex> g(lock_);
        // Rules and counts change under one lock, so no request meets the new rules with an old
        // count. An empty list clears both.
        faults_ = std::move(rules);
        hits_.clear();
        return out.Set(200, "");
    }
    if (req.path == "/_control/hits") {
        // Looked up as an exact path; a "*" has no special meaning here.
        const std::string path = req.get_param_value("path");
        return out.Set(200, nlohmann::ordered_json{{"path", path}, {"hits", Hits(path)}}.dump(), "application/json");
    }
    out.Set(404, "Not Found");
}

// Chooses how the body leaves and builds the step that writes it. The step runs after this method
// has returned, so it holds its own copies of the rule and ports and a share of the data.
void ReferenceServer::Send(const httplib::Request& req, httplib::Response& res, Body body,
                           const std::optional<FaultRule>& fault) {
    res.status = body.status;
    auto data = body.data;
    const size_t size = data->size();
    size_t cut = size;
    // The number of bytes sent before the fault acts. For a body of 1000 bytes, after = -1 gives
    // 500, after = 10 gives 10 and after = 5000 gives 1000.
    if (fault) cut = fault->after < 0 ? size / 2 : std::min<size_t>(static_cast<size_t>(fault->after), size);
    // Shared, so that all copies of the step agree on whether the stall has already taken place.
    auto stalled = std::make_shared<std::atomic<bool>>(false);
    const int localPort = req.local_port, remotePort = req.remote_port;
    const std::optional<FaultRule> rule = fault;
    // Writes from `offset`; true while the body goes on.
    auto step = [this, data, size, cut, stalled, localPort, remotePort, rule](size_t offset, httplib::DataSink& sink) -> bool {
        // Never writes beyond the cut, so a later call arrives with offset equal to cut and the
        // fault acts at exactly that byte.
        if (offset < cut) return sink.write(data->data() + offset, std::min(cut - offset, kWriteChunk));
        if (rule) {
            switch (rule->kind) {
            case FaultRule::Kind::Stall:
                // The exchange lets only the first call wait; later ones go straight on to the
                // rest of the body.
                if (!stalled->exchange(true) && !Sleep(rule->ms, localPort, remotePort)) return false;
                break;
            case FaultRule::Kind::Trickle:
                // Nothing is left to send; returning true lets the chunked provider below finish
                // the body.
                if (offset >= size) return true;
                if (!Sleep(rule->ms, localPort, remotePort)) return false;
                // One byte a call: with 1000 bytes, after = 990 and ms = 100, the last ten bytes
                // take about a second.
                return sink.write(data->data() + offset, 1);
            case FaultRule::Kind::Reset:
                ResetConnection(localPort, remotePort);
                // Returning false makes the library give up the connection, so the client is left
                // with a body cut short.
                return false;
            case FaultRule::Kind::Close:
                return false;
            default:
                // A stall before the headers has already been waited out in Handle, so the body
                // simply goes on.
                break;
            }
        }
        if (offset < size) return sink.write(data->data() + offset, std::min(size - offset, kWriteChunk));
        return true;
    };
    if (body.chunked) {
        res.set_chunked_content_provider(body.contentType, [step, size](size_t offset, httplib::DataSink& sink) {
            if (!step(offset, sink)) return false;
            // A chunked body carries no length, so done() must mark its end. It comes in the call
            // after the last write, when offset has reached size, and so after any stall placed at
            // the end.
            if (offset >= size) sink.done();
            return true;
        });
    } else if (size == 0) {
        // An empty body has no provider, so a rule that acts after body bytes has no effect on it.
        res.set_content("", body.contentType);
    } else {
        res.set_content_provider(size, body.contentType,
                                 [step](size_t offset, size_t, httplib::DataSink& sink) { return step(offset, sink); });
    }
}

}  // namespace Vantor::Server
