// The manager: the pre-frame subscription, look-up or creation of recognisers, and the
// polling pass with callbacks that change the list or throw.
#include <gtest/gtest.h>

#include <stdexcept>

#include "GestureFixture.h"
#include "input/MobileEvents.h"
#include "input/MouseEvents.h"

using namespace VantorTest;
using namespace Vantor::Kandu::InputEvent;
using Vantor::Kandu::Core::VantorEngine;

namespace {

// A recogniser whose behaviour each test sets, and may replace between frames, through `onBeat`.
// Left empty, a poll of it does nothing.
struct Probe : IInputEvent {
    std::function<void()> onBeat;
    void Beat() override { if (onBeat) onBeat(); }
};

using ManagerTest = GestureFixture;

TEST_F(ManagerTest, GetOrNewEventFindsSubtypesAndAppendsOtherwise) {
    auto left = manager->GetOrNewEvent<Mouse::LeftButtonEvent>();
    // The base type is satisfied by the left button already in the list, so nothing is added.
    // Asking for the right button next matches no entry and appends one.
    EXPECT_EQ(manager->GetOrNewEvent<Mouse::ButtonEvent>(), left);
    auto right = manager->GetOrNewEvent<Mouse::RightButtonEvent>();
    // Left and right are sibling types whose pointers don't compare directly, hence the casts to
    // the shared base.
    EXPECT_NE(std::static_pointer_cast<IInputEvent>(right), std::static_pointer_cast<IInputEvent>(left));
    EXPECT_EQ(manager->GetOrNewEvent<Mouse::RightButtonEvent>(), right);
    // Both entries match the interface; the earlier one wins, so list order decides the answer.
    EXPECT_EQ(manager->GetOrNewEvent<IInputEvent>(), std::static_pointer_cast<IInputEvent>(left));
    EXPECT_EQ(manager->events().size(), 2u);

    // By the names scripts use.
    EXPECT_EQ(manager->GetOrNewEvent("Vantor.Kandu.InputEvent.Mouse.ButtonEvent"), std::static_pointer_cast<IInputEvent>(left));
    EXPECT_EQ(manager->GetOrNewEvent("Vantor.Kandu.InputEvent.Mouse.RightButtonEvent"), std::static_pointer_cast<IInputEvent>(right));
    // No entry matches this name yet, so the look-up creates one and the list grows from 2 to 3.
    auto scale = manager->GetOrNewEvent("Vantor.Kandu.InputEvent.Mobile.ScaleEvent");
    ASSERT_NE(scale, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Mobile::ScaleEvent>(scale), nullptr);
    EXPECT_EQ(manager->events().size(), 3u);
    // Not recognisers: null, nothing added.
    for (const char* name : {"System.String", "Vantor.Kandu.InputEvent.InputEventManager", "", "ScaleEvent"})
        EXPECT_EQ(manager->GetOrNewEvent(name), nullptr) << name;
    EXPECT_EQ(manager->events().size(), 3u);

    // The list must be empty here: with any recogniser in it, asking for the interface would find
    // that one instead of trying to create it.
    manager->Clear();
    EXPECT_TRUE(manager->events().empty());
    // The interface cannot be made: null and nothing added.
    EXPECT_EQ(manager->GetOrNewEvent<IInputEvent>(), nullptr);
    EXPECT_EQ(manager->GetOrNewEvent("Vantor.Kandu.InputEvent.IInputEvent"), nullptr);
    EXPECT_TRUE(manager->events().empty());
}

TEST_F(ManagerTest, PollsOnlyWhileStartedAndBeforeTheFrameBeat) {
    std::vector<std::string> order;
    manager->GetOrNewEvent<Probe>()->onBeat = [&] { order.push_back("poll"); };
    VantorEngine::BEAT_BY_FRAME += [&] { order.push_back("frame"); };
    EXPECT_TRUE(manager->IsActive());
    // The manager is already active, so this must not subscribe again; a second subscription would
    // poll twice per frame.
    manager->Start();
    EXPECT_EQ(VantorEngine::BEAT_BY_PRE_FRAME.Count(), 1u);
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"poll", "frame"}));

    // Stopping twice must be harmless. The probe stays in the list, which is why polling resumes
    // after the later Start without adding it again.
    manager->Stop();
    manager->Stop();
    EXPECT_FALSE(manager->IsActive());
    EXPECT_EQ(VantorEngine::BEAT_BY_PRE_FRAME.Count(), 0u);
    order.clear();
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"frame"}));

    manager->Start();
    order.clear();
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"poll", "frame"}));

    manager.reset();  // a manager that ends leaves the beat
    EXPECT_EQ(VantorEngine::BEAT_BY_PRE_FRAME.Count(), 0u);
    order.clear();
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"frame"}));
}

