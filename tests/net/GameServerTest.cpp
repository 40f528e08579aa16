// The game-server client against an independent peer written in Python: the peer
// decodes and checks every request, and the client decodes the peer's answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/GameTime.h"
#include "net/GameServer.h"
#include "support/ChildProcess.h"
#include "support/WebFixture.h"

using Vantor::Kandu::Core::GameTime;
using Vantor::Kandu::Net::GameServer;
using Vantor::Kandu::Net::Settings;

namespace {
const std::string kUcid = "0123456789abcdef0123456789abcdef";
}

// Each test runs against a fresh Python peer. SetUp saves the settings in use to a file, hands
// that file to the peer so both sides hold the same keys, and reads the peer's port to build
// `base`. Tests then set the clock, send through a client and pump the fixture's loop until the
// answer arrives.
class GameServerTest : public VantorTest::WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        const auto settingsFile = tmp / "settings.json";
        WriteText(settingsFile, Settings::ToJsonText(*Settings::Current()));
        peer = std::make_unique<VantorTest::ChildProcess>(std::vector<std::string>{
            "python3", VANTOR_SOURCE_DIR "/tests/net/game_peer.py", settingsFile.string()});
        // The peer reports its port as a line of output, so reading it also waits until the peer
        // is up. If no line comes, the assertion ends SetUp here and `base` stays empty.
        auto port = peer->ReadLine();
        ASSERT_TRUE(port) << "the Python peer did not start";
        base = "http://127.0.0.1:" + *port;
        // The last stamp is static, so it outlives a client and would carry over from one test to
        // the next.
        GameServer::LastTimeStamp = 0;
    }
    void TearDown() override {
        // The peer is released before the base fixture is torn down, the reverse of the order in
        // SetUp.
        peer.reset();
        WebFixture::TearDown();
    }

    // Sends through `send` (which gets the callback) and waits for the answer.
    template <class Send>
    std::optional<std::string> Exchange(Send send) {
        // A separate flag is needed because an empty optional is itself a valid answer, meaning
        // the request failed; `got` alone could not tell that from no callback yet.
        bool called = false;
        std::optional<std::string> got;
        send([&](std::optional<std::string> a) { called = true; got = std::move(a); });
        EXPECT_TRUE(RunUntil([&] { return called; }));
        return got;
    }
    // The peer answers "peek" with a JSON account of the request as it decoded it. Without an
    // answer this returns a null JSON value, so the caller's comparisons fail instead of the
    // parser throwing.
    nlohmann::json Peek(GameServer& client, const std::string& data) {
        auto answer = Exchange([&](auto cb) { client.Request("peek", data, cb); });
        EXPECT_TRUE(answer);
        return answer ? nlohmann::json::parse(*answer) : nlohmann::json();
    }
    // The next request's stamp is exactly t (no frame passes before it is sent).
    static void ClockAt(int64_t t) { GameTime::Adjust(t, 0, true); }

    std::unique_ptr<VantorTest::ChildProcess> peer;
    std::string base;
};

