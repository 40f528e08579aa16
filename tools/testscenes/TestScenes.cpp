/*
 * Runs hand-started trials of JSON, tweens, UI images, web requests, drop tables and zipping, each
 * chosen by its label. A scene's Start registers a drawer with the main Gui; when the Gui calls
 * it, the drawer lays out the buttons, and Test1Scene passes a pressed label to RunTest, which
 * calls the matching member function and logs what it throws. Settings() is state shared by the
 * whole program: assetFolder is read once in Start, the other settings when their test runs.
 * Tweens, images and drawers outlast the button press that made them, so they are kept in members
 * for OnDestroy to release.
 */
#include "tools/testscenes/TestScenes.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include <nlohmann/json.hpp>

#include "core/LogAppenders.h"
#include "core/MathUtils.h"
#include "core/VantorEngine.h"
#include "engine/Application.h"
#include "engine/Canvas.h"
#include "engine/Debug.h"
#include "engine/Random.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "entity/GameEntity.h"
#include "game/DropTable.h"
#include "game/GameConst.h"
#include "lite/CSVData.h"
#include "lite/IOUtils.h"
#include "lite/Log.h"
#include "lite/TimeUtils.h"
#include "lite/ZipUtils.h"
#include "net/ClientUtils.h"
#include "net/WebRequest.h"
#include "net/WebUtils.h"
#include "res/DevelopAssetSource.h"
#include "ui/DrevoComs.h"
#include "ui/GameArea.h"

