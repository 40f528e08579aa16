#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Player.h"
#include "engine/SpriteRenderer.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "platform/Tween.h"

using namespace Tween;
using Engine::Color;
using Engine::Vector2;
using Engine::Vector3;

namespace {
class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Player::Reset();
        TweenManager::ResetForTests();
    }
    void TearDown() override {
        TweenManager::ResetForTests();
        Engine::Player::Reset();
    }
    static void Steps(int n, float dt) {
        for (int i = 0; i < n; ++i) TweenManager::Update(dt);
    }
};
}  // namespace

TEST_F(TweenTest, EaseCurvesStartAndEndExactlyAndLinearIsTheDefault) {
    for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(Evaluate(static_cast<Ease>(e), 0), 0.0f);
        EXPECT_EQ(Evaluate(static_cast<Ease>(e), 1), 1.0f);
    }
    EXPECT_EQ(static_cast<int>(Ease::Linear), 1);
    EXPECT_FLOAT_EQ(Evaluate(Ease::InQuad, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(Evaluate(Ease::InOutCubic, 0.5f), 0.5f);
    EXPECT_LT(Evaluate(Ease::InBack, 0.2f), 0.0f);  // overshoots below the start
    float v = 0;
    auto t = To([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f);
    EXPECT_EQ(t->ease(), Ease::Linear);
    Steps(1, 0.25f);
    EXPECT_FLOAT_EQ(v, 2.5f);
}

// Every value kind moves from where it is when the tween starts (not when it is made).
TEST_F(TweenTest, ValueKindsStartFromTheirValueAtTheFirstStep) {
    float f = 0;
    double d = 0;
    int32_t i = 0;
    Color c = Color::black();
    Vector2 v2;
    Vector3 v3;
    To([&] { return f; }, [&](float x) { f = x; }, 4.0f, 1.0f);
    To([&] { return d; }, [&](double x) { d = x; }, 1e10, 1.0f);
    To([&] { return i; }, [&](int32_t x) { i = x; }, 3, 1.0f);
    To([&] { return c; }, [&](Color x) { c = x; }, Color::white(), 1.0f);
    To([&] { return v2; }, [&](Vector2 x) { v2 = x; }, Vector2(2, 4), 1.0f);
    To([&] { return v3; }, [&](Vector3 x) { v3 = x; }, Vector3(2, 4, 8), 1.0f);
    f = 2;  // changed before the first step: the tween starts from 2
    Steps(1, 0.5f);
    EXPECT_FLOAT_EQ(f, 3);
    EXPECT_DOUBLE_EQ(d, 5e9);
    EXPECT_EQ(i, 2);  // 1.5 rounds to 2
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    EXPECT_TRUE(Vector2::Approximately(v2, {1, 2}));
    EXPECT_TRUE(Vector3::Approximately(v3, {1, 2, 4}));
    Steps(1, 0.75f);  // past the end: exactly the end values
    EXPECT_EQ(f, 4.0f);
    EXPECT_EQ(d, 1e10);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(v3, Vector3(2, 4, 8));
    EXPECT_EQ(TweenManager::ActiveCount(), 0u);
}

// A timeline of one tween with loops: value after each frame, callbacks in order.
TEST_F(TweenTest, LoopsRestartOrGoBackAndForthThenComplete) {
    struct Case {
        LoopType type;
        std::vector<float> expect;  // after each 0.5 s step
    };
    for (const Case& k : {Case{LoopType::Restart, {5, 0, 5, 10}}, Case{LoopType::Yoyo, {5, 10, 5, 0}}}) {
        float v = 0;
        std::vector<std::string> log;
        auto t = To([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f);
        t->SetLoops(2, k.type)->OnComplete([&] { log.push_back("complete"); })->OnKill([&] { log.push_back("kill"); });
        for (size_t i = 0; i < k.expect.size(); ++i) {
            TweenManager::Update(0.5f);
            EXPECT_FLOAT_EQ(v, k.expect[i]) << "step " << i;
            if (i + 1 < k.expect.size()) {
                EXPECT_TRUE(log.empty());
            }
        }
        EXPECT_EQ(log, (std::vector<std::string>{"complete", "kill"}));
        EXPECT_TRUE(t->IsComplete());
        EXPECT_FALSE(t->IsActive());
    }
    float v = 0;
    auto endless = To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f);
    endless->SetLoops(-1, LoopType::Yoyo);
    Steps(1000, 0.25f);
    EXPECT_TRUE(endless->IsActive());
    EXPECT_EQ(endless->completedLoops(), 250);
    EXPECT_EQ(endless->FullDuration(), -1.0f);
}

TEST_F(TweenTest, KillWithAndWithoutCompleting) {
    float a = 0, b = 0;
    std::vector<std::string> log;
    auto ta = To([&] { return a; }, [&](float x) { a = x; }, 8.0f, 1.0f);
    ta->OnComplete([&] { log.push_back("a done"); });
    auto tb = To([&] { return b; }, [&](float x) { b = x; }, 8.0f, 1.0f);
    tb->OnComplete([&] { log.push_back("b done"); })->OnKill([&] { log.push_back("b killed"); });
    Steps(1, 0.25f);
    ta->Kill();        // stays where it is, no completion
    tb->Kill(true);    // jumps to the end, completes
    ta->Kill(true);    // already ended: nothing
    EXPECT_FLOAT_EQ(a, 2);
    EXPECT_EQ(b, 8.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"b done", "b killed"}));
    Steps(4, 0.25f);
    EXPECT_FLOAT_EQ(a, 2);

    // An endless tween completed by a kill ends at the end of a forward pass.
    float c = 0;
    auto tc = To([&] { return c; }, [&](float x) { c = x; }, 3.0f, 1.0f);
    tc->SetLoops(-1, LoopType::Yoyo);
    Steps(3, 0.5f);
    tc->Complete();
    EXPECT_EQ(c, 3.0f);
}