TEST_F(GameServerTest, ThePeerDecodesTheFormAndChecksTheSignature) {
    // `ks` is the expected start offset in a 64-byte key: t div 100, mod 64. For 8250 that is 82
    // mod 64 = 18, and the act starts 32 bytes further on.
    struct Case {
        int64_t t;
        int ks;
    } cases[] = {
        {8250, 18},            // t div 100 = 82: data from offset 18, act from 50
        {6399, 63},            // the data offset wraps after its first byte, the act's at 95 mod 64
        {1722334455667, 44},   // an epoch time: 17223344556 mod 64
    };
    auto client = GameServer::FromSettings(base + "/game", kUcid, 7);
    client.User = "player-1";
    for (auto& c : cases) {
        // Stamps must rise, so without this reset the second case, 6399, would be sent as 8251,
        // one past the first case's stamp.
        GameServer::LastTimeStamp = 0;
        ClockAt(c.t);
        const std::string data = R"({"name":"Zoë 😀","list":[1,2]})";
        auto j = Peek(client, data);
        EXPECT_EQ(j["t"], c.t);
        EXPECT_EQ(j["ks"], c.ks);
        // The stamp also picks the key out of the table of 32: 8250 mod 32 = 26.
        EXPECT_EQ(j["keyIndex"], c.t % 32);
        EXPECT_EQ(j["act"], "peek");
        EXPECT_EQ(j["data"], data);
        EXPECT_EQ(j["signOk"], true);
        EXPECT_EQ(j["c"], kUcid);
        EXPECT_EQ(j["r"], "7");
        EXPECT_EQ(j["u"], "player-1");
        // Arrays compare element by element, so this fixes the order of the form fields as well as
        // their names.
        EXPECT_EQ(j["fields"], nlohmann::json::parse(R"(["a","d","t","c","r","p","u","s","_ts_"])"));
    }
    // Base64 of scrambled bytes is full of "+", "/" and "="; they arrive intact.
    for (size_t n = 0; n < 12; ++n) {
        // The text is 7 + n bytes long in UTF-8, so twelve lengths go through the three Base64
        // endings four times: 7 bytes end in "==", 8 in "=", 9 in no padding.
        const std::string data = "?&=+ " + std::string(n, 'x') + "é";
        EXPECT_EQ(Peek(client, data)["data"], data);
    }
}

TEST_F(GameServerTest, StampsRiseStrictlyWithinOneMillisecondAndAfterTheClockGoesBack) {
    auto client = GameServer::FromSettings(base + "/game", kUcid, 1);
    ClockAt(500000);
    int answers = 0;
    // No frame passes between these sends, so the clock reads 500000 for all three; the later two
    // are stamped one above the stamp before.
    for (int i = 0; i < 3; ++i) client.Request("note", std::to_string(i), [&](auto) { ++answers; });
    ClockAt(400000);  // set back by the server time
    client.Request("note", "3", [&](auto) { ++answers; });
    // The history is requested after the four answers are in, so the peer has recorded each note
    // by then.
    ASSERT_TRUE(RunUntil([&] { return answers == 4; }));
    auto history = Exchange([&](auto cb) { client.Request("history", "", cb); });
    ASSERT_TRUE(history);
    // Keyed by the note's text, because requests in flight together may reach the peer in another
    // order than they were sent.
    std::map<std::string, int64_t> stamps;
    for (auto& h : nlohmann::json::parse(*history)) stamps[h["data"]] = h["t"];
    EXPECT_EQ(stamps, (std::map<std::string, int64_t>{{"0", 500000}, {"1", 500001}, {"2", 500002}, {"3", 500003}}));
}

