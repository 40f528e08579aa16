// The host members of every api list, called from C# (tests/game/scripts/ApiScripts.cs)
// through the generated bindings of the game's script environment.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/GameTime.h"
#include "core/ObjectBus.h"
#include "core/VantorEngine.h"
#include "engine/Application.h"
#include "engine/Assets.h"
#include "engine/Input.h"
#include "engine/Camera.h"
#include "engine/Physics2D.h"
#include "engine/Random.h"
#include "engine/Transform.h"
#include "engine/Material.h"
#include "engine/RenderTexture.h"
#include "engine/SpriteRenderer.h"
#include "game/CameraEffects.h"
#include "game/FPSCom.h"
#include "res/ResManager.h"
#include "game/GameUtils.h"
#include "input/MobileEvents.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "game/GameConst.h"
#include "lite/DataPersistManager.h"
#include "game/GameScene.h"
#include "game/GameScriptEnv.h"
#include "net/GameServer.h"
#include "net/WebRequest.h"
#include "platform/PirelUI.h"
#include "script/BindingHits.h"
#include "server/ReferenceServer.h"
#include "support/ExternalTools.h"
#include "support/ScriptAssembly.h"
#include "support/WebFixture.h"

using namespace Zelk::Tarvo;
using Game::GameConst;
namespace IL = Vantor::Kandu::IL;

namespace {

// The function-local static runs its initialiser on the first call, so the environment is created
// and the test scripts are loaded once per process. Later calls return the same shared_ptr, which
// means script statics carry over from one test to the next. A failed load is reported in the test
// that happened to call first; later tests go on with the same environment.
std::shared_ptr<Game::GameScriptEnv> Scripts() {
    static auto env = [] {
        auto e = Game::GameScriptEnv::Create();
        EXPECT_TRUE(VantorTest::LoadTestScripts(*e, VANTOR_TEST_SCRIPTS));
        return e;
    }();
    return env;
}

// Zeroes the native stack below the caller: the runtime scans thread stacks
// conservatively, so a stale slot left there by an earlier script call could keep a
// released script object alive.
[[gnu::noinline]] void ScrubStack() {
    // volatile keeps the compiler from dropping writes to an array that is never read, and
    // noinline gives the 64 KiB array a frame of its own below the caller, where earlier calls had
    // theirs.
    volatile char area[64 * 1024];
    for (size_t i = 0; i < sizeof(area); ++i) area[i] = 0;
}

// Registry() compares GameConst::UCID with this text without assigning it first, so the value must
// agree with the one the Registry script writes.
const char* const kUcid = "0123456789abcdef0123456789abcdef";

// Each scenario is a method instead of a test body, so that a short test can run it alone and the
// last test can run nearly all of them in one fixture. A scenario must therefore cope with what
// earlier ones left behind, because SetUp does not run between them. A failed ASSERT inside a
// scenario leaves that method only; the calling test carries on with the next one.
class ScriptApiTest : public VantorTest::WebFixture {
protected:
    // The registry, scene and quit state are static, so they are reset before each test. The
    // script environment is assigned last, where the reset of GameConst can no longer undo it.
    void SetUp() override {
        WebFixture::SetUp();
        GameConst::ResetForTests();
        Game::GameScene::ResetForTests();
        Engine::SceneManager::Reset();
        // A scene whose loader does nothing gives scripts a name they can load without building
        // any content.
        Engine::SceneManager::Register("Empty", [] {});
        Engine::Application::ResetQuitForTests();
        Vantor::Kandu::Core::ObjectBus::ResetForTests();  // subscribes to the new core's beat again
        GameConst::Script = Scripts();
    }
    // The wait comes before the resets because finishing a save needs frames and the state the
    // test ran with. The base class is torn down last, mirroring SetUp.
    void TearDown() override {
        // Stores that scripts opened write on the save thread: let it finish first.
        EXPECT_TRUE(RunUntil([] { return Vantor::Persist::DataPersistManager::IsCompleted(); }));
        GameConst::ResetForTests();
        Engine::SceneManager::Reset();
        Engine::Input::Reset();
        Engine::Application::ResetQuitForTests();
        WebFixture::TearDown();
    }

