// The demo's merge game end to end: ./run.sh boots the client against the reference
// server, which serves the demo's packages (its tables in the UI package); the game's own
// log lines and its board, before and after the merge, are checked as a whole, once with
// the packages downloaded and once taken from the cache. A damaged map table is named
// line by line and stops the game before its map scene.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/Assets.h"
#include "server/ReferenceServer.h"
#include "support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

// A port below the kernel's ephemeral range (32768 and up), so no outgoing connection of a
// test running beside this one takes it between this check and the server's bind.
int FreePort() {
    std::mt19937 pick(std::random_device{}());
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = 20000 + static_cast<int>(pick() % 12000);
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (free) return port;
    }
    return -1;
}

struct DemoRun {
    int code = -1;
    std::vector<std::string> lines;
    std::string Text() const {
        std::string s;
        for (auto& l : lines) s += l + "\n";
        return s;
    }
    bool Has(const std::string& part) const {
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// What the game logs after its entry point's first line; "@" stands for the letter of the
// dropped item (a Coin "o" or a Gem "g", drawn at random).
const std::vector<std::string> kGameLines = {
    "Loading screen: 1 view(s) in loading_layer",
    "Table data_scene: 1 SceneData records",
    "Table data_item: 6 ItemData records",
    "Table data_map_1: 57 MapCellData records",
    "Group 1: 29 cells, Open",
    "Group 2: 28 cells, Lock",
    "Board 8x8 of map 1 \"Meadow\": 57 cells, 29 open from the centre Grid(3,1)",
    "3 starting items placed",
    "MapScene.OnAwake",
    "MapScene.OnStart",
    "Board before:",
    "  7 | ###### |",
    "  6 |##K### #|",
    "  5 |####### |",
    "  4 |########|",
    "  3 |..... ..|",
    "  2 |........|",
    "  1 |.p.f....|",
    "  0 | ...... |",
    "Placed 3 Seed at Grid(2,2),Grid(3,2),Grid(4,2)",
    "Found 1 cluster of 3 Seed: Grid(2,2),Grid(3,2),Grid(4,2)",
    "Merged 3 Seed into a Sprout at Grid(3,2)",
    "Drop set of Seed: 5,6",
    "The merge dropped a @ at Grid(3,3)",
    "Opened group 2: 27 cells opened, Grid(7,6) still closed",
    "Board after:",
    "  7 | ...... |",
    "  6 |..k... #|",
    "  5 |....... |",
    "  4 |........|",
    "  3 |...@. ..|",
    "  2 |...p....|",
    "  1 |.p.f....|",
    "  0 | ...... |",
    "Board on the stage: 57 cells, 5 items",
    "The merge game ran; quitting",
    "MapScene.OnDestroy",
};

class DemoGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vantor_demo_" + std::to_string(std::random_device()()));
        fs::create_directories(dir);
        ::setenv("VANTOR_SKIP_SETUP", "1", 1);
        ::setenv("VANTOR_BUILD", VANTOR_BINARY_DIR, 1);
        ::setenv("VANTOR_RUN_DIR", (dir / "run").c_str(), 1);
        ::setenv("VANTOR_PORT", std::to_string(FreePort()).c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    DemoRun RunDemo(std::vector<std::string> options = {"--fps", "0"}) {
        std::vector<std::string> argv{"bash", VANTOR_SOURCE_DIR "/run.sh", "--seconds", "20"};
        argv.insert(argv.end(), options.begin(), options.end());
        VantorTest::ChildProcess p(std::move(argv));
        DemoRun r;
        while (auto line = p.ReadLine(30)) r.lines.push_back(*line);
        r.code = p.Stop();
        return r;
    }
    // The game's lines after its first one, without their "[Info]  [Demo] " prefix; a game
    // line at any other level fails the test.
    static std::vector<std::string> GameLines(const DemoRun& r) {
        std::vector<std::string> out;
        const std::string info = "[Info]  [Demo] ";
        for (const auto& l : r.lines) {
            if (l.find("[Demo]") == std::string::npos) continue;
            EXPECT_TRUE(l.starts_with(info)) << l;
            if (l.starts_with(info)) out.push_back(l.substr(info.size()));
        }
        EXPECT_FALSE(out.empty()) << r.Text();
        if (!out.empty()) {
            EXPECT_TRUE(out.front().starts_with("Zelk.Tarvo.InitMain.Main: the game's entry point runs")) << out.front();
            out.erase(out.begin());
        }
        return out;
    }
    fs::path dir;
};

}  // namespace

TEST_F(DemoGameTest, MergesThreeDropsOneAndOpensTheLockedGroupDownloadedAndCached) {
    for (const char* from : {"Web", "Local"}) {
        SCOPED_TRACE(from);
        const DemoRun r = RunDemo();
        ASSERT_EQ(r.code, 0) << r.Text();
        EXPECT_TRUE(r.Has(std::string("[Startup] Package ui_init.res from ") + from)) << r.Text();
        EXPECT_TRUE(r.Has("vantor_client: the game's entry point Zelk.Tarvo.InitMain.Main ran")) << r.Text();
        EXPECT_FALSE(r.Has("Cannot create the loading screen")) << r.Text();
        EXPECT_FALSE(r.Has("Cannot find")) << r.Text();  // no field, column or cell the game looks for is missing

        const std::vector<std::string> got = GameLines(r);
        ASSERT_EQ(got.size(), kGameLines.size()) << r.Text();
        // The drop is a Coin or a Gem; its letter stands on the board where the line says.
        std::smatch drop;
        const std::regex dropLine(R"(The merge dropped a (Coin|Gem) at Grid\(3,3\))");
        const auto dropAt = std::find_if(got.begin(), got.end(),
                                         [&](const std::string& l) { return std::regex_match(l, drop, dropLine); });
        ASSERT_NE(dropAt, got.end()) << r.Text();
        const std::string name = drop[1], letter = name == "Coin" ? "o" : "g";
        for (size_t i = 0; i < got.size(); ++i) {
            std::string want = kGameLines[i];
            if (auto at = want.find('@'); at != std::string::npos)
                want.replace(at, 1, want.starts_with("The merge dropped") ? name : letter);
            EXPECT_EQ(got[i], want) << "line " << i;
        }
    }
}

// A screenshot that cannot be written is no success: exit code 2, while the last line
// still says that the game's entry point ran.
TEST_F(DemoGameTest, AScreenshotThatCannotBeWrittenEndsWithCodeTwo) {
    std::ofstream(dir / "file") << "x";
    const fs::path png = dir / "file" / "board.png";  // under a file: no folder can be made
    const DemoRun r = RunDemo({"--fps", "0", "--screenshot", png.string()});
    EXPECT_EQ(r.code, 2) << r.Text();
    EXPECT_FALSE(r.Has("vantor_client: screenshot ")) << r.Text();
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "vantor_client: the game's entry point Zelk.Tarvo.InitMain.Main ran");
}

