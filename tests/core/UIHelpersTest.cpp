// UI rectangle and pointer helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/UIExtension.h"
#include "core/UIUtils.h"
#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "support/EngineFixture.h"

using namespace Vantor::Kandu;
using Engine::Color;
using Engine::GameObject;
using Engine::Rect;
using Engine::Vector2;
using Utils::UIUtils;

namespace {

// Provides a root canvas with a raycaster and one element. Measured from the canvas centre, the
// element's centre is at (100, 50) and its size is 200 by 100, so it covers (0, 0) to (200, 100);
// the expected values below derive from these figures.
class UIHelpersTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        canvas = GameObject::Create("ui")->AddComponent<Engine::Canvas>();
        canvas->gameObject()->AddComponent<Engine::GraphicRaycaster>();
        element = Element(canvas->gameObject(), "e", {100, 50}, {200, 100});
    }
    static std::shared_ptr<Engine::RectTransform> Element(const std::shared_ptr<GameObject>& parent, const std::string& name,
                                                          Vector2 pos, Vector2 size) {
        auto go = GameObject::Create(name);
        auto g = go->AddComponent<Engine::Graphic>();
        // The parent is set first, with false so that no world placement is carried over; size and
        // anchored position are then applied relative to that parent.
        go->SetParent(parent, false);
        auto rt = g->rectTransform();
        rt->setSize(size);
        rt->setAnchoredPos(pos);
        return rt;
    }
    std::shared_ptr<Engine::Canvas> canvas;
    std::shared_ptr<Engine::RectTransform> element;
};

void ExpectNear(Vector2 a, Vector2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
}
void ExpectNear(const Rect& a, const Rect& b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.width, b.width, 1e-3f);
    EXPECT_NEAR(a.height, b.height, 1e-3f);
}

}  // namespace

TEST(UIUtilsColor, ColorToHexRoundsHalfToEvenAndClamps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Color c;
        const char* hex;
    };
    // Each channel is scaled to 255, rounded and limited to a byte. The pair 127.5 and 126.5
    // separates half-to-even from rounding up: 126.5 goes down to 126, hex 7E, where rounding up
    // would give 7F. NaN becomes 00, and huge values are clamped too.
    const Case cases[] = {
        {Color::red(), "FF0000FF"},
        {{0.5f, 0, 0, 1}, "800000FF"},  // 127.5 rounds to the even 128
        {{126.5f / 255, 0, 0, 0}, "7E000000"},
        {{1.0f / 255, 0.2f, 0.6f, 0.8f}, "013399CC"},
        {{1.5f, -0.25f, nan, 2}, "FF0000FF"},  // outside 0..1: clamped
        {{-1e30f, 1e30f, 0, 0}, "00FF0000"},
    };
    for (auto& k : cases) EXPECT_EQ(UIUtils::ColorToHex(k.c), k.hex) << k.hex;
}

TEST(UIUtilsColor, HexToColorReadsFourPairs) {
    Color c = UIUtils::HexToColor("00FF0080");
    EXPECT_EQ(c, Color(0, 1, 0, 128.0f / 255));
    EXPECT_EQ(UIUtils::HexToColor("ff00ff00extra"), Color(1, 0, 1, 0));
    // The text is cut into pairs by position, so this reads as " F", "0 ", "0F" and "0 ", that is
    // 15, 0, 15 and 0.
    EXPECT_EQ(UIUtils::HexToColor(" F0 0F0 "), Color(15.0f / 255, 0, 15.0f / 255, 0));  // blanks around a pair
    for (const char* hex : {"013399CC", "FFFFFFFF", "00000000", "7E000000"})
        EXPECT_EQ(UIUtils::ColorToHex(UIUtils::HexToColor(hex)), hex);
    // Fewer than eight characters is a range error, unlike a bad digit, which is a format error.
    // Characters beyond the eighth were ignored above.
    EXPECT_THROW(UIUtils::HexToColor("FFFFFF"), Vantor::Sys::ArgumentOutOfRangeException);
    EXPECT_THROW(UIUtils::HexToColor(""), Vantor::Sys::ArgumentOutOfRangeException);
    // A pair needs at least one hex digit and takes no "0x" prefix or sign. The last literal is
    // split because a hex escape would otherwise swallow the F characters that follow it.
    for (const char* bad : {"GG0000FF", "  0000FF", "0x0000FF", "FF-1FFFF", "FF\xC3\xA9" "FFFF"})
        EXPECT_THROW(UIUtils::HexToColor(bad), Vantor::Sys::FormatException) << bad;
}

TEST_F(UIHelpersTest, CentimetresUseADefaultDpiWhenTheScreenHasNone) {
    EXPECT_EQ(Engine::Screen::dpi(), 0.0f);
    // With a reported dpi of 0 the result matches 160 dpi: 160 pixels are one inch, or 2.54 cm. At
    // 320 dpi the same pixels are half an inch.
    EXPECT_FLOAT_EQ(UIUtils::ScreenPixels2Cm(160), 2.54f);
    Engine::Screen::SetDpi(320);
    EXPECT_FLOAT_EQ(UIUtils::ScreenPixels2Cm(160), 1.27f);
    Engine::Screen::SetDpi(-5);
    EXPECT_TRUE(std::isfinite(UIUtils::ScreenPixels2Cm(100)));
}

