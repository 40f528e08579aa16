// Versioned downloads against the reference resource server on loopback, with a packaged
// folder and a data folder that persist across "runs" (fresh tasks).
#include <gtest/gtest.h>

#include <zlib.h>

#include <nlohmann/json.hpp>

#include "core/ObjectBus.h"
#include "lite/Exception.h"
#include "loading/CopyStreamTask.h"
#include "loading/DownloadResTask.h"
#include "loading/LoadingTasks.h"
#include "server/ReferenceServer.h"
#include "support/WebFixture.h"

using namespace Vantor::Kandu::Loading;
using Vantor::Kandu::Res::ResInfo;
using Vantor::Kandu::Res::ResInfoList;
using Vantor::Server::FaultRule;
using Vantor::Server::ReferenceServer;
using Vantor::Server::ServerConfig;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
    return b;
}

ResInfo RecordOf(const std::string& name, const Bytes& b, int32_t time = 100) {
    ResInfo r;
    r.name = name;
    r.crc = Vantor::Kandu::Res::Crc32(b);
    r.size = static_cast<int64_t>(b.size());
    r.time = time;
    return r;
}

class DownloadTest : public VantorTest::WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        LoadingTasks::ActiveTasks().clear();
        StartServer();
    }
    void TearDown() override {
        server.reset();
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        LoadingTasks::ActiveTasks().clear();
        WebFixture::TearDown();
    }
    void StartServer() {
        ServerConfig cfg;
        cfg.resDir = (tmp / "server").string();
        fs::create_directories(cfg.resDir);
        server = std::make_unique<ReferenceServer>(cfg);
        ASSERT_TRUE(server->Start());
        resURL = server->BaseURL() + "/res/";
    }
    static void Write(const fs::path& p, const Bytes& b) { WriteText(p, std::string(b.begin(), b.end())); }
    static Bytes Read(const fs::path& p) {
        std::string s = ReadText(p);
        return Bytes(s.begin(), s.end());
    }
    void Package(const std::string& name, const Bytes& b) {
        Write(tmp / "streaming" / name, b);
        WriteText(tmp / "streaming" / (name + ".ver"), RecordOf(name, b).ToString());
    }
    void Serve(const std::string& name, const Bytes& b) { Write(tmp / "server" / name, b); }
    fs::path Cached(const std::string& name) const { return tmp / "data" / "res" / name; }
    int Hits(const std::string& path) const { return server->Hits("/res/" + path); }

    // Runs the task in a set until the set's callback; the task's callback result.
    std::optional<Bytes> Run(const std::function<std::shared_ptr<DownloadResTask>(DownloadResTask::Callback)>& make) {
        int calls = 0;
        std::optional<Bytes> got;
        task = make([&](const DownloadResTask::Bytes& b) {
            ++calls;
            if (b) got = *b;
        });
        auto set = std::make_shared<LoadingTasks>();
        set->Add(task);
        bool ended = false;
        set->Start([&] { ended = true; });
        EXPECT_TRUE(RunUntil([&] { return ended; }));
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(task->IsDone());
        return got;
    }
    std::optional<Bytes> RunName(const std::string& name) {
        return Run([&](auto cb) { return DownloadResTask::New(name, resURL, "res/", cb); });
    }

    std::unique_ptr<ReferenceServer> server;
    std::string resURL;
    std::shared_ptr<DownloadResTask> task;
    const Bytes packaged = Pattern(300000, 1);
    const Bytes served = Pattern(310000, 2);
};

}  // namespace