TEST_F(ManagerTest, ListChangesDuringThePass) {
    std::vector<std::string> order;
    auto first = manager->GetOrNewEvent<Probe>();
    first->onBeat = [&] {
        order.push_back("first");
        // Only the first poll sees a list of one, so the recogniser is added once.
        if (manager->events().size() == 1)
            manager->GetOrNewEvent<Mobile::MultiPointActiveEvent>()->OnMultiPointChange = [&](int) {
                order.push_back("added");
            };
    };
    // One finger is a rise from 0 to 1, so the new recogniser has something to report if this pass
    // reaches it.
    Engine::Input::SetTouches({T(0, 0, 0)});
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "added"}));  // appended: polled in the same pass

    // Clear from a callback ends the pass; the running recogniser stays valid.
    order.clear();
    first->onBeat = [&] { order.push_back("first"); manager->Clear(); };
    // The second finger would make the other recogniser report a rise from 1 to 2. Its silence
    // shows that the pass stopped at the Clear.
    Engine::Input::SetTouches({T(0, 0, 0), T(1, 0, 0)});
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(manager->events().empty());

    // A callback may end the manager itself.
    auto probe = manager->GetOrNewEvent<Probe>();
    // Gives the pass another entry after the probe, so it has to cope with the manager vanishing
    // while work remains.
    manager->GetOrNewEvent("Vantor.Kandu.InputEvent.Mouse.ScrollEvent");
    probe->onBeat = [&] { order.push_back("ends"); manager.reset(); };
    order.clear();
    Frame();
    // A second frame shows that the subscription went with the manager: one more poll would write
    // "ends" twice.
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"ends"}));
    EXPECT_EQ(VantorEngine::BEAT_BY_PRE_FRAME.Count(), 0u);
}

// Callbacks are unguarded: a throw ends that frame's beats; the frame driver logs it and
// the next frame polls again.
TEST_F(ManagerTest, ThrowingCallbackEndsTheFramesBeats) {
    int frameBeats = 0;
    VantorEngine::BEAT_BY_FRAME += [&] { ++frameBeats; };
    auto e = manager->GetOrNewEvent<Mobile::SinglePointEvent>();
    e->OnPointDown = [](Vector2) { throw std::runtime_error("bad handler"); };
    e->OnClick = Rec("Click");
    Engine::Input::SetTouches({T(0, 1, 1)});
    Frame();
    // The pre-frame beat runs first, so its exception keeps the frame beat from running at all.
    EXPECT_EQ(frameBeats, 0);
    // Must stop the test on failure, since back() on an empty list is undefined.
    ASSERT_FALSE(engineErrors.empty());
    EXPECT_NE(engineErrors.back().find("bad handler"), std::string::npos);
    Engine::Input::ClearTouches();
    // The press was recorded despite the throw, so lifting the finger still completes a click at
    // (1,1).
    EXPECT_EQ(Frame(), "Click(1,1)");
    EXPECT_EQ(frameBeats, 1);
}

}  // namespace
