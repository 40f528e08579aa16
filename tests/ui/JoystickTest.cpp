/*
 * Checks an on-screen joystick that turns pointer presses and drags into direction and stop
 * events. The fixture builds the joystick on a canvas and writes its events as short strings into
 * one list, which the tests compare after calling the pointer handlers directly. A press has to
 * come before its drags, and a drag belongs to the press whose position it carries.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UIFixture.h"
#include "ui/JoystickCom.h"

using namespace Vantor::Kandu::UI::Joy;
using Engine::PointerEventData;
using Engine::Vector2;
using VantorTest::UIFixture;

namespace {
class JoystickTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        auto go = Engine::GameObject::Create("joy");
        go->AddComponent<Engine::Image>();  // the rectangle that takes the presses
        go->SetParent(canvas->gameObject(), false);
        std::static_pointer_cast<Engine::RectTransform>(go->transform())->setSize({600, 600});
        // Put in before the joystick component is added, so that the first test can see it
        // removed.
        Engine::GameObject::Create("stray")->SetParent(go, false);
        joy = go->AddComponent<JoystickCom>();
        // The angle arrives in radians. It is rounded to whole degrees to keep float noise out of
        // the strings, so pi / 2 is written as "dir 90".
        joy->JoystickEvent.AddListener([this](std::shared_ptr<Engine::GameObject>, float a) {
            events.push_back("dir " + std::to_string(int(std::lround(a * 180 / 3.14159265f))));
        });
        joy->JoystickStopEvent.AddListener([this](std::shared_ptr<Engine::GameObject>) { events.push_back("stop"); });
        Frames(1);
    }
    // Screen position of a point given relative to the joystick's centre.
    static PointerEventData At(Vector2 press, Vector2 pos) {
        // The centre is at (540, 960) on the screen, so a press of {100, 50} lands at (640, 1010).
        // The press position stays the same through a drag and is what ties its events together.
        PointerEventData d;
        d.pressPosition = Vector2(540, 960) + press;
        d.position = Vector2(540, 960) + pos;
        return d;
    }
    Vector2 PointPos() const {
        return std::static_pointer_cast<Engine::RectTransform>(joy->PointObject()->transform())->anchoredPos();
    }
    Vector2 BgPos() const {
        return std::static_pointer_cast<Engine::RectTransform>(joy->BgObject()->transform())->anchoredPos();
    }
    std::shared_ptr<JoystickCom> joy;
    std::vector<std::string> events;
};
}  // namespace

TEST_F(JoystickTest, ImagesAreBuiltAndStrayChildrenGo) {
    auto go = joy->gameObject();
    ASSERT_TRUE(joy->BgObject());
    EXPECT_EQ(joy->BgObject()->name(), "joy:JoyBg");
    EXPECT_EQ(joy->PointObject()->name(), "joy:JoyPoint");
    // The background and the point remain; the stray child is gone.
    EXPECT_EQ(go->children().size(), 2u);
    EXPECT_FALSE(joy->BgObject()->activeFlag());
    // NaN stands for having no direction. It is unequal to itself, so it has to be tested with
    // isnan and not compared.
    EXPECT_TRUE(std::isnan(joy->Angle()));
    auto bg = std::static_pointer_cast<Engine::RectTransform>(joy->BgObject()->transform());
    EXPECT_EQ(bg->size(), Vector2(300, 300));
    joy->Init();  // again: the same two images
    EXPECT_EQ(go->children().size(), 2u);
    // Tearing down also drops the listeners the fixture added.
    joy->OnDestory();
    EXPECT_EQ(joy->JoystickEvent.Count(), 0u);
}

// A drag table: each step, the angle and point it leaves and the events it sends.
TEST_F(JoystickTest, DragsGiveDirectionsAndOneStop) {
    // Keeps the background at the centre, so the offsets in the table are measured from one fixed
    // point.
    joy->FixedBg = true;
    struct Step {
        const char* what;
        PointerEventData e;
        std::vector<std::string> expect;
    };
    // The steps build on each other, so their order matters. A drag 0.5 from the centre is inside
    // MinDis and ends the direction, while 30 is outside it. An offset of -540 puts the pointer at
    // screen x = 540 - 540 = 0, and a release there is ignored, so the next step can still end the
    // drag.
    std::vector<Step> steps = {
        {"down", At({0, 0}, {0, 0}), {}},                    // at the centre: no direction yet
        {"drag", At({0, 0}, {250, 0}), {"dir 0"}},            // 250 out, point held at 100
        {"drag", At({0, 0}, {0, 50}), {"dir 90"}},
        {"drag", At({0, 0}, {0.5f, 0}), {"stop"}},            // back inside MinDis: one stop
        {"drag", At({0, 0}, {0, 0.2f}), {}},                  // and no second one
        {"drag", At({0, 0}, {-30, 0}), {"dir 180"}},
        {"up at x=0", At({0, 0}, {-540, 0}), {}},             // ignored
        {"up", At({0, 0}, {-30, 0}), {"stop"}},
        {"drag after up", At({0, 0}, {40, 0}), {}},
    };
    for (auto& s : steps) {
        // Cleared for each step, so the expected list holds just what that step sends.
        events.clear();
        std::string w = s.what;
        if (w == "down") joy->OnPointerDown(s.e);
        else if (w.rfind("drag", 0) == 0) joy->OnDrag(s.e);
        else joy->OnPointerUp(s.e);
        EXPECT_EQ(events, s.expect) << s.what;
        // Picks out the step that pulls 250 to the right, to check that the point is held at 100
        // while the background is shown.
        if (w == "drag" && s.expect == std::vector<std::string>{"dir 0"}) {
            EXPECT_NEAR(PointPos().x, 100, 1e-3f);
            EXPECT_NEAR(PointPos().y, 0, 1e-3f);
            EXPECT_EQ(BgPos(), Vector2(0, 0));  // fixed background
            EXPECT_TRUE(joy->BgObject()->activeFlag());
        }
    }
    EXPECT_FALSE(joy->Running());
    EXPECT_FALSE(joy->BgObject()->activeFlag());
}

TEST_F(JoystickTest, TheBackgroundJumpsToThePressAndASecondPressTakesOver) {
    joy->OnPointerDown(At({100, 50}, {100, 50}));
    // The background is not fixed here and moves under the finger, so directions are measured from
    // the press.
    EXPECT_EQ(BgPos(), Vector2(100, 50));
    EXPECT_TRUE(events.empty());
    joy->OnBeginDrag(At({100, 50}, {100, 50}));  // the same press: nothing new
    // From (100, 50) to (100, 80) is 30 straight up, which gives 90 degrees.
    joy->OnDrag(At({100, 50}, {100, 80}));
    EXPECT_EQ(events, (std::vector<std::string>{"dir 90"}));
    // A second finger: its press replaces the first, whose drags no longer count.
    joy->OnPointerDown(At({-200, 0}, {-200, 0}));
    events.clear();
    // Still carries the first press position, which no longer matches the active press.
    joy->OnDrag(At({100, 50}, {300, 50}));
    EXPECT_TRUE(events.empty());
    // 60 straight down from the second press, hence -90 degrees.
    joy->OnDrag(At({-200, 0}, {-200, -60}));
    EXPECT_EQ(events, (std::vector<std::string>{"dir -90"}));
    joy->OnPointerUp(At({100, 50}, {100, 50}));  // the old press: ignored
    EXPECT_TRUE(joy->Running());
    // The end of a drag finishes the press just as a release does, and the background goes back to
    // the centre.
    joy->OnEndDrag(At({-200, 0}, {-200, -60}));
    EXPECT_FALSE(joy->Running());
    EXPECT_EQ(events.back(), "stop");
    EXPECT_EQ(BgPos(), Vector2(0, 0));
}