TEST_F(TweenTest, SequencesAppendJoinIntervalsAndCallbacks) {
    float a = 0, b = 0, c = 0;
    std::vector<std::string> log;
    auto seq = NewSequence();
    seq->Append(To([&] { return a; }, [&](float x) { a = x; }, 1.0f, 1.0f));
    seq->Join(To([&] { return b; }, [&](float x) { b = x; }, 2.0f, 2.0f));
    seq->AppendInterval(0.5f);
    seq->AppendCallback([&] { log.push_back("cb"); });
    auto tc = To([&] { return c; }, [&](float x) { c = x; }, 1.0f, 1.0f);
    tc->OnComplete([&] { log.push_back("c done"); });
    seq->Append(tc);
    seq->OnComplete([&] { log.push_back("seq done"); });
    EXPECT_FLOAT_EQ(seq->duration(), 3.5f);
    EXPECT_EQ(TweenManager::ActiveCount(), 1u);  // the children belong to the sequence

    TweenManager::Update(0.5f);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    EXPECT_EQ(c, 0.0f);
    TweenManager::Update(1.0f);  // 1.5: a done, b at 1.5
    EXPECT_EQ(a, 1.0f);
    EXPECT_FLOAT_EQ(b, 1.5f);
    TweenManager::Update(1.0f);  // 2.5: interval passed, callback ran, c half-way
    EXPECT_EQ(b, 2.0f);
    EXPECT_FLOAT_EQ(c, 0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"cb"}));
    TweenManager::Update(0.5f);
    EXPECT_FLOAT_EQ(c, 0.5f);
    TweenManager::Update(1.0f);
    EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"cb", "c done", "seq done"}));
    EXPECT_FALSE(tc->IsActive());
}

// A blink: two colour tweens in a sequence looping back and forth.
TEST_F(TweenTest, YoyoSequencePlaysItsTimelineBackwards) {
    Color col = Color::white();
    auto seq = NewSequence();
    seq->Append(To([&] { return col; }, [&](Color x) { col = x; }, Color::red(), 0.5f));
    seq->Append(To([&] { return col; }, [&](Color x) { col = x; }, Color::blue(), 0.5f));
    seq->SetLoops(4, LoopType::Yoyo);
    std::vector<Color> seen;
    for (int i = 0; i < 8; ++i) {
        TweenManager::Update(0.5f);
        seen.push_back(col);
    }
    EXPECT_EQ(seen, (std::vector<Color>{Color::red(), Color::blue(), Color::red(), Color::white(), Color::red(),
                                        Color::blue(), Color::red(), Color::white()}));
    EXPECT_TRUE(seq->IsComplete());
}