TEST_F(GameServerTest, JsonFormsPairsAndLogRecords) {
    auto client = GameServer::FromSettings(base + "/game", kUcid, 1);
    using Value = GameServer::Value;
    // The arguments after the callback are name and value in turn. The empty name in third place
    // ends the list, so both 3 and the later "late" pair are dropped.
    auto pairs = Exchange([&](auto cb) {
        client.Request("pairs", cb, "n", Value(1), "s", Value("x"), std::nullopt, Value(3), "late", Value(4));
    });
    EXPECT_EQ(pairs, R"({"n":1,"s":"x"})");  // pairs stop at the first missing name
    auto all = Exchange([&](auto cb) {
        client.Request("pairs", cb, "null", Value(), "b", Value(true), "ints", Value(std::vector<int32_t>{1, 2}),
                       "f", Value(1.5f), "strs", Value(std::vector<std::string>{"a"}));
    });
    EXPECT_EQ(all, R"({"null":null,"b":true,"ints":[1,2],"f":1.5,"strs":["a"]})");

    nlohmann::ordered_json obj;
    obj["a"] = 1;
    // The log text is the prefix followed directly by the JSON, giving x{"a":1}. The pair form
    // below turns its values into strings first: 2 becomes "2", null becomes "" and false becomes
    // "False".
    client.SendLog("x", obj);
    client.SendLog("y", "n", Value(2), "none", Value(), "b", Value(false));
    // SendLog takes no callback here, so the test waits until no web request is active before it
    // asks for the history.
    ASSERT_TRUE(RunUntil([] { return Vantor::Kandu::Net::WebRequest::ActiveCount() == 0; }));
    auto history = Exchange([&](auto cb) { client.Request("history", "", cb); });
    ASSERT_TRUE(history);
    auto h = nlohmann::json::parse(*history);
    ASSERT_GE(h.size(), 2u);
    // The history also holds the "pairs" requests, hence the filter on act; a set makes the
    // arrival order of the two logs irrelevant.
    std::set<std::string> logs;
    for (auto& e : h)
        if (e["act"] == "log") logs.insert(e["data"].get<std::string>());
    EXPECT_EQ(logs, (std::set<std::string>{R"(x{"a":1})", R"(y{"n":"2","none":"","b":"False"})"}));
}

TEST_F(GameServerTest, AnswersTheCallerSees) {
    auto client = GameServer::FromSettings(base + "/game", kUcid, 1);
    EXPECT_EQ(Exchange([&](auto cb) { client.Request("echo", "héllo ✓", cb); }), "héllo ✓");
    // An empty answer arrives as an empty string, distinct from the missing value that a failed
    // decode or a failed request gives.
    EXPECT_EQ(Exchange([&](auto cb) { client.Request("empty", "", cb); }), "");
    EXPECT_EQ(Exchange([&](auto cb) { client.Request("html", "", cb); }), std::nullopt);
    EXPECT_TRUE(log.Contains("DecodeBase64() Error: <html>"));

    GameServer failing = GameServer::FromSettings(base + "/fail", kUcid, 1);
    EXPECT_EQ(Exchange([&](auto cb) { failing.Request("echo", "x", cb); }), std::nullopt);

    // Without a key table act and data go in plain text and the answer is plain Base64.
    GameServer plain(base + "/plain", Settings::Current()->ServerKey, kUcid, 1);
    // A missing answer is parsed as an empty object, so the checks below fail rather than the
    // parser throwing.
    auto j = nlohmann::json::parse(Exchange([&](auto cb) { plain.Request("peek", "plain data", cb); }).value_or("{}"));
    EXPECT_EQ(j["act"], "peek");
    EXPECT_EQ(j["data"], "plain data");
    EXPECT_EQ(j["signOk"], true);
}

TEST_F(GameServerTest, NothingIsSentWithoutIdentityOrActionButTheCallerHearsBack) {
    GameServer anonymous = GameServer::FromSettings(base + "/game", "", 1);
    std::vector<std::string> got;
    anonymous.Request("echo", "x", [&](auto a) { got.push_back(a ? *a : "null"); });
    // There is no RunUntil before this check: a refused request calls back before Request returns.
    EXPECT_EQ(got, std::vector<std::string>{"null"});
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"UCID is empty"});

    auto client = GameServer::FromSettings(base + "/game", kUcid, 1);
    client.Request("", [&](auto a) { got.push_back(a ? *a : "null"); }, "k", GameServer::Value(1));
    EXPECT_EQ(got, (std::vector<std::string>{"null", "null"}));
    EXPECT_EQ(GameServer::LastTimeStamp, 0);  // no stamp was taken: nothing was sent
}

TEST_F(GameServerTest, SignatureIsLowercaseHexMd5) {
    // The expected values are the plain MD5 digests of the same texts, so MakeSign itself mixes in
    // no key; whatever is to be signed must already be in its argument.
    EXPECT_EQ(GameServer::MakeSign(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(GameServer::MakeSign("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}