// The board as a screenshot shows it: the client draws offscreen (no display) at the frame
// a screenshot takes by default, paced as a player sees it; cells are 60 pixels on a 540 x
// 960 screen, the board's top-left corner at (30, 240), row 7 on top.
TEST_F(DemoGameTest, AScreenshotShowsTheBoardAfterTheMerge) {
    const fs::path png = dir / "board.png";
    const DemoRun r = RunDemo({"--fps", "60", "--screenshot", png.string()});
    ASSERT_EQ(r.code, 0) << r.Text();
    ASSERT_TRUE(r.Has("vantor_client: screenshot " + png.string())) << r.Text();
    EXPECT_FALSE(r.Has("(the last frame)")) << r.Text();  // taken while the board is up, not at the end
    std::ifstream in(png, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto shot = Engine::Texture2D::FromPNG("board", bytes);
    ASSERT_TRUE(shot) << "the screenshot does not decode";
    ASSERT_EQ(shot->width(), 540);
    ASSERT_EQ(shot->height(), 960);
    struct Probe {
        const char* what;
        int x, y;  // a cell, or the screen pixel (from the top) when `screen`
        bool screen;
        int r, g, b;
    };
    const Probe probes[] = {
        {"an open empty cell's ground", 5, 4, false, 120, 190, 90},
        {"an open cell's ground at the board's left edge", 0, 3, false, 120, 190, 90},
        {"the closed cell, darker", 7, 6, false, 54, 85, 40},
        {"a hole: the background", 6, 6, false, 0, 0, 0},
        {"the other hole", 5, 3, false, 0, 0, 0},
        {"the chest", 2, 6, false, 150, 90, 40},
        {"the drop (a coin or a gem)", 3, 3, false, 250, 210, 40},
        {"the sprout made by the merge", 3, 2, false, 220, 60, 60},
        {"a starting sprout", 1, 1, false, 220, 60, 60},
        {"a cleared seed's cell: ground again", 2, 2, false, 120, 190, 90},
        {"off the board", 10, 100, true, 0, 0, 0},
        {"below the board", 270, 800, true, 0, 0, 0},
    };
    for (const auto& p : probes) {
        const int sx = p.screen ? p.x : 30 + p.x * 60 + 30;
        const int sy = p.screen ? p.y : 240 + (7 - p.y) * 60 + 30;
        const Engine::Color32 c = shot->GetPixel(sx, 959 - sy);  // the texture's rows go bottom up
        SCOPED_TRACE(testing::Message() << p.what << " at pixel (" << sx << ", " << sy << "): " << int(c.r) << ","
                                        << int(c.g) << "," << int(c.b));
        EXPECT_NEAR(c.r, p.r, 12);
        EXPECT_NEAR(c.g, p.g, 12);
        EXPECT_NEAR(c.b, p.b, 12);
    }
}

// A map table with a cell off the board and an open group of an unknown type, packed into
// the UI package the server serves: each bad row is named, the board is not built, and
// the game stops by itself without its map scene.
TEST_F(DemoGameTest, ADamagedMapTableIsNamedAndStopsTheGameBeforeItsMap) {
    const fs::path ui = dir / "ui_init", res = dir / "res";
    fs::copy(fs::path(VANTOR_SOURCE_DIR) / "demo" / "ui_init", ui, fs::copy_options::recursive);
    fs::copy(fs::path(VANTOR_BINARY_DIR) / "demo" / "server" / "res", res, fs::copy_options::recursive);
    {
        std::ifstream in(ui / "data" / "data_map_1.csv");
        std::string text((std::istreambuf_iterator<char>(in)), {}), out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            out += std::regex_replace(line, std::regex(",1,1,(\\d*),4$"), ",1,1,$1,7") + "\n";  // group 1's type
        out += "99,9,0,15,1,1,,7\n";  // off the board
        std::ofstream(ui / "data" / "data_map_1.csv") << out;
    }
    auto tool = [](std::vector<std::string> argv) {
        VantorTest::ChildProcess p(std::move(argv));
        while (p.ReadLine(60)) {
        }
        return p.Stop();
    };
    ASSERT_EQ(tool({VANTOR_BINARY_DIR "/engine/abpack", ui.string(), "-o", (dir / "ui.bundle").string(), "--name",
                    "ui_init", "--prefix", ""}), 0);
    ASSERT_EQ(tool({VANTOR_BINARY_DIR "/demo/respack", "scramble", (dir / "ui.bundle").string(),
                    (res / "ui_init.res").string()}), 0);
    Vantor::Server::ServerConfig cfg;
    cfg.resDir = res.string();
    Vantor::Server::ReferenceServer server(cfg);
    ASSERT_TRUE(server.Start());
    fs::copy(fs::path(VANTOR_SOURCE_DIR) / "demo" / "Resources", dir / "resources", fs::copy_options::recursive);
    auto ver = nlohmann::ordered_json::parse(std::ifstream(VANTOR_SOURCE_DIR "/demo/Resources/ver.json"));
    ver["InitURL"] = server.BaseURL() + "/init";
    std::ofstream(dir / "resources" / "ver.json") << ver.dump(2);

    VantorTest::ChildProcess p({VANTOR_CLIENT, "--resources", (dir / "resources").string(), "--data",
                                (dir / "data").string(), "--fps", "0", "--seconds", "20"});
    DemoRun r;
    while (auto line = p.ReadLine(30)) r.lines.push_back(*line);
    r.code = p.Stop();
    EXPECT_EQ(r.code, 0) << r.Text();  // the entry point ran and the game quit
    for (const char* said : {"[Demo] Table data_map_1: 58 MapCellData records",
                             "[Demo] Map cell 99 at (9,0) lies outside the board",
                             "[Demo] Group 1 has the unknown type 7; it stays locked", "[Demo] Group 1: 29 cells, Lock",
                             "[Demo] The map's centre (3,1) is no cell of an open group",
                             "[Demo] The board could not be built; the game stops"})
        EXPECT_TRUE(r.Has(said)) << said << "\n" << r.Text();
    EXPECT_FALSE(r.Has("MapScene")) << r.Text();
}
