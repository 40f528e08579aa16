/*
 * Works out plane geometry with static functions that share no state. SideValue, a signed doubled
 * triangle area, underlies the side tests, which in turn serve IsCross and PointInTriangle. Feet
 * and distances try a slope formula first and fall back to projection for lines too steep for it.
 * The camera functions form a chain: ScreenToScenePoints sends the four screen corners through
 * ScreenPosToPlanePos and LinePlaneCrossPoint, then keeps the lattice points that PointInTriangle
 * accepts.
 */
#include "core/MathUtils.h"

#include <algorithm>
#include <cmath>

#include "engine/Screen.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Utils {

using Engine::Rect;
using Engine::Vector2;
using Engine::Vector3;

// The size is twice the area of triangle a1, a2, b. For a1 (0,0), a2 (1,0), b (0,1) it gives -1: b
// is on the left.
float MathUtils::SideValue(Vector2 a1, Vector2 a2, Vector2 b) {
    return (a1.y * a2.x - a1.x * a2.y) + (a2.y - a1.y) * b.x + (a1.x - a2.x) * b.y;
}

float MathUtils::SideValue(Vector3 a1, Vector3 a2, Vector3 b) {
    return (a1.z * a2.x - a1.x * a2.z) + (a2.z - a1.z) * b.x + (a1.x - a2.x) * b.z;
}

bool MathUtils::IsSameSide(Vector2 a1, Vector2 a2, Vector2 b, Vector2 c) {
    return SideValue(a1, a2, b) * SideValue(a1, a2, c) >= 0;
}

bool MathUtils::IsSameSide(Vector3 l1, Vector3 l2, Vector3 p1, Vector3 p2) {
    return SideValue(l1, l2, p1) * SideValue(l1, l2, p2) >= 0;
}

// When b lies on the line sb is 0, so the first corner already gives false: a degenerate triangle
// never separates itself from a rectangle.
bool MathUtils::IsDiffSide(Vector2 a1, Vector2 a2, Vector2 b, const Rect& rect) {
    float sb = SideValue(a1, a2, b);
    const Vector2 corners[] = {{rect.x, rect.y},
                               {rect.x + rect.width, rect.y},
                               {rect.x, rect.y + rect.height},
                               {rect.x + rect.width, rect.y + rect.height}};
    for (Vector2 c : corners)
        if (sb * SideValue(a1, a2, c) >= 0) return false;
    return true;
}

// Each product compares the signed areas of one segment's ends against the other segment; a
// positive product means both ends lie strictly on one side, so touching ends still count as a
// crossing. For (0,0)-(2,0) and (1,-1)-(1,1): abc -2, abd 2, cda 2, cdb -2, t 0.5, crossing (1,0).
Vector2 MathUtils::FindLineSegmentCrossPoint(Vector2 a1, Vector2 a2, Vector2 b1, Vector2 b2) {
    float abc = (a1.x - b1.x) * (a2.y - b1.y) - (a1.y - b1.y) * (a2.x - b1.x);
    float abd = (a1.x - b2.x) * (a2.y - b2.y) - (a1.y - b2.y) * (a2.x - b2.x);
    if (abc * abd > 0) return NoPoint();
    float cda = (b1.x - a1.x) * (b2.y - a1.y) - (b1.y - a1.y) * (b2.x - a1.x);
    float cdb = cda + abc - abd;
    if (cda * cdb > 0) return NoPoint();
    // Equal areas that passed the first test are both zero, and the division would be 0 / 0; t = 0
    // then yields a1.
    float t = abd == abc ? 0.0f : cda / (abd - abc);
    return {a1.x + t * (a2.x - a1.x), a1.y + t * (a2.y - a1.y)};
}

Vector2 MathUtils::FindCrossPoint(Vector2 a1, Vector2 a2, Vector2 b1, Vector2 b2) {
    bool aVertical = a1.x == a2.x;
    bool bVertical = b1.x == b2.x;
    if (aVertical && bVertical) return {0, 0};
    if (aVertical) {
        float kb = (b2.y - b1.y) / (b2.x - b1.x);
        return {a1.x, b1.y - (b1.x - a1.x) * kb};
    }
    float ka = (a2.y - a1.y) / (a2.x - a1.x);
    if (bVertical) return {b1.x, a1.y - (a1.x - b1.x) * ka};
    float kb = (b2.y - b1.y) / (b2.x - b1.x);
    if (ka == kb) return {0, 0};
    // Solves both point-slope equations for x; the vertical cases had to leave earlier because
    // they have no slope. Lines (0,0)-(1,1) and (0,2)-(1,1) have slopes 1 and -1, giving x = 2 / 2
    // = 1 and y = 1.
    float x = (b1.y + a1.x * ka - b1.x * kb - a1.y) / (ka - kb);
    return {x, a1.y + ka * (x - a1.x)};
}

