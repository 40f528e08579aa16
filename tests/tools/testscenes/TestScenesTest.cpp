// The framework test scenes, headless: their button columns laid out as the scenes say,
// clicks injected through the immediate-mode GUI, the web test against the local
// reference server, and the tests that need the developer's files refusing until set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Canvas.h"
#include "engine/Gui.h"
#include "engine/Screen.h"
#include "game/GameConst.h"
#include "server/ReferenceServer.h"
#include "support/ExternalTools.h"
#include "support/WebFixture.h"
#include "core/LogAppenders.h"
#include "tools/testscenes/TestScenes.h"

using Engine::Gui;
using Engine::GuiRect;

namespace {

class TestScenesTest : public VantorTest::WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        Engine::Screen::SetResolution(1000, 700);
        Engine::Screen::SetDpi(96);
        Engine::Debug::SetHandler([this](Engine::LogSeverity, std::string_view t) { console.emplace_back(t); });
        Test1::Settings() = {};
        Test1::Settings().assetFolder = tmp.string();
    }
    void TearDown() override {
        Engine::Player::Reset();
        Gui::Main().Frame(1.0f / 60);
        Test1::Settings() = {};
        Engine::Screen::ResetForTests();
        WebFixture::TearDown();
    }
    template <class T>
    std::shared_ptr<T> Scene() {
        auto s = Engine::GameObject::Create("Scene")->AddComponent<T>();
        Frames(1);
        // The scene may have made its own sink the only one: listen beside it.
        Vantor::Sys::Log::AddAppender(rec);
        Gui::Main().Frame(1.0f / 60);
        return s;
    }
    bool Logged(const std::string& exact) {
        for (auto& r : rec->Snapshot())
            if (r.msg == exact) return true;
        return false;
    }
    bool LoggedWith(const std::string& piece) {
        for (auto& r : rec->Snapshot())
            if (r.msg.find(piece) != std::string::npos) return true;
        return false;
    }
    std::shared_ptr<VantorTest::RecordingAppender> rec = std::make_shared<VantorTest::RecordingAppender>();
    bool Console(const std::string& line) const { return std::find(console.begin(), console.end(), line) != console.end(); }
    // The local server's echo of the test form, as HttpRequest1 writes it.
    static bool IsEcho(const std::string& l) { return l.starts_with("{") && l.find("\"form\"") != std::string::npos; }
    std::vector<std::string> console;
};

}  // namespace

// The button at the right edge, height / 30 high; a click writes the board's nearest
// cell of (-5, 50) on 40 x 40, (0, 39).
TEST_F(TestScenesTest, NearGridButtonWritesTheNearestCell) {
    Scene<Test3Scene>();
    ASSERT_EQ(Gui::Main().LastItems(), (std::vector<std::string>{"NearGrid"}));
    EXPECT_EQ(*Gui::Main().LastRect("NearGrid"), (GuiRect{875, 0, 125, 23}));
    ASSERT_TRUE(Gui::Main().Click("NearGrid"));
    EXPECT_EQ(console, (std::vector<std::string>{"NearGrid : (0, 39)"}));
}

// Every lattice point goes back to its own grid position through the scene's conversion,
// also a little off the point; the column holds every test, height / 20 apart.
TEST_F(TestScenesTest, WorldToGridInvertsTheLatticeAndTheColumnStacks) {
    using Zelk::Tarvo::Game::GameConst;
    for (int x : {-40, -3, 0, 1, 7, 250})
        for (int y : {-17, -1, 0, 2, 9, 300}) {
            Engine::Vector2 w = GameConst::GridOffsetX * static_cast<float>(x) + GameConst::GridOffsetY * static_cast<float>(y);
            for (Engine::Vector2 d : {Engine::Vector2{0, 0}, Engine::Vector2{0.3f, 0.2f}, Engine::Vector2{-0.3f, -0.2f}}) {
                auto g = Test1::WorldToGrid(w + d);
                EXPECT_EQ(g.x, x) << x << "," << y;
                EXPECT_EQ(g.y, y) << x << "," << y;
            }
        }
    auto scene = Scene<Test1::Test1Scene>();
    EXPECT_EQ(Gui::Main().LastItems(), Test1::Test1Scene::ButtonNames());
    EXPECT_EQ(*Gui::Main().LastRect("ZipTest2"), (GuiRect{875, 13 * 35, 125, 35}));
    EXPECT_EQ(scene->buttonIndex, 14);
}

