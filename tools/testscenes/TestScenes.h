// Small behaviours that try the framework by hand in development scenes: a column of
// test buttons (Test1Scene), a scene that only starts the engine core (Test2Scene), a
// nearest-cell query on the merge board (Test3Scene) and a logger of engine-UI clicks
// (UIEventHandler). Their buttons are drawn with the engine's immediate-mode GUI
// (Engine::Gui::Main()); their output goes to the log or to the engine console.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EventSystem.h"
#include "engine/Gui.h"
#include "engine/Object.h"
#include "engine/PointerEvents.h"
#include "game/MergeMap.h"
#include "platform/Tween.h"
#include "entity/GameEntity.h"
#include "res/ResManager.h"

namespace Test1 {

// What the test buttons read and where they write. The developer's own files and hosts
// are settings: an empty one makes its test refuse with an error line, so nothing
// reaches a public host unless someone sets it.
struct TestScenesSettings {
    std::string assetFolder = "Assets/Data";
    // A JSON array whose elements carry "Uid" and "ResourcePath" (JsonParse, ReadJson).
    std::string jsonFile;
    // Where HttpRequest1 posts its test form.
    std::string formUrl;
    // The version address of a development server (HttpRequest2).
    std::string versionUrl;
    // Where ZipTest2 writes its archive; empty: "ZipTest2.zip" in the app's data folder.
    std::string zipOutput;
    // The test form's fields (HttpRequest1).
    std::vector<std::pair<std::string, std::string>> formFields{{"name", "tester"}, {"level", "3"}, {"note", "test form"}};
};
TestScenesSettings& Settings();

// The event data of a pointer event as the test scenes write it.
std::string DescribeEvent(const Engine::PointerEventData& e);

// The scene's own world-to-grid conversion: through the world point a line along the
// grid-y step crosses the line through the origin along the grid-x step; x is that
// point's x / 1.92 to the nearest whole number (floor of value + 0.5). Likewise y from
// the crossing of a line along the grid-x step with the line along the grid-y step,
// its y / 0.98.
Vantor::Kandu::IL::Vector2Int WorldToGrid(Engine::Vector2 world);

// A click trigger on an engine-UI element: the callback gets each pointer click.
class ClickTrigger : public Engine::Behaviour, public Engine::PointerListener {
public:
    std::function<void(const Engine::PointerEventData&)> onClick;
    void OnPointerClick(const Engine::PointerEventData& e) override {
        if (onClick) onClick(e);
    }
};

class UIEventHandler : public Engine::Behaviour, public Engine::PointerListener {
public:
    void OnPointerClick(const Engine::PointerEventData& e) override;
};

class Test1Scene : public Engine::Behaviour {
public:
    std::shared_ptr<Vantor::Kandu::Res::ResManager> res;
    std::shared_ptr<Tween::Tweener> tweener1;
    int buttonIndex = 0;

    // The test buttons, top to bottom.
    static const std::vector<std::string>& ButtonNames();
    // Runs one test as its button does; false for an unknown name.
    bool RunTest(const std::string& name);

    void Start() override;
    void OnDestroy() override;
    void Draw(Engine::Gui& gui);

private:
    bool DrawButton(Engine::Gui& gui, const std::string& label);
    void JsonParse();
    void ReadJson();
    void JsonHashtable();
    void GlidorTest();
    void KillTween();
    void FindGrid();
    void AddImage();
    void GameAreaTest();
    void HttpRequest1();
    void HttpRequest2();
    void DropTableTest();
    void AngleTest();
    void DpiTest();
    void ZipTest2();
    std::optional<std::string> ReadJsonFile();
    int drawer_ = 0;
    std::vector<std::shared_ptr<Vantor::Kandu::Entity::GameEntity>> images_;  // what the image test made
};

}  // namespace Test1

class Test2Scene : public Engine::Behaviour {
public:
    void Awake() override;
    void Start() override;
};

class Test3Scene : public Engine::Behaviour {
public:
    std::unique_ptr<Zelk::Tarvo::Data::MergeMap> map;
    int buttonIndex = 0;
    void Start() override;
    void OnDestroy() override;
    void Draw(Engine::Gui& gui);

private:
    int drawer_ = 0;
};