    // The arguments are taken by value so that their address can be handed on. A call without
    // arguments passes an empty vector, not a null pointer.
    static IL::ScriptValue Call(const char* method, std::vector<IL::ScriptValue> args = {}) {
        return Scripts()->Scv()->ExecuteStaticMethod("Zelk.Tarvo.ApiTest.Api", method, &args);
    }
    // A script result; otherwise the failure the script logged.
    void Expect(const char* method, const IL::ScriptValue& want, std::vector<IL::ScriptValue> args = {}) {
        // The errors are gathered after the call, so the failure text includes what the script
        // just logged. When several scenarios share a test, it can also hold lines from earlier
        // ones.
        auto r = Call(method, std::move(args));
        std::string errors;
        for (auto& e : log.Errors()) errors += e + "\n";
        EXPECT_EQ(r, want) << method << ":\n" << errors;
    }

    // A script test that answers "ok"; otherwise the failure the script logged.
    void Ok(const char* method, std::vector<IL::ScriptValue> args = {}) {
        // The script does its own comparisons and sums them up in one word. The literal is wrapped
        // in std::string so that the variant holds text, the alternative a script's string result
        // arrives in.
        Expect(method, IL::ScriptValue(std::string("ok")), std::move(args));
    }

    void Logging() { Ok("Logging"); }
    void Dispatch() { Ok("Dispatch"); }
    void Helpers() { Ok("Helpers"); }
    // Files written by scripts; the LZMA file read back by xz.
    void Files() {
        Ok("Files", {tmp.string()});
        // An outside decoder reads the file, so an error shared by the project's own writer and
        // reader cannot cancel itself out. The exit code of the pipeline is that of wc, its last
        // command; if xz fails, it is the byte count that gives it away.
        auto r = VantorTest::RunCommand("xz --format=lzma -dc '" + (tmp / "packed.lzma").string() + "' | wc -c");
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_EQ(std::stoi(r.out), 300);
    }
    // Archives made by scripts, read back by Python's zipfile.
    void Zip() {
        Ok("Zip", {tmp.string()});
        // Python prints the list of names, a space and the text of the entry, so the expected line
        // also shows that the archive holds x/one.txt and no second entry.
        auto r = VantorTest::RunCommand("python3 -c \"import zipfile; z = zipfile.ZipFile('" + (tmp / "made" / "f.zip").string() +
                                        "'); print(z.namelist(), z.read('x/one.txt').decode())\"");
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("['x/one.txt'] single"), std::string::npos) << r.out;
    }
    void Records() { Ok("Records"); }

    // The script subscribes in EngineStart and counts frames while the host drives the beat. The
    // pause, resume and exit events are raised by hand between the frames and the script's check,
    // since running frames alone would not show them.
    void Beats() {
        using Vantor::Kandu::Core::VantorEngine;
        Ok("EngineStart");
        Frames(6, 0.02);
        VantorEngine::_onActive(false);
        VantorEngine::_onActive(true);
        VantorEngine::_onExitGame();
        EXPECT_EQ(Call("Frames"), IL::ScriptValue(6));
        Ok("EngineCheck");
        // Must come right before the release check: a stale pointer on the native stack would keep
        // the dropped handler alive and make EngineReleased fail for no real reason.
        ScrubStack();
        Ok("EngineReleased");
        // A seventh beat with nobody subscribed. The count stays at 6; a handler still attached
        // would make it 7.
        Frames(1);
        EXPECT_EQ(Call("Frames"), IL::ScriptValue(6)) << "no handler left on the beat";
    }

    // The host reads its clock before the script is entered, so the script compares its own
    // reading with one taken a moment earlier.
    void Clock() { Ok("Clock", {Vantor::Kandu::Core::GameTime::GetMSTimeStamp()}); }

    // Split into start and check because no frame passes inside a single script call; the six
    // frames between them give the actions their chance to run and end.
    void ActionSet() {
        Ok("ActionsStart");
        Frames(6);
        Ok("ActionsCheck");
    }

    // The middle check looks at the state after one frame and the last one after three in total,
    // so work that runs too early is told apart from work that runs too late.
    void Scheduler() {
        Ok("SchedulerStart");
        Frames(1);
        Ok("SchedulerMid");
        Frames(2);
        Ok("SchedulerCheck");
    }

