// The window's drawing with SDL's software renderer, offscreen (no display needed): a
// frame of 2,000 sprites under a camera with a 200-object UI toolkit screen over them
// (loaders and text fields), and headless frames of the same scene with and without a
// picture open, which the frame driver never touches.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "display/Window.h"
#include "engine/Assets.h"
#include "engine/Camera.h"
#include "engine/Object.h"
#include "engine/Player.h"
#include "engine/Screen.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "platform/PirelUI.h"
#include "bench/BenchSmoke.h"

namespace {

// Both benchmarks build the same kind of scene, a grid of sprites in the world with a grid of UI
// objects over it, and then time either drawing it or ticking the player. The player and the UI
// root are process-wide, so the scene starts by resetting both, and each completed benchmark
// resets them again. A window is opened only once the scene stands, and is released before the
// scene is torn down. One texture and one sprite are shared by everything that shows a picture.
void Scene(int sprites, int uiObjects) {
    Engine::Player::Reset();
    Pirel::UIRoot::Reset();
    Engine::Screen::SetResolution(540, 960);
    auto camGo = Engine::GameObject::Create("Main Camera");
    auto cam = camGo->AddComponent<Engine::Camera>();
    cam->setOrthographic(true);
    cam->setClearFlags(Engine::CameraClearFlags::SolidColor);
    camGo->transform()->setPosition({0, 0, -10});
    auto tex = std::make_shared<Engine::Texture2D>(64, 64);
    std::vector<Engine::Color32> px(64 * 64, Engine::Color32(200, 120, 40, 255));
    tex->SetPixels32(px);
    auto sprite = Engine::Sprite::Create(tex, Engine::Rect(0, 0, 64, 64), {0.5f, 0.5f});
    for (int i = 0; i < sprites; ++i) {
        auto go = Engine::GameObject::Create("s" + std::to_string(i));
        auto sr = go->AddComponent<Engine::SpriteRenderer>();
        sr->setSprite(sprite);
        // The orders run from 0 to 6 and change from one sprite to the next, so creation order is
        // not drawing order.
        sr->setSortingOrder(i % 7);
        // Fifty sprites make a row. Sprite 1999 is in column 49 of row 39, which puts it at x 2.4,
        // y 3.3 and depth 10. Depths run from 0 to 12, all in front of the camera at -10.
        go->transform()->setPosition({static_cast<float>(i % 50) * 0.1f - 2.5f, static_cast<float>(i / 50) * 0.2f - 4.5f,
                                      static_cast<float>(i % 13)});
    }
    auto root = Pirel::UIRoot::inst();
    auto screen = Pirel::UIComponent::Create("screen");
    screen->SetSize(540, 960);
    root->AddChild(screen);
    for (int i = 0; i < uiObjects; ++i) {
        std::shared_ptr<Pirel::UIObject> o;
        if (i % 2 == 0) {
            auto l = std::make_shared<Pirel::UILoader>();
            l->setTexture(tex);
            o = l;
        } else {
            auto t = std::make_shared<Pirel::UITextField>();
            // The number makes each text different, so no two fields show the same string.
            t->setText("Item " + std::to_string(i));
            t->setFontSize(18);
            o = t;
        }
        // Ten objects make a row. Object 199 lands at 486, 912 and, being 50 by 40, ends at 536,
        // 952, just inside the 540 by 960 screen.
        o->SetXY(static_cast<float>(i % 10) * 54, static_cast<float>(i / 10) * 48);
        o->SetSize(50, 40);
        screen->AddChild(o);
    }
}

void BM_DrawFrame(benchmark::State& state) {
    // The cast is needed because both arguments of Size must have one type, and range gives a
    // 64-bit value.
    const int sprites = VantorBench::Size(static_cast<int>(state.range(0)), 20);
    const int ui = VantorBench::Size(static_cast<int>(state.range(1)), 10);
    Scene(sprites, ui);
    Engine::WindowOptions o;
    o.onScreen = false;
    auto window = Engine::Window::Open(o);
    // Opening can fail. The benchmark then reports an error and leaves before its loop; the scene
    // stays until the next one resets it.
    if (!window) {
        state.SkipWithError("no offscreen picture");
        return;
    }
    window->DrawFrame();  // textures and glyphs uploaded once
    for (auto _ : state) window->DrawFrame();
    // The counters must be read while the window still exists, so they come before its release.
    state.counters["sprites"] = window->stats().sprites;
    state.counters["ui"] = window->stats().uiObjects;
    state.counters["glyphs"] = window->stats().glyphs;
    window.reset();
    Engine::Player::Reset();
    Pirel::UIRoot::Reset();
}
// The three pairs give the cost of both layers together, of the sprites alone and of the UI alone.
BENCHMARK(BM_DrawFrame)->Args({2000, 200})->Args({2000, 0})->Args({0, 200})->Unit(benchmark::kMillisecond)->Apply(VantorBench::Once);

// A headless frame of the same scene; with a picture open (arg 1) that is never drawn.
void BM_HeadlessTick(benchmark::State& state) {
    Scene(VantorBench::Size(2000, 20), VantorBench::Size(200, 10));
    std::unique_ptr<Engine::Window> window;
    // With argument 0 the pointer stays null, and the reset after the loop does nothing.
    if (state.range(0)) {
        Engine::WindowOptions o;
        o.onScreen = false;
        window = Engine::Window::Open(o);
    }
    for (auto _ : state) Engine::Player::Tick(1.0 / 60);
    window.reset();
    Engine::Player::Reset();
    Pirel::UIRoot::Reset();
}
BENCHMARK(BM_HeadlessTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Apply(VantorBench::Once);

}  // namespace
