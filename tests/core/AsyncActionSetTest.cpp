/*
 * Runs an action set against scripted fakes whose flags the tests flip between frames. The fixture
 * supplies the running core, the frame stepping and the captured log, so StartCore comes before a
 * set is used. Actions are added first, then Start launches them and the callback counter shows
 * when the set finished. Failures are read back from the log, because the set does not let them
 * reach the test.
 */
#include <gtest/gtest.h>

#include "core/AsyncActionSet.h"
#include "support/EngineFixture.h"

using namespace Vantor::Kandu::Core;

namespace {
// The flag is set before the throw, so a failed start still shows as attempted; asked counts
// polls.
struct Act : IAsyncAction {
    bool started = false, ended = false, throwStart = false, throwEnd = false;
    int asked = 0;
    void Start() override {
        started = true;
        if (throwStart) throw std::runtime_error("start failed");
    }
    bool IsEnd() override {
        ++asked;
        if (throwEnd) throw std::runtime_error("poll failed");
        return ended;
    }
};
}  // namespace

class AsyncActionSetTest : public VantorTest::EngineFixture {};

TEST_F(AsyncActionSetTest, EmptyOrEndedSetCallsBackInsideStart) {
    StartCore();
    int calls = 0;
    auto empty = AsyncActionSet::Create();
    empty->Start([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    auto set = AsyncActionSet::Create();
    auto a = std::make_shared<Act>();
    a->ended = true;
    set->Add(a);
    // The action has already ended, so the callback fires with no frame in between.
    set->Start([&] { ++calls; });
    EXPECT_EQ(calls, 2);
    // A second Start is refused with a logged error, and its callback never runs.
    set->Start([&] { ++calls; });
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0].rfind("AsyncActionSet already started : ", 0), 0u);
}

TEST_F(AsyncActionSetTest, PollsUntilAllEndStoppingAtTheFirstPending) {
    StartCore();
    int calls = 0;
    auto set = AsyncActionSet::Create();
    auto a = std::make_shared<Act>(), b = std::make_shared<Act>();
    set->Add(a);
    set->Add(b);
    set->Start([&] { ++calls; });
    EXPECT_TRUE(a->started && b->started);
    Frames(3);
    EXPECT_EQ(b->asked, 0);  // a is pending, so b is never asked
    a->ended = true;
    // This frame gets past a but finds b pending, so the callback must still wait.
    Frames(1);
    EXPECT_EQ(calls, 0);
    b->ended = true;
    Frames(1);
    EXPECT_EQ(calls, 1);
    Frames(3);
    EXPECT_EQ(calls, 1);
}

TEST_F(AsyncActionSetTest, FailingStartPollAndCallbackAreLogged) {
    StartCore();
    int calls = 0;
    auto set = AsyncActionSet::Create();
    auto a = std::make_shared<Act>(), b = std::make_shared<Act>();
    a->throwStart = true;
    // A failed start does not end an action by itself; a also has to report its end.
    a->ended = true;
    b->throwEnd = true;
    set->Add(a);
    set->Add(b);
    set->Start([&] {
        ++calls;
        throw std::runtime_error("cb failed");
    });
    EXPECT_EQ(calls, 1);  // b could not tell, so it counts as ended
    auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Start async action error : start failed");
    EXPECT_EQ(errors[1], "Async action IsEnd error : poll failed");
    EXPECT_EQ(errors[2], "AsyncActionSet callback error : cb failed");
}