namespace Test1 {

using Vantor::Kandu::IL::Vector2Int;
using Vantor::Sys::Log;
using json = nlohmann::ordered_json;
namespace Core = Vantor::Kandu::Core;
namespace Net = Vantor::Kandu::Net;
namespace UI = Vantor::Kandu::UI;
namespace Drop = Zelk::Tarvo::Data::Drop;

// A function-local static, so the one instance is built on first use and the reference stays valid
// until the program ends. Changes made through it are seen by every later caller.
TestScenesSettings& Settings() {
    static TestScenesSettings s;
    return s;
}

std::string DescribeEvent(const Engine::PointerEventData& e) {
    return fmt::format("Position: {}\npressPosition: {}\ndelta: {}\npointerId: {}\nclickCount: {}",
                       Engine::ToString(e.position), Engine::ToString(e.pressPosition), Engine::ToString(e.delta),
                       e.pointerId, e.clickCount);
}

// Works for negative coordinates too, but the two grid steps must not be parallel, or the lines
// would have no single crossing point.
Vector2Int WorldToGrid(Engine::Vector2 world) {
    using Vantor::Kandu::Utils::MathUtils;
    const Engine::Vector2 gx = Zelk::Tarvo::Game::GameConst::GridOffsetX;
    const Engine::Vector2 gy = Zelk::Tarvo::Game::GameConst::GridOffsetY;
    const Engine::Vector2 origin{0, 0};
    Engine::Vector2 px = MathUtils::FindCrossPoint(world, world + gy, origin, gx);
    Engine::Vector2 py = MathUtils::FindCrossPoint(world, world + gx, origin, gy);
    // Halves go up, towards positive infinity: 1.5 gives 2 and -1.5 gives -1. std::round would
    // give -2 for the latter, shifting the cell borders on the negative side.
    auto nearest = [](float v) { return static_cast<int32_t>(std::floor(v + 0.5f)); };
    return {nearest(px.x / 1.92f), nearest(py.y / 0.98f)};
}

void UIEventHandler::OnPointerClick(const Engine::PointerEventData& e) { Engine::Debug::Log(DescribeEvent(e)); }

// ---- Test1Scene

const std::vector<std::string>& Test1Scene::ButtonNames() {
    // The order here is the order on screen. Each name must also be a key of the table in RunTest;
    // a name without one would draw a button that does nothing, since Draw ignores the false
    // result.
    static const std::vector<std::string> names{"JsonParse", "ReadJson",     "JsonHashtable", "GlidorTest", "KillTween",
                                                "FindGrid",  "AddImage",     "GameArea",      "HttpRequest1",
                                                "HttpRequest2", "DropTable", "Angle",         "DPI",        "ZipTest2"};
    return names;
}

void Test1Scene::Start() {
    Core::VantorEngine::Start(Core::Platform::Editor, true);
    Log::SetAppender(std::make_shared<Core::KanduLogAppender>());
    // The folder name is copied into the source now, so changing Settings().assetFolder after
    // Start does not affect this manager.
    res = std::make_shared<Vantor::Kandu::Res::ResManager>(
        std::make_shared<Vantor::Kandu::Res::Source::DevelopAssetSource>(std::vector<std::string>{Settings().assetFolder}));
    // Btn1 is optional: in a scene without it the click trigger is skipped and the button column
    // still works.
    if (auto btn = Engine::GameObject::Find("Btn1")) {
        auto trigger = btn->AddComponent<ClickTrigger>();
        trigger->onClick = [](const Engine::PointerEventData& e) { Engine::Debug::Log("OnClick : " + DescribeEvent(e)); };
    }
    // The drawer stays registered while the scene is disabled and merely draws nothing. It
    // captures this, so the id must be kept for OnDestroy to remove it before the object goes
    // away.
    drawer_ = Engine::Gui::Main().AddDrawer([this](Engine::Gui& g) {
        if (enabledInScene()) Draw(g);
    });
}

void Test1Scene::OnDestroy() {
    Engine::Gui::Main().RemoveDrawer(drawer_);
    drawer_ = 0;
    // The tween's completion callback captures this, so the tween still held is ended here. It
    // passes false, where KillTween passes true.
    if (tweener1) tweener1->Kill(false);
    tweener1.reset();
    // An entity may already have been destroyed by other means, so each one is checked before
    // Destroy is called.
    for (auto& e : images_)
        if (e && !e->IsDestroyed()) e->Destroy();
    images_.clear();
}

// Takes the next row of a column in the right eighth of the screen, so the calls' order sets the
// layout. The divisions are whole-number ones: at 1000x700 a row is 35 high and 125 wide at x 875,
// and the button with buttonIndex 3 sits at y 105.
bool Test1Scene::DrawButton(Engine::Gui& gui, const std::string& label) {
    const int32_t w = Engine::Screen::width(), h = Engine::Screen::height();
    const int32_t bh = h / 20;
    Engine::GuiStyle style;
    style.fontSize = static_cast<float>(h / 40);
    style.border = false;
    Engine::GuiRect r{static_cast<float>(w / 8 * 7), static_cast<float>(buttonIndex * bh), static_cast<float>(w / 8),
                      static_cast<float>(bh)};
    ++buttonIndex;
    return gui.Button(r, label, style);
}

void Test1Scene::Draw(Engine::Gui& gui) {
    // Without this reset the column would start lower on each draw, as DrawButton only counts up.
    buttonIndex = 0;
    std::string clicked;
    for (const std::string& name : ButtonNames())
        if (DrawButton(gui, name)) clicked = name;
    // The test runs after the loop, so the whole column is drawn before a test can change the
    // scene. Should two buttons report a press in one pass, the lower one wins.
    if (!clicked.empty()) RunTest(clicked);
}

// True means the name was found, not that the test succeeded: a std::exception thrown by the test
// is logged and the result is still true. Work that a test leaves for later frames, such as a
// tween callback, runs outside this try block.
bool Test1Scene::RunTest(const std::string& name) {
    using Fn = void (Test1Scene::*)();
    static const std::map<std::string, Fn> tests{
        {"JsonParse", &Test1Scene::JsonParse},       {"ReadJson", &Test1Scene::ReadJson},
        {"JsonHashtable", &Test1Scene::JsonHashtable}, {"GlidorTest", &Test1Scene::GlidorTest},
        {"KillTween", &Test1Scene::KillTween},       {"FindGrid", &Test1Scene::FindGrid},
        {"AddImage", &Test1Scene::AddImage},         {"GameArea", &Test1Scene::GameAreaTest},
        {"HttpRequest1", &Test1Scene::HttpRequest1}, {"HttpRequest2", &Test1Scene::HttpRequest2},
        {"DropTable", &Test1Scene::DropTableTest},   {"Angle", &Test1Scene::AngleTest},
        {"DPI", &Test1Scene::DpiTest},               {"ZipTest2", &Test1Scene::ZipTest2}};
    auto it = tests.find(name);
    if (it == tests.end()) return false;
    try {
        (this->*(it->second))();
    } catch (const std::exception& e) {
        Log::Error(name + " failed : " + e.what());
    }
    return true;
}

// Gives nullopt, after an error line, when no file is set or it cannot be opened. An empty file is
// no failure here: it gives an empty string, which json::parse then rejects by throwing, and
// RunTest logs that.
std::optional<std::string> Test1Scene::ReadJsonFile() {
    const std::string& path = Settings().jsonFile;
    if (path.empty()) {
        Log::Error("No JSON test file is set");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("Cannot read the JSON test file " + path);
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Logs the total milliseconds for 100 parses, file reading excluded: a logged 250 means 2.5 ms per
// parse. The text must be an array with at least two elements, the second an object; otherwise
// at() or value() throws and RunTest logs it. A missing ResourcePath gives an empty string.
void Test1Scene::JsonParse() {
    auto text = ReadJsonFile();
    if (!text) return;
    const int64_t start = Vantor::Utils::TimeUtils::GetMSTimeStamp();
    std::string value;
    for (int i = 0; i < 100; ++i) {
        json doc = json::parse(*text);
        value = doc.at(1).value("ResourcePath", "");
    }
    Engine::Debug::Log(value);
    Engine::Debug::Log("Time : " + std::to_string(Vantor::Utils::TimeUtils::GetMSTimeStamp() - start));
}

void Test1Scene::ReadJson() {
    auto text = ReadJsonFile();
    if (!text) return;
    json doc = json::parse(*text);
    if (!doc.is_array()) {
        Log::Error("The JSON test file holds no array");
        return;
    }
    Log::Info(std::to_string(doc.size()));
    std::string lines;
    for (auto& e : doc) {
        // Strings are written without quotes, other values as their JSON text, and a missing key
        // as an empty column. An element with Uid 7 and ResourcePath "a" becomes 7, a tab, a and a
        // line break.
        auto field = [&](const char* k) { return e.contains(k) ? (e[k].is_string() ? e[k].get<std::string>() : e[k].dump()) : ""; };
        lines += field("Uid") + "\t" + field("ResourcePath") + "\n";
    }
    const int64_t start = Vantor::Utils::TimeUtils::GetMSTimeStamp();
    int32_t rows = 0;
    for (int i = 0; i < 100; ++i) rows = Vantor::Data::CSVData(lines).Length();
    Engine::Debug::Log("Time : " + std::to_string(Vantor::Utils::TimeUtils::GetMSTimeStamp() - start));
    Log::Info(std::to_string(rows));
}

// The ordered json type keeps keys in insertion order, so both log lines read name, number,
// double, list, and should be identical after the round trip.
void Test1Scene::JsonHashtable() {
    json table;
    table["name"] = "tester";
    table["number"] = 42;
    table["double"] = 123.123;
    table["list"] = {1, 2, 3, 4, 5};
    const std::string text = table.dump();
    Log::Info(text);
    Log::Info(json::parse(text).dump());
}

void Test1Scene::GlidorTest() {
    auto sphere = Engine::GameObject::Create("Sphere");
    // The callback holds the sphere weakly, so the tween does not keep it alive; if the sphere is
    // gone by then, lock() gives null and there is nothing to destroy.
    std::weak_ptr<Engine::GameObject> weak = sphere;
    tweener1 = Tween::MoveTo(sphere->transform(), Engine::Vector3{10, 0, 0}, 5.0f);
    tweener1->OnComplete([this, weak] {
        Log::Info("End Move");
        tweener1.reset();
        if (auto s = weak.lock()) Engine::Object::Destroy(s);
    });
}

void Test1Scene::KillTween() {
    // The local copy keeps the tweener alive during Kill, even if the completion callback runs
    // inside it and resets tweener1. With no tween held, the press does nothing.
    if (auto t = tweener1) t->Kill(true);
}

void Test1Scene::FindGrid() {
    for (int i = 0; i < 100; ++i) {
        Engine::Vector2 p{Engine::Random::Range(0.0f, 999.999f), Engine::Random::Range(0.0f, 999.999f)};
        Vector2Int g = WorldToGrid(p);
        Log::Info(fmt::format("GPos : ({}, {})", g.x, g.y));
    }
}

namespace {
// The canvas-to-surface area of the image test, as the UI components take it.
class AreaOf : public UI::IUIArea {
public:
    explicit AreaOf(UI::GameArea a) : a_(a) {}
    Engine::Vector2 RealPos(Engine::Vector2 p) const override { return a_.RealPos(p); }
    Engine::Vector2 RealOffset(Engine::Vector2 v) const override { return a_.RealOffset(v); }
    Engine::Vector2 RealSize(Engine::Vector2 s) const override { return a_.RealSize(s); }

private:
    UI::GameArea a_;
};
}  // namespace

// Needs an object named Canvas that has a Canvas component and a RectTransform; otherwise it logs
// an error and creates nothing. Each press adds another pair of images, held in images_ until
// OnDestroy.
void Test1Scene::AddImage() {
    using Vantor::Kandu::Entity::GameEntity;
    auto canvasGo = Engine::GameObject::Find("Canvas");
    auto canvas = canvasGo ? canvasGo->GetComponent<Engine::Canvas>() : nullptr;
    auto rt = canvasGo ? std::dynamic_pointer_cast<Engine::RectTransform>(canvasGo->transform()) : nullptr;
    if (!canvas || !rt) {
        Log::Error("Cannot find the canvas \"Canvas\"");
        return;
    }
    auto area = std::make_shared<AreaOf>(UI::GameArea(rt->rect(), Engine::Rect(0, 0, 1600, 600)));
    auto e1 = GameEntity::New();
    auto img = e1->GetOrNewCom<UI::DrevoImageCom>();
    img->Init(res->Load<Engine::Sprite>("EXT_A1"), canvas, area);
    img->Pos({500, 300});
    img->Angel(90);
    e1->GetOrNewCom<UI::DrevoEventCom>();
    // The message may come without data, in which case the plain word Click is logged.
    e1->AddListener(UI::DrevoEventCom::MSG_Click,
                    [](const Vantor::Msg::MsgDataPtr& m) { Engine::Debug::Log(m ? m->ToString() : "Click"); });
    auto e2 = GameEntity::New();
    auto img2 = e2->GetOrNewCom<UI::DrevoImageCom>();
    img2->Init(res->Load<Engine::Sprite>("M1"), canvas, area);
    img2->Pos({100, 100});
    img2->SetParent(img);
    // Moves the first image, the parent of the second, from (500, 300) to (100, 100): a distance
    // of about 447, the root of 400 squared plus 200 squared.
    e1->GetOrNewCom<UI::DrevoObjMoveCom>()->MoveToWithSpeed({100, 100}, 100, nullptr, Tween::Ease::Linear);
    images_.push_back(e1);
    images_.push_back(e2);
}

void Test1Scene::GameAreaTest() {
    UI::GameArea area(Engine::Rect(100, 100, 100, 150), Engine::Rect(0, 0, 200, 200));
    Log::Info(fmt::format("{}", area.RealWidth(50)));
    Log::Info(fmt::format("{}", area.RealHeight(50)));
    Log::Info(Engine::ToString(area.RealPos({50, 50})));
}

void Test1Scene::HttpRequest1() {
    const std::string url = Settings().formUrl;
    if (url.empty()) {
        Log::Error("No form address is set: nothing is posted");
        return;
    }
    Net::WWWForm form;
    for (auto& [k, v] : Settings().formFields) form.AddField(k, v);
    auto req = Net::WebRequest::Post(url, form);
    req->SendWebRequest();
    // The request is passed as a parameter, not captured: a coroutine's parameters live in its own
    // frame across the waits, while captures would die with this temporary lambda at the end of
    // the statement.
    StartCoroutine([](std::shared_ptr<Net::WebRequest> r) -> Engine::Routine {
        while (!r->isDone()) {
            // Polls once per frame and then yields, so the wait does not block the frame loop.
            Net::WebRequest::PollFrame();
            co_await Engine::NextFrame();
        }
        if (r->result() == Net::WebRequestResult::Success) Engine::Debug::Log(r->text());
        else Engine::Debug::Log(r->error());
        // Comes last because the text or error is read from the request just before.
        r->Dispose();
    }(req));
}

void Test1Scene::HttpRequest2() {
    const std::string url = Settings().versionUrl;
    if (url.empty()) {
        Log::Error("No version address is set");
        return;
    }
    // The callback captures nothing, so a late answer does not depend on this scene still
    // existing. A missing text is logged as null.
    Vantor::Kandu::Utils::WebUtils::GetText(url, [](std::optional<std::string> text) { Log::Info("Version : " + text.value_or("null")); });
}

namespace {
std::string ResultsJson(const Drop::DropResults& results) {
    // Starting from an array makes an empty result print as [] instead of null. Each pushed list
    // of two name and value pairs becomes an object with Item before Count.
    json a = json::array();
    for (auto& r : results) a.push_back({{"Item", r.Item}, {"Count", r.Count}});
    return a.dump();
}
// Executes the table twice, once directly and once through a set holding only it, so the two
// logged results come from separate executions.
void LogTable(const std::shared_ptr<Drop::DropTable>& table) {
    Log::Info(table->ToString());
    Log::Info(json(table->ItemList()).dump());
    Log::Info(ResultsJson(table->Execute()));
    Drop::DropTableSet set;
    set.Add(table);
    auto result = set.Execute().Result();
    Log::Info("***> " + (result ? json(*result).dump() : std::string("null")));
}
}  // namespace

void Test1Scene::DropTableTest() {
    // Four ids, with 102002 given twice, against three numbers; the next table has a single id and
    // no numbers.
    LogTable(std::make_shared<Drop::DropTable>("102001|102002|107044|102002", "40|20|40", ""));
    LogTable(std::make_shared<Drop::DropTable>("102001", "", ""));
    // True for 107012, as all its characters are digits. The star would also accept an empty
    // string.
    const bool match = std::regex_match(std::string("107012"), std::regex("^[0-9]*$"));
    Log::Info(std::string("Result : ") + (match ? "True" : "False"));
}

void Test1Scene::AngleTest() {
    // The signed angle in degrees between the two directions, counter-clockwise positive.
    const Engine::Vector2 a{1, 0}, b{200, 200};
    // The cross product goes first and the dot product second, so the lengths cancel out and need
    // no normalising. Here both are 200, which gives about 45 degrees.
    const float angle = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y) * 180.0f / 3.14159265358979f;
    Log::Info(fmt::format("Angle : {}", angle));
}

void Test1Scene::DpiTest() { Log::Info(fmt::format("DPI : {}", Engine::Screen::dpi())); }

void Test1Scene::ZipTest2() {
    const std::string folder = Vantor::Kandu::Utils::ClientUtils::ClientDataPath("data/");
    auto files = Vantor::Utils::IOUtils::FindFiles(folder, true);
    Log::Info(folder);
    if (files.empty()) {
        Log::Error("Cannot find files");
        return;
    }
    namespace fs = std::filesystem;
    auto bytes = Vantor::Utils::ZipUtils::Create([&](Vantor::Utils::ZipArchive* zip) {
        // Entries are named relative to the folder with forward slashes on every platform: a file
        // sub/a.txt below the folder is stored as sub/a.txt, without the folder's own path.
        for (auto& f : files)
            Vantor::Utils::ZipUtils::AddFile(zip, fs::path(f).lexically_relative(folder).generic_string(), f);
    });
    std::string out = Settings().zipOutput;
    if (out.empty()) out = Engine::Application::dataFolder() + "/ZipTest2.zip";
    Vantor::Utils::IOUtils::WriteFile(out, bytes);
}

}  // namespace Test1

// ---- Test2Scene

void Test2Scene::Awake() {
    // The appender is set before the core starts, the reverse of Test1Scene::Start, and in Awake,
    // so that the line logged by Start already goes through it.
    Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Kandu::Core::KanduLogAppender>());
    Vantor::Kandu::Core::VantorEngine::Start(Vantor::Kandu::Core::Platform::Editor, true);
}

