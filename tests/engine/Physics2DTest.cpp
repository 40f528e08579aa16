/*
 * Checks that point queries see the current outline of each collider as its object moves, turns,
 * scales, is switched off or is destroyed. The tests build objects, change them through their
 * transforms and compare what a query returns with hand-worked geometry. The player is reset
 * around each test, so colliders of one test cannot turn up in another's queries or counts.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/Assets.h"
#include "engine/Physics2D.h"
#include "engine/Player.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"

using namespace Engine;

namespace {

class Physics2DTest : public ::testing::Test {
protected:
    void SetUp() override { Player::Reset(); }
    void TearDown() override { Player::Reset(); }

    // A 100 × 50 pixel sprite (1 × 0.5 units) with its pivot at the centre.
    static std::shared_ptr<GameObject> Box(const std::string& name, Vector3 pos) {
        auto go = GameObject::Create(name);
        go->transform()->setPosition(pos);
        auto r = go->AddComponent<SpriteRenderer>();
        // The sprite is set before the collider is added because the collider takes its outline
        // from it.
        r->setSprite(Sprite::Create(std::make_shared<Texture2D>(100, 50), Rect(0, 0, 100, 50), {0.5f, 0.5f}));
        go->AddComponent<PolygonCollider2D>();
        return go;
    }
    // Only the first n slots are read, since the query reports how many it filled. The names are
    // sorted so the expectations do not depend on hit order, and at most 8 can come back.
    std::vector<std::string> Hits(Vector2 p) {
        std::array<std::shared_ptr<Collider2D>, 8> buf;
        int n = Physics2D::QueryPoint(p, buf);
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) names.push_back(buf[i]->gameObject()->name());
        std::sort(names.begin(), names.end());
        return names;
    }
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(Physics2DTest, PointQueriesFollowTheObjects) {
    auto a = Box("a", {0, 0, 5});
    auto b = Box("b", {0.4f, 0, 0});
    // Box a covers x from -0.5 to 0.5 and b from -0.1 to 0.9, both with y within 0.25. So (-0.49,
    // 0.2) meets a alone, and (0, 0.3) passes above both. The different z values play no part.
    struct Case {
        Vector2 p;
        Names hits;
    } cases[] = {
        {{0, 0}, {"a", "b"}},      {{-0.49f, 0.2f}, {"a"}}, {{0.85f, -0.2f}, {"b"}},
        {{0, 0.3f}, {}},           {{2, 2}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Hits(c.p), c.hits) << c.p.x << "," << c.p.y;

    // Moved, turned and scaled (also through a parent): the outline follows at once.
    a->transform()->setPosition({3, 0, 5});
    EXPECT_EQ(Hits({-0.49f, 0.2f}), Names{});
    EXPECT_EQ(Hits({3.49f, 0.2f}), Names{"a"});
    // The quarter turn swaps the half sizes: a now covers x 2.75 to 3.25 and y -0.5 to 0.5.
    a->transform()->setEulerAngles({0, 0, 90});
    EXPECT_EQ(Hits({3.49f, 0.2f}), Names{});
    EXPECT_EQ(Hits({3.2f, 0.45f}), Names{"a"});
    auto parent = GameObject::Create("parent");
    b->transform()->SetParent(parent->transform(), false);
    b->transform()->setLocalPosition({0, 0, 0});
    // Scale 4 stretches the half width from 0.5 to 2, so around x = -10 the outline runs from -12
    // to -8.
    parent->transform()->setLocalScale({4, 1, 1});
    parent->transform()->setPosition({-10, 0, 0});
    EXPECT_EQ(Hits({-11.9f, 0}), Names{"b"});
    EXPECT_EQ(Hits({-12.1f, 0}), Names{});

    // Disabled colliders and inactive objects are not found; destroyed ones are gone.
    b->GetComponent<PolygonCollider2D>()->setEnabled(false);
    EXPECT_EQ(Hits({-10, 0}), Names{});
    b->GetComponent<PolygonCollider2D>()->setEnabled(true);
    parent->SetActiveFlag(false);
    EXPECT_EQ(Hits({-10, 0}), Names{});
    // The count still includes b, whose object is merely inactive.
    EXPECT_EQ(Physics2D::ColliderCount(), 2u);
    Object::DestroyImmediate(a);
    EXPECT_EQ(Hits({3.2f, 0.45f}), Names{});
    EXPECT_EQ(Physics2D::ColliderCount(), 1u);

    // A zero scale makes an outline that nothing hits, and no harm.
    parent->SetActiveFlag(true);
    parent->transform()->setLocalScale({0, 1, 1});
    EXPECT_EQ(Hits({-10, 0}), Names{});
}

TEST_F(Physics2DTest, OutlinesFromPoints) {
    auto go = GameObject::Create("poly");
    auto c = go->AddComponent<PolygonCollider2D>();
    EXPECT_EQ(c->pieceCount(), 0);  // no sprite: an empty outline
    EXPECT_FALSE(c->Contains({0, 0}));
    // A twelve-sided disc of radius 1, given with duplicates and an inner point.
    std::vector<Vector2> pts;
    for (int i = 0; i < 12; ++i) pts.push_back({std::cos(i * 0.5235988f), std::sin(i * 0.5235988f)});
    pts.push_back(pts[3]);
    // Neither extra point may survive: the outline keeps just the 12 corners.
    pts.push_back({0.1f, 0.1f});
    c->SetPoints(pts);
    EXPECT_EQ(c->points().size(), 12u);
    // Two convex pieces that share an edge cover up to 8 + 8 - 2 = 14 corners, enough for 12.
    EXPECT_EQ(c->pieceCount(), 2);  // eight vertices at most per piece
    // The flat sides come as near as cos 15° = 0.966 to the centre, so radius 0.8 is inside and
    // 1.01 outside at every angle, the seam between the pieces included.
    for (int i = 0; i < 36; ++i) {
        const float a = i * 0.17453292f;
        EXPECT_TRUE(c->Contains({0.8f * std::cos(a), 0.8f * std::sin(a)})) << i;
        EXPECT_FALSE(c->Contains({1.01f * std::cos(a), 1.01f * std::sin(a)})) << i;
    }
    std::array<std::shared_ptr<Collider2D>, 4> buf;
    EXPECT_EQ(Physics2D::QueryPoint({-0.7f, -0.3f}, buf), 1);
    // Points on a line, or too few, make no outline.
    const Vector2 line[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    c->SetPoints(line);
    EXPECT_EQ(c->pieceCount(), 0);
    EXPECT_EQ(Physics2D::QueryPoint({1, 1}, buf), 0);
}

TEST_F(Physics2DTest, TheBufferBoundsTheHits) {
    for (int i = 0; i < 6; ++i) Box("o" + std::to_string(i), {0, 0, static_cast<float>(i)});
    std::array<std::shared_ptr<Collider2D>, 4> buf;
    EXPECT_EQ(Physics2D::QueryPoint({0, 0}, buf), 4);
    EXPECT_EQ(Physics2D::QueryPoint({0, 0}, std::span<std::shared_ptr<Collider2D>>()), 0);
}
