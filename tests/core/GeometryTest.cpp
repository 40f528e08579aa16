// 2D geometry helpers, in single precision.
#include <gtest/gtest.h>

#include <cmath>

#include "core/MathUtils.h"
#include "engine/Screen.h"
#include "support/EngineFixture.h"

using namespace Vantor::Kandu::Utils;
using Engine::Rect;
using Engine::Vector2;
using Engine::Vector3;

namespace {

void ExpectNear(Vector2 a, Vector2 b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
// NaN never compares equal, even to itself, so a missing point can't be found with an equality
// check.
bool IsNone(Vector2 v) { return std::isnan(v.x) && std::isnan(v.y); }

class GeometryCameraTest : public VantorTest::EngineFixture {
protected:
    std::shared_ptr<Engine::Camera> Camera(Vector3 pos, Vector3 euler, bool ortho, float fov = 60) {
        auto go = Engine::GameObject::Create("cam");
        go->transform()->setPosition(pos);
        go->transform()->setEulerAngles(euler);
        auto cam = go->AddComponent<Engine::Camera>();
        cam->setOrthographic(ortho);
        cam->setFieldOfView(fov);
        return cam;
    }
};

}  // namespace

TEST(MathUtils, SideTests) {
    // Seen along the direction from the first point to the second, points on the left give a
    // negative value and points on the right a positive one.
    EXPECT_EQ(MathUtils::SideValue(Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)), -1.0f);
    EXPECT_EQ(MathUtils::SideValue(Vector2(0, 0), Vector2(1, 0), Vector2(0, -1)), 1.0f);
    EXPECT_EQ(MathUtils::SideValue(Vector3(0, 7, 0), Vector3(1, 7, 0), Vector3(0, -3, 1)), -1.0f);  // x and z only
    // A point on the line has side value 0 and counts as being on the same side as any other
    // point, as this case and the next show.
    EXPECT_TRUE(MathUtils::IsSameSide(Vector2(0, 0), Vector2(1, 0), Vector2(5, 0), Vector2(-3, 0)));
    EXPECT_TRUE(MathUtils::IsSameSide(Vector2(0, 0), Vector2(1, 0), Vector2(5, 0), Vector2(1, 1)));
    EXPECT_FALSE(MathUtils::IsSameSide(Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(0, -1)));
    Rect r(2, 2, 2, 2);
    // The line is x + y = 1. The origin lies below it, and the rectangle's corners, with sums from
    // 4 to 8, lie beyond it.
    EXPECT_TRUE(MathUtils::IsDiffSide({0, 1}, {1, 0}, {0, 0}, r));
    // Now the line is x + y = 4 and the corner (2, 2) lies on it. One such corner is enough to
    // deny that the rectangle is on the other side.
    EXPECT_FALSE(MathUtils::IsDiffSide({0, 4}, {4, 0}, {0, 0}, r));  // a corner on the line
}

TEST(MathUtils, SegmentAndLineCrossings) {
    ExpectNear(MathUtils::FindLineSegmentCrossPoint({0, 0}, {2, 2}, {0, 2}, {2, 0}), {1, 1});
    // These segments are parallel and apart, so the result is the NaN point, not a zero vector.
    EXPECT_TRUE(IsNone(MathUtils::FindLineSegmentCrossPoint({0, 0}, {2, 2}, {0, 2}, {1, 3})));
    // Meeting at an end point counts as crossing.
    ExpectNear(MathUtils::FindLineSegmentCrossPoint({0, 0}, {2, 2}, {2, 2}, {3, 0}), {2, 2});
    ExpectNear(MathUtils::FindLineSegmentCrossPoint({0, 0}, {1, 0}, {5, 0}, {6, 0}), {0, 0});  // collinear: a1
    EXPECT_TRUE(IsNone(MathUtils::NoPoint()));

    struct Case {
        Vector2 a1, a2, b1, b2, expected;
    };
    // These are unbounded lines, not segments. Parallel lines give (0, 0) here, unlike the segment
    // function's NaN point. In the last row b has slope 2 and starts at (2, 0), so it reaches y =
    // 1 at x = 2.5.
    const Case cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1}},
        {{0, 0}, {1, 1}, {0, 1}, {1, 2}, {0, 0}},  // parallel
        {{1, 0}, {1, 5}, {3, 0}, {3, 1}, {0, 0}},  // both vertical
        {{1, 0}, {1, 5}, {0, 0}, {2, 2}, {1, 1}},  // a vertical
        {{0, 0}, {2, 2}, {1, 0}, {1, 5}, {1, 1}},  // b vertical
        {{0, 1}, {4, 1}, {2, 0}, {3, 2}, {2.5f, 1}},
    };
    for (auto& k : cases) ExpectNear(MathUtils::FindCrossPoint(k.a1, k.a2, k.b1, k.b2), k.expected);
}

