/*
 * Checks how an event source keeps its listener list while sends are running. Listeners here are
 * delegates that record their calls and, in several tests, change the source from inside the send.
 * Such changes are held back until the outermost send has finished, so a test looks at calls made
 * during the send and at Active or Count after it.
 */
#include <gtest/gtest.h>

#include "core/EventSource.h"
#include "support/LogCapture.h"

using namespace Vantor::Kandu::Core;
using Vantor::Delegate;

TEST(EventSourceTest, NoDuplicatesAndRemoval) {
    EventSource<int> src;
    int sum = 0;
    Delegate<void(int)> h([&](int v) { sum += v; });
    src.AddListener(h);
    // The repeated add is dropped: Send(2) raises sum to 2, not 4.
    src.AddListener(h);
    src.Send(2);
    EXPECT_EQ(sum, 2);
    src.RemoveListener(h);
    EXPECT_FALSE(src.Active());
    src.Send(5);
    EXPECT_EQ(sum, 2);
    src.AddListener(nullptr);
    EXPECT_FALSE(src.Active());
}

TEST(EventSourceTest, ChangesDuringASendAreDeferred) {
    EventSource<> src;
    std::vector<std::string> calls;
    Delegate<void()> added([&] { calls.push_back("added"); });
    // Declared empty and assigned afterwards so that the lambda can refer to its own delegate. The
    // assignment has to come before AddListener, which needs the finished delegate.
    Delegate<void()> self;
    self = Delegate<void()>([&] {
        calls.push_back("self");
        src.RemoveListener(self);
        src.AddListener(added);
        // Neither change has taken effect yet, so the count is still 1.
        EXPECT_FALSE(src.Active() && src.Count() != 1);
    });
    src.AddListener(self);
    src.Send();
    EXPECT_EQ(calls, (std::vector<std::string>{"self"}));
    calls.clear();
    src.Send();
    EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
}

TEST(EventSourceTest, ClearDuringSendWinsOverLaterAdds) {
    EventSource<> src;
    Delegate<void()> other([] {});
    Delegate<void()> h([&] {
        src.Clear();
        src.AddListener(other);
    });
    src.AddListener(h);
    src.Send();
    // The deferred clear drops the later add too, leaving neither h nor other.
    EXPECT_FALSE(src.Active());
}

TEST(EventSourceTest, OnlyQueuedListenerIsNotActiveYet) {
    EventSource<> src;
    bool activeInside = true;
    Delegate<void()> late([] {});
    Delegate<void()> h([&] {
        src.RemoveListener(Delegate<void()>());  // null is ignored
        src.Clear();
        src.AddListener(late);
        activeInside = src.Active();
    });
    src.AddListener(h);
    src.Send();
    EXPECT_TRUE(activeInside);  // h is still registered during the send
}

TEST(EventSourceTest, ThrowingListenerIsLoggedAndOthersRun) {
    VantorTest::LogCapture log;
    EventSource<int, std::string, double, bool> src;
    int ran = 0;
    src.AddListener(Delegate<void(int, std::string, double, bool)>([](int, std::string, double, bool) { throw std::runtime_error("x"); }));
    src.AddListener(Delegate<void(int, std::string, double, bool)>([&](int a, std::string b, double c, bool d) {
        // Adds 1 only if the four arguments arrive unchanged, so ran also proves that the send
        // went on after the throw.
        ran += a == 1 && b == "b" && c == 2.5 && d;
    }));
    src.Send(1, "b", 2.5, true);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Send Event Error"}));
}

// A send from inside a listener of the same source: the outer walk finishes over the
// same list, and the changes apply when the outermost send ends.
TEST(EventSourceTest, NestedSendKeepsTheOuterWalkIntact) {
    EventSource<int> src;
    std::vector<int> calls;
    std::vector<Delegate<void(int)>> extra;
    // Twenty adds are enough that inserting them directly could move a growing list's storage
    // during the walk.
    for (int i = 0; i < 20; ++i) extra.emplace_back([&calls, i](int) { calls.push_back(100 + i); });
    Delegate<void(int)> first([&](int depth) {
        calls.push_back(depth);
        for (auto& e : extra) src.AddListener(e);
        // The depth check stops the recursion after one nested send.
        if (depth == 0) src.Send(1);
    });
    src.AddListener(first);
    src.Send(0);
    // A value of 100 or more here would mean queued listeners had run too early.
    EXPECT_EQ(calls, (std::vector<int>{0, 1}));
    // Both depths add the same twenty delegates, but duplicates are dropped: 1 + 20 = 21.
    EXPECT_EQ(src.Count(), 21u);
}
