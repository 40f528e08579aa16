// The web layer against the reference server on loopback, faults injected by the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <zlib.h>

#include <nlohmann/json.hpp>

#include "core/VantorEngine.h"
#include "engine/Assets.h"
#include "net/W3Wrapper.h"
#include "net/WebRequestWrapper.h"
#include "net/WebUtils.h"
#include "server/ReferenceServer.h"
#include "support/WebFixture.h"

using namespace Vantor::Kandu::Utils;
using Vantor::Kandu::Net::WWWForm;
using Vantor::Server::FaultRule;
using Vantor::Server::ReferenceServer;
using Vantor::Server::ServerConfig;
using Type = WebUtils::WebRequestType;

namespace {

std::string FormValue(const Vantor::Server::SeenRequest& r, const std::string& name) {
    for (auto& [k, v] : r.form)
        if (k == name) return v;
    return "<none>";
}

// The range from..to counts the requests for the path, starting at 1 with both ends included, and
// a `to` of 0 leaves it open: 1, 2 spoils the first two requests, 1, 0 spoils every one. Requests
// made before the rule was added count too. Settings that belong to one kind (status, ms, after)
// are filled in by the caller before AddFault.
FaultRule Fault(std::string path, FaultRule::Kind kind, int from, int to) {
    FaultRule f;
    f.path = std::move(path);
    f.kind = kind;
    f.from = from;
    f.to = to;
    return f;
}

}  // namespace

class WebLayerTest : public VantorTest::WebFixture {
protected:
    // The base class must go first, because `tmp` is used for the server's resource folder. The
    // folder exists before the server is built, and the address is read only once Start has
    // succeeded.
    void SetUp() override {
        WebFixture::SetUp();
        ServerConfig cfg;
        cfg.resDir = (tmp / "res").string();
        std::filesystem::create_directories(cfg.resDir);
        server = std::make_unique<ReferenceServer>(cfg);
        ASSERT_TRUE(server->Start());
        base = server->BaseURL();
    }
    // The server goes first, while the fixture that owns its resource folder is still set up.
    void TearDown() override {
        server.reset();
        WebFixture::TearDown();
    }

    // GetText and wait for its callback; the progress reports go to `progress`.
    std::optional<std::string> Text(const std::string& url, WebUtils::FormPtr form = nullptr, Type type = Type::Post) {
        // A separate flag is needed because a failed request also calls back, with nullopt; `got`
        // alone could not tell "failed" from "not answered yet".
        bool called = false;
        std::optional<std::string> got;
        WebUtils::GetText(url, form, [&](std::optional<std::string> t) { called = true; got = std::move(t); }, type,
                          [&](float p) { progress.push_back(p); });
        // EXPECT and not ASSERT, since a gtest ASSERT can return only from a void function. A wait
        // that runs out therefore marks the test failed and still returns nullopt.
        EXPECT_TRUE(RunUntil([&] { return called; }));
        return got;
    }

    std::unique_ptr<ReferenceServer> server;
    std::string base;
    // Reports add up over all Text calls of one test, so a test that checks the sequence of a
    // later request has to clear this first.
    std::vector<float> progress;
};

// The rule spoils requests 1 and 2, and the third gets through, which is the last attempt the
// layer makes. Each failed attempt logs one line, hence three requests but two errors.
TEST_F(WebLayerTest, TwoHttpErrorsThenTheBodyOnTheThirdAttemptWithTheSameCacheBuster) {
    auto f = Fault("/echo", FaultRule::Kind::Status, 1, 2);
    f.status = 500;
    server->AddFault(f);
    auto text = Text(base + "/echo");
    ASSERT_TRUE(text);
    EXPECT_EQ(nlohmann::json::parse(*text)["path"], "/echo");
    auto seen = server->Requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "POST");
    // Text was called without a form, so the layer made one to carry the cache-buster of a Post.
    // The loop below shows that the value is picked once per call and reused by the retries.
    EXPECT_NE(FormValue(seen[0], "_ts_"), "<none>");
    for (auto& r : seen) EXPECT_EQ(FormValue(r, "_ts_"), FormValue(seen[0], "_ts_"));
    auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Request Error : " + base + "/echo\nHTTP/1.1 500 Internal Server Error");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0f);
}

