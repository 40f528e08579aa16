// A headless view for the editor's camera and pictures: an 800 x 600 screen, the main
// camera (orthographic, size 5, at z = -10: 60 pixels to a world unit), and a resource
// source that gives every sprite name but "missing" a sprite of 2 x 1 world units.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Assets.h"
#include "engine/Camera.h"
#include "engine/Debug.h"
#include "engine/Input.h"
#include "engine/Player.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "game/GameConst.h"
#include "res/ResManager.h"
#include "tools/mapeditor/CameraManager.h"
#include "tools/mapeditor/PictureOverlay.h"

namespace editortest {

// Stands in for the asset bundles: it answers from memory, with no files behind it. A request for
// a type other than Sprite gets null, as does the name "missing", so a test can reach the failure
// path through either.
class SpriteSource : public Vantor::Kandu::Res::IAssetSource {
public:
    std::shared_ptr<Engine::Object> Load(std::string_view name, const Engine::AssetType& type) override {
        if (name == "missing" || !(type == Engine::AssetType::Of<Engine::Sprite>())) return nullptr;
        auto tex = std::make_shared<Engine::Texture2D>(200, 100);
        // 200 x 100 pixels at 100 pixels to a unit give the 2 x 1 units. The pivot (0.5, 0.5) puts
        // the sprite's middle on its object's position.
        return Engine::Sprite::Create(tex, Engine::Rect(0, 0, 200, 100), Engine::Vector2(0.5f, 0.5f), 100);
    }
    // The callback runs before AsyncLoad returns, so a test needs no extra frame for a load to
    // finish.
    void AsyncLoad(std::string_view name, const Engine::AssetType& type, LoadCallback cb) override { cb(Load(name, type)); }
    void Dispose() override {}
};

// The engine, GameConst::Res and the picture overlay keep static state shared by the whole
// process, so SetUp and TearDown both reset it and tests do not depend on their order.
class EditorView : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Player::Reset();
        Engine::Input::Reset();
        Engine::Screen::SetResolution(800, 600);
        auto camObj = Engine::GameObject::Create("Main Camera");
        camObj->setTag("MainCamera");
        camera = camObj->AddComponent<Engine::Camera>();
        camera->setOrthographic(true);
        // The orthographic size is half the view's height: 10 units over 600 pixels make the 60
        // pixels to a unit.
        camera->setOrthographicSize(5);
        camObj->transform()->setPosition(Engine::Vector3(0, 0, -10));
        Zelk::Tarvo::Game::GameConst::Res = std::make_shared<Vantor::Kandu::Res::ResManager>(std::make_shared<SpriteSource>());
        Tarvo::Tools::MapEditor::Pictures::Reset();
        Tarvo::Tools::MapEditor::DrawSpriteBorder::IsOverCell = nullptr;
        // The handler holds this, so TearDown has to remove it before the fixture is destroyed.
        Engine::Debug::SetHandler([this](Engine::LogSeverity, std::string_view s) { console.emplace_back(s); });
    }
    void TearDown() override {
        Engine::Debug::SetHandler(nullptr);
        Tarvo::Tools::MapEditor::DrawSpriteBorder::IsOverCell = nullptr;
        Tarvo::Tools::MapEditor::Pictures::Reset();
        Zelk::Tarvo::Game::GameConst::Res.reset();
        Engine::Input::Reset();
        Engine::Player::Reset();
        Engine::Screen::ResetForTests();
    }
    // Advances the engine by one tick; dt is in seconds.
    static void Frame(double dt = 1.0 / 60) { Engine::Player::Tick(dt); }
    // The screen point of a world point.
    Engine::Vector2 Screen(Engine::Vector3 world) const {
        // Drops the depth. With the camera at its starting place, world (1, 0, 0) gives (400 + 60,
        // 300) = (460, 300).
        auto s = camera->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    std::shared_ptr<Engine::Camera> camera;
    // The console's texts in order of arrival, without their severity.
    std::vector<std::string> console;
};

}  // namespace editortest