// Packaged A, server B: the first run downloads B and caches it with its record; the next
// run takes the cached copy (the server, asked again, has the same crc); a task that
// wants A takes the packaged copy without asking anyone.
TEST_F(DownloadTest, ThreeSourcesAcrossTwoRuns) {
    Package("pkg.res", packaged);
    Serve("pkg.res", served);
    EXPECT_EQ(RunName("pkg.res"), served);
    EXPECT_EQ(task->ResType(), ResSourceType::Web);
    EXPECT_EQ(Read(Cached("pkg.res")), served);
    const std::string serverRecord = ReadText(Cached("pkg.res.ver"));
    EXPECT_EQ(ResInfo(serverRecord).crc, RecordOf("pkg.res", served).crc);
    EXPECT_EQ(Hits("pkg.res.ver"), 1);
    EXPECT_EQ(Hits("pkg.res." + std::to_string(RecordOf("", served).crc)), 1);

    EXPECT_EQ(RunName("pkg.res"), served);
    EXPECT_EQ(task->ResType(), ResSourceType::Local);
    EXPECT_FLOAT_EQ(task->Total(), 310000.0f / 1048576 / 10);
    EXPECT_EQ(Hits("pkg.res.ver"), 2);
    EXPECT_EQ(Hits("pkg.res." + std::to_string(RecordOf("", served).crc)), 1);

    EXPECT_EQ(Run([&](auto cb) { return DownloadResTask::New(RecordOf("pkg.res", packaged), resURL, "res/", cb); }),
              packaged);
    EXPECT_EQ(task->ResType(), ResSourceType::Streaming);
    EXPECT_EQ(Hits("pkg.res.ver"), 2);

    // Given a source, nothing is resolved.
    EXPECT_EQ(Run([&](auto cb) {
                  return DownloadResTask::New(ResSourceType::Local, RecordOf("pkg.res", served), resURL, "res/", cb);
              }),
              served);
    EXPECT_EQ(Hits("pkg.res.ver"), 2);
}

TEST_F(DownloadTest, ServerDownAfterTheFirstRun) {
    Package("pkg.res", packaged);
    Package("only.res", Pattern(1000, 9));
    Serve("pkg.res", served);
    EXPECT_EQ(RunName("pkg.res"), served);
    server->Stop();
    EXPECT_EQ(RunName("pkg.res"), served);
    EXPECT_EQ(task->ResType(), ResSourceType::Local);
    EXPECT_EQ(RunName("only.res"), Pattern(1000, 9));
    EXPECT_EQ(task->ResType(), ResSourceType::Streaming);
}

TEST_F(DownloadTest, ResetMidBodyWritesNoCache) {
    Serve("big.res", served);
    FaultRule f;
    f.path = "/res/big.res." + std::to_string(RecordOf("", served).crc);
    f.kind = FaultRule::Kind::Reset;
    f.after = 4096;
    f.from = 1;
    f.to = 0;
    server->AddFault(f);
    EXPECT_EQ(RunName("big.res"), std::nullopt);
    EXPECT_EQ(task->ResType(), ResSourceType::Web);
    EXPECT_EQ(Hits("big.res." + std::to_string(RecordOf("", served).crc)), 3);
    EXPECT_FALSE(fs::exists(Cached("big.res")));
    EXPECT_FALSE(fs::exists(Cached("big.res.ver")));
}

// A body that is not the file its record names (an error page, a cut body) is never cached.
TEST_F(DownloadTest, BodyThatDoesNotMatchItsRecordIsDropped) {
    const Bytes real = Pattern(5000, 3), page = Pattern(700, 4);
    WriteText(tmp / "server" / "bad.res.ver", RecordOf("bad.res", real).ToString());
    Serve("bad.res", page);
    EXPECT_EQ(RunName("bad.res"), std::nullopt);
    EXPECT_TRUE(log.Contains("Downloaded resource bad.res does not match its record (size 700/5000"));
    EXPECT_FALSE(fs::exists(Cached("bad.res")));
    EXPECT_FALSE(fs::exists(Cached("bad.res.ver")));
}

TEST_F(DownloadTest, CorruptCachedCopyIsReplaced) {
    Package("pkg.res", packaged);
    Serve("pkg.res", served);
    const std::string file = "pkg.res." + std::to_string(RecordOf("", served).crc);
    ASSERT_EQ(RunName("pkg.res"), served);

    // Same size, one byte changed: chosen, found wrong on load, fetched again.
    Bytes flipped = served;
    flipped[1234] ^= 0xFF;
    Write(Cached("pkg.res"), flipped);
    EXPECT_EQ(RunName("pkg.res"), served);
    EXPECT_EQ(Hits(file), 2);
    EXPECT_EQ(Read(Cached("pkg.res")), served);

    // Cut short: not chosen at all; the server's copy replaces it.
    Write(Cached("pkg.res"), Bytes(served.begin(), served.begin() + 1000));
    EXPECT_EQ(RunName("pkg.res"), served);
    EXPECT_EQ(task->ResType(), ResSourceType::Web);
    EXPECT_EQ(Hits(file), 3);
    EXPECT_EQ(Read(Cached("pkg.res")), served);
    EXPECT_TRUE(log.Contains("Cached resource res/pkg.res does not match its record, not used"));
}