namespace {
bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The foot by projection on the direction: sound for every line, vertical ones included.
Vector2 ProjectOnLine(Vector2 a1, Vector2 a2, Vector2 b) {
    Vector2 d = a2 - a1;
    float dd = Vector2::Dot(d, d);
    // A difference whose square comes out as 0 gives no direction to divide by, so a1 stands in
    // for the foot.
    if (dd == 0) return a1;
    float t = Vector2::Dot(b - a1, d) / dd;
    return a1 + d * t;
}
}  // namespace

Vector2 MathUtils::FindVerticalPoint(Vector2 a1, Vector2 a2, Vector2 b) {
    if (a1.x != a2.x) {
        float k = (a2.y - a1.y) / (a2.x - a1.x);
        // A steep line can have a finite slope whose square overflows a float; such lines go to
        // the projection. With a1 (0,0), a2 (2,2), b (2,0), k is 1 and the foot is (1,1).
        if (std::isfinite(k * k + 1)) {
            float x = (b.x + k * (b.y - a1.y) + a1.x * k * k) / (k * k + 1);
            Vector2 r(x, a1.y + k * (x - a1.x));
            if (Finite(r)) return r;
        }
    }
    // A vertical (or nearly vertical) line: its slope is no use.
    return a1.x == a2.x ? Vector2(a1.x, b.y) : ProjectOnLine(a1, a2, b);
}

float MathUtils::DisPointToLine(Vector2 a1, Vector2 a2, Vector2 b) {
    if (a1.x != a2.x) {
        float k = (a1.y - a2.y) / (a1.x - a2.x);
        if (std::isfinite(k * k + 1)) {
            float c = a1.y - k * a1.x;
            float r = std::fabs(k * b.x + c - b.y) / std::sqrt(k * k + 1);
            if (std::isfinite(r)) return r;
        }
    }
    // Coincident points define no line, so the distance to that point is used; a vertical line
    // needs only the x difference.
    if (a1.x == a2.x) return a1.y == a2.y ? Vector2::Distance(a1, b) : std::fabs(b.x - a1.x);
    return Vector2::Distance(ProjectOnLine(a1, a2, b), b);
}

bool MathUtils::IsCross(Vector2 a1, Vector2 a2, Vector2 a3, const Rect& rect) {
    // Settled first because the bounding box of a triangle inside the rectangle need not contain
    // any rectangle corner, and the corner test below would reject it.
    if (rect.Contains(a1) && rect.Contains(a2) && rect.Contains(a3)) return true;
    float minX = std::min({a1.x, a2.x, a3.x}), minY = std::min({a1.y, a2.y, a3.y});
    float maxX = std::max({a1.x, a2.x, a3.x}), maxY = std::max({a1.y, a2.y, a3.y});
    Rect bounds(minX, minY, maxX - minX, maxY - minY);
    const Vector2 corners[] = {{rect.xMin(), rect.yMin()},
                               {rect.xMin(), rect.yMax()},
                               {rect.xMax(), rect.yMin()},
                               {rect.xMax(), rect.yMax()}};
    bool anyCorner = false;
    for (Vector2 c : corners) anyCorner = anyCorner || bounds.Contains(c);
    if (!anyCorner) return false;
    // An edge with the third vertex on one side and the whole rectangle strictly on the other
    // separates the two shapes.
    if (IsDiffSide(a1, a2, a3, rect) || IsDiffSide(a2, a3, a1, rect) || IsDiffSide(a3, a1, a2, rect)) return false;
    return true;
}

bool MathUtils::PointInTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
    // Comparing p with the opposite vertex of each edge, not with a fixed sign, makes either
    // winding order work.
    return IsSameSide(a, b, p, c) && IsSameSide(b, c, p, a) && IsSameSide(a, c, p, b);
}

Vector2 MathUtils::Rotation2D(Vector2 p1, Vector2 p2, float angel) {
    float dx = p1.x - p2.x, dy = p1.y - p2.y;
    float c = std::cos(angel), s = std::sin(angel);
    return {p2.x + dx * c - dy * s, p2.y + dx * s + dy * c};
}

float MathUtils::Overlaps(const Rect& r1, const Rect& r2) {
    // Without this exit, rectangles apart on both axes would multiply two negative extents: spans
    // 0..1 and 3..4 on each axis would give (-2) * (-2) = 4.
    if (!r1.Overlaps(r2)) return 0;
    return (std::min(r1.xMax(), r2.xMax()) - std::max(r1.xMin(), r2.xMin())) *
           (std::min(r1.yMax(), r2.yMax()) - std::max(r1.yMin(), r2.yMin()));
}

float MathUtils::Angle(Vector2 from, Vector2 to) {
    // The engine's signed angle in degrees from +x to the direction, then radians.
    Vector2 v = to - from;
    float denom = std::sqrt(v.sqrMagnitude());
    if (denom < 1e-15f) return 0;
    // Rounding can push the quotient just past 1, where acos gives NaN.
    float cosine = std::clamp(v.x / denom, -1.0f, 1.0f);
    float degrees = std::acos(cosine) * 57.29578f;
    if (v.y < 0) degrees = -degrees;
    return degrees / 180.0f * PI;
}