TEST_F(WebLayerTest, AStallAfterTheHeadersTimesOutAndTheNextAttemptSucceeds) {
    auto f = Fault("/blob/5000", FaultRule::Kind::Stall, 1, 1);
    // Far longer than the client's stall limit, so it is the client that gives up and not the
    // server that resumes. With `after` at 0 no byte of the body arrives before the stall.
    f.ms = 60000;
    f.after = 0;
    server->AddFault(f);
    bool called = false;
    std::optional<std::vector<uint8_t>> got;
    WebUtils::GetBytes(base + "/blob/5000", nullptr, [&](auto b) { called = true; got = std::move(b); });
    ASSERT_TRUE(RunUntil([&] { return called; }));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 5000u);
    EXPECT_EQ(server->Hits("/blob/5000"), 2);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"KanduWebRequest request timeout : " + base + "/blob/5000"});
}

// A trickle (one byte well within the stall time, for ever) is ended by the overall
// deadline of the attempt; the retry rule and the error path follow as for a stall.
TEST_F(WebLayerTest, ATrickleEndsAtTheAttemptDeadlineAndTheRetryRuleFollows) {
    // A changed copy is installed as a whole. The scale applies to the stall limit as well as to
    // the deadline: 60000 * 0.02 = 1200 ms, the figure that the log line below must show.
    auto s = *Vantor::Kandu::Net::Settings::Current();
    s.TimeScale = 0.02;         // this test's timings are set against the trickle's own
    s.RequestDeadline = 60000;  // 1,200 ms at that time scale; the stall time is 600 ms
    Vantor::Kandu::Net::Settings::SetCurrent(s);
    const std::string url = base + "/blob/5000";
    const std::string deadlineLine = "KanduWebRequest request deadline passed : " + url + " (1200 ms)";
    // The second round begins with the path already requested twice, which does not matter to its
    // rule: with `to` at 0 the range has no upper end.
    for (int to : {1, 0}) {  // the first attempt only, then every attempt
        SCOPED_TRACE(to);
        log.Clear();
        auto f = Fault("/blob/5000", FaultRule::Kind::Trickle, 1, to);
        // A byte every 150 ms comes four times within the 600 ms stall time, so the stall check
        // never fires. After the first 100 bytes the other 4900 would take about 735 s, far past
        // the 1.2 s deadline, so the deadline alone can end the attempt.
        f.ms = 150;
        f.after = 100;
        // The rule of the previous round has to go before the new one is added, so that each round
        // runs under exactly one rule.
        server->ClearFaults();
        server->AddFault(f);
        bool called = false;
        std::optional<std::vector<uint8_t>> got;
        std::vector<float> seen;
        WebUtils::GetBytes(url, nullptr, [&](auto b) { called = true; got = std::move(b); }, Type::Post,
                           [&](float p) { seen.push_back(p); });
        // When every attempt trickles, the callback comes only after three deadlines, at least 3.6
        // s, so this wait is given its own bound.
        ASSERT_TRUE(RunUntil([&] { return called; }, 15));
        if (to == 1) {
            ASSERT_TRUE(got);
            EXPECT_EQ(got->size(), 5000u);
            EXPECT_EQ(log.Errors(), std::vector<std::string>{deadlineLine});
        } else {
            EXPECT_FALSE(got);
            // The parentheses matter: this builds three copies of the line, one for each attempt.
            EXPECT_EQ(log.Errors(), std::vector<std::string>(3, deadlineLine));
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen.back(), 0.0f);
        }
    }
}

