/*
 * Drives the static engine core one frame at a time and checks what runs, in which order and how
 * often. Frames(n, seconds) is the clock: queued actions, beats, delays and async operations move
 * on as it steps. Callbacks append to locals captured by reference, so the recorded sequence is
 * the result under test. The core has to be started before it takes work, and a throwing callback
 * shows up in the log or in engineErrors and does not end the test.
 */
#include <gtest/gtest.h>

#include "core/VantorEngine.h"
#include "engine/Time.h"
#include "support/EngineFixture.h"

using namespace Vantor::Kandu::Core;
using Vantor::Action;

class VantorEngineTest : public VantorTest::EngineFixture {};

TEST_F(VantorEngineTest, StartsOnceWithHostObject) {
    EXPECT_EQ(VantorEngine::FrameCount(), 0u);
    VantorEngine::Start(Platform::Android, false);
    // The second start disagrees in both arguments, so Android and a false Develop() below prove
    // that it changed nothing.
    VantorEngine::Start(Platform::Mac, true);
    EXPECT_EQ(VantorEngine::Platform(), Platform::Android);
    EXPECT_FALSE(VantorEngine::Develop());
    EXPECT_TRUE(VantorEngine::IsMainThread());
    auto obj = VantorEngine::VantorObj();
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->name(), "[Vantor]");
    EXPECT_TRUE(obj->keptAcrossScenes());
    EXPECT_EQ(obj->GetComponent<VantorCoreCom>(), VantorEngine::CoreCom());
    Frames(3);
    EXPECT_EQ(VantorEngine::FrameCount(), 3u);
    // The counter is 32 bits wide and unsigned: one frame after UINT32_MAX it reads 0.
    VantorEngine::CoreCom()->SetFrameForTests(UINT32_MAX);
    Frames(1);
    EXPECT_EQ(VantorEngine::FrameCount(), 0u);  // wraps
}

TEST_F(VantorEngineTest, NextFrameActionsRunInOneGuardedWalk) {
    StartCore();
    std::vector<std::string> order;
    VantorEngine::NextFrameInvoke([&] {
        order.push_back("a");
        // Queued while the walk is under way, this still runs in the same frame, but behind "b",
        // which was already waiting. The pre-frame beat comes after the whole walk.
        VantorEngine::NextFrameInvoke([&] { order.push_back("added"); });
    });
    // A null action and a throwing one cost one logged error apiece; the actions behind them still
    // run.
    VantorEngine::NextFrameInvoke(nullptr);
    VantorEngine::NextFrameInvoke([&] { throw std::runtime_error("x"); });
    VantorEngine::NextFrameInvoke([&] { order.push_back("b"); });
    VantorEngine::BEAT_BY_PRE_FRAME += Action([&] { order.push_back("pre"); });
    Frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "added", "pre"}));
    EXPECT_EQ(VantorEngine::NextFrameCount(), 0u);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Execute next frame action error", "Execute next frame action error"}));
}

TEST_F(VantorEngineTest, BeatsRunInOrderAndAThrowSkipsTheRestOfThatFrame) {
    StartCore();
    std::vector<std::string> order;
    bool fail = true;
    // Subscribed in the reverse of the expected order, so the order seen comes from the beats and
    // not from the subscriptions.
    VantorEngine::BEAT_BY_POST_FRAME += Action([&] { order.push_back("post"); });
    VantorEngine::BEAT_BY_FRAME += Action([&] { order.push_back("frame"); });
    VantorEngine::BEAT_BY_PRE_FRAME += Action([&] {
        order.push_back("pre");
        if (fail) throw std::runtime_error("pre failed");
    });
    Frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"pre"}));
    EXPECT_EQ(engineErrors.size(), 1u);  // the engine layer logged what escaped the frame
    fail = false;
    order.clear();
    // The subscriptions outlive the failed frame: the same three callbacks now run to the end.
    Frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"pre", "frame", "post"}));
}

TEST_F(VantorEngineTest, FixedBeatOnFixedSteps) {
    StartCore();
    int fixed = 0;
    VantorEngine::BEAT_BY_FIXED_FRAME += Action([&] { ++fixed; });
    Engine::Time::setFixedDeltaTime(0.02f);
    // One frame of 0.1 s holds five fixed steps of 0.02 s.
    Frames(1, 0.1);
    EXPECT_EQ(fixed, 5);
}

TEST_F(VantorEngineTest, ActiveAndExitEventsFireOnChangeOnly) {
    StartCore();
    std::vector<bool> active;
    int exits = 0;
    VantorEngine::ON_ACTIVE += Vantor::Delegate<void(bool)>([&](bool v) { active.push_back(v); });
    VantorEngine::ON_EXITGAME += Action([&] { ++exits; });
    // Four calls give two events: the pause reports false, losing focus while already inactive
    // adds nothing, and the last two calls together report a single true.
    Engine::Player::Pause(true);
    Engine::Player::Focus(false);
    Engine::Player::Pause(false);
    Engine::Player::Focus(true);
    EXPECT_EQ(active, (std::vector<bool>{false, true}));
    Engine::Player::Quit();  // quits, then destroys the host object
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(VantorEngine::IsExitGame());
    EXPECT_EQ(VantorEngine::FrameCount(), 0u);
}

TEST_F(VantorEngineTest, DelayInvokeWaitsScaledTimeAndNeedsAStartedCore) {
    int calls = 0;
    // Refused and not kept for later: were it still pending, calls would be 2 and not 1 once the
    // second delay has run out.
    VantorEngine::DelayInvoke(0.5f, [&] { ++calls; });
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Vantor engine is stop"}));
    StartCore();
    VantorEngine::DelayInvoke(0.5f, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    Frames(1, 0.3);
    EXPECT_EQ(calls, 0);
    Engine::Time::setTimeScale(0.5f);
    Frames(1, 0.3);  // 0.45 scaled seconds so far
    EXPECT_EQ(calls, 0);
    // Adds 0.2 × 0.5 = 0.1 scaled seconds, 0.55 in all, which passes the 0.5 asked for.
    Frames(1, 0.2);
    EXPECT_EQ(calls, 1);
    VantorEngine::DelayInvoke(0, [&] { ++calls; });
    EXPECT_EQ(calls, 1);  // never inside the call
    Frames(1);
    EXPECT_EQ(calls, 2);
}

TEST_F(VantorEngineTest, AsyncOperationWrapperReportsProgressThenCompletion) {
    StartCore();
    std::vector<float> progress;
    int done = 0;
    auto op = std::make_shared<Engine::AsyncOperation>();
    op->SetProgress(0.25f);
    // The first progress value arrives inside this call, before a frame has run. The callback adds
    // to done only if it is handed the very operation that was started.
    VantorEngine::StartAsyncOperation<Engine::AsyncOperation>(
        op, [&](std::shared_ptr<Engine::AsyncOperation> o) { done += o == op; }, [&](float p) { progress.push_back(p); });
    EXPECT_EQ(progress, (std::vector<float>{0.25f}));
    Frames(2);
    EXPECT_EQ(done, 0);
    op->SetDone();
    Frames(1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(progress.back(), 1.0f);

    // Already done: progress 1 and the callback at the first step, nothing in between.
    progress.clear();
    auto ready = std::make_shared<Engine::AsyncOperation>();
    ready->SetDone();
    VantorEngine::StartAsyncOperation<Engine::AsyncOperation>(
        ready, [&](std::shared_ptr<Engine::AsyncOperation>) { ++done; }, [&](float p) { progress.push_back(p); });
    EXPECT_EQ(progress, (std::vector<float>{1.0f}));
    EXPECT_EQ(done, 2);
}