Vector2 MathUtils::VectorLength(float angle, float length) { return {std::cos(angle) * length, std::sin(angle) * length}; }

Vector3 MathUtils::LinePlaneCrossPoint(Vector3 point, Vector3 direct, Vector3 planeNormal, Vector3 planePoint) {
    // The direction need not be a unit vector, since t scales with it. From (0,10,0) along
    // (0,-1,1) to y = 0, t is -10 / -1 = 10 and the point is (0,0,10). A direction parallel to the
    // plane makes the divisor 0 and the result non-finite.
    float t = Vector3::Dot(planeNormal, planePoint - point) / Vector3::Dot(planeNormal, direct);
    return point + direct * t;
}

Vector3 MathUtils::ScreenPosToPlanePos(const Engine::Camera& camera, Vector3 screenPos, float planeY) {
    Vector3 near = camera.ScreenToWorldPoint({screenPos.x, screenPos.y, camera.nearClipPlane()});
    auto tf = camera.transform();
    Vector3 origin = tf ? tf->position() : Vector3::zero();
    Vector3 dir = (near - origin).normalized();
    return LinePlaneCrossPoint(origin, dir, {0, 1, 0}, {0, planeY, 0});
}

std::vector<Vector3> MathUtils::ScreenToScenePoints(const Engine::Camera& camera) {
    std::vector<Vector3> out;
    float w = static_cast<float>(Engine::Screen::width()), h = static_cast<float>(Engine::Screen::height());
    // The corners go round the screen in order, so the diagonal c[0]-c[2] splits the view into the
    // two triangles tested below.
    Vector3 c[4] = {ScreenPosToPlanePos(camera, {0, 0, 0}, 0), ScreenPosToPlanePos(camera, {0, h, 0}, 0),
                    ScreenPosToPlanePos(camera, {w, h, 0}, 0), ScreenPosToPlanePos(camera, {w, 0, 0}, 0)};
    float minX = c[0].x, maxX = c[0].x, minZ = c[0].z, maxZ = c[0].z;
    for (const Vector3& p : c) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    // A view that runs parallel to the plane, or sees too much of it, has no lattice to walk.
    float x0 = std::floor(minX), x1 = std::nearbyint(maxX), z0 = std::floor(minZ), z1 = std::nearbyint(maxZ);
    bool finite = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(z0) && std::isfinite(z1);
    // Two steps per unit, counted in double so that the product with nz cannot overflow before the
    // limit check. For minX -1.2 and maxX 2.6 the range is -2 to 3, giving 10 steps, the last at
    // 2.5.
    double nx = finite && x1 > x0 ? std::ceil((static_cast<double>(x1) - x0) * 2) : 0;
    double nz = finite && z1 > z0 ? std::ceil((static_cast<double>(z1) - z0) * 2) : 0;
    if (!finite || nx * nz > MaxLatticePoints) {
        Sys::Log::Error("ScreenToScenePoints: the camera view does not meet the ground plane in a bounded area");
        return out;
    }
    // Pushes the outermost corners out by one unit, after the lattice range was fixed, so the
    // triangles reach further than the view but the walk does not.
    for (Vector3& p : c) {
        if (p.x <= minX) p.x -= 1;
        if (p.z <= minZ) p.z -= 1;
        if (p.x >= maxX) p.x += 1;
        if (p.z >= maxZ) p.z += 1;
    }
    // Whole steps counted in integers, so that huge coordinates cannot stall the walk.
    for (int64_t i = 0; i < static_cast<int64_t>(nx); ++i) {
        float x = x0 + 0.5f * static_cast<float>(i);
        // Far from the origin, float rounding can bring x up to x1 before the step count runs out.
        if (!(x < x1)) break;
        for (int64_t j = 0; j < static_cast<int64_t>(nz); ++j) {
            float z = z0 + 0.5f * static_cast<float>(j);
            if (!(z < z1)) break;
            Vector3 p(x, 0, z);
            if (PointInTriangle(p, c[0], c[1], c[2]) || PointInTriangle(p, c[2], c[3], c[0])) out.push_back(p);
        }
    }
    return out;
}

float AngleUtils::P2P2DAngle(Vector3 start, Vector3 end) { return std::atan2(end.z - start.z, end.x - start.x); }

Vector2 AngleUtils::DisTo2D(float dis, float angle) { return {std::cos(angle) * dis, std::sin(angle) * dis}; }

// An angle of 0 gives 90 degrees and π/2 gives 0.
float AngleUtils::AngleToYRotation(float angle) { return angle / (-MathUtils::PI) * 180.0f + 90.0f; }

}  // namespace Vantor::Kandu::Utils