TEST_F(UIHelpersTest, RootCanvasIsTheNearestRootAbove) {
    auto inner = GameObject::Create("inner");
    auto innerCanvas = inner->AddComponent<Engine::Canvas>();
    inner->SetParent(canvas->gameObject());
    auto leaf = Element(inner, "leaf", {0, 0}, {10, 10});
    // The inner canvas is nearer but is not a root once it has a parent, so the search has to
    // continue past it.
    EXPECT_EQ(UIUtils::GetRootCanvas(leaf), canvas);
    EXPECT_EQ(UIUtils::GetRootCanvas(inner->transform()), canvas);
    // The search includes the starting object, so a root canvas is its own answer.
    EXPECT_EQ(UIUtils::GetRootCanvas(canvas->transform()), canvas);
    EXPECT_EQ(UIExtension::GetRootCanvas(element), canvas);
    EXPECT_EQ(UIUtils::GetRootCanvas(GameObject::Create("loose")->transform()), nullptr);
    EXPECT_EQ(UIUtils::GetRootCanvas(nullptr), nullptr);
}

TEST_F(UIHelpersTest, CanvasRectanglesPlainAndUnited) {
    // The canvas space is the canvas's own local space: its origin is the canvas centre.
    ExpectNear(UIUtils::GetCanvasRect(canvas), Rect(-540, -960, 1080, 1920));
    ExpectNear(UIUtils::GetCanvasRect(canvas, element), Rect(0, 0, 200, 100));
    ExpectNear(UIExtension::GetCanvasRect(element), Rect(0, 0, 200, 100));

    auto child = Element(element->gameObject(), "child", {150, 0}, {100, 100});
    child->gameObject()->SetActiveFlag(false);
    // An inactive child does not enlarge the united rectangle.
    ExpectNear(UIUtils::GetCanvasRect(canvas, element, true), UIUtils::GetCanvasRect(canvas, element));
    child->gameObject()->SetActiveFlag(true);
    // The child's centre is (100 + 150, 50), so it covers x 200 to 300 and y 0 to 100, which
    // extends the width to 300.
    ExpectNear(UIUtils::GetCanvasRect(canvas, element, true), Rect(0, 0, 300, 100));
    auto grand = Element(child->gameObject(), "grand", {0, -100}, {20, 20});
    // The union goes deeper than direct children: grand is centred at (250, -50) and reaches down
    // to y -60, so the height becomes 100 + 60 = 160.
    ExpectNear(UIExtension::GetCanvasRect(element, true), Rect(0, -60, 300, 160));
    (void)grand;

    // A first element of no size is replaced, not united with (0, 0).
    auto empty = Element(canvas->gameObject(), "empty", {-300, -300}, {0, 0});
    Element(empty->gameObject(), "only", {50, 50}, {20, 20});
    // The inner element is centred at (-250, -250), hence the corner at -260. Including the empty
    // element's own point would have given a 60 by 60 rectangle starting at -300.
    ExpectNear(UIUtils::GetCanvasRect(canvas, empty, true), Rect(-260, -260, 20, 20));
    EXPECT_EQ(UIUtils::GetCanvasRect(nullptr, element), Rect());
}

TEST_F(UIHelpersTest, ScreenPointsToElementAndCanvasPoints) {
    ExpectNear(UIUtils::ScreenPosToUIPos(canvas, {540, 960}), {0, 0});
    ExpectNear(UIUtils::ScreenPosToUIPos(canvas, {0, 0}), {-540, -960});
    // On this 1080 by 1920 screen the point is (110, 40) from the canvas centre; subtracting the
    // element's centre (100, 50) leaves (10, -10).
    ExpectNear(UIUtils::ScreenPosToUIPos(canvas, {650, 1000}, element), {10, -10});

    // Through the canvas's world camera.
    auto camGo = GameObject::Create("cam");
    camGo->transform()->setPosition({0, 0, -10});
    auto cam = camGo->AddComponent<Engine::Camera>();
    cam->setOrthographic(true);
    canvas->setRenderMode(Engine::RenderMode::ScreenSpaceCamera);
    // From a camera at z -10, a distance of 10 puts the canvas plane at z 0. The result must equal
    // the one obtained without a camera.
    canvas->setPlaneDistance(10);
    canvas->setWorldCamera(cam);
    ExpectNear(UIUtils::ScreenPosToUIPos(canvas, {650, 1000}, element), {10, -10});

    // A rectangle seen edge-on cannot take the point.
    element->setLocalAngles({0, 90, 0});
    EXPECT_EQ(UIUtils::ScreenPosToUIPos(canvas, {650, 1000}, element), Vector2(0, 0));
    EXPECT_EQ(UIUtils::ScreenPosToUIPos(nullptr, {650, 1000}), Vector2(0, 0));
}

TEST_F(UIHelpersTest, MousePositionInCanvasPoints) {
    // The mouse as the current frame sees it.
    Engine::Input::SetMousePosition({650, 1000});
    // The new mouse position becomes visible to the helper with a frame, so one has to run before
    // it is read.
    Frames(1);
    ExpectNear(UIUtils::GetMouseCanvasPos(canvas), {110, 40});
    ExpectNear(UIUtils::GetMouseCanvasPos(canvas), UIUtils::ScreenPosToUIPos(canvas, {650, 1000}));
    EXPECT_EQ(UIUtils::GetMouseCanvasPos(nullptr), Vector2(0, 0));
    // A canvas rectangle seen edge-on cannot take the point.
    canvas->rectTransform()->setLocalAngles({0, 90, 0});
    EXPECT_EQ(UIUtils::GetMouseCanvasPos(canvas), Vector2(0, 0));
}

TEST_F(UIHelpersTest, LocalAndCanvasPointsAreInverse) {
    auto child = Element(element->gameObject(), "child", {30, 40}, {10, 10});
    Vector2 p(1, 2);
    Vector2 inCanvas = UIUtils::LocalToCanvasPos(canvas, p, child);
    // The child's centre is (100 + 30, 50 + 40) = (130, 90) in canvas space, and adding (1, 2)
    // gives (131, 92).
    ExpectNear(inCanvas, {131, 92});
    ExpectNear(UIUtils::CanvasToLocalPos(canvas, inCanvas, child), p);
    ExpectNear(UIUtils::LocalToCanvasPos(canvas, p, canvas->rectTransform()), p);
}

TEST_F(UIHelpersTest, ElementAccessors) {
    EXPECT_EQ(UIExtension::ToRectTransform(element), element);
    // A plain transform gives null and no exception, so callers can use the result to test for a
    // UI element.
    EXPECT_EQ(UIExtension::ToRectTransform(GameObject::Create("plain")->transform()), nullptr);
    EXPECT_EQ(UIExtension::ToRectTransform(nullptr), nullptr);

    EXPECT_EQ(UIExtension::GetAlpha(element), 1.0f);
    UIExtension::SetAlpha(element, 0.25f);
    EXPECT_EQ(element->GetComponent<Engine::CanvasRenderer>()->GetAlpha(), 0.25f);
    UIExtension::SetPos(element, 7, 8);
    EXPECT_EQ(UIExtension::GetPos(element), Vector2(7, 8));
    UIExtension::SetSize(element, 70, 80);
    EXPECT_EQ(UIExtension::GetSize(element), Vector2(70, 80));

    auto bare = GameObject::Create("bare")->AddComponent<Engine::RectTransform>();
    // The alpha is kept in the CanvasRenderer, which a lone RectTransform does not have, so
    // reading it throws.
    EXPECT_THROW(UIExtension::GetAlpha(bare), Vantor::Sys::NullReferenceException);
    EXPECT_THROW(UIExtension::SetPos(nullptr, 1, 1), Vantor::Sys::NullReferenceException);
}

TEST_F(UIHelpersTest, PointerOverUi) {
    // The point is the element's centre: (640 - 540, 1010 - 960) = (100, 50). It still counts as
    // not over UI until an event system exists.
    EXPECT_FALSE(UIUtils::IsPointerOverUIObject(Vector2(640, 1010)));  // no event system
    EXPECT_FALSE(UIUtils::IsPointerOverUIObject(canvas, {640, 1010}));
    GameObject::Create("es")->AddComponent<Engine::EventSystem>();
    EXPECT_TRUE(UIUtils::IsPointerOverUIObject(Vector2(640, 1010)));
    EXPECT_FALSE(UIUtils::IsPointerOverUIObject(Vector2(10, 10)));
    EXPECT_TRUE(UIUtils::IsPointerOverUIObject(canvas, {640, 1010}));

    // Another canvas, without a raycaster: its elements count only for the global test
    // once it has one.
    auto other = GameObject::Create("other")->AddComponent<Engine::Canvas>();
    // Centred at screen point (540 - 400, 960 - 800) = (140, 160), away from the first canvas's
    // element, so a hit there can only come from this canvas.
    Element(other->gameObject(), "o", {-400, -800}, {100, 100});
    EXPECT_FALSE(UIUtils::IsPointerOverUIObject(Vector2(140, 160)));
    EXPECT_FALSE(UIUtils::IsPointerOverUIObject(other, {140, 160}));
    other->gameObject()->AddComponent<Engine::GraphicRaycaster>();
    EXPECT_TRUE(UIUtils::IsPointerOverUIObject(Vector2(140, 160)));
    EXPECT_TRUE(UIUtils::IsPointerOverUIObject(other, {140, 160}));
    // The form that takes a canvas ignores hits on other canvases, even though the global test
    // reports one at this point.
    EXPECT_FALSE(UIUtils::IsPointerOverUIObject(canvas, {140, 160}));
}