// A download into a file: the body is never held, the file holds it whole and the
// request gives its size and CRC-32; a first attempt that stalls midway is abandoned and
// the second writes a file of its own, which the first attempt's thread never touches.
TEST_F(WebLayerTest, ADownloadStreamsIntoItsFileAndARetryStartsItAfresh) {
    const std::string url = base + "/blob/3000000";
    std::optional<std::vector<uint8_t>> whole;
    bool called = false;
    WebUtils::GetBytes(url, nullptr, [&](auto b) { called = true; whole = std::move(b); });
    ASSERT_TRUE(RunUntil([&] { return called; }));
    ASSERT_TRUE(whole && whole->size() == 3000000u);

    // The plain read above was request 1 for this path, so the range 2..2 hits the first attempt
    // of the download, and its retry, request 3, runs clean.
    auto f = Fault("/blob/3000000", FaultRule::Kind::Stall, 2, 2);
    f.ms = 60000;
    // A third of the body is already on its way into a file when the attempt stalls. Leftovers of
    // it would show in the size, the checksum or the content checked below.
    f.after = 1000000;
    server->AddFault(f);
    const auto path = tmp / "download.part";
    called = false;
    uint64_t bytes = 0;
    uint32_t crc = 0;
    // Starts at 1 so that the later check for 0 passes only if the callback really read an empty
    // body.
    size_t held = 1;
    auto request = std::make_shared<Vantor::Kandu::Res::Load::WebRequestWrapper>(
        url, nullptr, [&](const std::shared_ptr<Vantor::Kandu::Net::WebRequest>& r) {
            called = true;
            // Null means that all attempts failed; the counters then keep their starting values
            // and the checks below fail.
            if (!r) return;
            bytes = r->downloadedBytes();
            crc = r->bodyCrc32();
            held = r->data().size();
        });
    // The target file is set before the coroutine starts, so that the first attempt already
    // streams into it.
    request->SetDownloadFile(path.string());
    Vantor::Kandu::Core::VantorEngine::StartCoroutine(request);
    ASSERT_TRUE(RunUntil([&] { return called; }));
    EXPECT_EQ(server->Hits("/blob/3000000"), 3);  // one whole read above, then two attempts
    EXPECT_EQ(bytes, 3000000u);
    EXPECT_EQ(held, 0u);
    // The expected checksum comes from the copy read into memory, so the two ways of receiving the
    // body are checked against each other. A start value of 0 is zlib's initial CRC-32, and
    // crc32_z takes its length as a size_t.
    EXPECT_EQ(crc, static_cast<uint32_t>(crc32_z(0, whole->data(), whole->size())));
    // The file is read only after this pause, so a late write by the first attempt's thread would
    // show up in the comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the abandoned thread winds down
    const std::string text = ReadText(path);
    EXPECT_TRUE(std::vector<uint8_t>(text.begin(), text.end()) == *whole);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"KanduWebRequest request timeout : " + url});
}

// Downloads into files keep to four connections per host: twelve at once against a server
// that holds each request before its headers reach it four at a time, and those waiting
// their turn (longer than the stall limit) are not taken for stalled.
TEST_F(WebLayerTest, DownloadsIntoFilesShareFourConnectionsPerHost) {
    auto s = Vantor::Kandu::Net::Settings::Defaults();
    // The twelve downloads run as three rounds of four, each held for 800 ms. The last round
    // starts after about 1.6 s, past the 1.5 s limit, so time spent queueing would be reported as
    // a stall if it were counted.
    s.TimeScale = 0.05;  // a stall limit of 1.5 s
    Vantor::Kandu::Net::Settings::SetCurrent(s);
    const std::string path = "/blob/200000";
    auto f = Fault(path, FaultRule::Kind::StallBeforeHeaders, 1, 0);
    f.ms = 800;  // well below the stall limit; the third round waits past it
    server->AddFault(f);
    int called = 0;
    std::vector<uint64_t> sizes;
    std::vector<std::shared_ptr<Vantor::Kandu::Res::Load::WebRequestWrapper>> requests;
    for (int i = 0; i < 12; ++i) {
        auto r = std::make_shared<Vantor::Kandu::Res::Load::WebRequestWrapper>(
            base + path, nullptr, [&](const std::shared_ptr<Vantor::Kandu::Net::WebRequest>& req) {
                ++called;
                // A failed download is recorded as size 0, so it breaks the comparison of sizes
                // below and does not go unnoticed.
                sizes.push_back(req ? req->downloadedBytes() : 0);
            });
        r->SetDownloadFile((tmp / ("file" + std::to_string(i))).string());
        Vantor::Kandu::Core::VantorEngine::StartCoroutine(r);
        requests.push_back(r);
    }
    ASSERT_TRUE(RunUntil([&] { return server->Hits(path) >= 4; }));
    // Checked while the first four are still held by the server: a fifth connection would already
    // have raised this count.
    EXPECT_EQ(server->Hits(path), 4);
    ASSERT_TRUE(RunUntil([&] { return called == 12; }));
    EXPECT_EQ(sizes, std::vector<uint64_t>(12, 200000));
    EXPECT_EQ(server->Hits(path), 12);  // no attempt was given up
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(WebLayerTest, AResetInTheMiddleOfTheBodyIsOneFailedAttempt) {
    auto f = Fault("/blob/300000", FaultRule::Kind::Reset, 1, 1);
    f.after = 100000;
    server->AddFault(f);
    bool called = false;
    std::optional<std::vector<uint8_t>> got;
    // As a Get, the request carries its cache-buster in the address. The server's fault rules and
    // hit counts still match on the path without the query.
    WebUtils::GetBytes(base + "/blob/300000", nullptr, [&](auto b) { called = true; got = std::move(b); }, Type::Get);
    ASSERT_TRUE(RunUntil([&] { return called; }));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 300000u);
    EXPECT_EQ(server->Hits("/blob/300000"), 2);
    auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    // Only the start is compared, because the value after "_ts_=" differs from run to run.
    EXPECT_TRUE(errors[0].starts_with("Request Error : " + base + "/blob/300000?_ts_=")) << errors[0];
}

