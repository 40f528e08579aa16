// The local reference servers that tests and the demo run against, in one HTTP(S)
// server bound to 127.0.0.1:
//
//   /game, /init        the game-server form protocol: "init" answers the init record,
//                       "echo" the data, "time" the server time, "log" is recorded
//   /res/<name>.ver     a file's version record {"name","crc","size","time"}
//   /res/<name>.<crc>   the file of that version
//   /log/client_error   appends the report's form field "data" to the report file
//   /blob/<n>           n bytes of a fixed pattern (?chunked=1: without a length)
//   /echo               the request as JSON: method, path, query and form fields
//   /_control/faults    POST a JSON list of fault rules (replaces them and restarts
//                       the request counts), DELETE clears
//   /_control/hits      GET ?path=...: requests seen on that path
//
// Faults are switched per path and per request count on that path: an HTTP status,
// a stall (before the headers, or after some body bytes), a trickle (after some body
// bytes, one byte every `ms`), a connection reset after
// some body bytes, or a plain close. The keys are the same settings the client uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lite/Settings.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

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
    // Stall length; for a trickle, the pause before each byte.
    int64_t ms = 0;
    // Body bytes sent before a stall, reset or close; -1 means half the body.
    int64_t after = -1;

    static std::optional<FaultRule> FromJson(const nlohmann::json& j, std::string& error);
};

struct InitConfig {
    // "{base}" stands for the server's own address, "http://127.0.0.1:<port>".
    std::string ServerName = "Local";
    std::string ServerURL = "{base}/game";
    std::string ResURL = "{base}/res/";
    std::string LogURL = "{base}/log/";
    std::string Error;
    // A fixed server time; the server's clock when unset.
    std::optional<int64_t> Time;
};

struct ServerConfig {
    int port = 0;  // 0: a free port
    std::string resDir;
    std::string reportFile;
    InitConfig init;
    std::vector<FaultRule> faults;
    // Both set: serve HTTPS with this certificate and key (PEM files).
    std::string tlsCert;
    std::string tlsKey;

    // Fields as in the program's configuration file; unknown fields are refused.
    static std::optional<ServerConfig> FromJson(const nlohmann::json& j, std::string& error);
};

// One game-server request as the server decoded it.
struct GameCall {
    std::string act;
    std::string data;
    int64_t t = 0;
    std::string ucid;
    std::string runs;
    std::string user;
    bool signOk = false;
    std::vector<std::string> fieldNames;
};

// One request as it arrived.
struct SeenRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    std::vector<std::pair<std::string, std::string>> form;
};

class ReferenceServer {
public:
    explicit ReferenceServer(ServerConfig config,
                             std::shared_ptr<const Vantor::Kandu::Net::Settings> settings = Vantor::Kandu::Net::Settings::Current());
    ~ReferenceServer();
    ReferenceServer(const ReferenceServer&) = delete;
    ReferenceServer& operator=(const ReferenceServer&) = delete;

    // Binds 127.0.0.1 and serves on background threads; false when it cannot bind.
    bool Start();
    void Stop();
    int Port() const noexcept { return port_; }
    // "http://127.0.0.1:<port>" (https with TLS).
    std::string BaseURL() const;

    void AddFault(FaultRule rule);
    void ClearFaults();
    int Hits(const std::string& path) const;
    std::vector<SeenRequest> Requests() const;
    std::vector<GameCall> Calls() const;

private:
    struct Body;
    void Handle(const httplib::Request& req, httplib::Response& res);
    std::optional<FaultRule> MatchFault(const std::string& path, int hit) const;
    void Route(const httplib::Request& req, const std::vector<std::pair<std::string, std::string>>& form, Body& out);
    void GameAction(const std::vector<std::pair<std::string, std::string>>& form, Body& out);
    void Resource(const std::string& name, Body& out);
    void Report(const std::vector<std::pair<std::string, std::string>>& form, Body& out);
    void Control(const httplib::Request& req, Body& out);
    void Send(const httplib::Request& req, httplib::Response& res, Body body, const std::optional<FaultRule>& fault);
    // Waits; false when the server stops or the client goes away meanwhile.
    bool Sleep(int64_t ms, int localPort, int remotePort) const;

    ServerConfig config_;
    std::shared_ptr<const Vantor::Kandu::Net::Settings> settings_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;

    mutable std::mutex lock_;
    std::vector<FaultRule> faults_;
    std::map<std::string, int> hits_;
    std::vector<SeenRequest> requests_;
    std::vector<GameCall> calls_;
    std::mutex reportLock_;
    std::mutex cacheLock_;
    std::map<std::string, std::shared_ptr<const std::string>> blobs_;
};

}  // namespace Vantor::Server
