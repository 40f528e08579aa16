// Start-up end to end: the client program against the reference server on loopback,
// with the demo's packages, step by step and through its failure branches.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "game/StartupScene.h"
#include "lite/DataUtils.h"
#include "lite/PropsSaveData.h"
#include "lite/TextFilesSource.h"
#include "lite/Settings.h"
#include "lite/ZipUtils.h"
#include "server/ReferenceServer.h"
#include "support/ChildProcess.h"
#include "support/EngineFixture.h"

namespace fs = std::filesystem;

namespace {

// What one run of the client left behind. The code stays -1 until the process has been stopped.
// Has() searches line by line, so a text that spans two lines is not found.
struct ClientRun {
    int code = -1;
    std::vector<std::string> lines;
    bool Has(const std::string& part) const {
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::string Text() const {
        std::string s;
        for (auto& l : lines) s += l + "\n";
        return s;
    }
};

// Gives each test its own folder with resources, server files, client data and settings. The
// members are public because the failure cases below are plain lambdas that call them from outside
// the class.
class StartupTest : public ::testing::Test {
public:
    void SetUp() override {
        std::random_device rd;
        // The random suffix keeps tests that run at the same time in separate processes out of
        // each other's folders.
        dir = fs::temp_directory_path() / ("vantor_startup_" + std::to_string(rd()));
        // Also creates the parent folder, which the two copies below need: a recursive copy makes
        // the target folder but not the one above it.
        fs::create_directories(dir / "data");
        fs::copy(fs::path(VANTOR_SOURCE_DIR) / "demo" / "Resources", dir / "resources", fs::copy_options::recursive);
        fs::copy(fs::path(VANTOR_BINARY_DIR) / "demo" / "server" / "res", dir / "res", fs::copy_options::recursive);
        // The web layer's waits, scaled down for the failure branches.
        auto s = Vantor::Kandu::Net::Settings::Defaults();
        // With a wait factor of 1, a wait of 10 seconds shrinks to 0.2. The factor stretches this
        // again where the tests themselves are given more time.
        s.TimeScale = 0.02 * VantorTest::kWaitFactor;
        std::ofstream(dir / "settings.json") << Vantor::Kandu::Net::Settings::ToJsonText(s);
    }
    void TearDown() override {
        // The server goes first, since it serves files from the folder and writes its report
        // there. The error_code overload then keeps a failed removal from throwing out of
        // TearDown.
        server.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Files below res must be in place before this call if the run depends on them. ver.json is
    // written after Start, because the address comes from the running server.
    void StartServer(Vantor::Server::InitConfig init = {}) {
        Vantor::Server::ServerConfig cfg;
        cfg.resDir = (dir / "res").string();
        cfg.reportFile = (dir / "reports.log").string();
        cfg.init = init;
        server = std::make_unique<Vantor::Server::ReferenceServer>(cfg);
        ASSERT_TRUE(server->Start());
        PointAt(server->BaseURL() + "/init");
    }
    // Serves the start-up package built from tests/game/packages/<name>.cs as init.res.
    void UsePackage(const std::string& name) {
        // SetUp has already copied the demo's init.res to this place, so the copy must be allowed
        // to replace it.
        fs::copy_file(fs::path(VANTOR_GAME_TEST_PACKAGES) / name / "init.res", dir / "res" / "init.res",
                      fs::copy_options::overwrite_existing);
        StartServer();
    }
    // Starts from the demo's ver.json on each call, so nothing from an earlier call survives. A
    // test that wants a release build has to call this after StartServer, which would otherwise
    // write the file again without the flag.
    void PointAt(const std::string& initURL, bool release = false) {
        auto ver = nlohmann::ordered_json::parse(std::ifstream(VANTOR_SOURCE_DIR "/demo/Resources/ver.json"));
        ver["InitURL"] = initURL;
        if (release) ver["IsRelease"] = true;
        std::ofstream(dir / "resources" / "ver.json") << ver.dump(2);
    }
    // Runs the client once and returns when its output has ended. The lines are drained before
    // Stop collects the exit code, so the last messages are not lost.
    ClientRun Client() {
        VantorTest::ChildProcess p({VANTOR_CLIENT, "--resources", (dir / "resources").string(), "--data",
                                    (dir / "data").string(), "--settings", (dir / "settings.json").string(), "--fps",
                                    "0", "--seconds", "20"});
        ClientRun r;
        while (auto line = p.ReadLine(30)) r.lines.push_back(*line);
        r.code = p.Stop();
        return r;
    }
    // Reads the client's own store from the test process, so call it after Client() has returned.
    // The default key fits because the settings written in SetUp change nothing but the time
    // scale. A missing key gives an empty optional.
    std::optional<std::string> Stored(const std::string& key) {
        auto src = std::make_shared<Vantor::Persist::Source::TextFilesSource>(
            (dir / "data" / "sys").string(), Vantor::Kandu::Net::Settings::Defaults().SysDataKey);
        return src->Get(key);
    }
    fs::path dir;
    std::unique_ptr<Vantor::Server::ReferenceServer> server;
};

}  // namespace

TEST_F(StartupTest, TwoRunsKeepTheIdentityCountRunsAndReuseThePackages) {
    StartServer();
    ClientRun first = Client();
    ASSERT_EQ(first.code, 0) << first.Text();
    EXPECT_TRUE(first.Has("[Demo] Zelk.Tarvo.InitMain.Main: the game's entry point runs")) << first.Text();
    EXPECT_TRUE(first.Has("[Demo] Table data_item: 6 ItemData records"));
    EXPECT_TRUE(first.Has("[Demo] MapScene.OnStart"));
    EXPECT_TRUE(first.Has("the game's entry point Zelk.Tarvo.InitMain.Main ran"));
    auto ucid = Stored("ucid");
    ASSERT_TRUE(ucid);
    EXPECT_TRUE(StartupScene::IsValidUCID(*ucid));
    EXPECT_EQ(Stored("runs"), "1");
    EXPECT_TRUE(fs::exists(dir / "data" / "res" / "init.res"));
    EXPECT_TRUE(fs::exists(dir / "data" / "res" / "ui_init.res.ver"));

    // The init request as the server decoded it: signed, the device description in order.
    auto calls = server->Calls();
    // Stops the test before calls[0] is read from an empty list.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].act, "init");
    EXPECT_TRUE(calls[0].signOk);
    EXPECT_EQ(calls[0].ucid, *ucid);
    EXPECT_EQ(calls[0].runs, "1");
    auto desc = nlohmann::ordered_json::parse(calls[0].data);
    // The first key has this meaning only with ordered_json; the plain json type sorts its keys
    // and would lose the order in which they were sent.
    EXPECT_EQ(desc.begin().key(), "OS");
    EXPECT_EQ(desc["UCID"], *ucid);
    EXPECT_EQ(desc["VerGameID"], "demo");
    // The memory size travels as text and the build version as a number, and both kinds are part
    // of the request's form.
    EXPECT_TRUE(desc["MemorySize"].is_string());
    EXPECT_TRUE(desc["VerBuildVersion"].is_number());
    // Taken between the two runs. The second run must add nothing to this sum, however many
    // requests the first one needed.
    const int fileHits = server->Hits("/res/init.res.*") + server->Hits("/res/ui_init.res.*");

    ClientRun second = Client();
    ASSERT_EQ(second.code, 0) << second.Text();
    // The same identity and a run count of 2 show that the second process read the first one's
    // store instead of starting a new one.
    EXPECT_EQ(Stored("ucid"), ucid);
    EXPECT_EQ(Stored("runs"), "2");
    EXPECT_EQ(server->Hits("/res/init.res.*") + server->Hits("/res/ui_init.res.*"), fileHits);  // from the cache
    EXPECT_TRUE(second.Has("[Startup] Package init.res from Local")) << second.Text();
}

// Each branch that cannot go on: a fresh folder and server per case, the error scene
// with the cause as the client's verdict, exit status 3, and a report exactly when the
// init answer named a log endpoint.
struct FailureCase {
    // arrange prepares the folder and the server, message is the cause expected after "start-up
    // failed: ", and reported says whether the server must have received a report.
    const char* name;
    std::function<void(StartupTest&)> arrange;
    std::string message;
    bool reported;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; without it a
// failing case would be shown as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class StartupFailureTest : public StartupTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailureTest, EndsInTheErrorSceneWithItsCause) {
    const FailureCase& c = GetParam();
    // Runs after SetUp and before the client starts, so it can replace files or leave the server
    // out altogether.
    c.arrange(*this);
    ClientRun r = Client();
    EXPECT_EQ(r.code, 3) << r.Text();
    EXPECT_TRUE(r.Has("start-up failed: " + c.message)) << r.Text();
    EXPECT_FALSE(r.Has("the game's entry point Zelk.Tarvo.InitMain.Main ran")) << r.Text();
    // The file is read as soon as the client has ended, without waiting, so the client must have
    // delivered its report before it exits. An empty file counts as no report.
    const bool reported = fs::exists(dir / "reports.log") && fs::file_size(dir / "reports.log") > 0;
    EXPECT_EQ(reported, c.reported);
}

// A release build logs at info level: no debug line, and so never the plain request data
// beside its scrambled form.
TEST_F(StartupTest, AReleaseBuildLogsAtInfoLevel) {
    StartServer();
    // Repeats the address because this call replaces the whole file that StartServer has just
    // written.
    PointAt(server->BaseURL() + "/init", true);
    ClientRun r = Client();
    ASSERT_EQ(r.code, 0) << r.Text();
    EXPECT_TRUE(r.Has("the game's entry point Zelk.Tarvo.InitMain.Main ran")) << r.Text();
    EXPECT_FALSE(r.Has("[Debug]")) << r.Text();
    EXPECT_FALSE(r.Has("[HttpReqeust]")) << r.Text();
    EXPECT_FALSE(r.Has("\"DeviceModel\"")) << r.Text();
}

// A server time the clock cannot take is a bad init answer: the error scene, not a clock
// set to the year 292 million.
TEST_F(StartupTest, AServerTimeFarFromTheDevicesIsABadAnswer) {
    Vantor::Server::InitConfig c;
    c.Time = INT64_MAX;
    StartServer(c);
    ClientRun r = Client();
    EXPECT_EQ(r.code, 3) << r.Text();
    // The player sees the same text as with an unreachable server; the log line checked next is
    // what tells the two causes apart.
    EXPECT_TRUE(r.Has("start-up failed: Network error, please check your network. Code:init")) << r.Text();
    EXPECT_TRUE(r.Has("Init answer is not an init record: Time is too far from the device's clock")) << r.Text();
}

// A script package whose assembly is stored (not compressed) is run from the package's
// own bytes; one whose stored assembly is damaged ends start-up naming the cause.
TEST_F(StartupTest, AStoredAssemblyRunsInPlaceAndADamagedOneIsNamed) {
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const auto dll = read(fs::path(VANTOR_BINARY_DIR) / "demo" / "Demo.dll");
    const auto mdb = read(fs::path(VANTOR_BINARY_DIR) / "demo" / "Demo.dll.mdb");
    ASSERT_FALSE(dll.empty());
    // Entry "0" is the assembly, stored byte for byte; entry "1" holds the debug symbols and goes
    // through the ordinary Add.
    auto package = Vantor::Utils::ZipUtils::Create([&](Vantor::Utils::ZipArchive* z) {
        Vantor::Utils::ZipUtils::AddStored(z, "0", dll);
        Vantor::Utils::ZipUtils::Add(z, "1", mdb);
    });
    // Finding the assembly unchanged inside the archive proves that it was stored, and gives the
    // offset at which it is damaged later.
    const auto at = std::search(package.begin(), package.end(), dll.begin(), dll.end());
    ASSERT_NE(at, package.end());
    // Takes the bytes by value: the encoding works in place, and the plain package is needed again
    // for the second, damaged version.
    auto write = [&](std::vector<uint8_t> bytes) {
        Vantor::Utils::DataUtils::XorEncode(bytes, Vantor::Kandu::Net::Settings::Defaults().SysDataKey);
        std::ofstream(dir / "res" / "init.res", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write(package);
    StartServer();
    ClientRun run = Client();
    EXPECT_EQ(run.code, 0) << run.Text();
    EXPECT_TRUE(run.Has(" mode, " + std::to_string(dll.size()) + " bytes")) << run.Text();
    EXPECT_TRUE(run.Has("[Demo] Zelk.Tarvo.InitMain.Main: the game's entry point runs")) << run.Text();

    // Starts over by hand within the test. The new folder has no cached package, so the second
    // client must fetch the damaged one; the final TearDown then cleans up this second folder.
    TearDown();
    SetUp();
    package[static_cast<size_t>(at - package.begin()) + dll.size() / 2] ^= 0x10;
    // One bit in the middle of the assembly has been flipped. The archive's structure and sizes
    // stay intact, so the checksum is what notices it.
    write(package);
    StartServer();
    run = Client();
    EXPECT_EQ(run.code, 3) << run.Text();
    EXPECT_TRUE(run.Has("start-up failed: The script package init.res is damaged (CRC-32 mismatch in file \"0\" of "
                        "archive \"init.res\")"))
        << run.Text();
}

// A server whose crc names the version but is not the file's CRC-32 still starts the game
// (one warning); a cached package damaged in place is fetched again, and the start-up
// line says so; the next run takes the cache.
TEST_F(StartupTest, AServerCrcThatIsNoChecksumAndADamagedCachedPackage) {
    const fs::path package = dir / "res" / "init.res";
    nlohmann::ordered_json rec;
    rec["name"] = "init.res";
    rec["crc"] = 12345;
    // The true size, so that the checksum is the one value in the record that disagrees with the
    // file.
    rec["size"] = fs::file_size(package);
    rec["time"] = 100;
    std::ofstream(dir / "res" / "init.res.ver") << rec.dump();
    StartServer();
    ClientRun first = Client();
    ASSERT_EQ(first.code, 0) << first.Text();
    EXPECT_TRUE(first.Has("[Warning] Downloaded resource init.res has the CRC-32")) << first.Text();
    EXPECT_TRUE(first.Has("[Startup] Package init.res from Web")) << first.Text();

    const fs::path cached = dir / "data" / "res" / "init.res";
    std::fstream f(cached, std::ios::in | std::ios::out | std::ios::binary);
    // Reads one byte, then seeks back to the same place, as the read moved the position and a file
    // stream needs a seek between reading and writing. Flipping a bit is sure to change the byte,
    // while the size stays the same.
    f.seekg(100);
    const char c = static_cast<char>(f.get());
    f.seekp(100);
    f.put(static_cast<char>(c ^ 0x40));
    // Closing writes the change to disk before the next client opens the file.
    f.close();
    ClientRun second = Client();
    ASSERT_EQ(second.code, 0) << second.Text();
    EXPECT_TRUE(second.Has("Cached resource init.res is damaged")) << second.Text();
    EXPECT_TRUE(second.Has("[Startup] Package init.res from Web")) << second.Text();

    ClientRun third = Client();
    ASSERT_EQ(third.code, 0) << third.Text();
    EXPECT_TRUE(third.Has("[Startup] Package init.res from Local")) << third.Text();
    // The run from the cache must be silent too: a server crc that is no checksum may not raise
    // its warning on each start.
    EXPECT_FALSE(third.Has("[Warning]")) << third.Text();
}

// NoServer is the one case without a report, since no init answer arrived to name a log endpoint.
// In the others the init request succeeds and start-up stops at a later point. The last argument
// turns the case name into the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Branches, StartupFailureTest,
    ::testing::Values(
        FailureCase{"NoServer", [](StartupTest& t) { t.PointAt("http://127.0.0.1:1/init"); },
                    "Network error, please check your network. Code:init", false},
        FailureCase{"ErrorText",
                    [](StartupTest& t) {
                        Vantor::Server::InitConfig c;
                        // The server's own text is shown as the cause, word for word.
                        c.Error = "Server closed";
                        t.StartServer(c);
                    },
                    "Server closed", true},
        FailureCase{"EmptyResourceEndpoint",
                    [](StartupTest& t) {
                        Vantor::Server::InitConfig c;
                        c.ResURL = "";
                        t.StartServer(c);
                    },
                    "Init.ResURL is empty", true},
        FailureCase{"MissingPackage",
                    [](StartupTest& t) {
                        // The init answer still arrives, so the failure belongs to the download of
                        // the package and not to the first request.
                        fs::remove(t.dir / "res" / "init.res");
                        t.StartServer();
                    },
                    "Cannot load the init package init.res", true},
        FailureCase{"PackageWithAnotherKey",
                    [](StartupTest& t) {
                        // 700 bytes that are no package replace the UI file. It can be downloaded,
                        // so start-up gets as far as opening it, and the message names the UI
                        // package.
                        std::ofstream(t.dir / "res" / "ui_init.res", std::ios::binary | std::ios::trunc)
                            << std::string(700, 'x');
                        t.StartServer();
                    },
                    "Cannot open the UI package ui_init", true},
        FailureCase{"NoEntryType", [](StartupTest& t) { t.UsePackage("NoEntry"); },
                    "Cannot find Scv static Zelk.Tarvo.InitMain.Main()", true},
        FailureCase{"NoEntryMethod", [](StartupTest& t) { t.UsePackage("NoMain"); },
                    "Cannot find Scv static Zelk.Tarvo.InitMain.Main()", true},
        FailureCase{"EntryPointThrows", [](StartupTest& t) { t.UsePackage("ThrowingEntry"); },
                    "Exectue Scv static method Zelk.Tarvo.InitMain.Main() error : the entry point failed", true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });
