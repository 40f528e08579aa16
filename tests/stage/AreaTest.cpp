/*
 * Checks the mapping between a drawing surface, whose y grows downward from the top left, and the
 * world rectangle an orthographic camera sees, whose y grows upward. An adapter resolves the
 * screen and camera into a GameArea, and that area converts positions, offsets and sizes both
 * ways.
 */
#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/Object.h"
#include "engine/Screen.h"
#include "stage/ScreenAdapters.h"

using Vantor::Kandu::D2::DefaultScreenAdapter;
using Vantor::Kandu::D2::FixedWidthScreenAdapter;
using Vantor::Kandu::UI::GameArea;

namespace {

// The orthographic size is half the visible height, so 5 shows 10 world units from top to bottom.
std::shared_ptr<Engine::Camera> Camera(float ortho) {
    auto go = Engine::GameObject::Create("cam");
    auto cam = go->AddComponent<Engine::Camera>();
    cam->setOrthographic(true);
    cam->setOrthographicSize(ortho);
    return cam;
}

void ExpectRect(const Engine::Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

}  // namespace

TEST(GameAreaTest, AdaptersMapThePortraitScreen) {
    Engine::Screen::SetResolution(1080, 1920);
    auto cam = Camera(5);
    GameArea def = DefaultScreenAdapter().Resolve(*cam);
    // The width follows from the screen's shape: 10 * 1080 / 1920 = 5.625, centred on 0.
    ExpectRect(def.SrcRect(), -2.8125f, -5, 5.625f, 10);
    ExpectRect(def.DstRect(), 0, 0, 562.5f, 1000);
    EXPECT_FLOAT_EQ(def.RealPos({0, 0}).x, -2.8125f);
    EXPECT_FLOAT_EQ(def.RealPos({0, 0}).y, 5);
    EXPECT_FLOAT_EQ(def.RealPos({562.5f, 1000}).x, 2.8125f);
    EXPECT_FLOAT_EQ(def.RealPos({562.5f, 1000}).y, -5);
    // One surface unit is 10 / 1000 = 0.01 world units. Offsets change sign in y because the axes
    // point opposite ways, but sizes stay positive.
    EXPECT_FLOAT_EQ(def.RealOffsetY(100), -1);
    EXPECT_FLOAT_EQ(def.RealOffsetX(100), 1);
    EXPECT_FLOAT_EQ(def.RealSize({100, 50}).y, 0.5f);
    EXPECT_EQ(def.Width(), 562.5f);
    GameArea fixed = FixedWidthScreenAdapter(720).Resolve(*cam);
    // The height follows from the fixed width: 720 * 1920 / 1080 = 1280. The world side does not
    // change.
    ExpectRect(fixed.DstRect(), 0, 0, 720, 1280);
    ExpectRect(fixed.SrcRect(), -2.8125f, -5, 5.625f, 10);
}

TEST(GameAreaTest, WorldAndSurfaceRoundTrip) {
    GameArea a(Engine::Rect(-3, -7, 6, 14), Engine::Rect(10, 20, 600, 1400));
    // The last point lies outside the surface, so the conversion must extend past the edges
    // without clamping.
    for (Engine::Vector2 p : {Engine::Vector2(10, 20), Engine::Vector2(333.3f, 777.7f), Engine::Vector2(-50, 2000)}) {
        Engine::Vector2 back = a.SrcPos(a.RealPos(p));
        EXPECT_NEAR(back.x, p.x, 1e-3);
        EXPECT_NEAR(back.y, p.y, 1e-3);
    }
    EXPECT_FLOAT_EQ(a.RealY(20), 7);   // the surface's top edge is the world's top edge
    EXPECT_FLOAT_EQ(a.SrcY(-7), 1420);  // the world's bottom edge is the surface's bottom
    EXPECT_EQ(a.ToString().rfind("GameArea(", 0), 0u);
    EXPECT_NE(a.ToString().find("=>"), std::string::npos);
}
