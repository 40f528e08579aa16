/*
 * Drives scene loading, script calls, bound host members and fatal error reports through
 * process-wide state, and checks them largely by the log lines they leave. The fixture resets that
 * state and registers small scenes built in code. A test that wants scripts assigns the shared
 * environment to GameConst::Script before it loads a scene; from then on scene callbacks reach the
 * script class, whose output appears as Info lines starting with "script". The environment
 * outlives the tests, so anything its scripts keep carries over from one test to the next.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/Device.h"
#include "engine/SceneManager.h"
#include "game/GameConfig.h"
#include "game/GameConst.h"
#include "game/GameScene.h"
#include "game/GameScriptEnv.h"
#include "game/GameUtils.h"
#include "lite/Settings.h"
#include "server/ReferenceServer.h"
#include "support/ScriptAssembly.h"
#include "support/WebFixture.h"

using namespace Zelk::Tarvo;
using Game::GameConst;
using Game::GameScene;

namespace {

// One script environment per process (the runtime starts once), with the test scripts.
std::shared_ptr<Game::GameScriptEnv> Scripts() {
    // Built on the first call only. A failed load of the test scripts is recorded against
    // whichever test called first, and the environment is still returned.
    static auto env = [] {
        auto e = Game::GameScriptEnv::Create();
        EXPECT_TRUE(VantorTest::LoadTestScripts(*e, VANTOR_GAME_TESTS_DLL));
        return e;
    }();
    return env;
}

class GameScenesTest : public VantorTest::WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        GameConst::ResetForTests();
        GameScene::ResetForTests();
        Engine::SceneManager::Reset();
        // The factory runs at each load and builds the scene from one object with its component,
        // so no scene asset is needed.
        Engine::SceneManager::Register("MapScene", [] { Engine::GameObject::Create("MapScene")->AddComponent<Game::MapScene>(); });
        Engine::SceneManager::Register("LoginScene", [] { Engine::GameObject::Create("LoginScene")->AddComponent<Game::LoginScene>(); });
        // The label is created first, so it already exists when the ErrorScene component is added.
        Engine::SceneManager::Register("ErrorScene", [] {
            Engine::GameObject::Create("txtMsg")->AddComponent<UIText>();
            Engine::GameObject::Create("ErrorScene")->AddComponent<ErrorScene>();
        });
        // A scene without objects: loading it takes the previous scene down, which is how the
        // tests bring about OnDestroy.
        Engine::SceneManager::Register("Empty", [] {});
    }
    void TearDown() override {
        GameConst::ResetForTests();
        Engine::SceneManager::Reset();
        WebFixture::TearDown();
    }
    std::vector<std::string> Infos() { return log.Messages(Vantor::Sys::LogType::Info); }
};

}  // namespace

// GameConst::Script stays unset here. The load, two frames and the change to Empty take the scene
// through its whole life, and none of it may log a script line or an error.
TEST_F(GameScenesTest, SceneBeforeTheScriptEnvironmentCallsNothing) {
    GameScene::Load("MapScene");
    Frames(2);
    GameScene::Load("Empty");
    for (auto& m : Infos()) EXPECT_EQ(m.find("script"), std::string::npos) << m;
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(GameScenesTest, SceneForwardsItsLifeToTheScriptClass) {
    GameConst::Script = Scripts();
    // Drops whatever making the environment logged, since the Info lines are compared below as a
    // complete list.
    log.Clear();
    auto data = GameScene::Load("MapScene");
    EXPECT_EQ(data->Name(), "Load:MapScene");
    // OnStart waits for a frame; without this step the scene would be destroyed before it started.
    Frames(1);
    GameScene::Load("Empty");
    EXPECT_EQ(Infos(), (std::vector<std::string>{"script MapScene.OnAwake", "script MapScene.OnStart",
                                                 "script MapScene.OnDestroy"}));
}

TEST_F(GameScenesTest, MissingSceneHookIsReportedOnTheFirstFrame) {
    GameConst::Script = Scripts();
    GameScene::Load("LoginScene");
    // No error straight after the load ties the message below to the frame that calls OnStart.
    EXPECT_TRUE(log.Errors().empty());
    Frames(1);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot find Scv static Zelk.Tarvo.LoginScene.OnStart()"}));
}

// Outside the interpreter: the overload is chosen by argument count in one lookup,
// lookup failures are logged (never thrown), script errors reach the caller.
TEST_F(GameScenesTest, NativeModeStaticCallsChooseByArgumentCount) {
    auto env = Scripts();
    // A static switch, so it outlasts this test unless set back. The EXPECT checks in between
    // don't leave the function on failure, so the restoring line is still reached.
    Game::GameConfig::UseScv = false;
    log.Clear();
    // Two arguments match an overload, and the 3 in its log line agrees with 1 + 2; three
    // arguments match none and give NoMethod.
    std::vector<Vantor::Kandu::IL::ScriptValue> two{int32_t(1), int32_t(2)}, three{int32_t(1), int32_t(2), int32_t(3)};
    EXPECT_TRUE(env->ExecuteStaticMethod("Zelk.Tarvo.Overloads", "Main").Ran());
    EXPECT_TRUE(env->ExecuteStaticMethod("Zelk.Tarvo.Overloads", "Main", &two).Ran());
    auto noMethod = env->ExecuteStaticMethod("Zelk.Tarvo.Overloads", "Main", &three);
    auto noType = env->ExecuteStaticMethod("Zelk.Tarvo.Nothing", "Main");
    EXPECT_THROW(env->ExecuteStaticMethod("Zelk.Tarvo.Overloads", "Fail"), Vantor::Sys::Exception);
    Game::GameConfig::UseScv = true;
    EXPECT_EQ(Infos(), (std::vector<std::string>{"script Main()", "script Main(int, int) 3"}));
    EXPECT_EQ(noMethod.status, Vantor::Kandu::IL::StaticCall::NoMethod);
    EXPECT_EQ(noType.status, Vantor::Kandu::IL::StaticCall::NoType);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot find script method Main in Zelk.Tarvo.Overloads",
                                                      "Cannot find type in script : Zelk.Tarvo.Nothing"}));
}

TEST_F(GameScenesTest, SecondLoadReplacesTheHandOverRecord) {
    auto first = GameScene::Load("Empty");
    // Stored on the first record only; finding "x" after the second load would mean the record had
    // been reused.
    first->SetData("x", 1);
    auto second = GameScene::Load("Empty");
    EXPECT_EQ(GameScene::Data(), second);
    EXPECT_FALSE(GameScene::Data()->HasData("x"));
}

TEST_F(GameScenesTest, ScriptsReachTheBoundHostMembers) {
    GameConst::Script = Scripts();
    GameConst::UCID = std::string("0123456789abcdef0123456789abcdef");
    GameConst::Runs = 4;
    // A copy by value, so the original settings can be put back after the scripts have read the
    // changed ones.
    const auto before = *Vantor::Kandu::Net::Settings::Current();
    auto settings = before;
    settings.UIPackageName = "Winter";  // the build's setting, not a constant
    Vantor::Kandu::Net::Settings::SetCurrent(settings);
    Scripts()->ExecuteStaticMethod("Zelk.Tarvo.BoundCalls", "LoadMap");
    Scripts()->ExecuteStaticMethod("Zelk.Tarvo.BoundCalls", "Registry");
    Scripts()->ExecuteStaticMethod("Zelk.Tarvo.BoundCalls", "Table");
    Game::PublicEventHandle::onSceneChanged("A", "B");
    Game::PublicEventHandle::OnInitGame();
    auto infos = Infos();
    // Matches a whole line anywhere in the snapshot, so order and additional lines don't matter
    // here, unlike in the exact list comparisons.
    auto has = [&](const std::string& s) { return std::find(infos.begin(), infos.end(), s) != infos.end(); };
    EXPECT_TRUE(has("script loaded Load:MapScene level 3"));
    Vantor::Kandu::Net::Settings::SetCurrent(before);
    EXPECT_TRUE(has("script registry 0123456789abcdef0123456789abcdef 4 no-res ui Winter"));
    EXPECT_TRUE(has("script table 2 pear 1"));
    EXPECT_TRUE(has("script OnSceneChanged A B"));
    EXPECT_TRUE(has("script OnInitGame"));
    // The streamed text is evaluated only when the check fails, so the first element is never read
    // from an empty list.
    EXPECT_TRUE(log.Errors().empty()) << log.Errors()[0];
}

TEST_F(GameScenesTest, FatalErrorShowsTheErrorSceneAndReportsOnlyWithALogEndpoint) {
    // Fixed so that the "lang" field of the report is predictable.
    Engine::AppInfo::Current().systemLanguage = Engine::SystemLanguage::English;
    Utils::GameUtils::FinalError("first failure");
    EXPECT_EQ(Engine::SceneManager::ActiveSceneName(), "ErrorScene");
    Frames(1);
    auto label = Engine::GameObject::Find("txtMsg")->GetComponent<UIText>();
    EXPECT_EQ(label->text, "first failure");
    EXPECT_FALSE(Utils::GameUtils::BuildReport("first failure", std::nullopt, std::nullopt));  // no init answer yet

    auto reports = tmp / "reports.log";
    Vantor::Server::ServerConfig cfg;
    cfg.reportFile = reports.string();
    Vantor::Server::ReferenceServer server(cfg);
    // Asserted because the log address and the wait for a report below depend on a running server.
    ASSERT_TRUE(server.Start());
    GameConst::Init = std::make_shared<Data::InitInfo>();
    GameConst::Init->LogURL = server.BaseURL() + "/log/";
    GameConst::UCID = std::string("abc");
    GameConst::Runs = 2;
    struct Skip { std::optional<std::string> msg, detail; bool sent; };
    // A message holding the log address, or a message or detail naming ReportError, gives no
    // report, which keeps a failed report from causing another. A missing message alone doesn't
    // hold it back.
    const Skip table[] = {{"plain", std::nullopt, true},
                          {"at " + GameConst::Init->LogURL, std::nullopt, false},
                          {"ReportError failed", std::nullopt, false},
                          {"plain", std::string("in ReportError"), false},
                          {std::nullopt, std::nullopt, true}};
    for (auto& row : table) EXPECT_EQ(Utils::GameUtils::BuildReport(row.msg, std::nullopt, row.detail).has_value(), row.sent);

    Utils::GameUtils::FinalError("second failure");
    // The report arrives while frames run, so the test waits for content. Existence is tested
    // first because file_size throws for a missing path.
    ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(reports) && std::filesystem::file_size(reports) > 0; }));
    std::ifstream in(reports);
    std::string line;
    std::getline(in, line);
    // The ordered type keeps keys as they stand in the text; the plain json type would sort them
    // and defeat the order check below.
    auto j = nlohmann::ordered_json::parse(line);
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"ucid", "runs", "time", "message", "detail", "trace", "gameId", "gameVer",
                                              "buildVer", "lang", "device"}));
    // The first line of the file must be this failure, so neither the earlier FinalError nor the
    // BuildReport calls may have sent anything.
    EXPECT_EQ(j["message"], "second failure");
    EXPECT_EQ(j["runs"], 2);
    EXPECT_EQ(j["lang"], "English");
    EXPECT_NE(j["trace"].get<std::string>().find("[System]\n"), std::string::npos);
}