    void ObjectsAndGeometry() {
        Ok("Objects");
        Ok("Geometry");
        // 254 dots per inch make 100 pixels per centimetre (254 / 2.54), which gives size
        // conversions round results. The override is static state and is taken back at the end of
        // the method.
        Engine::Screen::SetDpi(254);
        Ok("UIHelpers");
        Ok("Comparers");
        auto broken = Engine::GameObject::Create("broken");
        broken->AddMissingScript();
        // The vector is compared as a whole below, so messages from the script calls above have to
        // go first.
        engineErrors.clear();
        // The return value is ignored on purpose: the outcome is the engine error that names the
        // object with the missing script.
        Call("DevCheck");
        EXPECT_EQ(engineErrors, std::vector<std::string>{"Miss Componments in [broken]"});
        Engine::Screen::ResetForTests();
    }

    void ResourcesAndSound() {
        auto dir = tmp / "assets";
        WriteText(dir / "hello.txt", "hello");
        // A width of 2 and a height of 3 let a check notice swapped sides, which a square image
        // would hide.
        auto png = Engine::Texture2D(2, 3).EncodeToPNG();
        VantorTest::WriteFileBytes((dir / "img.bytes").string(), png);
        // Python writes this archive, so the project's reader is tried on a file its own writer
        // did not make. ZIP_DEFLATED is given because ZipFile stores entries uncompressed by
        // default, and then nothing would need inflating.
        auto zip = VantorTest::RunCommand("python3 -c \"import zipfile; z = zipfile.ZipFile('" + (dir / "pack.bytes").string() +
                                          "', 'w', zipfile.ZIP_DEFLATED); z.writestr('a.txt', 'zipped'); z.close()\"");
        ASSERT_EQ(zip.exitCode, 0);
        Ok("Resources", {dir.string()});
        Ok("Sound");
    }

    void Server() {
        Vantor::Server::ReferenceServer server({});
        ASSERT_TRUE(server.Start());
        GameConst::UCID = std::string(kUcid);
        // Built after Start because it takes the address of the running server. The identity is
        // the same one that GameConst::UCID was just given.
        GameConst::Server = std::make_shared<Vantor::Kandu::Net::GameServer>(
            Vantor::Kandu::Net::GameServer::FromSettings(server.BaseURL() + "/game", kUcid, 1));
        Ok("ServerStart");
        // Each poll asks the script for its count of answers. Waiting for zero active requests as
        // well keeps the later check of the server's calls from running while one is still on its
        // way. std::get throws if ServerAnswers returns anything but a 32-bit integer.
        ASSERT_TRUE(RunUntil([] {
            return std::get<int32_t>(Call("ServerAnswers")) >= 102 && Vantor::Kandu::Net::WebRequest::ActiveCount() == 0;
        }));
        Ok("ServerCheck");
        bool sawLog = false;
        for (auto& c : server.Calls()) {
            EXPECT_EQ(c.user, "player-7");
            EXPECT_TRUE(c.signOk) << c.act;
            if (c.act == "log") {
                // The values travel as text: the number 2 becomes "2" and the boolean becomes
                // "True", the way C# writes it.
                EXPECT_EQ(c.data, R"(t{"k":"2","b":"True"})");
                sawLog = true;
            }
        }
        // Without this flag the loop would pass when no log request arrived at all.
        EXPECT_TRUE(sawLog);
        // The exact count also catches a request that was repeated or lost, which the checks on
        // the single calls cannot see.
        EXPECT_EQ(server.Calls().size(), 4u);
    }

    // Each change of input gets a frame of its own, since handlers learn of input when a frame
    // looks at it. A press and a release within the same frame would leave no pressed state to be
    // seen.
    void Gestures() {
        Ok("InputStart");
        Engine::Input::SetTouches({{0, {100, 100}}});
        Frames(1);
        Engine::Input::ReleaseTouch(0);
        Frames(1);
        Engine::Input::SetMousePosition({5, 5});
        Engine::Input::SetMouseButton(0, true);
        Frames(1);
        Engine::Input::SetMouseButton(0, false);
        Frames(1);
        Engine::Input::Scroll({0, 2});
        Frames(1);
        // One joined text checks order as well as arguments. The touch at (100, 100) yields down,
        // the finger count, up and click; the mouse at (5, 5) yields left; the wheel step {0, 2}
        // yields scroll2.
        Expect("InputCheck",
                  IL::ScriptValue(std::string("down(100.00, 100.00),fingers1,up(100.00, 100.00),click(100.00, 100.00),"
                                              "left(5.00, 5.00),scroll2")));
        ScrubStack();
        Ok("InputReleased");
    }

