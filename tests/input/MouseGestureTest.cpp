// Mouse recognisers over injected buttons, pointer, wheel and wall clock. The dpi is
// 160: a drag needs 8 px, a double click stays under 32 px.
#include <gtest/gtest.h>

#include "GestureFixture.h"
#include "input/MouseEvents.h"
#include "lite/SystemClock.h"

using namespace VantorTest;
using namespace Vantor::Kandu::InputEvent;
using namespace Vantor::Kandu::InputEvent::Mouse;
using Engine::Input;
using Vantor::Sys::SystemClock;

namespace {

// One frame: the left button's state and the pointer during it, the wall clock's
// advance before it, and the callbacks it gives.
struct MouseStep {
    bool held;
    Vector2 pos;
    std::string expect;
    int64_t advanceMs = 0;
};

class MouseGesture : public GestureFixture {
protected:
    void SetUp() override {
        GestureFixture::SetUp();
        SystemClock::SetFixedMs(1'700'000'000'000);
    }
    void Wire(ButtonEvent& e) {
        e.OnPointDown = Rec("Down");
        e.OnPointUp = Rec("Up");
        e.OnDragStart = Rec("DragStart");
        e.OnDrag = Rec("Drag");
        e.OnDragEnd = Rec("DragEnd");
        e.OnClick = Rec("Click");
        e.OnDoubleClick = Rec("DoubleClick");
    }
    void Run(const std::vector<MouseStep>& steps, int button = 0) {
        for (size_t i = 0; i < steps.size(); ++i) {
            SystemClock::AdvanceMs(steps[i].advanceMs);
            Input::SetMouseButton(button, steps[i].held);
            Input::SetMousePosition(steps[i].pos);
            EXPECT_EQ(Frame(), steps[i].expect) << "frame " << i + 1;
        }
    }
};

TEST_F(MouseGesture, ClickDoubleClickThenClickAgain) {
    Wire(*manager->GetOrNewEvent<LeftButtonEvent>());
    Run({
        {true, {10, 10}, "Down(10,10)"},
        {false, {10, 10}, "Up(10,10) Click(10,10)"},
        {true, {12, 10}, "Down(12,10)", 250},
        {false, {12, 10}, "Up(12,10) DoubleClick(12,10)"},
        {true, {12, 10}, "Down(12,10)", 100},  // the double click reset the clock: a click
        {false, {12, 10}, "Up(12,10) Click(12,10)"},
    });
}

TEST_F(MouseGesture, DoubleClickLimits) {
    struct Case { int64_t gapMs; float dx; bool isDouble; };
    const Case cases[] = {{300, 0, true}, {301, 0, false}, {250, 31.9f, true}, {250, 32, false}, {0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gapMs << " ms, " << c.dx << " px");
        manager->Clear();
        Wire(*manager->GetOrNewEvent<LeftButtonEvent>());
        const Vector2 second{c.dx, 0};
        Run({
            {true, {0, 0}, "Down(0,0)"},
            {false, {0, 0}, "Up(0,0) Click(0,0)"},
            {true, second, "Down" + P(second), c.gapMs},
            {false, second, "Up" + P(second) + (c.isDouble ? " DoubleClick" : " Click") + P(second)},
        });
    }
}

TEST_F(MouseGesture, DragFiresEveryHeldFrame) {
    Wire(*manager->GetOrNewEvent<LeftButtonEvent>());
    Run({
        {true, {0, 0}, "Down(0,0)"},
        {true, {20, 0}, ""},  // too early
        {true, {20, 0}, "DragStart(0,0) Drag(20,0)"},  // held and late enough, moved or not
        {true, {20, 0}, "Drag(20,0)"},
        {true, {25, 5}, "Drag(25,5)"},
        {false, {90, 90}, "Up(25,5) DragEnd(25,5)"},  // the last held position
        {true, {25, 5}, "Down(25,5)"},
        {false, {25, 5}, "Up(25,5) Click(25,5)"},  // the drag was no click: no double
    });
}

TEST_F(MouseGesture, ButtonsAreIndependent) {
    auto left = manager->GetOrNewEvent<LeftButtonEvent>();
    auto right = manager->GetOrNewEvent<RightButtonEvent>();
    left->OnPointDown = Rec("LeftDown");
    right->OnPointDown = Rec("RightDown");
    right->OnClick = Rec("RightClick");
    Run({{true, {3, 4}, "RightDown(3,4)"}, {false, {3, 4}, "RightClick(3,4)"}}, 1);
    EXPECT_EQ(right->button, 1);
    EXPECT_EQ(left->state, ButtonEvent::PointState::Free);
}

TEST_F(MouseGesture, ScrollReportsEachFramesWheel) {
    auto e = manager->GetOrNewEvent<ScrollEvent>();
    e->OnScroll = RecF("Scroll");
    EXPECT_EQ(Frame(), "");
    Input::Scroll({0, 1.5f});
    EXPECT_EQ(Frame(), "Scroll(1.5)");
    EXPECT_EQ(Frame(), "");
    Input::Scroll({2, 0});  // sideways only
    EXPECT_EQ(Frame(), "");
    Input::Scroll({0, -1});
    Input::Scroll({0, -1});
    EXPECT_EQ(Frame(), "Scroll(-2)");
}

// With the dpi unknown, a double click 10 px apart still counts (the fallback gives 32 px).
TEST_F(MouseGesture, DoubleClickWithUnknownDpi) {
    InputDpi::SetSource([] { return 0.0f; });
    Wire(*manager->GetOrNewEvent<LeftButtonEvent>());
    Run({
        {true, {0, 0}, "Down(0,0)"},
        {false, {0, 0}, "Up(0,0) Click(0,0)"},
        {true, {10, 0}, "Down(10,0)", 100},
        {false, {10, 0}, "Up(10,0) DoubleClick(10,0)"},
    });
    EXPECT_FLOAT_EQ(ButtonEvent::DoubleClickSize(), 32.0f);
}

}  // namespace