TEST_F(WebLayerTest, AfterThreeFailedAttemptsTheCallbackGetsNullAndTheHandlerZero) {
    auto f = Fault("/echo", FaultRule::Kind::Status, 1, 0);
    f.status = 404;
    server->AddFault(f);
    EXPECT_EQ(Text(base + "/echo"), std::nullopt);
    EXPECT_EQ(server->Hits("/echo"), 3);
    // Exactly one report for the whole call: the failed attempts in between do not reach the
    // handler, only the final 0 does.
    EXPECT_EQ(progress, std::vector<float>{0.0f});
    EXPECT_EQ(log.Errors().size(), 3u);
}

TEST_F(WebLayerTest, ASelfSignedHttpsServerIsRefused) {
    const std::string cert = (tmp / "cert.pem").string(), key = (tmp / "key.pem").string();
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                            "subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ServerConfig cfg;
    cfg.tlsCert = cert;
    cfg.tlsKey = key;
    ReferenceServer tls(cfg);
    ASSERT_TRUE(tls.Start());
    ASSERT_TRUE(tls.BaseURL().starts_with("https://127.0.0.1:"));
    // Text takes a full address, so it works against this second server as well; the fixture's own
    // server plays no part here.
    EXPECT_EQ(Text(tls.BaseURL() + "/echo"), std::nullopt);
    EXPECT_EQ(tls.Hits("/echo"), 0);  // no request ever went past the handshake
    auto errors = log.Errors();
    // A refused certificate counts as an ordinary failed attempt and is tried again, which gives
    // three log lines.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("certificate"), std::string::npos) << errors[0];
}

TEST_F(WebLayerTest, AMissingLocalFileFailsOnceWithMissResource) {
    const std::string url = "file://" + (tmp / "absent.txt").string();
    EXPECT_EQ(Text(url), std::nullopt);
    auto errors = log.Errors();
    // One line means one attempt: unlike an HTTP failure, a missing local file is not retried.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Miss resource : " + url + "\n")) << errors[0];
    EXPECT_EQ(progress, std::vector<float>{0.0f});
}

TEST_F(WebLayerTest, ProgressRisesStrictlyThenEndsAtOneAlsoForABodyOfUnknownLength) {
    // The plain address gives a body of known length, "?chunked=1" one whose length is not
    // announced. Both go out as Post, which keeps the cache-buster out of the address under test.
    for (const std::string query : {"", "?chunked=1"}) {
        progress.clear();
        bool called = false;
        size_t size = 0;
        WebUtils::GetBytes(base + "/blob/4000000" + query, nullptr, [&](auto b) { called = true; size = b ? b->size() : 0; },
                           Type::Post, [&](float p) { progress.push_back(p); });
        ASSERT_TRUE(RunUntil([&] { return called; }));
        EXPECT_EQ(size, 4000000u);
        ASSERT_GE(progress.size(), 1u);
        EXPECT_EQ(progress.back(), 1.0f);
        // Strictly rising also rules out repeats, so a second report of 1.0 at the end would fail
        // here.
        for (size_t i = 1; i < progress.size(); ++i) EXPECT_LT(progress[i - 1], progress[i]) << query;
    }
}