    // A failing script callback is an error of its caller, never a crash: the engine logs
    // a failed next-frame call; the host code that raised the event gets the script's error.
    void Failing() {
        Ok("ThrowNextFrame");
        // The throwing call is only queued by the script, so it fails during this frame, and
        // Frames returns normally because the engine catches the error and logs it.
        Frames(1);
        std::string errors;
        for (auto& e : log.Errors()) errors += e + "\n";
        EXPECT_NE(errors.find("Execute next frame action error"), std::string::npos) << errors;
        try {
            // Here the handler runs inside the call itself, so its exception passes through this
            // line. If it returns instead, the next line records the failure.
            Vantor::Kandu::Core::VantorEngine::_onActive(false);
            ADD_FAILURE() << "the handler's error reaches the caller";
        } catch (const IL::ScriptException& e) {
            // The script exception keeps its full C# type name and its message. The trailing False
            // is the argument passed above, formatted by the script.
            EXPECT_EQ(e.Kind(), "System.ArgumentException");
            EXPECT_EQ(e.Message(), "failed on pause False");
        }
        Ok("ThrowCleanup");
    }

    // A worker thread calls a script callback: the call waits for the main thread's frame.
    void Threads() {
        Ok("ThreadsStart");
        // The event is fetched on the main thread, so the worker does nothing but raise it.
        auto click = GameConst::IEM->GetOrNewEvent<Vantor::Kandu::InputEvent::Mobile::SinglePointEvent>();
        // Joining at once works because OnClick only queues the callback when it is called from a
        // worker. If it waited for the callback to finish, this would deadlock: the main thread
        // would sit in join and never reach the frame that runs it.
        std::thread([click] { click->OnClick(Engine::Vector2(3, 4)); }).join();
        EXPECT_EQ(Call("ThreadCalls"), IL::ScriptValue(0)) << "not run on the worker";
        Frames(1);
        Ok("ThreadsCheck");
    }

    // The script writes the registry and the native side reads the same fields, which shows that
    // the bindings reach the real statics and not a copy.
    void Registry() {
        Ok("Registry");
        EXPECT_EQ(GameConst::Runs, 3);
        EXPECT_EQ(GameConst::UCID, std::string(kUcid));
        EXPECT_EQ(GameConst::CustomColor_Normal.r, 1.0f);
        EXPECT_EQ(GameConst::GridOffsetX.x, 2.0f);
        EXPECT_EQ(GameConst::Vector2Int_Far.x, 1);
        EXPECT_EQ(GameConst::Ver->GameID, "g1");
        EXPECT_EQ(GameConst::Init->LogURL, "l/");
        EXPECT_EQ(GameConst::SysDataKey().size(), 64u);
        // One layer is set natively and the other two are left empty, so exactly one of the three
        // answers must be True.
        GameConst::UITopLayer = Pirel::UIComponent::Create("top_layer");
        EXPECT_EQ(Call("Layers"), IL::ScriptValue(std::string("True,False,False")));
    }

    void Stores() {
        Ok("Stores", {(tmp / "store").string()});
        // Saving goes on in another thread. Without this wait StoresSaved could read the folder
        // before the files are complete.
        ASSERT_TRUE(RunUntil([] { return Vantor::Persist::DataPersistManager::IsCompleted(); }));
        Ok("StoresSaved", {(tmp / "store").string()});
    }

