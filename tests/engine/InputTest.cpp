// The engine layer's injected input: what a frame sees of fingers, buttons, wheel and axes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/Input.h"
#include "engine/Player.h"

using namespace Engine;

namespace {

// Injected input is buffered: a Set call changes what the next Tick shows, not what can be read at
// once. Tests therefore inject, run a frame and then read. Input is global, hence the reset on
// both sides of each test.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Player::Reset(); }
    void TearDown() override { Player::Reset(); }
    static void Frame() { Player::Tick(0.25); }
};

TEST_F(InputTest, TouchPhasesFollowTheFingers) {
    // Per frame: what the finger does before it, then what the frame sees.
    enum Act { Put, Lift, None };
    // `delta` is the move since the previous frame, so going from x = 10 to x = 15 gives 5, and a
    // new finger gives 0.
    struct Row { const char* what; Act act; Vector2 pos; TouchPhase phase; Vector2 delta; };
    const Row rows[] = {{"down", Put, {10, 10}, TouchPhase::Began, {0, 0}},
                        {"moved", Put, {15, 10}, TouchPhase::Moved, {5, 0}},
                        {"still", None, {15, 10}, TouchPhase::Stationary, {0, 0}},
                        {"lifted", Lift, {15, 10}, TouchPhase::Ended, {0, 0}},
                        {"again", Put, {1, 1}, TouchPhase::Began, {0, 0}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Setting a finger id that is already down moves that finger; it does not add a second
        // one.
        if (r.act == Put) Input::SetTouch({0, r.pos});
        if (r.act == Lift) Input::ReleaseTouch(0);
        // Until the frame runs, the count is still that of the frame before: 0 for a new finger, 1
        // for one already seen.
        EXPECT_EQ(Input::touchCount(), r.act == Put && r.phase == TouchPhase::Began ? 0 : 1);  // not before the frame
        Frame();
        ASSERT_EQ(Input::touchCount(), 1);
        const Touch& t = Input::GetTouch(0);
        EXPECT_EQ(t.phase, r.phase);
        EXPECT_EQ(t.position, r.pos);
        EXPECT_EQ(t.rawPosition, r.pos);  // unset raw position: the position
        EXPECT_EQ(t.deltaPosition, r.delta);
        EXPECT_FLOAT_EQ(t.deltaTime, 0.25f);
        // An ended touch is visible for a single frame. The extra frame drops it, so the next row
        // starts with no touches and sees Began again.
        if (r.act == Lift) {
            Frame();
            EXPECT_EQ(Input::touchCount(), 0);
        }
    }
}

TEST_F(InputTest, InjectedTouchFieldsAndOrder) {
    // The optional fields are the raw position, the tap count and the phase. Left out, the tap
    // count is 1.
    Input::SetTouches({{4, {1, 2}, Vector2{3, 4}, 2, std::nullopt}, {9, {5, 6}}});
    Input::SetTouch({1, {7, 8}});
    EXPECT_EQ(Input::touchCount(), 0);  // not before the next frame
    Frame();
    ASSERT_EQ(Input::touchCount(), 3);
    // Touches keep the order of injection, 4, 9, 1, and are not sorted by finger id. SetTouch
    // appended to the pending list without replacing it.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 4);
    EXPECT_EQ(Input::GetTouch(0).rawPosition, (Vector2{3, 4}));
    EXPECT_EQ(Input::GetTouch(0).tapCount, 2);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 9);
    EXPECT_EQ(Input::GetTouch(1).tapCount, 1);
    EXPECT_EQ(Input::GetTouch(2).fingerId, 1);
    EXPECT_THROW(Input::GetTouch(3), std::out_of_range);
    EXPECT_THROW(Input::GetTouch(-1), std::out_of_range);

    // An explicit phase is kept; an injected Ended shows once.
    Input::SetTouches({{4, {1, 2}, std::nullopt, 1, TouchPhase::Canceled}});
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    Frame();
    // Fingers 9 and 1 are gone too, as the second SetTouches left them out.
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, MouseButtonsAndEdges) {
    struct Row { const char* what; bool down; bool held; bool up; };
    auto check = [](const Row& r) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Input::GetMouseButtonDown(0), r.down);
        EXPECT_EQ(Input::GetMouseButton(0), r.held);
        EXPECT_EQ(Input::GetMouseButtonUp(0), r.up);
    };
    Input::SetMouseButton(0, true);
    Frame();
    check({"pressed", true, true, false});
    Frame();
    check({"held", false, true, false});
    Input::SetMouseButton(0, false);
    Frame();
    check({"released", false, false, true});
    Frame();
    check({"idle", false, false, false});
    // A press and release between two frames must not get lost: the frame reports both edges,
    // though the button is not held.
    Input::SetMouseButton(0, true);
    Input::SetMouseButton(0, false);
    Frame();
    check({"click between frames", true, false, true});
    EXPECT_FALSE(Input::GetMouseButton(1));
    // Indices outside 0 to kMouseButtons - 1 read as not pressed and do not throw, unlike a bad
    // touch index.
    EXPECT_FALSE(Input::GetMouseButton(-1));
    EXPECT_FALSE(Input::GetMouseButton(Input::kMouseButtons));
    Input::SetMouseButton(99, true);  // ignored
}

TEST_F(InputTest, WheelMouseAxesAndNamedAxes) {
    Input::SetMousePosition({100, 50});
    // Scrolls before the same frame add up, here to 3, and the wheel axis reports a tenth of that.
    Input::Scroll({0, 1});
    Input::Scroll({0, 2});
    Input::SetAxis("Horizontal", -1);
    Frame();
    EXPECT_EQ(Input::mousePosition(), (Vector2{100, 50}));
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0, 3}));
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.3f);
    // The mouse axes are a tenth of the pixels moved since the last frame. The reset position is
    // the origin, so the first move of 100 gives 10.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 10.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), -1);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0);
    Input::SetMousePosition({90, 70});
    Frame();
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{}));  // per frame
    // From (100, 50) to (90, 70) is -10 and 20 pixels.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), -1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), 2.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), -1);  // kept until changed
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0);

    Input::SetTouch({0, {1, 1}});
    Input::SetMouseButton(0, true);
    Frame();
    // Reset clears the visible state at once, with no frame needed. The frame after it shows that
    // no injected touch was left pending.
    Player::Reset();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

}  // namespace
