// A fresh engine, a "2D" layer, a 1080 × 1920 screen and no stage yet, for each test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Assets.h"
#include "engine/Input.h"
#include "engine/Object.h"
#include "engine/Screen.h"
#include "platform/PirelUI.h"
#include "platform/Tween.h"
#include "stage/GameNode.h"
#include "stage/GameSprite.h"
#include "stage/GameStage.h"
#include "support/EngineFixture.h"

namespace VantorTest {

class StageFixture : public EngineFixture {
protected:
    static constexpr int32_t kLayer = 8;

    void SetUp() override {
        EngineFixture::SetUp();
        Vantor::Kandu::D2::GameStage::ResetForTests();
        Engine::LayerMask::ResetLayers();
        if (withLayer) Engine::LayerMask::SetLayerName(kLayer, "2D");
        Engine::Screen::SetResolution(1080, 1920);
        Engine::Input::Reset();
        Pirel::Stage::SetTouchTarget(nullptr);
        Tween::TweenManager::ResetForTests();
    }
    void TearDown() override {
        Vantor::Kandu::D2::GameStage::ResetForTests();
        Engine::LayerMask::ResetLayers();
        Engine::Input::Reset();
        Tween::TweenManager::ResetForTests();
        EngineFixture::TearDown();
    }

    // A w × h pixel sprite with a centred pivot, 100 pixels per unit.
    static std::shared_ptr<Engine::Sprite> MakeSprite(int w, int h) {
        auto tex = std::make_shared<Engine::Texture2D>(w, h);
        return Engine::Sprite::Create(tex, Engine::Rect(0, 0, static_cast<float>(w), static_cast<float>(h)), {0.5f, 0.5f});
    }

    // Stage units to screen pixels (origin bottom-left) for the default area of a
    // 1080 × 1920 screen: 1.92 pixels per stage unit.
    static Engine::Vector2 StageToScreen(Engine::Vector2 p) { return {p.x * 1.92f, 1920 - p.y * 1.92f}; }

    bool withLayer = true;
};

}  // namespace VantorTest
