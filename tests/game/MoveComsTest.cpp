/*
 * Drives moves, blinks and scaling in fixed time steps and checks positions, colours, callbacks
 * and messages after each step. Entity tests advance through Frames, which runs the whole loop, so
 * deferred end messages get their turn; GlidorUtils tests call TweenManager::Update directly and
 * see only the tweens. Start and end messages land in the fixture's event list, callbacks in a
 * list local to the test. Each test begins with entities and tweens reset, since both live in
 * static state that would otherwise carry over.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/ObjectBus.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "entity/GameEntity.h"
#include "game/GlidorUtils.h"
#include "game/MoveComs.h"
#include "platform/Tween.h"
#include "support/EngineFixture.h"

using namespace Zelk::Tarvo::Com;
using Engine::Color;
using Engine::Vector2;
using Engine::Vector3;
using Vantor::Kandu::Entity::GameEntity;
using Zelk::Tarvo::Utils::GlidorUtils;

namespace {
class MoveComsTest : public VantorTest::EngineFixture {
protected:
    // The base fixture comes up first, then leftover entities and tweens are dropped, and only
    // then does the core start, so it begins with none from an earlier test.
    void SetUp() override {
        EngineFixture::SetUp();
        GameEntity::ResetForTests();
        Tween::TweenManager::ResetForTests();
        StartCore();
    }
    // Entities and tweens go before the base fixture, while the engine they refer to still stands.
    void TearDown() override {
        GameEntity::ResetForTests();
        Tween::TweenManager::ResetForTests();
        EngineFixture::TearDown();
    }
    // Both messages go into one list, so a test checks their order as well as their content. The
    // handlers keep a raw pointer to the fixture; the entity reset in TearDown runs while that
    // pointer is still valid.
    void Listen(const std::shared_ptr<GameEntity>& e) {
        for (auto name : {MoveCom::MSG_MoveStart, MoveCom::MSG_MoveEnd})
            e->AddListener(name, Vantor::Msg::MsgHandler([this, name](const Vantor::Msg::MsgDataPtr& m) {
                               events.push_back(std::string(name) + " " + Engine::ToString(*m->Get<Vector3>("start")) +
                                                " " + Engine::ToString(*m->Get<Vector3>("end")));
                           }));
    }
    static std::string Text(Vector3 v) { return Engine::ToString(v); }
    std::vector<std::string> events;
};
}  // namespace

// A frame-by-frame timeline of moves, callbacks and messages.
TEST_F(MoveComsTest, MovesReplaceCompleteAndReportOnTheNextFrame) {
    auto e = GameEntity::New("unit");
    auto mc = e->NewCom<MoveCom>();
    ASSERT_TRUE(mc);
    Listen(e);
    auto go = mc->GOCom()->GO();
    std::vector<std::string> calls;
    // A quarter second is exact in binary, so moves of 0.25, 0.5 and 1 s end exactly on a frame
    // and positions can be compared with ==.
    const double dt = 0.25;
    auto frame = [&] { Frames(1, dt); };

    // One row of the timeline: an action, then the messages and callbacks it alone must cause.
    struct Step {
        std::function<void()> act;
        std::vector<std::string> events, calls;
    };
    const Vector3 zero, a(4, 0, 0), b(0, 8, 0);
    std::vector<Step> steps = {
        // Two moves in one frame: one start (the first's), the first's callback never comes.
        {[&] { mc->MoveTo(a, 1.0f, [&] { calls.push_back("a"); }); mc->MoveTo(b, 0.5f, [&] { calls.push_back("b"); }); },
         {"MoveStart@MoveCom " + Text(zero) + " " + Text(a)}, {}},
        {frame, {}, {}},
        {frame, {}, {"b"}},  // 0.5 s: done, callback at once
        {frame, {"MoveEnd@MoveCom " + Text(zero) + " " + Text(b)}, {}},  // the end message a frame later
        {frame, {}, {}},
        // Stop completes at once; the end message follows on the next frame.
        {[&] { mc->MoveTo(Vector2(0, 0), 1.0f, [&] { calls.push_back("c"); }); }, {"MoveStart@MoveCom " + Text(b) + " " + Text(zero)}, {}},
        {frame, {}, {}},
        {[&] { mc->Stop(); }, {}, {"c"}},
        {frame, {"MoveEnd@MoveCom " + Text(b) + " " + Text(zero)}, {}},
        // A move that completes but is followed by a new one within the frame sends no end.
        {[&] { mc->MoveTo(a, 0.25f); }, {"MoveStart@MoveCom " + Text(zero) + " " + Text(a)}, {}},
        {frame, {}, {}},
        {[&] { mc->MoveTo(b, 1.0f); }, {"MoveStart@MoveCom " + Text(a) + " " + Text(b)}, {}},
        {frame, {}, {}},
    };
    // Both lists are emptied before each action, so something arriving a frame early or late fails
    // in the row where it turns up.
    for (size_t i = 0; i < steps.size(); ++i) {
        events.clear();
        calls.clear();
        steps[i].act();
        EXPECT_EQ(events, steps[i].events) << "step " << i;
        EXPECT_EQ(calls, steps[i].calls) << "step " << i;
    }
    // The last move has run one frame of 0.25 s out of 1 s: x goes from 4 towards 0, so 4 - 4 *
    // 0.25 = 3.
    EXPECT_EQ(go->transform()->position().x, 3.0f);  // a quarter of the way from a to b
    EXPECT_TRUE(mc->Handler());

    // Destroying the entity ends the move: no more writes, no end message.
    Vector3 at = go->transform()->position();
    e->Destroy();
    events.clear();
    // Eight frames make 2 s, well past the 0.75 s the move had left, so a surviving tween would
    // have both moved the object and reported its end.
    Frames(8, dt);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(go->transform()->position(), at);
}

TEST_F(MoveComsTest, SpeedFormsAndGuards) {
    // This component belongs to no entity, so it has no object to move, and both calls must return
    // without creating a tween.
    auto early = std::make_shared<MoveCom>();
    early->MoveToWithSpeed(Vector2(1, 1), 1.0f);  // before OnInit: nothing
    early->MoveTo(Vector2(1, 1), 1.0f);
    EXPECT_FALSE(early->Handler());

    auto e = GameEntity::New("u");
    auto mc = e->NewCom<MoveCom>();
    Listen(e);
    auto go = mc->GOCom()->GO();
    go->transform()->setPosition({0, 0, 5});
    // The time is distance over speed: (0,0) to (3,4) is 5 units, and 5 / 10 = 0.5 s, which is two
    // frames.
    mc->MoveToWithSpeed(Vector2(3, 4), 10.0f);  // 0.5 s, z kept
    Frames(2, 0.25);
    EXPECT_TRUE(Vector3::Approximately(go->transform()->position(), {3, 4, 5}));
    // One more frame lets the pending end message go out before the next move starts.
    Frames(1, 0.25);
    mc->MoveToWithSpeed(Vector3(3, 4, 5), 10.0f);  // to where it is: time 0
    Frames(1, 0.25);
    EXPECT_FALSE(mc->Handler());
    EXPECT_TRUE(Vector3::Approximately(go->transform()->position(), {3, 4, 5}));
    events.clear();
    mc->MoveToWithSpeed(Vector2(9, 9), 0.0f);
    mc->MoveToWithSpeed(Vector3(9, 9, 9), -1.0f);
    // The speed is checked before the move begins, so not even a start message is sent.
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(log.Contains("Move speed must be above 0"));

    // A failing callback is logged and the end message still comes.
    mc->MoveTo(Vector3(0, 0, 0), 0.25f, [] { throw std::runtime_error("boom"); });
    // The first frame finishes the move and runs the throwing callback, the second brings the end
    // message, and the third is spare.
    Frames(3, 0.25);
    EXPECT_TRUE(log.Contains("Move callback error"));
    // rfind from position 0 is a prefix test; the coordinates after the name are left out of the
    // comparison.
    EXPECT_EQ(events.back().rfind("MoveEnd@MoveCom", 0), 0u);
}

TEST_F(MoveComsTest, GlidorMovesAndArcs) {
    std::vector<float> seen;
    auto t = GlidorUtils::To(0.0f, 1.0f, 1.0f, [&](float v) { seen.push_back(v); });
    Tween::TweenManager::Update(0.5f);
    Tween::TweenManager::Update(0.5f);
    // The setter runs on updates only: creating the tween does not report the start value 0.
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f}));
    Vector3 v3;
    GlidorUtils::To(Vector3(0, 0, 0), Vector3(2, 4, 6), 1.0f, [&](Vector3 v) { v3 = v; });
    Tween::TweenManager::Update(0.5f);
    EXPECT_EQ(v3, Vector3(1, 2, 3));

    auto go = Engine::GameObject::Create("g");
    go->transform()->setPosition({0, 0, 7});
    GlidorUtils::Move(go, {0, 0}, {10, 20}, 1.0f);
    Tween::TweenManager::Update(0.5f);
    // The flat move interpolates x and y and leaves the object's z of 7 alone.
    EXPECT_EQ(go->transform()->position(), Vector3(5, 10, 7));
    EXPECT_FALSE(GlidorUtils::Move(nullptr, {0, 0}, {1, 1}, 1.0f));

    // An arc of stage 0 and height 2: at t = 0.5 the midpoint raised by 2, with z 2.
    auto arc = Engine::GameObject::Create("arc");
    GlidorUtils::Move(arc, {0, 0}, {4, 0}, 2.0f, 1.0f, 0);
    Tween::TweenManager::Update(0.5f);
    EXPECT_TRUE(Vector3::Approximately(arc->transform()->position(), {2, 2, 2}));
    Tween::TweenManager::Update(0.5f);
    Vector3 end = arc->transform()->position();
    EXPECT_NEAR(end.x, 4, 1e-5f);
    // The lift follows height * sin(pi * t), which in float is close to 0 at t = 1 but not exactly
    // 0, hence the tolerance.
    EXPECT_NEAR(end.z, 2 * std::sin(3.14159265f), 1e-5f);
    // From a point to itself: no NaN, the object rises and falls in place.
    auto still = Engine::GameObject::Create("still");
    GlidorUtils::Move(still, {1, 1}, {1, 1}, 3.0f, 1.0f, 1);
    Tween::TweenManager::Update(0.25f);
    Vector3 p = still->transform()->position();
    EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y));
    // With stage 1 the full height of 3 is reached at a quarter of the duration, giving y = 1 + 3
    // and z = 3; stage 0 above had its full height at the half.
    EXPECT_TRUE(Vector3::Approximately(p, {1, 4, 3}));
    // The move ends with its object.
    Engine::Object::DestroyImmediate(arc);
    Tween::TweenManager::Update(0.1f);
}

TEST_F(MoveComsTest, BlinksAndScale) {
    auto go = Engine::GameObject::Create("sprites");
    auto sr = go->AddComponent<Engine::SpriteRenderer>();
    auto child = Engine::GameObject::Create("child");
    child->SetParent(go);
    auto sr2 = child->AddComponent<Engine::SpriteRenderer>();
    auto off = Engine::GameObject::Create("off");
    off->SetParent(go);
    auto sr3 = off->AddComponent<Engine::SpriteRenderer>();
    // Switched off before DOColor gathers the renderers, so this one gets no tweens and stays
    // white.
    off->SetActiveFlag(false);
    auto seq = GlidorUtils::DOColor(go, Color::red(), Color::blue(), 1.0f, 1);
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->Count(), 4u);  // two halves for each active renderer
    std::vector<Color> seen;
    for (int i = 0; i < 4; ++i) {
        Tween::TweenManager::Update(0.5f);
        seen.push_back(sr->color());
        EXPECT_EQ(sr2->color(), sr->color());
    }
    // Each half takes 0.5 s. After red and blue the blink runs back through red to the white it
    // started from, so it completes at 2 s, not 1 s.
    EXPECT_EQ(seen, (std::vector<Color>{Color::red(), Color::blue(), Color::red(), Color::white()}));
    EXPECT_TRUE(seq->IsComplete());
    EXPECT_EQ(sr3->color(), Color::white());
    auto forever = GlidorUtils::DOColor(sr, Color::red(), Color::blue(), 1.0f);
    // With no loop count given, the blink is still active after a hundred cycles and has to be
    // killed by its owner.
    Tween::TweenManager::Update(100.25f);
    EXPECT_TRUE(forever->IsActive());
    forever->Kill();
    // An object without renderers yields an empty sequence, while a null renderer yields null, so
    // callers must tell the two apart.
    EXPECT_EQ(GlidorUtils::DOColor(Engine::GameObject::Create("bare"), Color::red(), Color::blue(), 1.0f)->Count(), 0u);
    EXPECT_FALSE(GlidorUtils::DOColor(std::shared_ptr<Engine::SpriteRenderer>(), Color::red(), Color::blue(), 1.0f));

    auto e = GameEntity::New("scaled");
    auto sc = e->NewCom<ScaleObjectCom>();
    ASSERT_TRUE(sc);
    auto obj = sc->Obj();
    ASSERT_TRUE(obj);
    obj->transform()->setLocalScale({3, 3, 3});
    EXPECT_EQ(obj->transform()->localScale(), Vector3(3, 3, 3));  // untouched until a setter
    sc->SetLevelScale(2);
    EXPECT_EQ(obj->transform()->localScale(), Vector3(2, 2, 2));
    sc->SetFixedScale({1, 2, 3});
    sc->SetEffectScale(0.5f);
    sc->SetActScale(3);
    EXPECT_EQ(sc->ScaleValue(), 3.0f);
    // The scalar factors multiply to 2 * 0.5 * 3 = 3, and the fixed scale (1,2,3) is applied per
    // axis on top, giving (3,6,9). ScaleValue reports the scalar part alone.
    EXPECT_EQ(obj->transform()->localScale(), Vector3(3, 6, 9));
    auto given = Engine::GameObject::Create("given");
    auto e2 = GameEntity::New("scaled2");
    // An object passed to the constructor is used as it is, in place of the one the component
    // otherwise provides itself.
    auto sc2 = std::make_shared<ScaleObjectCom>(given);
    ASSERT_TRUE(e2->AddCom(sc2));
    EXPECT_EQ(sc2->Obj(), given);
}
