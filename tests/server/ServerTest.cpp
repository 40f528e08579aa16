/*
 * Runs the reference server against real HTTP clients, once as a child process spoken to by a
 * Python script and otherwise inside the test process, and checks answers, recorded requests,
 * fault rules and size limits. Tests that host the server follow one order: fill a ServerConfig,
 * construct the server, Start it, and only then ask for BaseURL or Port. Requests through WebUtils
 * and GameServer answer by callback, so helpers wait in RunUntil before they return a result.
 * Calls, Requests and Hits are read afterwards to see what reached the server, not just what came
 * back.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "net/GameServer.h"
#include "net/WebUtils.h"
#include "server/ReferenceServer.h"
#include "support/ChildProcess.h"
#include "support/WebFixture.h"

using Vantor::Kandu::Net::GameServer;
using Vantor::Kandu::Net::Settings;
using Vantor::Kandu::Utils::WebUtils;
using Vantor::Server::ReferenceServer;
using Vantor::Server::ServerConfig;

namespace {
const std::string kUcid = "0123456789abcdef0123456789abcdef";
}

class ServerTest : public VantorTest::WebFixture {
protected:
    // Posts a form, empty by default, with the fields in the order given. The callback writes to
    // locals by reference, so RunUntil has to see it run before this returns. The flag is kept
    // apart from the result because a failed request calls back too, with nullopt.
    std::optional<std::string> Post(const std::string& url, std::vector<std::pair<std::string, std::string>> fields = {}) {
        auto form = std::make_shared<Vantor::Kandu::Net::WWWForm>();
        for (auto& [k, v] : fields) form->AddField(k, v);
        bool called = false;
        std::optional<std::string> got;
        WebUtils::GetText(url, form, [&](auto t) { called = true; got = std::move(t); });
        EXPECT_TRUE(RunUntil([&] { return called; }));
        return got;
    }
    // Waits in the same way as Post, but goes through GameServer, which wraps act and data in the
    // signed protocol form.
    std::optional<std::string> Act(GameServer& client, const std::string& act, const std::string& data) {
        bool called = false;
        std::optional<std::string> got;
        client.Request(act, data, [&](auto t) { called = true; got = std::move(t); });
        EXPECT_TRUE(RunUntil([&] { return called; }));
        return got;
    }
};

TEST_F(ServerTest, TheProgramAnswersAnIndependentClient) {
    // Keys of its own, so that nothing works unless both sides read the settings file.
    Settings s = Settings::Defaults();
    s.ServerKey = "Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2Rr1Qq0Pp";
    for (auto& k : s.Keys) std::reverse(k.begin(), k.end());
    const auto settingsFile = tmp / "settings.json", configFile = tmp / "server.json", report = tmp / "reports.txt";
    WriteText(settingsFile, Settings::ToJsonText(s));
    // The placeholder {base} is replaced by the server's own address, so the client must receive
    // that address followed by /logs/. ServerURL and ResURL are left out here and come back filled
    // in as /game and /res/ under the same address.
    WriteText(configFile, R"({"init": {"ServerName": "Test", "Time": 1234567890123, "LogURL": "{base}/logs/"}})");
    WriteText(tmp / "res/init.res", std::string(10000, 'r'));

    // Port 0 lets the system pick a free port, so the address is unknown until the server prints
    // it. Its first output line has to be read before the client can be started.
    VantorTest::ChildProcess server({VANTOR_BINARY_DIR "/server/vantor_server", "--port", "0", "--settings",
                                     settingsFile.string(), "--config", configFile.string(), "--res-dir",
                                     (tmp / "res").string(), "--report-file", report.string()});
    auto line = server.ReadLine();
    ASSERT_TRUE(line);
    const std::string prefix = "vantor_server listening on ";
    ASSERT_TRUE(line->starts_with(prefix + "http://127.0.0.1:")) << *line;
    const std::string base = line->substr(prefix.size());

    VantorTest::ChildProcess client({"python3", VANTOR_SOURCE_DIR "/tests/server/server_client.py", settingsFile.string(),
                                     base, "init.res", (tmp / "res/init.res").string()});
    // The script reports the results of its checks as one JSON line, which the expectations below
    // take apart.
    auto out = client.ReadLine(30);
    ASSERT_TRUE(out);
    auto j = nlohmann::json::parse(*out);
    EXPECT_EQ(j["init"], nlohmann::json::parse(R"({"ServerName":"Test","ServerURL":")" + base + R"(/game","ResURL":")" +
                                               base + R"(/res/","LogURL":")" + base + R"(/logs/","Error":"","Time":1234567890123})"));
    EXPECT_EQ(j["badSign"], nlohmann::json::parse(R"({"Error":"Invalid sign"})"));
    EXPECT_EQ(j["recordOk"], true);
    EXPECT_EQ(j["fileOk"], true);
    EXPECT_EQ(j["wrongCrc"], 404);
    // Two statuses in a row: the fault answers the first request with 503 and the next one gets
    // through.
    EXPECT_EQ(j["faulted"], nlohmann::json::parse("[503, 200]"));
    // The file holds one JSON value per line. A report that is not JSON is written as a JSON
    // string, which escapes its line break and so keeps it on one line.
    EXPECT_EQ(ReadText(report), "{\"msg\":\"first\"}\n\"not json\\nsecond line\"\n");
    EXPECT_EQ(server.Stop(), 0);  // SIGTERM ends it cleanly
}

TEST_F(ServerTest, TheInitActionAnswersTheClientOfTheHost) {
    ServerConfig cfg;
    cfg.init.Error = "Server under maintenance";
    ReferenceServer server(cfg);
    ASSERT_TRUE(server.Start());
    // The client sends every act to /init, including echo, log and dance, so the act field and not
    // the path selects the action.
    auto client = GameServer::FromSettings(server.BaseURL() + "/init", kUcid, 4);
    client.User = "u1";
    auto answer = Act(client, "init", R"({"device":"headless"})");
    ASSERT_TRUE(answer);
    auto rec = nlohmann::json::parse(*answer);
    EXPECT_EQ(rec["ServerURL"], server.BaseURL() + "/game");
    EXPECT_EQ(rec["ResURL"], server.BaseURL() + "/res/");
    EXPECT_EQ(rec["LogURL"], server.BaseURL() + "/log/");
    EXPECT_EQ(rec["Error"], "Server under maintenance");
    EXPECT_TRUE(rec["Time"].is_number_integer());

    EXPECT_EQ(Act(client, "echo", "data ✓"), "data ✓");
    EXPECT_EQ(Act(client, "log", "x{}"), "");
    // An unknown act is still answered with text, an Error record, and not with a failed request.
    EXPECT_EQ(Act(client, "dance", ""), R"({"Error":"Unknown action : dance"})");
    // This client uses the current Keys and differs in its signing string, so the refusal comes
    // from the sign check and its text can still be read.
    GameServer stranger(server.BaseURL() + "/game", "not the signing string", kUcid, 4, Settings::Current()->Keys);
    EXPECT_EQ(Act(stranger, "init", "{}"), R"({"Error":"Invalid sign"})");

    // Calls are kept in order of arrival, refused ones included: init, echo, log and dance, then
    // the stranger's init at index 4.
    auto calls = server.Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].act, "init");
    EXPECT_EQ(calls[0].data, R"({"device":"headless"})");
    EXPECT_EQ(calls[0].ucid, kUcid);
    EXPECT_EQ(calls[0].runs, "4");
    EXPECT_EQ(calls[0].user, "u1");
    EXPECT_TRUE(calls[0].signOk);
    EXPECT_FALSE(calls[4].signOk);
    // The order of the form fields is part of what is checked, not just their presence.
    EXPECT_EQ(calls[0].fieldNames, (std::vector<std::string>{"a", "d", "t", "c", "r", "p", "u", "s", "_ts_"}));

    EXPECT_EQ(Post(server.BaseURL() + "/game", {{"a", "x"}}), std::nullopt);  // not a protocol form: 400
}

TEST_F(ServerTest, ResourcesAreVersionRecordsAndCrcNamedFiles) {
    const auto res = tmp / "res";
    const std::string content = "package bytes";
    WriteText(res / "ui_init.res", content);
    WriteText(res / "init.res", "init bytes");
    // The crc of 7 is made up. It shows that a .ver file on disk takes precedence over a record
    // computed from the resource.
    WriteText(res / "init.res.ver", R"({"name":"init.res","crc":7,"size":10,"time":5})");
    WriteText(res / "old.res.9", "kept under its versioned name");
    ServerConfig cfg;
    cfg.resDir = res.string();
    ReferenceServer server(cfg);
    ASSERT_TRUE(server.Start());
    const std::string url = server.BaseURL() + "/res/";

    // No ui_init.res.ver exists on disk, so the server has to build this record from the file's
    // bytes.
    auto rec = Post(url + "ui_init.res.ver");
    ASSERT_TRUE(rec);
    // An ordered_json keeps the keys as they were sent. The plain json type sorts them and would
    // put crc before name, hiding the order tested below.
    auto j = nlohmann::ordered_json::parse(*rec);
    const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    EXPECT_EQ(j["name"], "ui_init.res");
    EXPECT_EQ(j["crc"], crc);
    EXPECT_EQ(j["size"], content.size());
    EXPECT_EQ(std::vector<std::string>({"name", "crc", "size", "time"}),
              (std::vector<std::string>{j.begin().key(), std::next(j.begin()).key(), std::next(j.begin(), 2).key(),
                                        std::next(j.begin(), 3).key()}));
    // The crc is appended in decimal, and the file is served only under the number its record
    // gives.
    EXPECT_EQ(Post(url + "ui_init.res." + std::to_string(crc)), content);
    EXPECT_EQ(Post(url + "init.res.ver"), R"({"name":"init.res","crc":7,"size":10,"time":5})");  // as written
    // The stored record names 7, so 7 is accepted even though nothing was computed from the
    // content.
    EXPECT_EQ(Post(url + "init.res.7"), "init bytes");
    // A file that exists under its full versioned name is served directly, without a record.
    EXPECT_EQ(Post(url + "old.res.9"), "kept under its versioned name");
    // In turn: a crc that differs from the record, a name without any version, a record for a
    // missing file, an encoded ".." that would climb out of the resource directory and back in,
    // and a path with an empty segment.
    for (const char* bad : {"init.res.8", "init.res", "absent.res.ver", "%2e%2e/res/init.res.7", "sub//x.ver"})
        EXPECT_EQ(Post(url + bad), std::nullopt) << bad;
}

TEST_F(ServerTest, ConfigurationAndFaultRulesAreChecked) {
    std::string error;
    // A misspelt key is refused and named in the error instead of being ignored, so a typing
    // mistake cannot silently leave a default in place.
    EXPECT_FALSE(ServerConfig::FromJson(nlohmann::json::parse(R"({"prot": 1})"), error));
    EXPECT_EQ(error, "unknown field \"prot\"");
    EXPECT_FALSE(ServerConfig::FromJson(nlohmann::json::parse(R"({"faults": [{"path": "/x", "kind": "explode"}]})"), error));
    EXPECT_EQ(error, "unknown fault kind \"explode\"");
    auto cfg = ServerConfig::FromJson(
        nlohmann::json::parse(R"({"port": 0, "faults": [{"path": "/blob/*", "kind": "stall", "ms": 10, "after": 3, "from": 2}]})"), error);
    ASSERT_TRUE(cfg);
    ASSERT_EQ(cfg->faults.size(), 1u);
    EXPECT_EQ(cfg->faults[0].kind, Vantor::Server::FaultRule::Kind::Stall);
    EXPECT_EQ(cfg->faults[0].from, 2);
    EXPECT_EQ(cfg->faults[0].after, 3);

    // A prefix rule from the second request on: the first goes through.
    ReferenceServer server(*cfg);
    ASSERT_TRUE(server.Start());
    // Returns the number of bytes received, or 0 when the request fails, so a broken transfer
    // cannot pass for the expected 6.
    auto size = [&] {
        bool called = false;
        size_t n = 0;
        WebUtils::GetBytes(server.BaseURL() + "/blob/6", nullptr, [&](auto b) { called = true; n = b ? b->size() : 0; });
        EXPECT_TRUE(RunUntil([&] { return called; }));
        return n;
    };
    EXPECT_EQ(size(), 6u);
    EXPECT_EQ(size(), 6u);  // stalled 10 ms after 3 bytes, then whole
    // The faulted request counts as a hit too.
    EXPECT_EQ(server.Hits("/blob/6"), 2);
}

// Outside input never kills the server nor pins its memory: a 100,000-deep report is
// written as text, reports of a real size (64 KB) are taken, bodies over 1 MB get 413,
// and what the server keeps of each request is cut short.
TEST_F(ServerTest, HostileBodiesAreBoundedAndRealReportsFit) {
    ServerConfig cfg;
    cfg.reportFile = (tmp / "reports.log").string();
    ReferenceServer server(cfg);
    ASSERT_TRUE(server.Start());
    httplib::Client http("127.0.0.1", server.Port());
    http.set_read_timeout(20, 0);
    const std::string type = "application/x-www-form-urlencoded";
    // Uses httplib directly because the status code matters here, which the text helper does not
    // return. A missing response gives -1, so a crashed or hung server fails the comparison.
    auto post = [&](const std::string& path, const std::string& body) {
        auto r = http.Post(path.c_str(), body, type.c_str());
        return r ? r->status : -1;
    };
    // At 200,000 bytes this stays under the 1 MB body limit, so it is the nesting that gets tested
    // and not the size.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(post("/log/client_error", "data=" + deep), 200);
    // The report goes into the form body unescaped, which works because it contains no &, =, + or
    // %.
    std::string report = R"({"Error":"x","Log":")" + std::string(64 << 10, 'l') + R"("})";
    EXPECT_EQ(post("/log/client_error", "data=" + report), 200);
    EXPECT_EQ(post("/log/client_error", "data=" + std::string((1 << 20) + 1, 'b')), 413);
    // The control path needs real JSON, so the same deep text is refused here, while the log path
    // accepted it as text.
    EXPECT_EQ(post("/_control/faults", deep), 400);
    EXPECT_EQ(post("/echo", "k=" + std::string(100 << 10, 'v')), 200);  // the server is still up

    std::ifstream in(tmp / "reports.log");
    std::string first, second;
    ASSERT_TRUE(std::getline(in, first));
    ASSERT_TRUE(std::getline(in, second));
    EXPECT_EQ(first, nlohmann::json(deep).dump());  // too deep for JSON: kept as its text
    EXPECT_EQ(second, report);
    // Taken before the /blob/ requests below, so the last entry is the /echo post. Its value of
    // 102,400 bytes is kept as 16,384.
    auto seen = server.Requests();
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(seen.back().form.size(), 1u);
    EXPECT_EQ(seen.back().form[0].second.size(), 16u << 10);

    // /blob/ answers by value, however the number is spelled, and keeps nothing.
    auto a = http.Get("/blob/0010"), b = http.Get("/blob/10");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->body, b->body);
    EXPECT_EQ(a->body.size(), 10u);
    // Byte i of a blob is i * 31 modulo 256: for i = 9 that is 279, which leaves 23.
    EXPECT_EQ(static_cast<uint8_t>(a->body[9]), (9 * 31) & 0xFF);
}

TEST_F(ServerTest, FaultRuleNumbersAreClampedOrRefused) {
    std::string error;
    // Each number here lies outside its range and is pulled to the nearest limit. A negative
    // "after" becomes -1, a negative "ms" becomes 0, and 1.5e19 exceeds the 64-bit maximum of
    // about 9.22e18. Converting such doubles to an integer unchecked would be undefined behaviour.
    auto rules = Vantor::Server::FaultRule::ListFromText(
        R"([{"path":"/a","kind":"stall","ms":1e300,"after":-7},{"path":"/b","ms":-5,"after":1.5e19}])", error);
    ASSERT_TRUE(rules) << error;
    EXPECT_EQ((*rules)[0].ms, Vantor::Server::FaultRule::MaxStallMs);
    EXPECT_EQ((*rules)[0].after, -1);
    EXPECT_EQ((*rules)[1].ms, 0);
    EXPECT_EQ((*rules)[1].after, INT64_MAX);
    // These texts must give no list at all. 4294967296 is 2^32, which would wrap to 0 if it were
    // cut to 32 bits.
    for (const char* bad : {R"({"path":"/a","from":1e300})", R"({"path":"/a","to":4294967296})", R"({"path":"/a","status":"x"})",
                            R"({"path":"/a","kind":7})", "[[[[", R"({"port":1e300})"})
        EXPECT_FALSE(Vantor::Server::FaultRule::ListFromText(bad, error)) << bad;
    EXPECT_FALSE(ServerConfig::FromJson(nlohmann::json::parse(R"({"port":1e300})"), error));
    EXPECT_FALSE(ServerConfig::FromJson(nlohmann::json::parse(R"({"init":{"Time":1e300}})"), error));
}