// Object tweens are bound to their object: destroying it ends them without completion.
TEST_F(TweenTest, ObjectTweensStopWhenTheirObjectIsDestroyed) {
    auto go = Engine::GameObject::Create("mover");
    auto tr = go->transform();
    auto sr = go->AddComponent<Engine::SpriteRenderer>();
    auto move = MoveTo(tr, {10, 0, 0}, 1.0f);
    auto scale = ScaleTo(tr, {3, 3, 3}, 1.0f);
    auto rot = RotateTo(tr, {0, 0, 270}, 1.0f);  // the short way: -90
    auto col = ColorTo(sr, Color::clear(), 1.0f);
    bool completed = false;
    move->OnComplete([&] { completed = true; });
    Steps(1, 0.5f);
    EXPECT_TRUE(Vector3::Approximately(tr->position(), {5, 0, 0}));
    EXPECT_TRUE(Vector3::Approximately(tr->localScale(), {2, 2, 2}));
    EXPECT_NEAR(tr->eulerAngles().z, 315.0f, 1e-3f);
    EXPECT_FLOAT_EQ(sr->color().a, 0.5f);
    Engine::Object::DestroyImmediate(go);
    Steps(1, 0.25f);
    EXPECT_FALSE(move->IsActive());
    EXPECT_FALSE(completed);
    EXPECT_TRUE(Vector3::Approximately(tr->position(), {5, 0, 0}));
    EXPECT_EQ(TweenManager::ActiveCount(), 0u);
    EXPECT_FALSE(MoveTo(tr, {1, 1, 1}, 1.0f));  // none for a destroyed object

    auto ui = Engine::GameObject::Create("ui");
    auto img = ui->AddComponent<Engine::Image>();
    auto rect = img->rectTransform();
    ASSERT_TRUE(rect);
    SizeTo(rect, {200, 50}, 1.0f);
    AnchorPosTo(rect, {10, 20}, 1.0f);
    ColorTo(std::static_pointer_cast<Engine::Graphic>(img), Color::black(), 1.0f);
    Steps(2, 0.5f);
    EXPECT_EQ(rect->size(), Vector2(200, 50));
    EXPECT_EQ(rect->anchoredPos(), Vector2(10, 20));
    EXPECT_EQ(img->color(), Color::black());
    EXPECT_EQ(TweenManager::Kill(ui.get()), 0);
}

// The engine's frame drives the tweens with scaled time; a tween made during a frame
// is stepped from the next frame on.
TEST_F(TweenTest, DrivenByTheEngineFrameWithScaledTime) {
    float v = 0;
    auto t = To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f);
    t->SetDelay(0.25f);
    Engine::Time::setTimeScale(0.5f);
    Engine::Player::Tick(0.5f);  // the driver starts on its first frame: 0.25 scaled → delay
    Engine::Player::Tick(0.5f);
    EXPECT_FLOAT_EQ(v, 0.25f);
    Engine::Time::setTimeScale(1.0f);
    Engine::Player::Tick(0.5f);
    EXPECT_FLOAT_EQ(v, 0.75f);
    t->Pause();
    Engine::Player::Tick(0.5f);
    EXPECT_FLOAT_EQ(v, 0.75f);
    t->Play();
    Engine::Player::Tick(0.5f);
    EXPECT_EQ(v, 1.0f);
    EXPECT_TRUE(t->IsComplete());
}

// Callbacks may start, kill and throw without breaking the frame's other tweens.
TEST_F(TweenTest, CallbacksMayStartKillAndThrow) {
    float a = 0, b = 0, c = 0;
    std::shared_ptr<Tweener> tc;
    auto ta = To([&] { return a; }, [&](float x) { a = x; }, 1.0f, 0.5f);
    auto tb = To([&] { return b; }, [&](float x) { b = x; }, 1.0f, 2.0f);
    ta->OnComplete([&] {
        tb->Kill();
        tc = To([&] { return c; }, [&](float x) { c = x; }, 1.0f, 1.0f);
        throw std::runtime_error("callback failed");
    });
    TweenManager::Update(0.5f);
    EXPECT_EQ(a, 1.0f);
    EXPECT_FALSE(tb->IsActive());
    ASSERT_TRUE(tc);
    EXPECT_EQ(c, 0.0f);  // started during the update: stepped from the next one
    TweenManager::Update(0.5f);
    EXPECT_FLOAT_EQ(c, 0.5f);
    // A zero duration completes on its first step.
    float z = 0;
    To([&] { return z; }, [&](float x) { z = x; }, 7.0f, 0.0f);
    TweenManager::Update(0.0f);
    EXPECT_EQ(z, 7.0f);
}