    void Environment() {
        auto reports = tmp / "reports.log";
        Vantor::Server::ServerConfig cfg;
        cfg.reportFile = reports.string();
        Vantor::Server::ReferenceServer server(cfg);
        ASSERT_TRUE(server.Start());
        // The report goes to the address in Init.LogURL, so the record must exist and point at
        // this server before the script raises its error.
        GameConst::Init = std::make_shared<Data::InitInfo>();
        GameConst::Init->LogURL = server.BaseURL() + "/log/";
        GameConst::UCID = std::string(kUcid);
        Ok("Environment", {std::string(VANTOR_GAME_TESTS_DLL)});
        // The existence test comes first because file_size throws for a missing file. The size is
        // tested too, since a file can exist before its first line is written, and parsing an
        // empty line would throw.
        ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(reports) && std::filesystem::file_size(reports) > 0; }));
        std::ifstream in(reports);
        std::string line;
        std::getline(in, line);
        auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j["message"], "script failure");
        EXPECT_EQ(j["detail"], "detail");
        // The trace must name the calling script method, which shows that the report carries the
        // script's stack and not just the message.
        EXPECT_NE(j["trace"].get<std::string>().find("at Api.Environment"), std::string::npos);
    }

    void EarlierLayers() {
        Vantor::Server::ReferenceServer server({});
        ASSERT_TRUE(server.Start());
        Ok("Layers2", {server.BaseURL() + "/res/", (tmp / "saves").string()});
        // The script's quit request is recorded, not carried out. It is cleared right away so that
        // later scenarios in the same test do not start with it set.
        EXPECT_TRUE(Engine::Application::IsQuitRequested());
        Engine::Application::ResetQuitForTests();
        // The server is a local variable, so requests have to end before this method returns and
        // destroys it.
        ASSERT_TRUE(RunUntil([] { return Vantor::Kandu::Net::WebRequest::ActiveCount() == 0; }));
        Frames(2);
    }

    // Tweens, the game's tween helpers and movement components, run for 40 frames.
    void Moves() {
        // These scripts live in a class of their own, so Call() does not fit. A result that is not
        // text turns into a marker that fails the comparison readably, where std::get would throw.
        auto run = [](const char* method) {
            std::vector<IL::ScriptValue> args;
            auto r = Scripts()->Scv()->ExecuteStaticMethod("Zelk.Tarvo.ApiTest.MoveApi", method, &args);
            auto* s = std::get_if<std::string>(&r);
            return s ? *s : std::string("<no text>");
        };
        EXPECT_EQ(run("Start"), "ok");
        // 40 frames of 1/60 s make about 0.67 s of game time. A tween in the script that lasts
        // longer would still be running when Finish looks at it.
        Frames(40, 1.0 / 60);
        EXPECT_EQ(run("Finish"), "ok");
    }

    // A board from a CSV table, three items merged, drops from a drop-table set
    // (tests/game/scripts/BoardScripts.cs).
    void Board() {
        // The drops are random; a fixed seed gives the same ones on each run, and the checks on
        // the text below rely on that.
        Engine::Random::InitState(11);
        auto r = Scripts()->Scv()->ExecuteStaticMethod("Zelk.Tarvo.ApiTest.Board", "MergeThree", nullptr);
        ASSERT_TRUE(std::holds_alternative<std::string>(r)) << (log.Errors().empty() ? "" : log.Errors().front());
        // Nine characters take in the space after the 7, so "merged 70" would not pass. A shorter
        // text fails the comparison without an exception.
        EXPECT_EQ(std::get<std::string>(r).substr(0, 9), "merged 7 ") << std::get<std::string>(r);
        EXPECT_EQ(std::get<std::string>(r).find("coin"), std::string::npos) << std::get<std::string>(r);
        for (const char* m : {"Footprints", "Tables"})
            EXPECT_EQ(Scripts()->Scv()->ExecuteStaticMethod("Zelk.Tarvo.ApiTest.Board", m, nullptr),
                      IL::ScriptValue(std::string("ok")))
                << m << ": " << (log.Errors().empty() ? "" : log.Errors().back());
        // A script table that returns the wrong kind of list fails the whole set.
        EXPECT_EQ(Scripts()->Scv()->ExecuteStaticMethod("Zelk.Tarvo.ApiTest.Board", "BadScriptTable", nullptr),
                  IL::ScriptValue(std::string("failed InvalidCastException")));
    }

    void Utils() {
        // With a height of 600 pixels and an orthographic size of 5, the view is 10 units high, so
        // one unit covers 60 pixels and the screen centre (400, 300) looks at the world origin.
        // Changing any of these numbers moves the points at which scripts pick objects.
        Engine::Screen::SetResolution(800, 600);
        auto cam = Engine::GameObject::Create("cam");
        cam->setTag("MainCamera");
        cam->transform()->setPosition({0, 0, -10});
        auto camera = cam->AddComponent<Engine::Camera>();
        camera->setOrthographic(true);
        camera->setOrthographicSize(5);
        auto item = Engine::GameObject::Create("Item-5");
        item->transform()->setPosition(Zelk::Tarvo::Utils::GameUtils::GPosToMPos(2, 3));
        // A square one unit wide around the item, about 60 by 60 pixels on this screen. Its
        // position comes from the grid cell (2, 3).
        item->AddComponent<Engine::PolygonCollider2D>()->SetPoints(
            std::vector<Engine::Vector2>{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}});
        // Ids are handed out from a static counter that earlier scenarios may have advanced, so it
        // starts afresh before the script looks at them.
        Zelk::Tarvo::Utils::GameUtils::ResetTempID();
        Zelk::Tarvo::Com::FPSCom::FPS = 0;
        Ok("Utils");
        // Destroyed at once, not at the end of a frame, so that the next scenario does not find a
        // second main camera or a leftover collider.
        Engine::Object::DestroyImmediate(item);
        Engine::Object::DestroyImmediate(cam);
    }

    // Drawing helpers and camera effects from scripts; then the object layers, the loader
    // and the hole the scripts set up, drawn.
    void Drawing() {
        // An asset source held in memory. The lookup is exact and the keys are lower case, so a
        // request that reached it as "ItemTpl" would find nothing.
        struct Assets : Vantor::Kandu::Res::IAssetSource {
            std::shared_ptr<Engine::Object> Load(std::string_view name, const Engine::AssetType& type) override {
                auto it = items.find(std::string(name));
                // An asset of the wrong type is answered like a missing one, with null.
                return it != items.end() && type.IsInstance(it->second) ? it->second : nullptr;
            }
            void AsyncLoad(std::string_view name, const Engine::AssetType& type, LoadCallback cb) override {
                // The callback runs before the method returns, so asynchronous loads need no
                // frames here.
                cb(Load(name, type));
            }
            void Dispose() override {}
            std::map<std::string, std::shared_ptr<Engine::Object>> items;
        };
        auto assets = std::make_shared<Assets>();
        auto empty = Engine::Sprite::Create(std::make_shared<Engine::Texture2D>(4, 4), Engine::Rect(0, 0, 4, 4), {0.5f, 0.5f});
        empty->setName("empty");
        assets->items["empty"] = empty;
        auto tpl = Engine::GameObject::Create("ItemTpl");
        tpl->AddComponent<Engine::SpriteRenderer>();
        assets->items["itemtpl"] = tpl;
        GameConst::Res = std::make_shared<Vantor::Kandu::Res::ResManager>(assets);
        Engine::SortingLayer::ResetLayers();
        Engine::SortingLayer::Add("Ground");
        Engine::SortingLayer::Add("Item");
        Engine::LayerMask::ResetLayers();
        Engine::LayerMask::SetLayerName(8, "Board");
        auto top = Pirel::UIComponent::Create("top");
        auto shown = Engine::GameObject::Create("shown");
        top->SetDisplayObject(shown);
        auto bg = std::make_shared<Pirel::UILoader>();
        bg->setName("bg");
        // A region of 20 by 10 inside a 64 by 64 texture, given with a larger size and a shift.
        // These differ from the offset (0, 0) and original size (20, 10) expected afterwards,
        // which proves that the script changed them.
        Pirel::UITexture whole(std::make_shared<Engine::Texture2D>(64, 64));
        bg->setUITexture(std::make_shared<Pirel::UITexture>(whole, Engine::Rect(4, 4, 20, 10), false,
                                                            Engine::Vector2(32, 32), Engine::Vector2(3, 3)));
        top->AddChild(bg);
        GameConst::UITopLayer = top;

        Ok("Drawing");
        EXPECT_EQ(Engine::GameObject::Find("tile_1")->layer(), 0);  // 3, then 5 ("UI"), then "Default"
        EXPECT_EQ(Engine::GameObject::Find("tile_1/tile_2")->layer(), 8);
        EXPECT_EQ(shown->layer(), 8);
        EXPECT_EQ(bg->uiTexture()->offset(), Engine::Vector2(0, 0));
        EXPECT_EQ(bg->uiTexture()->originalSize(), Engine::Vector2(20, 10));
        for (const char* m : {"Cannot find prefab : NoSuch", "Cannot find Skerrin nope in Quarnel top",
                              "Unknown component type : System.String"})
            EXPECT_TRUE(log.Contains(m)) << m;
        auto cam = Engine::GameObject::Find("fxcam");
        ASSERT_NE(cam, nullptr);
        auto hole = cam->GetComponent<CircleHoleCom>();
        // Stops here if the component or its material is missing, because the lines below
        // dereference both.
        ASSERT_TRUE(hole && hole->Material);
        EXPECT_FALSE(cam->GetComponent<GaussianBlurCom>()->enabled());
        int drawn = 0;
        // Replaces the material's first pass with a counter, so the test sees how often the effect
        // is drawn without judging any pixels.
        hole->Material->SetPass(0, [&](const Engine::Material&, const Engine::RenderTexture&, Engine::RenderTexture&) {
            ++drawn;
        });
        auto src = std::make_shared<Engine::RenderTexture>(8, 8);
        auto dst = std::make_shared<Engine::RenderTexture>(8, 8);
        Engine::Graphics::RenderImage(*cam, src, dst);
        EXPECT_EQ(drawn, 1);  // the hole only: the blur was switched off
        EXPECT_EQ(hole->Material->GetFloat("_PosX"), 0.25f);
        EXPECT_EQ(hole->Material->GetFloat("_Radius"), 0.3f);
        // tile_2 is a child of tile_1 and goes with it. Objects left behind would be found by name
        // in a later scenario.
        for (const char* n : {"tile_1", "fxcam", "shown", "ItemTpl"})
            Engine::Object::DestroyImmediate(Engine::GameObject::Find(n));
        Engine::SortingLayer::ResetLayers();
        Engine::LayerMask::ResetLayers();
    }

    void ScriptData() {
        Ok("ScriptData");
        // These texts are compared with the log as they stand, so a change of wording in the
        // loader has to be repeated here.
        for (const char* m : {"Cannot find field extra in ILType : Zelk.Tarvo.ApiTest.Rec",
                              "Unknow field type System.Boolean on field flag in ILType : Zelk.Tarvo.ApiTest.Rec",
                              "Repeated Zelk.Tarvo.ApiTest.Rec ID : 1 at line 2", "Data type is null",
                              "Unknow data type : System.String",
                              "Cannot find field Extra in ILType : Zelk.Tarvo.Data.VerInfo",
                              "Repeated Zelk.Tarvo.Data.VerInfo ID : merge at line 2",
                              "Unknow data type : Engine.GameObject", "Unknow data type : System.Text.StringBuilder"})
            EXPECT_TRUE(log.Contains(m)) << m;
        EXPECT_TRUE(log.Contains("Zelk.Tarvo.ApiTest.Rec ID is null at line : 3"));
        // Contains looks for the text without regard to its level. This second look makes sure
        // that an empty id is reported as a debug message.
        auto debug = log.Messages(Vantor::Sys::LogType::Debug);
        EXPECT_NE(std::find(debug.begin(), debug.end(), "Zelk.Tarvo.ApiTest.Rec ID is null at line : 3"), debug.end());
    }

    void Collections() {
        auto r = Call("Collections");
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        // This script answers with figures instead of "ok"; the one text that fails is four zeros.
        EXPECT_NE(std::get<std::string>(r), "0,0,0,0");
    }
};

}  // namespace

