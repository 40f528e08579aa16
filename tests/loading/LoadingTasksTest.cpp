/*
 * Drives a loading set frame by frame with scripted steps and checks when it changes state, when
 * it starts each step and what progress it reports. A test adds steps to a set, starts it through
 * the fixture and then pumps frames, and the fixture's callbacks record the end frame and each
 * report. Started sets are held in the static ActiveTasks list, which outlives a single test, so
 * the fixture clears it before and after each one.
 */
#include <gtest/gtest.h>

#include "core/ObjectBus.h"
#include "lite/Exception.h"
#include "loading/LoadingTasks.h"
#include "support/EngineFixture.h"

using namespace Vantor::Kandu::Loading;
using Vantor::Kandu::Core::ObjectBus;

namespace {

// A step whose state the test sets.
class Step : public ILoadingTask {
public:
    Step(float total, bool resolved = true) : total(total), resolved(resolved) {}
    float Total() override { return total; }
    float Process() override { return process; }
    bool IsResolved() override { return resolved; }
    bool IsDone() override { return done; }
    void Start() override {
        ++starts;
        // Lets a step finish inside Start itself, with no frame in between.
        if (doneOnStart) done = true;
    }
    std::shared_ptr<const std::vector<uint8_t>> Data() override { return data; }

    float total, process = 0;
    bool resolved, done = false, doneOnStart = false;
    int starts = 0;
    std::shared_ptr<const std::vector<uint8_t>> data;
};

class LoadingTasksTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ObjectBus::ResetForTests();
        LoadingTasks::ActiveTasks().clear();
        StartCore(false);
    }
    void TearDown() override {
        // A set left unfinished would stay in ActiveTasks with callbacks that point at this
        // fixture, so it is dropped before the fixture goes away.
        ObjectBus::ResetForTests();
        LoadingTasks::ActiveTasks().clear();
        EngineFixture::TearDown();
    }
    // Starts the set, recording the callback's frame and every progress report.
    void Run(const std::shared_ptr<LoadingTasks>& set) {
        set->Start([this] { endFrame = frame; ++ends; }, [this](float p) { reports.push_back(p); });
    }
    void Frame() {
        // Counted before the frame runs, so a callback fired during the first frame records 1, not
        // 0.
        ++frame;
        Frames(1);
    }

    // endFrame stays -1 until the end callback runs; ends counts the calls, so a repeated callback
    // shows up.
    int frame = 0, endFrame = -1, ends = 0;
    std::vector<float> reports;
};

}  // namespace

TEST_F(LoadingTasksTest, EmptySetFinishesOnItsSecondCall) {
    auto set = std::make_shared<LoadingTasks>();
    EXPECT_TRUE(set->IsResolved());
    EXPECT_TRUE(set->IsDone());
    EXPECT_EQ(set->Total(), 1.0f);
    Run(set);
    // The 0 is reported from within Start, before a frame has passed.
    EXPECT_EQ(reports, std::vector<float>{0.0f});
    Frame();
    EXPECT_EQ(set->State(), LoadingTasks::STATE_LOADING);
    EXPECT_EQ(ends, 0);
    Frame();
    EXPECT_EQ(set->State(), LoadingTasks::STATE_END);
    EXPECT_EQ(endFrame, 2);
    EXPECT_EQ(reports.back(), 1.0f);
    EXPECT_TRUE(LoadingTasks::ActiveTasks().empty());
    // One more frame after the end shows that the callback does not fire twice.
    Frame();
    EXPECT_EQ(ends, 1);
}

// Steps start one after the other, each on the frame the previous one is seen done.
TEST_F(LoadingTasksTest, StepsRunInOrderAndTheSetKeepsItselfAlive) {
    auto a = std::make_shared<Step>(2), b = std::make_shared<Step>(3, false);
    std::weak_ptr<LoadingTasks> weak;
    {
        auto set = std::make_shared<LoadingTasks>();
        set->Add(a);
        set->Add(nullptr);  // skipped
        set->Add(b);
        weak = set;
        Run(set);
    }
    ASSERT_FALSE(weak.expired());  // held by ActiveTasks
    Frame();
    Frame();
    EXPECT_EQ(a->starts, 0);  // b is not resolved yet
    b->resolved = true;
    Frame();  // resolved -> loading
    EXPECT_EQ(a->starts, 0);
    Frame();
    EXPECT_EQ(a->starts, 1);
    a->process = 5;  // more than its weight: counts 2
    b->process = -1;
    Frame();
    // The weights add up to 2 + 3 = 5; a counts 2 and b's -1 counts 0, which gives 2/5.
    EXPECT_EQ(reports.back(), 2.0f / 5.0f);
    a->done = true;
    Frame();
    EXPECT_EQ(b->starts, 1);
    b->done = true;
    b->process = 3;
    Frame();
    EXPECT_EQ(endFrame, 7);
    EXPECT_EQ(reports.back(), 1.0f);
    // The list held the last strong reference, so leaving it at the end destroys the set.
    EXPECT_TRUE(weak.expired());
}

TEST_F(LoadingTasksTest, WeightsAndProgress) {
    struct Case {
        std::vector<std::pair<float, float>> steps;  // (weight, progress)
        float total, process;
    };
    // A negative weight counts as 0, so {-2, 1} adds nothing and {4, 1} gives total 4 and progress
    // 1. In the next row 2 is cut to its weight 1 and -3 is raised to 0, so progress is 1 of 5.
    const Case cases[] = {
        {{}, 1, 0},
        {{{0, 0.5f}, {0, 3}}, 1, 0},  // zero weights: Total 1, progress clamped to the weights
        {{{-2, 1}, {4, 1}}, 4, 1},
        {{{1, 2}, {4, -3}}, 5, 1},
        {{{1, 0.25f}, {3, 3}}, 4, 3.25f},
    };
    for (const Case& c : cases) {
        LoadingTasks set;
        for (auto [w, p] : c.steps) {
            auto s = std::make_shared<Step>(w);
            s->process = p;
            set.Add(s);
        }
        EXPECT_EQ(set.Total(), c.total);
        EXPECT_EQ(set.Process(), c.process);
    }
}

TEST_F(LoadingTasksTest, NestedSetsAndGuardedCallbacks) {
    auto inner = std::make_shared<LoadingTasks>();
    auto s = std::make_shared<Step>(1);
    s->doneOnStart = true;
    s->data = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1});
    inner->Add(s);
    auto outer = std::make_shared<LoadingTasks>();
    outer->Add(inner);
    // The test starts only the outer set; the inner one runs because it is a step of it. Both
    // callbacks throw, and the set must log the errors, still reach its end and leave ActiveTasks.
    outer->Start([] { throw Vantor::Sys::InvalidOperationException("end failed"); },
                 [](float) { throw Vantor::Sys::InvalidOperationException("bar failed"); });
    for (int i = 0; i < 8; ++i) Frames(1);
    EXPECT_EQ(s->starts, 1);
    EXPECT_EQ(inner->State(), LoadingTasks::STATE_END);
    EXPECT_EQ(outer->State(), LoadingTasks::STATE_END);
    EXPECT_TRUE(log.Contains("Execute loading tasks callback error : end failed"));
    EXPECT_TRUE(log.Contains("Update tasks process error : bar failed"));
    EXPECT_TRUE(LoadingTasks::ActiveTasks().empty());
}