// Each button, clicked through the GUI: what it writes. The web test posts its form to
// the local reference server; without settings the tests that need the developer's files
// or hosts refuse with an error line and post nothing.
TEST_F(TestScenesTest, ButtonsRunTheirTestsAndTheDevelopersPathsAreSettings) {
    auto scene = Scene<Test1::Test1Scene>();
    ASSERT_EQ(Vantor::Sys::Log::Providers()->size(), 2u);  // its own sink, and the test's
    EXPECT_NE(std::dynamic_pointer_cast<Vantor::Kandu::Core::KanduLogAppender>(Vantor::Sys::Log::Providers()->at(0)),
              nullptr);
    auto& gui = Gui::Main();
    for (const char* b : {"JsonParse", "HttpRequest1", "HttpRequest2", "AddImage"}) ASSERT_TRUE(gui.Click(b));
    EXPECT_TRUE(LoggedWith("No JSON test file is set"));
    EXPECT_TRUE(LoggedWith("No form address is set: nothing is posted"));
    EXPECT_TRUE(LoggedWith("No version address is set"));
    EXPECT_TRUE(LoggedWith("Cannot find the canvas \"Canvas\""));
    auto canvas = Engine::GameObject::Create("Canvas")->AddComponent<Engine::Canvas>();
    Engine::Canvas::ForceUpdateCanvases();

    Vantor::Server::ReferenceServer server({});
    ASSERT_TRUE(server.Start());
    const std::filesystem::path json = tmp / "res.json";
    WriteText(json, R"([{"Uid":1,"ResourcePath":"a/b"},{"Uid":2,"ResourcePath":"c/d"},{"Uid":3,"ResourcePath":"e,f"}])");
    Test1::Settings().jsonFile = json.string();
    Test1::Settings().formUrl = server.BaseURL() + "/echo";
    Test1::Settings().versionUrl = server.BaseURL() + "/echo";
    Test1::Settings().zipOutput = (tmp / "out.zip").string();
    WriteText(tmp / "data" / "data" / "a.txt", "alpha");
    WriteText(tmp / "data" / "data" / "sub" / "b.txt", "beta");

    for (const std::string& b : Test1::Test1Scene::ButtonNames()) ASSERT_TRUE(gui.Click(b)) << b;
    ASSERT_TRUE(RunUntil([&] {
        return std::any_of(console.begin(), console.end(), IsEcho) &&
               LoggedWith("Version : ");
    }));
    EXPECT_TRUE(Console("c/d"));                                             // JsonParse
    EXPECT_TRUE(Logged("3"));                                               // ReadJson: count and rows
    EXPECT_TRUE(Logged(R"({"name":"tester","number":42,"double":123.123,"list":[1,2,3,4,5]})"));
    EXPECT_TRUE(Logged("25"));                                              // GameArea: RealWidth(50)
    EXPECT_TRUE(Logged("37.5"));                                            // RealHeight(50)
    EXPECT_TRUE(LoggedWith("(125.00, 212.50)")) << "RealPos(50, 50)";
    EXPECT_TRUE(LoggedWith("Angle : 45"));
    EXPECT_TRUE(LoggedWith("DPI : 96"));
    EXPECT_TRUE(LoggedWith("Result : True"));
    EXPECT_TRUE(LoggedWith("End Move"));  // KillTween completed the sphere's tween
    EXPECT_EQ(scene->tweener1, nullptr);
    // The image test's two images on the canvas, the second under the first.
    ASSERT_EQ(canvas->gameObject()->children().size(), 1u);
    EXPECT_EQ(canvas->gameObject()->children()[0]->children().size(), 1u);

    // The form went to the local server, field by field.
    auto posted = std::find_if(console.begin(), console.end(), IsEcho);
    auto echo = nlohmann::json::parse(*posted);
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["form"], nlohmann::json::parse(R"([["name","tester"],["level","3"],["note","test form"]])"));

    // The archive, read by Python's zipfile: names relative to the data folder.
    auto py = VantorTest::RunCommand("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                     "print(sorted(z.namelist())); print(z.read('sub/b.txt').decode())\" '" +
                                     (tmp / "out.zip").string() + "'");
    ASSERT_EQ(py.exitCode, 0) << py.out;
    EXPECT_EQ(py.out, "['a.txt', 'sub/b.txt']\nbeta\n");
    server.Stop();
}

// The click logger, and the scene that only starts the core (its own sink the only one)
// and logs "Run..." at debug level on its first frame.
TEST_F(TestScenesTest, ClickLoggerAndCoreScene) {
    auto h = Engine::GameObject::Create("Btn")->AddComponent<Test1::UIEventHandler>();
    Engine::PointerEventData e;
    e.position = {3, 4};
    e.clickCount = 1;
    h->OnPointerClick(e);
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].rfind("Position: (3.00, 4.00)", 0), 0u) << console[0];

    Vantor::Kandu::Core::VantorEngine::ResetForTests();
    Engine::GameObject::Create("Core")->AddComponent<Test2Scene>();
    EXPECT_TRUE(Vantor::Kandu::Core::VantorEngine::IsInited());
    ASSERT_EQ(Vantor::Sys::Log::Providers()->size(), 1u);
    Vantor::Sys::Log::AddAppender(rec);
    Frames(1);
    auto records = rec->Snapshot();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].msg, "Run...");
    EXPECT_EQ(records[0].type, Vantor::Sys::LogType::Debug);
}
