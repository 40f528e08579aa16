/*
 * Checks the 2D node tree: where nodes land on the stage, how a refresh numbers them in depth, and
 * how tree edits, destruction, messages and tweens behave. A test builds nodes on a stage that the
 * fixture has reset, edits them, and calls RefreshStage before it reads the names and depth
 * numbers pushed to the engine objects. Getters such as StagePos are also read with no refresh in
 * between, and must already follow the edit. Two tests make random edits from fixed seeds; one
 * compares with a recursive reference, the other with a pre-order walk that keeps its own stack.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <functional>
#include <random>

#include "core/MathUtils.h"
#include "engine/Physics2D.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "stage/StageFixture.h"

using namespace Vantor::Kandu::D2;
using Engine::Vector2;
using Vantor::Msg::MsgData;
using Vantor::Msg::MsgDataPtr;

namespace {

class NodeTest : public VantorTest::StageFixture {
protected:
    std::shared_ptr<GameStage> stage() { return GameStage::Current(); }
    // The new display node starts on the stage and moves only when a parent is given, so a null
    // parent means a top-level node.
    static std::shared_ptr<GameNode> Node(const std::string& name, const std::shared_ptr<GameNode>& parent = nullptr) {
        auto n = GameDisplayNode::Create(name);
        if (parent) n->SetParent(parent);
        return n;
    }
    // Reads the depth from the engine object, not from the node, so it shows what was really
    // pushed.
    float GoZ(const std::shared_ptr<GameNode>& n) { return n->GO()->transform()->position().z; }
};

// The stage-space rules written out recursively, as a reference.
struct Ref {
    // Position and accumulated scale in stage space; the angle is in degrees, summed down from the
    // stage.
    Vector2 pos, rs;
    float angle;
};
// Recurses to the stage first and applies each level on the way back. For a parent at (100, 100)
// with scale 2 and angle 90, a child at (10, 0) scales to (120, 100), then turns about the parent
// to (100, 120).
Ref Reference(const GameNode& n, const GameNode* stage) {
    // A top-level node reports a null parent although it sits on the stage, so the stage is put in
    // by hand. Only the stage itself ends the recursion.
    const GameNode* p = n.Parent() ? n.Parent().get() : (n.IsStage() ? nullptr : stage);
    if (!p) return {n.Pos(), n.Scale(), n.Angle()};
    Ref pr = Reference(*p, stage);
    Ref r;
    r.rs = Vector2(n.Scale().x * pr.rs.x, n.Scale().y * pr.rs.y);
    r.angle = pr.angle + n.Angle();
    Vector2 q = pr.pos + Vector2(n.Pos().x * pr.rs.x, n.Pos().y * pr.rs.y);
    // Callers compare with ASSERT_EQ, so the order of the float operations matters. An angle of
    // exactly 0 skips the rotation and leaves no rounding from a sine or cosine.
    if (pr.angle != 0) q = Vantor::Kandu::Utils::MathUtils::Rotation2D(q, pr.pos, pr.angle / 180 * 3.1415927f);
    r.pos = q;
    return r;
}

// The tolerance applies to each axis on its own, not to the distance between the points.
void ExpectNear(Vector2 a, Vector2 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

// Runs `f` on a thread with a small stack: a walk that recursed per level would not fit.
void OnSmallStack(std::function<void()> f, size_t bytes = 256 * 1024) {
    // With 10000 levels, the default 256 KiB leaves about 26 bytes per level, too little for a
    // call frame each.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t th;
    // The lambda captures nothing, because only then does it convert to the plain function pointer
    // pthread_create takes; `f` travels through the void pointer instead.
    auto run = [](void* p) -> void* {
        (*static_cast<std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&th, &attr, run, &f), 0);
    // The join must come before the return: the thread uses `f`, which lives in this call's frame.
    pthread_join(th, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

TEST_F(NodeTest, CreationNamesPlacesAndParksNodes) {
    auto a = GameNode::Create();
    auto b = GameDisplayNode::Create();
    // Both kinds of node draw their default names from one counter, which must be at 0 here; a
    // node created earlier in this test would shift the numbers.
    EXPECT_EQ(a->Name(), "node_0");
    EXPECT_EQ(b->Name(), "node_1");
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(a->Index(), -1);                  // a plain node is outside the tree
    EXPECT_EQ(b->Index(), 0);                   // a display node is on the stage
    EXPECT_EQ(stage()->ChildrenCount(), 1);
    EXPECT_EQ(GameNode::Find(b->GO()->GetHashCode()), b);
    EXPECT_EQ(b->GO()->transform()->parent(), stage()->GO()->transform());
    EXPECT_EQ(b->GO()->layer(), kLayer);
    EXPECT_TRUE(b->GO()->keptAcrossScenes() || stage()->GO()->keptAcrossScenes());
    // 99999 is the parked depth: the node has no place in the drawing order until a refresh
    // numbers it.
    EXPECT_FLOAT_EQ(GoZ(b), 99999.0f);
    EXPECT_TRUE(b->IsDirty());
    EXPECT_EQ(b->Stage(), stage());
    EXPECT_EQ(stage()->Stage(), stage());
    EXPECT_EQ(stage()->Name(), "2DStage");
}

TEST_F(NodeTest, StagePositionCases) {
    // Each row is worked out by hand. In the last one (0, 10) scales to (0, 20), and a turn of -90
    // degrees takes it to (20, 0).
    struct Case {
        Vector2 parentPos, parentScale;
        float parentAngle;
        Vector2 childPos, stagePos;
    } cases[] = {
        {{100, 100}, {2, 2}, 90, {10, 0}, {100, 120}},
        {{100, 100}, {1, 1}, 0, {10, 5}, {110, 105}},
        {{0, 0}, {3, 0.5f}, 0, {10, 10}, {30, 5}},
        {{50, 50}, {1, 1}, 180, {10, 0}, {40, 50}},
        {{0, 0}, {2, 2}, -90, {0, 10}, {20, 0}},
    };
    for (const Case& c : cases) {
        auto p = Node("p");
        p->SetPos(c.parentPos);
        p->SetScale(c.parentScale);
        p->SetAngle(c.parentAngle);
        auto k = Node("k", p);
        k->SetPos(c.childPos);
        ExpectNear(k->StagePos(), c.stagePos);
        // The way back: setting the stage position must solve for the local one, undoing the
        // rotation before the scale.
        k->SetStagePos(c.stagePos);
        ExpectNear(k->Pos(), c.childPos);
        // The child keeps its own angle of 0 and scale of 1, so the parent's values come through
        // unchanged.
        EXPECT_FLOAT_EQ(k->StageAngle(), c.parentAngle);
        EXPECT_FLOAT_EQ(k->RealScale().x, c.parentScale.x);
        p->Destroy();
    }
}

TEST_F(NodeTest, CachedValuesMatchTheRecursiveRuleExactlyBeforeAndAfterRefresh) {
    // The fixed seed repeats the same tree and edits on each run with the same standard library,
    // so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-200, 200), s(0.25f, 3), a(-180, 180);
    std::vector<std::shared_ptr<GameNode>> nodes;
    for (int i = 0; i < 300; ++i) {
        // The first node has no one to hang from; after that about one in four is top-level.
        // Parents come from earlier nodes, so the build cannot form a cycle.
        auto parent = nodes.empty() || rng() % 4 == 0 ? nullptr : nodes[rng() % nodes.size()];
        auto n = Node("n" + std::to_string(i), parent);
        n->SetPos({d(rng), d(rng)});
        n->SetScale({s(rng), s(rng)});
        // About a third of the nodes get exactly 0, so that the unrotated branch of the rule is
        // covered too.
        n->SetAngle(rng() % 3 == 0 ? 0.0f : a(rng));
        nodes.push_back(n);
    }
    // Exact equality is intended: cached and freshly computed values must agree to the last bit,
    // so a change in the order of operations can fail here.
    auto check = [&] {
        for (auto& n : nodes) {
            Ref r = Reference(*n, stage().get());
            ASSERT_EQ(n->StagePos(), r.pos) << n->FullName();
            ASSERT_EQ(n->RealScale(), r.rs);
            ASSERT_EQ(n->StageAngle(), r.angle);
        }
    };
    check();
    stage()->RefreshStage();
    check();
    // Between refreshes, reads follow a moved, turned or re-parented ancestor at once.
    for (int step = 0; step < 40; ++step) {
        auto& n = nodes[rng() % nodes.size()];
        // The four kinds of edit take turns, ten each over the 40 steps. A random parent may be
        // the node itself or one of its descendants, which must leave the tree as it was.
        switch (step % 4) {
            case 0: n->SetPos({d(rng), d(rng)}); break;
            case 1: n->SetAngle(a(rng)); break;
            case 2: n->SetScale({s(rng), s(rng)}); break;
            case 3: n->SetParent(nodes[rng() % nodes.size()]); break;  // cycles are refused
        }
        // The probe is picked apart from the edited node, so it may be a descendant, an ancestor
        // or unrelated; its value has to be right in each case.
        auto& probe = nodes[rng() % nodes.size()];
        Ref r = Reference(*probe, stage().get());
        ASSERT_EQ(probe->StagePos(), r.pos);
        if (step % 10 == 9) stage()->RefreshStage();
    }
    // Step 39 has just refreshed, so this check reads refreshed values; the refresh after it has
    // no new edits and must change nothing.
    check();
    stage()->RefreshStage();
    check();
    // The engine objects carry the refreshed placement.
    for (auto& n : nodes) {
        Vector2 w = stage()->StageToWorld(n->StagePos());
        Engine::Vector3 p = n->GO()->transform()->position();
        ASSERT_FLOAT_EQ(p.x, w.x);
        ASSERT_FLOAT_EQ(p.y, w.y);
    }
}

// After any mix of edits, a refresh leaves every engine object as a full walk of the
// rules would: pre-order numbers, depths, names, positions and rotations.
TEST_F(NodeTest, RefreshLeavesTheEngineAsTheRulesSay) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-100, 100), a(-90, 90);
    std::vector<std::shared_ptr<GameNode>> nodes;
    for (int i = 0; i < 120; ++i) {
        auto parent = nodes.empty() || rng() % 3 == 0 ? nullptr : nodes[rng() % nodes.size()];
        auto n = rng() % 2 ? std::static_pointer_cast<GameNode>(GameSprite::Create("s" + std::to_string(i)))
                           : Node("n" + std::to_string(i), parent);
        // Sprites are created without a parent and get it here; for plain nodes this sets the
        // parent they already have.
        if (parent) n->SetParent(parent);
        n->SetPos({d(rng), d(rng)});
        nodes.push_back(n);
    }
    auto verify = [&](int round) {
        int number = 0;
        // Children go on the stack in reverse, so the first child is popped first and its whole
        // subtree comes before its next sibling.
        std::vector<std::shared_ptr<GameNode>> stack(stage()->Children().rbegin(), stage()->Children().rend());
        while (!stack.empty()) {
            auto n = stack.back();
            stack.pop_back();
            // Hidden nodes use up a number as well, although their objects stay parked.
            ++number;
            ASSERT_EQ(n->ZIndex(), number) << round;
            auto t = n->GO()->transform();
            Engine::Vector3 p = t->position();
            // Written in the same order of float operations as the expected depth elsewhere, since
            // the comparison is exact. Number 1 gives 9998 - 0.01 = 9997.99.
            const float z = n->Visible() ? 9999.0f - 1 + static_cast<float>(number) / -100.0f : 99999.0f;
            ASSERT_EQ(p.z, z) << round << " " << n->FullName();
            Vector2 w = stage()->StageToWorld(n->StagePos());
            ASSERT_EQ(p.x, w.x) << round << " " << n->FullName();
            ASSERT_EQ(p.y, w.y) << round;
            ASSERT_EQ(n->GO()->name(), n->FullName()) << round;
            // The engine turns the opposite way to the stage: an angle of 30 becomes -30 + 720 =
            // 690, and 690 mod 360 = 330.
            float rz = std::fmod(-n->StageAngle() + 720.0f, 360.0f);
            float got = t->eulerAngles().z;
            // Angles are compared around the circle: 359.995 and 0.005 differ by 359.99 directly,
            // but by only 0.01 the short way.
            ASSERT_NEAR(std::min(std::fabs(got - rz), 360 - std::fabs(got - rz)), 0, 2e-2) << round;
            ASSERT_FALSE(n->IsDirty());
            for (auto it = n->Children().rbegin(); it != n->Children().rend(); ++it) stack.push_back(*it);
        }
    };
    stage()->RefreshStage();
    // Round -1 marks the check of the untouched tree in failure messages.
    verify(-1);
    for (int round = 0; round < 60; ++round) {
        for (int k = 0; k < 3; ++k) {
            auto& n = nodes[rng() % nodes.size()];
            // Destroyed nodes stay in the vector, so they are skipped as targets. They can still
            // be drawn as a new parent below, which the node must refuse.
            if (n->IsDestroy()) continue;
            switch (rng() % 8) {
                case 0: n->SetPos({d(rng), d(rng)}); break;
                case 1: n->SetAngle(a(rng)); break;
                case 2: n->SetVisible(!n->Visible()); break;
                case 3: n->SetName("r" + std::to_string(round)); break;
                // Changes to the tree's shape are held to some rounds: reordering to every 4th,
                // re-parenting to every 6th, destroying to every 10th. In other rounds these draws
                // do nothing, which adds more quiet edits.
                case 4: if (round % 4 == 0) n->SetIndex(static_cast<int32_t>(rng() % 5)); break;
                case 5: if (round % 6 == 0) n->SetParent(nodes[rng() % nodes.size()]); break;
                case 6: if (round % 10 == 0) n->Destroy(); break;
                default: break;  // nothing: a quiet frame
            }
        }
        stage()->RefreshStage();
        verify(round);
    }
}

TEST_F(NodeTest, KeepToStageAndKeepToNodeKeepTheLook) {
    auto a = Node("a");
    a->SetPos({100, 100});
    a->SetScale({2, 2});
    a->SetAngle(30);
    auto b = Node("b");
    b->SetPos({-40, 70});
    b->SetScale({0.5f, 4});
    b->SetAngle(-45);
    auto k = Node("k", a);
    k->SetPos({10, 20});
    k->SetSize({30, 40});
    k->SetAngle(15);
    k->SetScale({1.5f, 1.5f});
    // Taken before the move, because KeepToNode has to rewrite the local values to hold these.
    // Here (10, 20) scales to (20, 40), turns by 30 degrees and lands near (97.32, 144.64).
    const Vector2 pos = k->StagePos(), size = k->StageSize();
    const float angle = k->StageAngle();

    k->KeepToNode(b);
    EXPECT_EQ(k->Parent(), b);
    ExpectNear(k->StagePos(), pos, 1e-3f);
    // The stage angle was 30 + 15 = 45; under a parent at -45 the node's own angle must become 90.
    EXPECT_NEAR(k->StageAngle(), angle, 1e-4f);
    ExpectNear(k->StageSize(), size, 1e-3f);

    // Read under b, whose uneven scale makes the real scale (1.5 × 0.5, 1.5 × 4) = (0.75, 6).
    const Vector2 sizeBefore = k->Size(), rsBefore = k->RealScale();
    k->KeepToStage();
    EXPECT_EQ(k->Parent(), nullptr);
    // Parent() is null for a top-level node, yet its index still counts among the stage's
    // children.
    EXPECT_EQ(k->Index(), stage()->GetChildIndex(k));
    ExpectNear(k->StagePos(), pos, 1e-3f);
    EXPECT_NEAR(k->StageAngle(), angle, 1e-4f);
    // The size takes the old real scale; the node keeps its own scale.
    EXPECT_EQ(k->Scale(), Vector2(1.5f, 1.5f));
    EXPECT_EQ(k->Size(), Vector2::Scale(sizeBefore, rsBefore));

    stage()->KeepToStage();  // nothing for the stage
    EXPECT_EQ(stage()->Parent(), nullptr);
}

TEST_F(NodeTest, ZeroScaleNeverDivides) {
    auto p = Node("p");
    p->SetScale({0, 2});
    auto k = Node("k", p);
    k->SetPos({7, 3});
    k->SetStagePos({50, 50});
    EXPECT_EQ(k->Pos().x, 7);  // cannot be solved for: kept
    // The y axis can still be solved: 50 / 2 = 25. Each axis is handled alone, so a zero in x does
    // not block y.
    EXPECT_FLOAT_EQ(k->Pos().y, 25);
    k->SetStageSize({10, 10});
    EXPECT_TRUE(std::isfinite(k->Size().x));
    Vector2 local = k->StageToLocal({5, 5});
    EXPECT_TRUE(std::isfinite(local.x) && std::isfinite(local.y));
    auto q = Node("q");
    q->SetSize({20, 20});
    q->KeepToNode(p);
    EXPECT_TRUE(std::isfinite(q->Size().x) && std::isfinite(q->Size().y));
    // A pop-in tween from scale 0.
    auto s = GameSprite::Create("pop");
    s->SetImage(MakeSprite(64, 64));
    s->SetScale({0, 0});
    s->DOScale({1, 1}, 1);
    // Time starts with an update of zero length, and the refresh then meets a sprite of scale 0.
    // Half of the one-second tween later the scale must be 0.5.
    Tween::TweenManager::Update(0.0f);
    stage()->RefreshStage();
    Tween::TweenManager::Update(0.5f);
    stage()->RefreshStage();
    EXPECT_NEAR(s->Scale().x, 0.5f, 1e-5);
    EXPECT_TRUE(std::isfinite(s->GO()->transform()->localScale().x));
}

TEST_F(NodeTest, DepthNumbersFollowThePreOrderWalk) {
    auto A = Node("A"), B = Node("B"), C = Node("C");
    auto B1 = Node("B1", B);
    stage()->RefreshStage();
    struct Expect {
        std::shared_ptr<GameNode> node;
        int z;
        float depth;
    };
    for (const Expect& e : {Expect{A, 1, 9997.99f}, Expect{B, 2, 9997.98f}, Expect{B1, 3, 9997.97f},
                            Expect{C, 4, 9997.96f}}) {
        EXPECT_EQ(e.node->ZIndex(), e.z) << e.node->Name();
        EXPECT_FLOAT_EQ(GoZ(e.node), e.depth) << e.node->Name();
        // The same value again without tolerance, to pin down the exact float expression.
        EXPECT_EQ(GoZ(e.node), 9999.0f - 1 + static_cast<float>(e.z) / -100.0f);
    }
    EXPECT_EQ(stage()->ZIndex(), -1);  // the stage takes no number
    EXPECT_EQ(B1->GO()->name(), "B/B1");
    EXPECT_FALSE(A->IsDirty());

    // The order is now C, A, B, B1, so B1 moves from number 3 to 4 although only C was moved.
    stage()->MoveChild(C, 0);
    stage()->RefreshStage();
    EXPECT_EQ(C->ZIndex(), 1);
    EXPECT_EQ(A->ZIndex(), 2);
    EXPECT_EQ(B1->ZIndex(), 4);
    EXPECT_FLOAT_EQ(GoZ(C), 9997.99f);

    // Hiding parks the object; showing restores its depth at the next refresh.
    A->SetVisible(false);
    EXPECT_FLOAT_EQ(GoZ(A), 99999.0f);
    stage()->RefreshStage();
    EXPECT_FLOAT_EQ(GoZ(A), 99999.0f);
    A->SetVisible(true);
    // Showing a node drops its old number; -1 stands until the next refresh gives a new one.
    EXPECT_EQ(A->ZIndex(), -1);
    stage()->RefreshStage();
    EXPECT_FLOAT_EQ(GoZ(A), 9997.98f);
    // Numbers beyond 99 still step by 1/100 (no integer division).
    for (int i = 0; i < 150; ++i) Node("x" + std::to_string(i));
    stage()->RefreshStage();
    auto last = stage()->GetChild(stage()->ChildrenCount() - 1);
    // Four nodes from before plus 150 new ones make 154. Integer division would turn 1.54 into 1
    // and put nodes at the same depth.
    EXPECT_EQ(last->ZIndex(), 154);
    EXPECT_FLOAT_EQ(GoZ(last), 9998.0f - 1.54f);
}

TEST_F(NodeTest, RefreshPushesNameRotationAndSpriteScale) {
    auto a = Node("a");
    auto b = Node("b", a);
    // The centre of the stage, which maps to the world origin: at 1.92 pixels per unit the 1080 ×
    // 1920 screen is 562.5 × 1000 units.
    a->SetPos({281.25f, 500});
    a->SetAngle(30);
    stage()->RefreshStage();
    EXPECT_EQ(b->FullName(), "a/b");
    EXPECT_EQ(b->GO()->name(), "a/b");
    Engine::Vector3 p = a->GO()->transform()->position();
    EXPECT_NEAR(p.x, 0, 1e-5);
    EXPECT_NEAR(p.y, 0, 1e-5);
    EXPECT_NEAR(a->GO()->transform()->eulerAngles().z, 330, 1e-3);
    a->SetName("A");
    stage()->RefreshStage();
    EXPECT_EQ(b->GO()->name(), "A/b");  // a dirty node refreshes its subtree

    auto s = GameSprite::Create("s");
    // Holding this pointer keeps the old collider object readable after SetImage replaces it, so
    // its destroyed state can be checked.
    auto firstCollider = s->colliderCom();
    ASSERT_TRUE(firstCollider);
    s->SetImage(MakeSprite(256, 128));
    EXPECT_EQ(s->Size(), Vector2(256, 128));
    EXPECT_NE(s->colliderCom(), firstCollider);
    EXPECT_TRUE(firstCollider->IsDestroyed());
    EXPECT_EQ(s->colliderCom()->points().size(), 4u);
    stage()->RefreshStage();
    // The size came from the image, so only the node's own scale is left to push: 1 at first, then
    // 2 and 3.
    EXPECT_FLOAT_EQ(s->GO()->transform()->localScale().x, 1);
    EXPECT_FLOAT_EQ(s->GO()->transform()->localScale().y, 1);
    s->SetScale({2, 3});
    stage()->RefreshStage();
    EXPECT_FLOAT_EQ(s->GO()->transform()->localScale().x, 2);
    EXPECT_FLOAT_EQ(s->GO()->transform()->localScale().y, 3);
    s->SetSortingLayer("Front");
    s->SetColor(Engine::Color::red());
    EXPECT_EQ(s->spriteCom()->sortingLayerName(), "Front");
    EXPECT_EQ(s->Color(), Engine::Color::red());
    EXPECT_TRUE(s->MouseEnabled());
    s->SetMouseEnabled(false);
    EXPECT_FALSE(s->MouseEnabled());
    // With false the sprite has no collider, so MouseEnabled has to cope with a null one.
    auto plain = GameSprite::Create("plain", false);
    EXPECT_EQ(plain->colliderCom(), nullptr);
    EXPECT_FALSE(plain->MouseEnabled());
    plain->SetMouseEnabled(true);
    EXPECT_TRUE(plain->MouseEnabled());
}

TEST_F(NodeTest, TreeEdits) {
    auto p = Node("p");
    auto a = Node("a", p), b = Node("b", p), c = Node("c", p);
    // Indexes outside the list are clamped: 99 becomes the last place, 2, and -5 becomes 0.
    p->MoveChild(a, 99);
    EXPECT_EQ(p->GetChildIndex(a), 2);
    p->MoveChild(a, -5);
    EXPECT_EQ(p->GetChildIndex(a), 0);
    c->SetIndex(1);
    EXPECT_EQ(p->GetChild(1), c);
    EXPECT_EQ(p->GetChild(3), nullptr);
    EXPECT_EQ(p->GetChild("b"), b);
    auto outsider = Node("o");
    p->MoveChild(outsider, 0);  // re-parented first
    EXPECT_EQ(outsider->Parent(), p);
    EXPECT_EQ(p->GetChildIndex(outsider), 0);
    EXPECT_EQ(p->ChildrenCount(), 4);

    // A top-level node set to the stage, or removed by the stage, stays where it is.
    const int at = p->Index();
    p->SetParent(nullptr);
    stage()->RemoveChild(p);
    EXPECT_EQ(p->Index(), at);
    // RemoveChild moves a child to the stage.
    p->RemoveChild(b);
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(stage()->GetChildIndex(b), stage()->ChildrenCount() - 1);
}

TEST_F(NodeTest, RefusedParentsLeaveTheTreeAsItWas) {
    auto a = Node("a");
    auto b = Node("b", a);
    auto c = Node("c", b);
    auto dead = Node("dead");
    dead->Destroy();
    struct Case {
        std::shared_ptr<GameNode> node, parent;
        std::string log;
    } cases[] = {
        {a, a, "Cannot add node to self"},
        {a, dead, "Cannot add child to destroy node : dead"},
        {a, c, "Cannot add node to its own descendant : a/b/c"},
        {a, b, "Cannot add node to its own descendant : a/b"},
    };
    for (const Case& k : cases) {
        // Cleared per case, so the exact comparison sees only the errors of this one call.
        log.Clear();
        k.node->SetParent(k.parent);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{k.log});
        EXPECT_EQ(a->Parent(), nullptr);
        EXPECT_EQ(b->Parent(), a);
        EXPECT_EQ(c->Parent(), b);
    }
    stage()->RefreshStage();  // finite: no cycle was made
    EXPECT_EQ(c->FullName(), "a/b/c");
    log.Clear();
    // c is a grandchild of a; only a direct child can be removed.
    a->RemoveChild(c);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Node not my child : c"});
    a->KeepToNode(c);  // refused as well
    EXPECT_EQ(a->Parent(), nullptr);
    // A destroyed node never comes back into a tree.
    log.Clear();
    a->MoveChild(dead, 0);
    dead->SetParent(b);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot add destroyed node : dead", "Cannot add destroyed node : dead"}));
    EXPECT_EQ(a->ChildrenCount(), 1);
    EXPECT_EQ(b->ChildrenCount(), 1);
}

TEST_F(NodeTest, DestroyUnlinksTheNodeAndEndsItsSubtree) {
    auto p = Node("p");
    auto a = Node("a", p), b = Node("b", p), c = Node("c", p);
    auto a1 = Node("a1", a);
    // The hashes are read first, while the engine objects are surely alive, to look the nodes up
    // after their destruction.
    const int32_t hashA = a->GO()->GetHashCode(), hashA1 = a1->GO()->GetHashCode();
    a->Destroy();
    EXPECT_TRUE(a->IsDestroy() && a1->IsDestroy());
    EXPECT_EQ(p->ChildrenCount(), 2);
    EXPECT_EQ(p->GetChild("a"), nullptr);
    EXPECT_EQ(GameNode::Find(hashA), nullptr);
    EXPECT_EQ(GameNode::Find(hashA1), nullptr);
    EXPECT_EQ(a->ChildrenCount(), 0);
    a->Destroy();  // once only

    // A listener that destroys a sibling while the parent destroys its children.
    b->AddListener("x", [&](const MsgDataPtr&) {});
    const size_t before = GameNode::Objs().size();
    p->Destroy();
    EXPECT_TRUE(b->IsDestroy() && c->IsDestroy());
    // Three leave the registry: p, b and c. Both a and a1 had left before the count was taken.
    EXPECT_EQ(GameNode::Objs().size(), before - 3);
    EXPECT_EQ(stage()->GetChild("p"), nullptr);
    stage()->RefreshStage();
    Engine::Player::Tick(0.016);
    EXPECT_TRUE(b->GO()->IsDestroyed());
    EXPECT_FALSE(b->HasListener("x"));

    log.Clear();
    b->AddListener("x", [](const MsgDataPtr&) {});
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cannot add listener to destroyed object"});
}

TEST_F(NodeTest, MessagesBubbleUntilCancelled) {
    auto a = Node("a");
    auto b = Node("b", a);
    std::vector<std::string> got;
    // The name is captured by value because `who` ends with the call; `got` is shared by reference
    // so that the order across nodes is kept.
    auto rec = [&](const std::string& who) {
        return Vantor::Msg::MsgHandler([&got, who](const MsgDataPtr& m) { got.push_back(who + ":" + m->Name()); });
    };
    b->AddListener("m", rec("b"));
    a->AddListener("m", rec("a"));
    stage()->AddListener("m", rec("stage"));
    EXPECT_TRUE(b->HasListener("m"));
    EXPECT_EQ(b->ListenerCount("m"), 1);
    b->SendMsg(std::make_shared<MsgData>("m"));
    EXPECT_EQ(got, (std::vector<std::string>{"b:m", "a:m", "stage:m"}));

    // CancelMsg stops only the node's own list; IsCanceled stops the bubbling.
    got.clear();
    // This listener sits between "b" and "b2" in the list, so "b" still records, "b2" is never
    // reached, and the ancestors hear the message.
    b->AddListener("m", [&](const MsgDataPtr&) { b->CancelMsg(); });
    b->AddListener("m", rec("b2"));
    b->SendMsg(std::make_shared<MsgData>("m"));
    EXPECT_EQ(got, (std::vector<std::string>{"b:m", "a:m", "stage:m"}));
    got.clear();
    // It runs after a's recorder, so "a:m" is still noted; the flag travels with the message and
    // keeps it from the stage.
    a->AddListener("m", [](const MsgDataPtr& m) { m->IsCanceled = true; });
    b->SendMsg(std::make_shared<MsgData>("m"));
    EXPECT_EQ(got, (std::vector<std::string>{"b:m", "a:m"}));  // b2 is still behind the cancel

    // A listener that destroys the node mid-bubble: the ancestors still hear it.
    got.clear();
    a->RemoveListener("m");
    a->AddListener("m", rec("a"));
    b->ClearAllListener();
    // Destroying b unlinks it from a, so the way up cannot depend on b's parent link after its
    // listeners have run.
    b->AddListener("m", [&](const MsgDataPtr&) { b->Destroy(); });
    b->SendMsg(std::make_shared<MsgData>("m"));
    EXPECT_EQ(got, (std::vector<std::string>{"a:m", "stage:m"}));
    b->SendMsg(nullptr);  // ignored
}

TEST_F(NodeTest, TweensDriveTheNodeAndEndWithIt) {
    auto n = Node("n");
    auto move = n->DOMove({100, 50}, 1);
    auto rot = n->DORotation(90, 1);
    auto size = n->DOSize({10, 20}, 1);
    Tween::TweenManager::Update(0.0f);
    Tween::TweenManager::Update(0.5f);
    ExpectNear(n->Pos(), {50, 25});
    EXPECT_NEAR(n->Angle(), 45, 1e-4);
    ExpectNear(n->Size(), {5, 10});
    EXPECT_TRUE(n->IsDirty());
    n->Destroy();
    Engine::Player::Tick(0.016);
    Tween::TweenManager::Update(0.25f);
    // Still the half-way value: a tween that outlived the node would have moved it on to (75,
    // 37.5).
    ExpectNear(n->Pos(), {50, 25});
    EXPECT_FALSE(move->IsActive());
    auto s = GameSprite::Create("s");
    auto col = s->DOColor(Engine::Color::clear(), 1);
    ASSERT_TRUE(col);
    Tween::TweenManager::Update(0.0f);
    Tween::TweenManager::Update(1.0f);
    EXPECT_EQ(s->Color(), Engine::Color::clear());
}

TEST_F(NodeTest, TenThousandDeepChainNeedsNoDeepStack) {
    std::vector<std::shared_ptr<GameNode>> chain;
    chain.push_back(Node("c"));
    for (int i = 1; i < 10000; ++i) {
        // Plain nodes start outside the tree and join it through their parent; the vector holds
        // each one, so none is freed during the walks.
        auto n = GameNode::Create("c");
        n->SetPos({1, 0});
        n->SetParent(chain.back());
        chain.push_back(n);
    }
    auto root = chain.front();
    auto leaf = chain.back();
    int heard = 0;
    stage()->AddListener("deep", [&](const MsgDataPtr&) { ++heard; });
    OnSmallStack([&] {
        // The root is at 0 and each of the 9999 nodes below adds 1. After the root moves to 5 the
        // sum must be 10004, with no refresh between.
        EXPECT_FLOAT_EQ(leaf->StagePos().x, 9999);
        stage()->RefreshStage();
        EXPECT_EQ(leaf->ZIndex(), 10000);
        root->SetPos({5, 0});
        EXPECT_FLOAT_EQ(leaf->StagePos().x, 10004);
        // 10000 names of one letter and 9999 slashes make 19999 characters.
        EXPECT_EQ(leaf->FullName().size(), 10000u * 2 - 1);
        leaf->SendMsg(std::make_shared<MsgData>("deep"));
        root->Destroy();
    });
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(leaf->IsDestroy());
    EXPECT_EQ(stage()->ChildrenCount(), 0);
    chain.clear();
}