TEST_F(WebLayerTest, CacheBusterGoesIntoTheAddressOrTheForm) {
    struct Case {
        std::string url, expected;
    } cases[] = {
        {"http://h/a", "http://h/a?_ts_=42"},
        {"http://h/a?x=1", "http://h/a?x=1&_ts_=42"},
        {"http://h/a?", "http://h/a?_ts_=42"},
        {"http://h/a?x?", "http://h/a?x?&_ts_=42"},
    };
    // The separator depends on the query so far: "?" if there is none, nothing if the address ends
    // right after its first "?", otherwise "&". In "a?x?" the last "?" is already part of the
    // query, so "&" is still needed. A fixed 42 in place of a clock value makes the results exact.
    for (auto& c : cases) {
        WebUtils::FormPtr form;
        EXPECT_EQ(WebUtils::AddCacheBuster(c.url, form, Type::Get, 42), c.expected);
        EXPECT_EQ(form, nullptr);
    }
    WebUtils::FormPtr form;
    // For a Post the address stays as it is and the form, passed in as null, is created to hold
    // the field.
    EXPECT_EQ(WebUtils::AddCacheBuster("http://h/a", form, Type::Post, 42), "http://h/a");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->Data(), "_ts_=42");

    // A Get with a caller's form is still a POST of that form, the buster in the address.
    auto callerForm = std::make_shared<WWWForm>();
    // The space, "+", "/" and "=" all have a meaning in form encoding, so the value arrives intact
    // only if it is escaped and unescaped correctly.
    callerForm->AddField("k", "a b+c/=");
    auto text = Text(base + "/echo?q=1", callerForm, Type::Get);
    ASSERT_TRUE(text);
    auto j = nlohmann::json::parse(*text);
    EXPECT_EQ(j["method"], "POST");
    EXPECT_EQ(j["form"], nlohmann::json::parse(R"([["k","a b+c/="]])"));
    // The caller's own query parameter stays in front and the cache-buster is appended after it.
    EXPECT_EQ(j["query"][0], nlohmann::json::parse(R"(["q","1"])"));
    EXPECT_EQ(j["query"][1][0], "_ts_");
}

TEST_F(WebLayerTest, URLResolveJoinsAndFoldsSlashes) {
    using Parts = std::vector<std::optional<std::string>>;
    struct Case {
        Parts parts;
        std::string expected;
    } cases[] = {
        {{" a//b\\ ", "/c//d"}, "a/b/c/d"},
        {{"http://host/", std::nullopt, "/x//y"}, "http://host/x/y"},
        {{"file:///data", "res\\init.res"}, "file:///data/res/init.res"},
        {{std::nullopt, "a", std::nullopt}, "a"},
        {{}, ""},
    };
    for (auto& c : cases) EXPECT_EQ(WebUtils::URLResolve(c.parts), c.expected);
    // The handler gets the finished address once and not each part, hence a single "!" at the end.
    WebUtils::URLResolveHandler = [](std::string s) { return s + "!"; };
    EXPECT_EQ(WebUtils::URLResolve({"a", "b"}), "a/b!");
    // The handler is shared by the whole process; left in place it would change the addresses of
    // later tests.
    WebUtils::URLResolveHandler = nullptr;
}

TEST_F(WebLayerTest, FireAndForgetPostIsSentOnceAndGivesUpOnAStall) {
    auto form = std::make_shared<WWWForm>();
    form->AddField("data", "{}");
    WebUtils::Request(base + "/echo", form);
    // Waiting for the active count to fall to 0 as well makes sure that the request is over before
    // the list of requests is inspected.
    ASSERT_TRUE(RunUntil([&] { return server->Hits("/echo") == 1 && Vantor::Kandu::Net::WebRequest::ActiveCount() == 0; }));
    auto seen = server->Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].form.size(), 1u);  // no cache-buster

    // The rule is open-ended, so a retry would stall too and be counted as a second hit.
    auto f = Fault("/stall", FaultRule::Kind::StallBeforeHeaders, 1, 0);
    f.ms = 60000;
    server->AddFault(f);
    WebUtils::Request(base + "/stall");
    ASSERT_TRUE(RunUntil([&] { return log.Contains("KanduWebRequest request timeout : " + base + "/stall"); }));
    // Extra frames after the time-out give a wrongly scheduled retry the chance to show itself.
    Frames(3);
    EXPECT_EQ(server->Hits("/stall"), 1);
}

TEST_F(WebLayerTest, TextRequestBlocksThroughItsAttempts) {
    auto f = Fault("/echo", FaultRule::Kind::Status, 1, 1);
    f.status = 503;
    server->AddFault(f);
    // No RunUntil here: the call itself returns the result, after having gone through the failed
    // first attempt and the second one.
    auto text = WebUtils::TextRequest(base + "/echo");
    ASSERT_TRUE(text);
    EXPECT_EQ(nlohmann::json::parse(*text)["method"], "GET");
    EXPECT_EQ(server->Hits("/echo"), 2);
    EXPECT_EQ(WebUtils::TextRequest(base + "/nothing-here"), std::nullopt);
}