TEST(MathUtils, PerpendicularsAndDistancesIncludingVerticalLines) {
    // The foot of the perpendicular, (5, 1), lies beyond the second point: distance is measured to
    // the endless line.
    EXPECT_FLOAT_EQ(MathUtils::DisPointToLine({0, 1}, {2, 1}, {5, 4}), 3.0f);
    EXPECT_NEAR(MathUtils::DisPointToLine({1, 0}, {2, 1}, {0, 0}), 0.70710678f, 1e-6f);
    ExpectNear(MathUtils::FindVerticalPoint({0, 0}, {2, 2}, {2, 0}), {1, 1});
    // Vertical and nearly vertical lines have no usable slope, yet finite answers.
    EXPECT_FLOAT_EQ(MathUtils::DisPointToLine({1, 0}, {1, 5}, {4, 2}), 3.0f);
    ExpectNear(MathUtils::FindVerticalPoint({1, 0}, {1, 5}, {4, 2}), {1, 2});
    // The slope would be 1e30, and its square exceeds the float limit of about 3.4e38, so a
    // formula built on the slope would break down here.
    EXPECT_NEAR(MathUtils::DisPointToLine({0, 0}, {1e-30f, 1}, {3, 0.5f}), 3.0f, 1e-4f);
    ExpectNear(MathUtils::FindVerticalPoint({0, 0}, {1e-30f, 1}, {3, 0.5f}), {0, 0.5f}, 1e-4f);
    // With no direction to use, the distance is the one between the points: sides 3 and 4 give 5.
    EXPECT_FLOAT_EQ(MathUtils::DisPointToLine({1, 1}, {1, 1}, {4, 5}), 5.0f);  // a line of one point
    // The foot is found as for a vertical line: x from the line, y from the point.
    ExpectNear(MathUtils::FindVerticalPoint({1, 1}, {1, 1}, {4, 5}), {1, 5});
}

TEST(MathUtils, TriangleAgainstRectangle) {
    Rect r(0, 0, 10, 10);
    EXPECT_TRUE(MathUtils::IsCross({1, 1}, {5, 1}, {3, 4}, r));                   // inside
    EXPECT_TRUE(MathUtils::IsCross({-5, -5}, {5, 15}, {15, -5}, r));               // over it
    EXPECT_FALSE(MathUtils::IsCross({20, 20}, {30, 20}, {25, 30}, r));             // far away
    EXPECT_FALSE(MathUtils::IsCross({-5, 4.9f}, {15, 5}, {15, 5.1f}, r));          // thin, bounds hold no corner
    // The triangle's bounds, 9 to 14 on both axes, do hold the corner (10, 10). Edge a3a1 is the
    // line x + y = 21, though: the rectangle's corners sum to 20 at most and a2 to 28, so the edge
    // separates them.
    EXPECT_FALSE(MathUtils::IsCross({9, 12}, {14, 14}, {12, 9}, r));               // cut off by the edge a3a1
    // Height is ignored: the point is at y = 9 and the triangle at 0, yet the shared vertex counts
    // as inside.
    EXPECT_TRUE(MathUtils::PointInTriangle({0, 9, 0}, {0, 0, 0}, {4, 0, 0}, {0, 0, 4}));  // a vertex
    EXPECT_TRUE(MathUtils::PointInTriangle({1, 0, 1}, {0, 0, 0}, {4, 0, 0}, {0, 0, 4}));
    EXPECT_FALSE(MathUtils::PointInTriangle({3, 0, 3}, {0, 0, 0}, {4, 0, 0}, {0, 0, 4}));
}