// A server whose crc only names the version (it is not the CRC-32 of the file): a fresh
// download of the right size is taken (one warning), cached with the client's own check,
// and taken from the cache on the next run; a damaged cached copy fails that check and is
// fetched again, and the step then reports Web. Both ways a download takes: held, and
// streamed into its file.
TEST_F(DownloadTest, ServerCrcThatIsNoChecksumAndTheClientsOwnCheckOfTheCache) {
    const uint64_t streamAbove = DownloadResTask::StreamAbove;
    for (const uint64_t limit : {streamAbove, uint64_t(0)}) {
        SCOPED_TRACE(limit ? "held" : "streamed");
        DownloadResTask::StreamAbove = limit;
        const std::string name = limit ? "held.res" : "streamed.res";
        const uint32_t crc = RecordOf("", served).crc ^ 0x5A5A5A5Au;
        ResInfo rec = RecordOf(name, served);
        rec.crc = crc;
        WriteText(tmp / "server" / (name + ".ver"), rec.ToString());
        const std::string file = name + "." + std::to_string(crc);
        Serve(file, served);
        log.Clear();

        EXPECT_EQ(RunName(name), served);
        EXPECT_EQ(task->ResType(), ResSourceType::Web);
        int warnings = 0;
        for (const auto& m : log.Messages(Vantor::Sys::LogType::Info))
            warnings += m.find("[Warning] Downloaded resource " + name + " has the CRC-32") != std::string::npos;
        EXPECT_EQ(warnings, 1);
        EXPECT_FALSE(log.Contains("does not match"));
        EXPECT_EQ(Read(Cached(name)), served);
        EXPECT_EQ(ReadText(Cached(name + ".chk")),
                  std::to_string(served.size()) + " " + std::to_string(RecordOf("", served).crc));
        EXPECT_FALSE(fs::exists(Cached(name + ".part")));

        // The next run takes the cache: it passes the client's check, nothing is fetched.
        EXPECT_EQ(RunName(name), served);
        EXPECT_EQ(task->ResType(), ResSourceType::Local);
        EXPECT_EQ(Hits(file), 1);

        // Damaged in place (same size): found on load, fetched again, reported as Web.
        Bytes flipped = served;
        flipped[777] ^= 0x01;
        Write(Cached(name), flipped);
        log.Clear();
        EXPECT_EQ(RunName(name), served);
        EXPECT_EQ(task->ResType(), ResSourceType::Web);
        EXPECT_EQ(Hits(file), 2);
        EXPECT_EQ(Read(Cached(name)), served);
        EXPECT_TRUE(log.Contains("Cached resource " + name + " is damaged"));
        EXPECT_EQ(RunName(name), served);
        EXPECT_EQ(task->ResType(), ResSourceType::Local);
        EXPECT_EQ(Hits(file), 2);
    }
    DownloadResTask::StreamAbove = streamAbove;
}

// No source: "Cannot resolved resource : " with the name and the places tried, then the
// step ends as failed and the set finishes.
TEST_F(DownloadTest, UnresolvableAndRefusedNamesFail) {
    EXPECT_EQ(RunName("nothing.res"), std::nullopt);
    EXPECT_TRUE(task->Failed());
    EXPECT_EQ(task->Data(), nullptr);
    EXPECT_EQ(task->Total(), 0.01f);
    EXPECT_TRUE(log.Contains("Cannot resolved resource : nothing.res, streaming=file://" + (tmp / "streaming").string()));
    EXPECT_TRUE(log.Contains(", client=res/, web=" + resURL));

    for (const std::string& bad : std::vector<std::string>{"../escape.res", "/abs.res", "a\\b.res", std::string("nul\0.res", 8), "x/../../y"}) {
        log.Clear();
        EXPECT_EQ(RunName(bad), std::nullopt) << bad;
        EXPECT_TRUE(task->Failed());
        EXPECT_TRUE(log.Contains("Refused resource name : ")) << bad;
    }
    EXPECT_EQ(server->Requests().size(), 3u);  // only nothing.res.ver, three attempts
}