TEST_F(WebLayerTest, CachedDownloadKeepsTheFileAndItsVersionInTheDataFolder) {
    const auto res = tmp / "res";
    // The server keeps a JSON version record under "<name>.ver" and the content under
    // "<name>.<version>". The client reads the record first and then asks for "pkg.bin.3".
    WriteText(res / "pkg.bin.ver", R"({"name":"pkg.bin","ver":"3","size":5,"mtime":0})");
    WriteText(res / "pkg.bin.3", "HELLO");
    auto fetch = [&](const std::string& url, const std::string& cacheFile, bool checkStream = false) {
        bool called = false;
        std::optional<std::vector<uint8_t>> got;
        WebUtils::GetCacheBytes(url, cacheFile, nullptr, [&](auto b) { called = true; got = std::move(b); }, Type::Post,
                                nullptr, checkStream);
        EXPECT_TRUE(RunUntil([&] { return called; }));
        // Null (failed) and an empty body stay different results; the case with size 0 at the end
        // depends on that.
        return got ? std::optional<std::string>(std::string(got->begin(), got->end())) : std::nullopt;
    };
    EXPECT_EQ(fetch(base + "/res/pkg.bin", "cache/pkg.bin"), "HELLO");
    EXPECT_EQ(ReadText(tmp / "data/cache/pkg.bin"), "HELLO");
    // The local version file holds just the version text, not the JSON record that the server
    // sent.
    EXPECT_EQ(ReadText(tmp / "data/cache/pkg.bin.ver"), "3");
    EXPECT_EQ(server->Hits("/res/pkg.bin.3"), 1);

    // The same version again comes from the cache.
    EXPECT_EQ(fetch(base + "/res/pkg.bin", "cache/pkg.bin"), "HELLO");
    EXPECT_EQ(server->Hits("/res/pkg.bin.3"), 1);
    // The version is asked for on every call, even when the content is then taken from the cache.
    EXPECT_EQ(server->Hits("/res/pkg.bin.ver"), 2);

    // No version answer: the local copy.
    auto f = Fault("/res/pkg.bin.ver", FaultRule::Kind::Status, 1, 0);
    server->AddFault(f);
    EXPECT_EQ(fetch(base + "/res/pkg.bin", "cache/pkg.bin"), "HELLO");
    EXPECT_TRUE(log.Contains("Cannot get ver info : " + base + "/res/pkg.bin.ver"));

    // A packaged copy of the wanted version is taken and cached instead of a download.
    WriteText(res / "pak.bin.ver", R"({"name":"pak.bin","ver":"5","size":6,"mtime":0})");
    // "SERVER" and "PACKED" are both six bytes long, as the record says, so the size fits either
    // source and only the text shows which one was used.
    WriteText(res / "pak.bin.5", "SERVER");
    WriteText(tmp / "streaming/pak.bin.ver", "5");
    WriteText(tmp / "streaming/pak.bin", "PACKED");
    EXPECT_EQ(fetch(base + "/res/pak.bin", "pak.bin", true), "PACKED");
    EXPECT_EQ(ReadText(tmp / "data/pak.bin"), "PACKED");
    EXPECT_EQ(server->Hits("/res/pak.bin.5"), 0);
    WriteText(tmp / "streaming/pak.bin.ver", "4");  // an older packaged version: the server's
    // Without its version file the cached copy no longer counts as version 5. Otherwise the
    // "PACKED" bytes stored a moment ago would be served from the cache and nothing would be
    // downloaded.
    std::filesystem::remove(tmp / "data/pak.bin.ver");
    EXPECT_EQ(fetch(base + "/res/pak.bin", "pak.bin", true), "SERVER");
    EXPECT_EQ(server->Hits("/res/pak.bin.5"), 1);

    // A size of 0 gives empty bytes and writes nothing.
    WriteText(res / "empty.bin.ver", R"({"name":"empty.bin","ver":"1","size":0,"mtime":0})");
    // No "empty.bin.1" exists on the server, so a download would fail and give null; the empty
    // result shows that the size in the record settles the matter.
    EXPECT_EQ(fetch(base + "/res/empty.bin", "cache/empty.bin"), "");
    EXPECT_FALSE(std::filesystem::exists(tmp / "data/cache/empty.bin"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "data/cache/empty.bin.ver"));
}

