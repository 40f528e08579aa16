// An engine with a screen-overlay canvas (1 unit a pixel), an event system and a fresh
// entity registry for each test.
#pragma once

#include <any>
#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "entity/GameEntity.h"
#include "platform/Tween.h"
#include "support/EngineFixture.h"
#include "ui/DrevoComs.h"

namespace VantorTest {

// A world area (y up) mapped onto a surface (y down), by the linear rule of the stage areas.
class TestArea : public Vantor::Kandu::UI::IUIArea {
public:
    TestArea(Engine::Rect src, Engine::Rect dst) : src(src), dst(dst) {}
    // Both axes scale from dst to src and y is also mirrored, so the surface's top edge lands on
    // the area's top. With src 0,0,10,20 and dst 0,0,100,200 the point (50, 50) gives x = 5 and y
    // = 20 - 5 = 15. The sides of dst divide, so they must not be zero.
    Engine::Vector2 RealPos(Engine::Vector2 p) const override {
        return {(p.x - dst.x) * src.width / dst.width + src.x,
                src.y + (src.height - (p.y - dst.y) * src.height / dst.height)};
    }
    // An offset has no origin to add, only the scale and the turned y: with the same areas (10,
    // 10) becomes (1, -1).
    Engine::Vector2 RealOffset(Engine::Vector2 v) const override {
        return {src.width * v.x / dst.width, -(src.height * v.y) / dst.height};
    }
    Engine::Vector2 RealSize(Engine::Vector2 s) const override {
        return {s.x * src.width / dst.width, s.y * src.height / dst.height};
    }
    Engine::Rect src, dst;
};

class UIFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Engine::Screen::ResetForTests();
        Engine::Input::Reset();
        Vantor::Kandu::Entity::GameEntity::ResetForTests();
        Tween::TweenManager::ResetForTests();
        StartCore();
        canvas = Engine::GameObject::Create("canvas")->AddComponent<Engine::Canvas>();
        canvas->gameObject()->AddComponent<Engine::GraphicRaycaster>();
        Engine::Canvas::ForceUpdateCanvases();
    }
    void TearDown() override {
        Vantor::Kandu::Entity::GameEntity::ResetForTests();
        Tween::TweenManager::ResetForTests();
        Engine::Input::Reset();
        // A static hook outlives the test, and one that captured the fixture would dangle in the
        // next.
        Vantor::Kandu::UI::EventSystemPro::TouchOnToolkit = nullptr;
        EngineFixture::TearDown();
    }
    // messages and records grow together, so one index in both means one message. The handlers
    // capture this and stay registered, so d must send nothing once the fixture is gone.
    void Listen(const std::shared_ptr<Vantor::Msg::MsgDispatcher>& d, std::vector<std::string> names) {
        for (auto& n : names)
            d->AddListener(n, Vantor::Msg::MsgHandler([this, n](const Vantor::Msg::MsgDataPtr& m) {
                               messages.push_back(n);
                               records.push_back(m);
                           }));
    }
    std::shared_ptr<Engine::Canvas> canvas;
    std::vector<std::string> messages;
    std::vector<Vantor::Msg::MsgDataPtr> records;
};

}  // namespace VantorTest