// Each of these tests runs one scenario in a fresh fixture, so a failure can be repeated alone
// with a filter.
TEST_F(ScriptApiTest, LogLevelSinksAndScriptSinks) { Logging(); }
TEST_F(ScriptApiTest, GameUtilitiesLatticePickingIdsAndCropping) { Utils(); }
TEST_F(ScriptApiTest, ScriptRecordsFromCsvRowsWithTheTableLogTexts) { ScriptData(); }
TEST_F(ScriptApiTest, DrawingHelpersAndCameraEffectsFromScripts) { Drawing(); }
TEST_F(ScriptApiTest, MessageRecordsTablesAndTheirVectors) { Records(); }
TEST_F(ScriptApiTest, DispatcherCallsScriptListenersInOrderAndLetsThemGo) { Dispatch(); }
TEST_F(ScriptApiTest, TextColumnLetterTimeAndByteHelpers) { Helpers(); }
TEST_F(ScriptApiTest, ZipArchivesMadeChangedReadAndUnpacked) { Zip(); }
TEST_F(ScriptApiTest, FilesWrittenReadFoundCopiedAndMoved) { Files(); }
TEST_F(ScriptApiTest, FrameBeatAndLifeEventsCallScriptHandlersWhileSubscribed) { Beats(); }
TEST_F(ScriptApiTest, GameClockFollowsTheHost) { Clock(); }
TEST_F(ScriptApiTest, ActionSetFinishesOnceItsScriptActionsEnd) { ActionSet(); }
TEST_F(ScriptApiTest, SchedulerRunsScriptObjectsAndProxies) { Scheduler(); }
TEST_F(ScriptApiTest, EngineObjectHelpersAndGeometry) { ObjectsAndGeometry(); }
TEST_F(ScriptApiTest, ResourcesLoadAndASoundPlaysOnAChannel) { ResourcesAndSound(); }
TEST_F(ScriptApiTest, GameServerRequestsFromScriptsReachTheReferenceServer) { Server(); }
TEST_F(ScriptApiTest, GesturesFromInjectedInputCallScriptHandlers) { Gestures(); }
TEST_F(ScriptApiTest, CallbackFromAnotherThreadRunsOnTheMainThread) { Threads(); }
TEST_F(ScriptApiTest, AFailingScriptCallbackIsLogged) { Failing(); }
TEST_F(ScriptApiTest, RegistryAndSwitchesReadAndReplaced) { Registry(); }
TEST_F(ScriptApiTest, TextStoresTypedPropertiesAndDataPath) { Stores(); }
TEST_F(ScriptApiTest, ScriptEnvironmentCallsAndTheErrorReport) { Environment(); }
TEST_F(ScriptApiTest, LoadingSaveDataAndSceneMembers) { EarlierLayers(); }
TEST_F(ScriptApiTest, CollectionTypesInitEveryInstantiation) { Collections(); }
TEST_F(ScriptApiTest, TweensAndMovementComponentsRunOnTheFrames) { Moves(); }
TEST_F(ScriptApiTest, BoardFromACsvTableMergesThreeItemsAndDraws) { Board(); }