TEST(MathUtils, RotationOverlapAndAngles) {
    const float pi = 3.1415927f;
    // Positive angles, in radians, turn counterclockwise around the second argument.
    ExpectNear(MathUtils::Rotation2D({1, 0}, {0, 0}, pi / 2), {0, 1});
    ExpectNear(MathUtils::Rotation2D({2, 1}, {1, 1}, pi), {0, 1});
    EXPECT_EQ(MathUtils::Overlaps({0, 0, 2, 2}, {1, 1, 2, 2}), 1.0f);
    // Rectangles that only share an edge do not overlap.
    EXPECT_EQ(MathUtils::Overlaps({0, 0, 2, 2}, {2, 0, 2, 2}), 0.0f);
    EXPECT_EQ(MathUtils::Overlaps({0, 0, 2, 2}, {5, 5, 1, 1}), 0.0f);

    struct Case {
        Vector2 from, to;
        float angle;
    };
    // Angles run from the first point to the second, in radians, negative below the x axis. Two
    // equal points give 0 instead of an undefined direction.
    const Case cases[] = {
        {{0, 0}, {-1, 0}, pi}, {{0, 0}, {0, -1}, -pi / 2}, {{0, 0}, {0, 1}, pi / 2},
        {{1, 1}, {2, 2}, pi / 4}, {{3, 3}, {3, 3}, 0}, {{0, 0}, {5, 0}, 0},
    };
    for (auto& k : cases) EXPECT_NEAR(MathUtils::Angle(k.from, k.to), k.angle, 1e-6f);
    EXPECT_EQ(MathUtils::Angle({0, 0}, {-1, 0}), pi);
    // Here the angle comes first and the length second; DisTo2D below takes the distance first.
    ExpectNear(MathUtils::VectorLength(pi / 2, 2), {0, 2});
    ExpectNear(AngleUtils::DisTo2D(3, 0), {3, 0});
    // Converts radians to degrees and measures from the other axis: 90 minus the angle.
    EXPECT_EQ(AngleUtils::AngleToYRotation(0), 90.0f);
    EXPECT_EQ(AngleUtils::AngleToYRotation(pi / 2), 0.0f);
    // Only x and z are used; the height difference of 5 has no effect.
    EXPECT_FLOAT_EQ(AngleUtils::P2P2DAngle({0, 0, 0}, {0, 5, 1}), pi / 2);
    // The line starts at height 5 and the plane is at height 2, so it drops 3 and moves 3 along z.
    ExpectNear(MathUtils::LinePlaneCrossPoint({0, 5, 0}, {0, -1, 1}, {0, 1, 0}, {0, 2, 0}), {0, 2, 3});
}

TEST_F(GeometryCameraTest, ScreenPointsOnTheGroundPlane) {
    auto down = Camera({3, 10, 4}, {90, 0, 0}, true);
    // The camera looks straight down, so the hit lies directly below it. The screen point's z of
    // 123 changes nothing.
    ExpectNear(MathUtils::ScreenPosToPlanePos(*down, {540, 960, 123}, 0), {3, 0, 4});
    ExpectNear(MathUtils::ScreenPosToPlanePos(*down, {540, 960, 0}, 2), {3, 2, 4});
    auto tilted = Camera({0, 10, -10}, {45, 0, 0}, false);
    // Pitched down by 45 degrees, the ray falls 10 while it moves 10 forward, from z = -10 to 0.
    ExpectNear(MathUtils::ScreenPosToPlanePos(*tilted, {540, 960, 0}, 0), {0, 0, 0});
    // A ray along the plane meets it nowhere.
    auto level = Camera({0, 5, 0}, {0, 0, 0}, true);
    // Nothing is thrown for a parallel ray: at least one coordinate is not finite, and callers
    // have to check for that.
    Vector3 p = MathUtils::ScreenPosToPlanePos(*level, {540, 960, 0}, 0);
    EXPECT_FALSE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

TEST_F(GeometryCameraTest, VisibleLatticeOfACameraLookingDown) {
    // A square screen makes the view equally wide in both directions.
    Engine::Screen::SetResolution(100, 100);
    // Half the view is 2.25 units wide at the plane: the lattice runs from -3 to 1.5.
    float fov = 2 * std::atan(0.225f) * 180 / 3.14159265f;
    auto cam = Camera({0, 10, 0}, {90, 0, 0}, false, fov);
    auto pts = MathUtils::ScreenToScenePoints(*cam);
    // Steps of 0.5 from -3 to 1.5 give 10 values per axis, so 100 points.
    ASSERT_EQ(pts.size(), 100u);
    EXPECT_EQ(pts.front(), Vector3(-3, 0, -3));
    // The z value changes fastest; x moves on after ten points.
    EXPECT_EQ(pts[1], Vector3(-3, 0, -2.5f));
    EXPECT_EQ(pts[10], Vector3(-2.5f, 0, -3));
    EXPECT_EQ(pts.back(), Vector3(1.5f, 0, 1.5f));
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(GeometryCameraTest, ACameraAtTheHorizonGivesNoLattice) {
    // Looking up by half the field of view: the bottom screen edge runs along the plane.
    auto cam = Camera({0, 5, 0}, {-45, 0, 0}, false, 90);
    EXPECT_TRUE(MathUtils::ScreenToScenePoints(*cam).empty());
    // The same limit with other numbers: half of 60 degrees matches the upward pitch of 30.
    auto level = Camera({0, 5, 0}, {-30, 0, 0}, false, 60);
    EXPECT_TRUE(MathUtils::ScreenToScenePoints(*level).empty());
    // One error per refused camera.
    EXPECT_EQ(log.Errors().size(), 2u);
}
