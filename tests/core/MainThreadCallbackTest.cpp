/*
 * Drives the main-thread task queue through the engine fixture: tasks go in with Add from any
 * thread and run when Frames advances the engine on the test thread. The tests pin down the order
 * of tasks from one producer, tasks queued during a drain, the handling of empty and throwing
 * tasks, and the release of captures. StartCore has to come before the first frame, and results
 * are read on the test thread after the frames, so the recording containers need no lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core/MainThreadCallback.h"
#include "support/EngineFixture.h"

using namespace Vantor::Kandu::Core;

class MainThreadCallbackTest : public VantorTest::EngineFixture {};

TEST_F(MainThreadCallbackTest, TasksFromManyThreadsRunOnceInOrderPerProducer) {
    StartCore();
    constexpr int kThreads = 4, kTasks = 5000;
    std::map<int, std::vector<int>> seen;  // touched on the main thread only
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([t, &seen] {
            for (int i = 0; i < kTasks; ++i) MainThreadCallback::Add([t, i, &seen] { seen[t].push_back(i); });
        });
    // The deadline turns a lost task into a failed expectation instead of an endless loop. Frames
    // run while the producers are still adding, so adds and drains overlap.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool all = false;
    while (!all && std::chrono::steady_clock::now() < deadline) {
        Frames(1);
        all = true;
        for (int t = 0; t < kThreads; ++t) all = all && seen[t].size() == kTasks;
        std::this_thread::yield();
    }
    // The joins come before any fatal assertion, since leaving the test with a joinable
    // std::thread would terminate the process.
    for (auto& p : producers) p.join();
    EXPECT_TRUE(all) << "the queue was not drained within 30 s";
    // One more drain gives a task that was queued twice the chance to show up as a size above
    // 5000.
    Frames(1);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[t][i], i);
    }
}

TEST_F(MainThreadCallbackTest, TaskAddedByATaskRunsInTheSameDrainAndFailuresAreLogged) {
    StartCore();
    std::vector<std::string> order;
    MainThreadCallback::Add([&] {
        order.push_back("a");
        MainThreadCallback::Add([&] { order.push_back("nested"); });
    });
    MainThreadCallback::Add(nullptr);
    MainThreadCallback::Add([&] { throw std::runtime_error("bad task"); });
    MainThreadCallback::Add([&] { order.push_back("b"); });
    Frames(1);
    // The nested task goes behind those already queued, so it runs after "b" yet within the same
    // single frame. The null task leaves no trace, and the throwing one does not stop "b".
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "nested"}));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Main thread callback error : bad task"}));
    EXPECT_FALSE(MainThreadCallback::HasPending());
}

// A task that waits for a producer thread which is itself adding must not deadlock.
TEST_F(MainThreadCallbackTest, TaskWaitingForAProducerDoesNotDeadlock) {
    StartCore();
    std::mutex m;
    std::condition_variable cv;
    bool added = false;
    MainThreadCallback::Add([&] {
        std::thread producer([&] {
            MainThreadCallback::Add([] {});
            std::lock_guard<std::mutex> g(m);
            added = true;
            cv.notify_one();
        });
        std::unique_lock<std::mutex> lk(m);
        EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [&] { return added; }));
        // If the wait timed out, the producer may still need m to finish; joining it with the lock
        // held would then hang the test.
        lk.unlock();
        producer.join();
    });
    Frames(1);
    EXPECT_TRUE(added);
    EXPECT_FALSE(MainThreadCallback::HasPending());
}

// Nodes are reused across drains and across producer threads that come and go: every
// task still runs exactly once, in order per producer, and its captures are released
// once it has run (not when its node is next used).
TEST_F(MainThreadCallbackTest, ReusedNodesRunEachTaskOnceAndReleaseCaptures) {
    StartCore();
    auto token = std::make_shared<int>(0);
    std::map<int, std::vector<int>> seen;
    for (int round = 0; round < 5; ++round) {
        std::vector<std::thread> producers;
        for (int t = 0; t < 3; ++t)
            producers.emplace_back([round, t, token, &seen] {
                // Gives each producer its own key, for example 42 for round 4 and t 2, so 5 rounds
                // of 3 threads make 15 lists.
                const int who = round * 10 + t;
                for (int i = 0; i < 700; ++i) MainThreadCallback::Add([who, i, token, &seen] { seen[who].push_back(i); });
            });
        for (auto& p : producers) p.join();
        Frames(1);
        EXPECT_EQ(token.use_count(), 1) << "round " << round;
    }
    ASSERT_EQ(seen.size(), 15u);
    for (auto& [who, list] : seen) {
        ASSERT_EQ(list.size(), 700u) << who;
        for (int i = 0; i < 700; ++i) ASSERT_EQ(list[i], i) << who;
    }
    EXPECT_FALSE(MainThreadCallback::HasPending());
}
