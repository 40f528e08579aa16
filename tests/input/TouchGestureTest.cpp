// Touch recognisers driven by timelines of injected fingers: each row is one frame
// (1/16 s unless given) with the fingers down in it and the callbacks it must give.
// The dpi is 160, so a drag needs 8 px.
#include <gtest/gtest.h>

#include "GestureFixture.h"
#include "input/MobileEvents.h"

using namespace VantorTest;
using namespace Vantor::Kandu::InputEvent;
using namespace Vantor::Kandu::InputEvent::Mobile;

namespace {

struct Timeline {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Timeline& t, std::ostream* os) { *os << t.name; }

class SinglePointTimeline : public GestureFixture, public ::testing::WithParamInterface<Timeline> {};

// Presses start at frame 1 (t = 0.0625); moves from frame 3 (t = 0.1875) are late enough to drag.
const Timeline kSinglePoint[] = {
    {"Tap",
     {{{T(0, 100, 100)}, "Down(100,100)"},
      {{T(0, 103, 100)}, ""},  // 3 px: under the drag size
      {{}, "Up(103,100) Click(100,100)"},
      {{}, ""}}},
    {"SlowDrag",
     {{{T(0, 100, 100)}, "Down(100,100)"},
      {{T(0, 120, 100)}, ""},  // far enough, too early
      {{T(0, 120, 100)}, ""},  // late enough, but only a move is checked
      {{T(0, 121, 100)}, "DragStart(100,100) Drag(121,100)"},
      {{T(0, 130, 110)}, "Drag(130,110)"},
      {{T(0, 130, 110)}, ""},
      {{}, "Up(130,110) DragEnd(130,110)"}}},
    {"FlickThatStopsEarlyClicks",
     {{{T(0, 100, 100)}, "Down(100,100)"},
      {{T(0, 200, 100)}, ""},
      {{T(0, 200, 100)}, ""}, {{T(0, 200, 100)}, ""}, {{T(0, 200, 100)}, ""},
      {{T(0, 200, 100)}, ""}, {{T(0, 200, 100)}, ""}, {{T(0, 200, 100)}, ""},
      {{}, "Up(200,100) Click(100,100)"}}},
    {"SecondFingerLandsReleasesAndClicks",
     {{{T(0, 100, 100)}, "Down(100,100)"},
      {{T(0, 100, 100), T(1, 300, 300)}, "Up(100,100) Click(100,100)"},
      {{T(0, 100, 100), T(1, 300, 300)}, ""},
      {{T(1, 300, 300)}, "Down(300,300)"},  // the finger left alone is a new press
      {{}, "Up(300,300) Click(300,300)"}}},
    {"SecondFingerEndsADrag",
     {{{T(0, 100, 100)}, "Down(100,100)"},
      {{T(0, 100, 100)}, ""},
      {{T(0, 120, 100)}, "DragStart(100,100) Drag(120,100)"},
      {{T(0, 150, 100), T(1, 0, 0)}, "Up(150,100) DragEnd(150,100)"}}},  // last position from touch 0
    {"OtherFingerInOneFrameEndsThePress",
     {{{T(0, 100, 100)}, "Down(100,100)"},
      {{T(2, 50, 50)}, "Up(100,100) Click(100,100)"},  // not finger 0: its position is not taken
      {{T(2, 50, 50)}, "Down(50,50)"},
      {{}, "Up(50,50) Click(50,50)"}}},
    {"ExactlyTheDragTimeIsNotEnough",
     {{{T(0, 100, 100)}, "Down(100,100)", 0.5},
      {{T(0, 120, 100)}, "", 0.1},  // 0.1 s after the press: the wait is strict
      {{T(0, 121, 100)}, "DragStart(100,100) Drag(121,100)"},
      {{}, "Up(121,100) DragEnd(121,100)"}}},
    {"LongPressWithoutMoveStillClicks",
     {{{T(0, 100, 100)}, "Down(100,100)"},
      {{T(0, 100, 100)}, "", 30.0},
      {{}, "Up(100,100) Click(100,100)"}}},
};

TEST_P(SinglePointTimeline, Callbacks) {
    auto e = manager->GetOrNewEvent<SinglePointEvent>();
    e->OnPointDown = Rec("Down");
    e->OnPointUp = Rec("Up");
    e->OnDragStart = Rec("DragStart");
    e->OnDrag = Rec("Drag");
    e->OnDragEnd = Rec("DragEnd");
    e->OnClick = Rec("Click");
    RunTimeline(GetParam().steps);
    EXPECT_EQ(e->fingerId, -1);
}

INSTANTIATE_TEST_SUITE_P(Touch, SinglePointTimeline, ::testing::ValuesIn(kSinglePoint),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GestureFixture, SinglePointWithEmptyCallbacksKeepsTrack) {
    auto e = manager->GetOrNewEvent<SinglePointEvent>();
    RunTimeline({{{T(7, 1, 2)}, ""}, {{T(7, 1, 2)}, ""}});
    EXPECT_EQ(e->state, SinglePointEvent::PointState::Down);
    EXPECT_EQ(e->fingerId, 7);
    EXPECT_FLOAT_EQ(e->pressTime, 0.0625f);
}

// The sizes follow the dpi; an unknown dpi (0, or below) falls back to 160 rather than
// making every jitter a drag and every double click impossible.
TEST_F(GestureFixture, DragSizeFollowsDpiWithFallback) {
    struct Case { float dpi; float move; bool drags; };
    const Case cases[] = {{160, 7.9f, false}, {160, 8, true}, {320, 15, false}, {320, 16, true},
                          {0, 5, false}, {-1, 5, false}, {0, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dpi " << c.dpi << " move " << c.move);
        InputDpi::SetSource([dpi = c.dpi] { return dpi; });
        manager->Clear();
        auto e = manager->GetOrNewEvent<SinglePointEvent>();
        e->OnDragStart = Rec("DragStart");
        e->OnClick = Rec("Click");
        RunTimeline({{{T(0, 0, 0)}, ""}, {{T(0, 0, 0)}, "", 0.5},
                     {{T(0, c.move, 0)}, c.drags ? "DragStart(0,0)" : ""},
                     {{}, c.drags ? "" : "Click(0,0)"}});
    }
    InputDpi::SetSource([] { return 0.0f; });
    EXPECT_FLOAT_EQ(InputDpi::Effective(), InputDpi::kFallbackDpi);
    EXPECT_FLOAT_EQ(SinglePointEvent::DragStartSize(), 8.0f);
}

TEST_F(GestureFixture, DoublePointTimeline) {
    auto e = manager->GetOrNewEvent<DoublePointEvent>();
    e->OnPointDown = Rec("Down");
    e->OnPointUp = Rec("Up");
    e->OnDrag = Rec("Drag");
    e->OnDragEnd = Rec("DragEnd");
    RunTimeline({
        {{T(0, 0, 0)}, ""},
        {{T(0, 0, 0), T(1, 100, 0)}, "Down(50,0)"},
        {{T(0, 0, 0), T(1, 100, 20)}, "Drag(50,10)"},
        {{T(0, 0, 0), T(1, 100, 20)}, ""},
        {{T(0, 0, 0), T(1, 100, 20), T(2, 50, 50)}, "Up(50,10) DragEnd(50,10)"},  // three: wait
        {{T(0, 0, 0), T(1, 100, 20)}, ""},                                        // still waiting
        {{T(0, 0, 0)}, ""},                                                       // free again
        {{T(0, 0, 0), T(1, 100, 0)}, "Down(50,0)"},
        {{T(0, 0, 0)}, "Up(50,0) DragEnd(50,0)"},  // one left: free at once
        {{T(0, 0, 0), T(2, 0, 100)}, "Down(0,50)"},
        {{T(2, 0, 100), T(0, 0, 0)}, "Up(0,50) DragEnd(0,50)"},  // same fingers, other order
        {{T(2, 0, 100), T(0, 0, 0)}, ""},
    });
    EXPECT_EQ(e->state, DoublePointEvent::PointState::WaitFree);
    EXPECT_EQ(e->finger1, -1);
    EXPECT_EQ(e->finger2, -1);
}

TEST_F(GestureFixture, ScaleTimeline) {
    auto e = manager->GetOrNewEvent<ScaleEvent>();
    e->OnScale = RecF("Scale");
    RunTimeline({
        {{T(0, 0, 0), T(1, 100, 0)}, ""},  // a new pair: no callback
        {{T(0, 0, 0), T(1, 150, 0)}, "Scale(50)"},
        {{T(0, 0, 0), T(1, 150, 0)}, ""},
        {{T(0, 0, 0), T(1, 0, 120)}, "Scale(-30)"},
        {{T(0, 0, 0)}, ""},
        {{T(0, 0, 0), T(1, 80, 0)}, ""},  // the pair was dropped: it starts anew
        {{T(0, 0, 0), T(1, 90, 0)}, "Scale(10)"},
        {{T(1, 90, 0), T(0, 0, 0)}, ""},  // other order: a new pair
        {{T(1, 90, 0), T(0, 0, 0), T(2, 5, 5)}, ""},
    });
    EXPECT_EQ(e->finger1, -1);
    EXPECT_EQ(e->finger2, -1);
}

TEST_F(GestureFixture, DoubleClickOncePerFingerWithRawPosition) {
    auto e = manager->GetOrNewEvent<DoubleClickEvent>();
    e->OnDoubleClick = Rec("DoubleClick");
    RunTimeline({
        {{TRaw(0, {10, 10}, {11, 12}, 1)}, ""},
        {{TRaw(0, {10, 10}, {11, 12}, 2)}, "DoubleClick(11,12)"},
        {{TRaw(0, {10, 10}, {11, 12}, 2)}, ""},  // held: no second call
        {{}, ""},
        {{TRaw(3, {1, 1}, {2, 2}, 1), TRaw(4, {5, 5}, {6, 6}, 2)}, "DoubleClick(6,6)"},
        {{TRaw(3, {1, 1}, {2, 2}, 2), TRaw(4, {5, 5}, {6, 6}, 2)}, ""},  // finger 4 still active
        {{TRaw(3, {1, 1}, {2, 2}, 2)}, "DoubleClick(2,2)"},
    });
    EXPECT_EQ(e->activeFinger, 3);
}

TEST_F(GestureFixture, DoubleClickOnIOSUsesThePosition) {
    manager.reset();
    Engine::Player::Reset();
    Vantor::Kandu::Core::VantorEngine::ResetForTests();
    Vantor::Kandu::Core::VantorEngine::Start(Vantor::Kandu::Core::Platform::IOS, true);
    manager = std::make_unique<InputEventManager>();
    auto e = manager->GetOrNewEvent<DoubleClickEvent>();
    e->OnDoubleClick = Rec("DoubleClick");
    RunTimeline({{{TRaw(0, {10, 10}, {11, 12}, 2)}, "DoubleClick(10,10)"}});
}

TEST_F(GestureFixture, MultiPointActiveReportsRisesOnly) {
    auto e = manager->GetOrNewEvent<MultiPointActiveEvent>();
    e->OnMultiPointChange = [this](int n) { calls.push_back(std::to_string(n)); };
    RunTimeline({
        {{}, ""},
        {{T(0, 0, 0)}, "1"},
        {{T(0, 0, 0), T(1, 0, 0)}, "2"},
        {{T(0, 0, 0)}, ""},
        {{T(0, 0, 0), T(1, 0, 0)}, "2"},
    });

    MultiPointActiveEvent seeded(2);
    seeded.OnMultiPointChange = [this](int n) { calls.push_back(std::to_string(n)); };
    calls.clear();
    seeded.Beat();  // still two fingers
    EXPECT_TRUE(calls.empty());
}

// A finger lifted through the engine layer shows once more as Ended: still one touch,
// so the press ends a frame later.
TEST_F(GestureFixture, EndedTouchCountsUntilItIsGone) {
    auto e = manager->GetOrNewEvent<SinglePointEvent>();
    e->OnPointUp = Rec("Up");
    e->OnClick = Rec("Click");
    Engine::Input::SetTouch(T(0, 5, 5));
    EXPECT_EQ(Frame(), "");
    Engine::Input::ReleaseTouch(0);
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Frame(), "Up(5,5) Click(5,5)");
}

}  // namespace