void Test2Scene::Start() { Vantor::Sys::Log::Debug("Run..."); }

// ---- Test3Scene

void Test3Scene::Start() {
    map = std::make_unique<Zelk::Tarvo::Data::MergeMap>(40, 40);
    // Captures this, so OnDestroy must remove the drawer by the stored id.
    drawer_ = Engine::Gui::Main().AddDrawer([this](Engine::Gui& g) {
        if (enabledInScene()) Draw(g);
    });
}

void Test3Scene::OnDestroy() {
    Engine::Gui::Main().RemoveDrawer(drawer_);
    drawer_ = 0;
}

void Test3Scene::Draw(Engine::Gui& gui) {
    buttonIndex = 0;
    const int32_t w = Engine::Screen::width(), h = Engine::Screen::height();
    const int32_t bh = h / 30;
    Engine::GuiStyle style;
    style.fontSize = static_cast<float>(h / 30);
    style.textColor = std::array<float, 4>{1, 1, 1, 1};
    Engine::GuiRect r{static_cast<float>(w / 8 * 7), static_cast<float>(buttonIndex * bh), static_cast<float>(w / 8),
                      static_cast<float>(bh)};
    ++buttonIndex;
    // The button is evaluated first, so it is drawn even while map is still null; only the query
    // is skipped then. The queried point (-5, 50) has a negative x and a y beyond the board's size
    // of 40.
    if (gui.Button(r, "NearGrid", style) && map) {
        auto p = map->NearGrid({-5, 50});
        Engine::Debug::Log(fmt::format("NearGrid : ({}, {})", p.x, p.y));
    }
}