TEST_F(WebLayerTest, AWrapperMakesAtMostThreeAttemptsOverItsWholeLife) {
    auto f = Fault("/echo", FaultRule::Kind::Close, 1, 0);
    f.after = 0;
    server->AddFault(f);
    std::vector<std::string> seen;
    auto w = std::make_shared<Vantor::Kandu::Res::Load::WebRequestWrapper>(
        base + "/echo", nullptr, [&](const auto& req) { seen.push_back(req ? "request" : "null"); });
    Vantor::Kandu::Core::VantorEngine::StartCoroutine(w);
    ASSERT_TRUE(RunUntil([&] { return !seen.empty(); }));
    // Two more frames after the callback, so that a second callback or a fourth attempt would be
    // seen by the checks below.
    Frames(2);
    EXPECT_EQ(seen, std::vector<std::string>{"null"});
    EXPECT_EQ(w->connectCount(), 3);
    EXPECT_EQ(w->state(), Vantor::Kandu::Res::Load::WebRequestWrapper::StateType::End);
    // The wrapper has let go of its last request by the time it reaches End.
    EXPECT_EQ(w->request(), nullptr);
}

// A cached file's version record comes from the server: deep nesting and numbers out of
// range are refused, never dumped or converted blindly.
TEST(WebResInfoTest, OutsideRecordsAreBoundedAndRangeChecked) {
    // A version sent as a number is accepted and turned into text, so 7 reads as "7".
    auto ok = ParseResInfo(R"({"name":"a","ver":7,"size":5,"mtime":3})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->ver, "7");
    EXPECT_EQ(ok->size, 5);
    const std::string deep(100000, '[');
    // 1e300 and -1e19 lie outside the 64-bit range. 9223372036854775807 is the largest signed
    // 64-bit value and is refused as well, so the accepted range ends below it. "[1]" is valid
    // JSON but not an object, and "{" is cut short. The failure message quotes 40 characters,
    // since the nested text runs to 200,000.
    for (const std::string& bad : {R"({"ver":)" + deep + std::string(100000, ']') + "}", std::string(R"({"size":1e300})"),
                                  std::string(R"({"mtime":9223372036854775807})"), std::string(R"({"size":-1e19})"),
                                  std::string("[1]"), std::string("{")})
        EXPECT_FALSE(ParseResInfo(bad)) << bad.substr(0, 40);
}

// A texture request decodes the body into a new texture (both forms); a body that is no
// image, and a request that fails every attempt, give null.
TEST_F(WebLayerTest, TextureRequestsDecodeTheBodyOrGiveNull) {
    Engine::Texture2D source(3, 2);
    // The marked pixel sits in the corner farthest from (0, 0) of an image that is not square, so
    // swapped axes or a flipped row order would be noticed.
    source.SetPixel(2, 1, Engine::Color32{10, 20, 30, 255});
    const auto png = source.EncodeToPNG();
    WriteText(tmp / "res/pic.png.1", std::string(png.begin(), png.end()));  // kept under its versioned name
    auto f = Fault("/res/gone.png", FaultRule::Kind::Status, 1, 0);
    f.status = 404;
    server->AddFault(f);

    struct Got {
        bool called = false;
        std::shared_ptr<Engine::Texture2D> tex;
    };
    // The result lives in a shared object that the callback holds by value, so it stays valid
    // however long the request keeps the callback.
    auto fetch = [&](const std::string& path, bool withForm) {
        auto g = std::make_shared<Got>();
        auto cb = [g](std::shared_ptr<Engine::Texture2D> t) { g->called = true; g->tex = std::move(t); };
        // The overload with a form sends a POST even though this form has no fields; the one
        // without takes the request type as its last argument.
        if (withForm) WebUtils::GetTexture(base + path, std::make_shared<WWWForm>(), cb);
        else WebUtils::GetTexture(base + path, cb, Type::Get);
        EXPECT_TRUE(RunUntil([&] { return g->called; })) << path;
        return g->tex;
    };
    for (bool withForm : {false, true}) {
        auto tex = fetch("/res/pic.png.1", withForm);
        ASSERT_TRUE(tex) << withForm;
        EXPECT_EQ(tex->width(), 3);
        EXPECT_EQ(tex->height(), 2);
        EXPECT_EQ(tex->GetPixel(2, 1), (Engine::Color32{10, 20, 30, 255}));
    }
    EXPECT_EQ(server->Requests()[0].method, "GET");
    EXPECT_EQ(server->Requests()[1].method, "POST");
    EXPECT_TRUE(log.Errors().empty());

    // The echo answer is a successful response that is no image. The failure is therefore reported
    // through the engine's errors, and the text is compared only up to the path because a
    // cache-buster follows it.
    EXPECT_EQ(fetch("/echo", false), nullptr);
    ASSERT_EQ(engineErrors.size(), 1u);
    EXPECT_TRUE(engineErrors[0].starts_with("Cannot decode image " + base + "/echo")) << engineErrors[0];
    EXPECT_EQ(fetch("/res/gone.png", false), nullptr);
    EXPECT_EQ(server->Hits("/res/gone.png"), 3);
}

// The legacy twin: an HTTP error is a finished request with an error text, tried again;
// a stall is its own time-out; a local file gets one attempt; the callback gets the
// legacy object with the body.
TEST_F(WebLayerTest, LegacyTwinRetriesErrorsAndStallsAndHandsOverItsRequest) {
    using Vantor::Kandu::Res::Load::W3Wrapper;
    // The two rules are tied to different paths, so each of the runs below meets just its own
    // fault.
    auto status = Fault("/echo", FaultRule::Kind::Status, 1, 2);
    status.status = 500;
    server->AddFault(status);
    auto stall = Fault("/blob/5000", FaultRule::Kind::Stall, 1, 1);
    stall.ms = 60000;
    stall.after = 0;
    server->AddFault(stall);

    struct Outcome {
        bool called = false;
        std::optional<std::vector<uint8_t>> body;
        std::vector<float> progress;
    };
    // Runs one wrapper to its end and returns what its callbacks saw. If the request failed, `www`
    // is null and the body stays nullopt.
    auto start = [&](const std::string& url, std::shared_ptr<WWWForm> form) {
        auto o = std::make_shared<Outcome>();
        auto w = std::make_shared<W3Wrapper>(
            url, std::move(form),
            [o](const std::shared_ptr<Vantor::Kandu::Net::W3Request>& www) {
                o->called = true;
                if (www) o->body = www->bytes();
            },
            [o](float p) { o->progress.push_back(p); });
        Vantor::Kandu::Core::VantorEngine::StartCoroutine(w);
        EXPECT_TRUE(RunUntil([&] { return o->called; })) << url;
        // The callback fires before the coroutine has wound up; these frames let it reach End and
        // release its request.
        Frames(2);
        EXPECT_EQ(w->state(), W3Wrapper::StateType::End);
        EXPECT_EQ(w->www(), nullptr);
        return o;
    };

    auto form = std::make_shared<WWWForm>();
    form->AddField("a", "b c");
    auto echo = start(base + "/echo", form);
    ASSERT_TRUE(echo->body);
    EXPECT_EQ(nlohmann::json::parse(*echo->body)["path"], "/echo");
    EXPECT_EQ(server->Requests()[0].method, "POST");
    EXPECT_EQ(server->Hits("/echo"), 3);
    EXPECT_EQ(echo->progress.back(), 1.0f);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{
                                "Request Error : " + base + "/echo\nHTTP/1.1 500 Internal Server Error",
                                "Request Error : " + base + "/echo\nHTTP/1.1 500 Internal Server Error"}));
    const auto debug = log.Messages(Vantor::Sys::LogType::Debug);
    // The logged form has just the caller's field, with the space written as %20 and not as "+";
    // no cache-buster is added on this path.
    EXPECT_NE(std::find(debug.begin(), debug.end(), "[URL]" + base + "/echo, Data : a=b%20c"), debug.end());

    // The error checks compare the complete list, so the lines of the previous run have to be
    // cleared first.
    log.Clear();
    auto blob = start(base + "/blob/5000", nullptr);
    ASSERT_TRUE(blob->body);
    EXPECT_EQ(blob->body->size(), 5000u);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"WWW request timeout : " + base + "/blob/5000"});

    log.Clear();
    const std::string missing = "file://" + (tmp / "absent.txt").string();
    auto local = start(missing, nullptr);
    EXPECT_EQ(local->body, std::nullopt);
    EXPECT_EQ(local->progress, std::vector<float>{0.0f});
    ASSERT_EQ(log.Errors().size(), 1u);
    // The legacy wrapper reports a missing local file with its general error text, not with the
    // "Miss resource" line of the newer one.
    EXPECT_TRUE(log.Errors()[0].starts_with("Request Error : " + missing + "\n")) << log.Errors()[0];
}