// Every listed member that a binding table backs was called by the scripts above.
TEST_F(ScriptApiTest, EveryListedBoundMemberIsCalled) {
    // The scenarios are run again here instead of relying on the tests above, so the check also
    // holds when this test is run alone. Threads() and Failing() are left out, so a member called
    // nowhere else but in those two would count as uncalled.
    Records();
    Dispatch();
    Helpers();
    Zip();
    Files();
    Clock();
    ActionSet();
    Scheduler();
    ObjectsAndGeometry();
    ResourcesAndSound();
    Server();
    Gestures();
    Registry();
    Stores();
    Environment();
    EarlierLayers();
    Collections();
    Utils();
    ScriptData();
    Drawing();
    Moves();
    Beats();    // raises the exit event
    Logging();  // the script replaces the log's sinks
    Board();    // after the beat test, whose collected handler no other script may keep
    // The folders below the UI layer; each later folder's script test checks its own lines.
    size_t lines = 0;
    // Reads the map of listed members, keeps the seven named folders and returns those whose
    // binding was not hit. A new bound member in one of them makes this test fail until a scenario
    // calls it.
    auto uncalled = IL::BindingHits::Uncalled(
        VANTOR_API_MAP, {"script", "res", "net", "input", "persist", "loading", "game"}, &lines);
    // Guards against an empty result for the wrong reason: with a map that is empty or filtered
    // away, nothing would be uncalled and the check below would pass.
    EXPECT_GT(lines, 300u);
    std::string all;
    for (auto& u : uncalled) all += "\n  " + u;
    EXPECT_TRUE(uncalled.empty()) << uncalled.size() << " bound members no script called:" << all;
}