TEST_F(DownloadTest, CopyStreamTaskCopiesNewerPackagedFiles) {
    const Bytes b = Pattern(2048, 5);
    Package("copy.res", b);
    struct Case {
        const char* what;
        std::optional<int32_t> localTime;  // a data-folder copy with this record time
        bool localFile;
        bool copies;
    };
    const Case cases[] = {
        {"no local copy", std::nullopt, false, true},
        {"older local copy", 99, true, true},
        {"same time", 100, true, false},
        {"newer local copy", 101, true, false},
        {"record without its file", 100, false, true},
    };
    for (const Case& c : cases) {
        fs::remove_all(tmp / "data");
        const Bytes old = Pattern(10, 6);
        if (c.localTime) WriteText(tmp / "data" / "copy.res.ver", RecordOf("copy.res", old, *c.localTime).ToString());
        if (c.localFile) Write(tmp / "data" / "copy.res", old);
        auto t = std::make_shared<CopyStreamTask>(RecordOf("copy.res", b, 100));
        EXPECT_EQ(t->Total(), 2048.0f);
        EXPECT_EQ(t->IsDone(), !c.copies) << c.what;
        t->Start();
        EXPECT_TRUE(RunUntil([&] { return t->IsDone(); })) << c.what;
        EXPECT_EQ(t->Process(), 2048.0f);
        EXPECT_EQ(Read(tmp / "data" / "copy.res"), c.copies ? b : old) << c.what;
        if (c.copies) {
            EXPECT_EQ(ResInfo(ReadText(tmp / "data" / "copy.res.ver")).time, 100) << c.what;
        }
    }
    // A packaged file that cannot be read: done, nothing written.
    auto missing = std::make_shared<CopyStreamTask>(RecordOf("absent.res", b));
    missing->Start();
    EXPECT_TRUE(RunUntil([&] { return missing->IsDone(); }));
    EXPECT_FALSE(fs::exists(tmp / "data" / "absent.res"));
    CopyStreamTask empty;
    empty.Start();
    EXPECT_TRUE(empty.IsDone());
}

TEST(ResInfoTest, RecordsAndLists) {
    VantorTest::LogCapture log;
    ResInfo r(std::string(R"({"time":5,"name":"a.res","crc":4294967295,"size":12})"));
    EXPECT_EQ(r.crc, 4294967295u);
    EXPECT_EQ(r.size, 12);
    EXPECT_EQ(r.ToString(), R"({"time":5,"name":"a.res","crc":4294967295,"size":12})");  // the text it was read from
    r.text.reset();
    EXPECT_EQ(r.ToString(), R"({"name":"a.res","crc":4294967295,"size":12,"time":5})");
    EXPECT_EQ(ResInfo(std::optional<std::string>()).name, "");
    for (const char* bad : {"[1]", R"({"crc":-1})", R"({"crc":4294967296})", R"({"size":"9"})", "{", R"({"name":3})"})
        EXPECT_FALSE(ResInfo::Parse(bad)) << bad;

    ResInfoList list(std::string(R"([{"name":"x","crc":1},{"name":"y","size":2},{"name":"x","crc":3}])"));
    EXPECT_EQ(list.GetNameList(), (std::vector<std::string>{"x", "y", "x"}));
    EXPECT_EQ(list.GetInfo("x")->crc, 1u);
    EXPECT_EQ(list.GetInfo("z"), nullptr);
    list.text.reset();
    EXPECT_EQ(list.ToString(), R"([{"name":"x","crc":1,"size":0,"time":0},{"name":"y","crc":0,"size":2,"time":0},)"
                               R"({"name":"x","crc":3,"size":0,"time":0}])");
    EXPECT_THROW(ResInfoList(std::string("{}")), Vantor::Sys::FormatException);

    EXPECT_TRUE(ResInfo::IsSafeName("init.res"));
    EXPECT_TRUE(ResInfo::IsSafeName("ui/init.res"));
    for (const std::string& bad : std::vector<std::string>{"", "/etc/passwd", "..", "a/../b", "a\\b", std::string("a\0b", 3), "C:x"})
        EXPECT_FALSE(ResInfo::IsSafeName(bad)) << bad;
}

// Large data is checksummed in parts: the result is zlib's over the whole, at every
// split (part sizes that do and do not divide evenly).
TEST(ResCrc32, MatchesOnePassOfZlibAtEverySize) {
    const Bytes data = Pattern((17u << 20) + 5, 11);
    for (const size_t n : {size_t(0), size_t(1), (size_t(4) << 20) - 1, size_t(8) << 20, (size_t(8) << 20) + 3, data.size()}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Vantor::Kandu::Res::Crc32(std::span<const uint8_t>(data.data(), n)),
                  static_cast<uint32_t>(crc32_z(0, data.data(), n)));
    }
}
