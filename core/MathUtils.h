// Plane geometry in single precision: side tests, crossings of lines and segments,
// perpendicular feet and distances, a triangle-against-rectangle test, point in
// triangle on the ground plane, the ground-plane point under a screen point and the
// lattice points a camera sees, rotation about a centre, rectangle overlap areas and
// conversions between angles and vectors. Angles are radians, counter-clockwise
// positive (on the ground plane from +x towards +z); ground-plane operations use x, z.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "engine/Camera.h"
#include "engine/MathTypes.h"

namespace Vantor::Kandu::Utils {

class MathUtils {
public:
    using Vector2 = Engine::Vector2;
    using Vector3 = Engine::Vector3;
    using Rect = Engine::Rect;

    // π as a 32-bit float (3.1415927).
    static constexpr float PI = 3.14159265358979f;
    // Most lattice points ScreenToScenePoints considers; a larger view gives none.
    static constexpr double MaxLatticePoints = 4194304.0;

    // Negative left of the direction a1 → a2, positive right of it, 0 on the line.
    static float SideValue(Vector2 a1, Vector2 a2, Vector2 b);
    static float SideValue(Vector3 a1, Vector3 a2, Vector3 b);
    // A point on the line counts as either side.
    static bool IsSameSide(Vector2 a1, Vector2 a2, Vector2 b, Vector2 c);
    static bool IsSameSide(Vector3 l1, Vector3 l2, Vector3 p1, Vector3 p2);
    // True when all four rectangle corners lie strictly on the other side of a1a2 than b.
    static bool IsDiffSide(Vector2 a1, Vector2 a2, Vector2 b, const Rect& rect);

    // The crossing of segment a1a2 with segment b1b2, or the point (NaN, NaN).
    static Vector2 FindLineSegmentCrossPoint(Vector2 a1, Vector2 a2, Vector2 b1, Vector2 b2);
    // The crossing of the infinite lines; (0, 0) for parallel lines.
    static Vector2 FindCrossPoint(Vector2 a1, Vector2 a2, Vector2 b1, Vector2 b2);
    // The foot of the perpendicular from b on the line a1a2 (vertical lines included).
    static Vector2 FindVerticalPoint(Vector2 a1, Vector2 a2, Vector2 b);
    // The distance from b to the line a1a2 (vertical lines included).
    static float DisPointToLine(Vector2 a1, Vector2 a2, Vector2 b);

    static bool IsCross(Vector2 a1, Vector2 a2, Vector2 a3, const Rect& rect);
    // On the ground plane; points on an edge are inside.
    static bool PointInTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c);
    // p1 rotated about p2 by `angel` radians.
    static Vector2 Rotation2D(Vector2 p1, Vector2 p2, float angel);
    // The overlap area; 0 when the rectangles do not overlap.
    static float Overlaps(const Rect& r1, const Rect& r2);
    // The signed angle from +x to the direction from → to, within (−π, π]; 0 when they coincide.
    static float Angle(Vector2 from, Vector2 to);
    static Vector2 VectorLength(float angle, float length);

    static Vector3 LinePlaneCrossPoint(Vector3 point, Vector3 direct, Vector3 planeNormal, Vector3 planePoint);
    // The point of the plane y = planeY seen at a screen point (its z is not used).
    static Vector3 ScreenPosToPlanePos(const Engine::Camera& camera, Vector3 screenPos, float planeY);
    // The half-unit lattice points of the plane y = 0 that the camera shows, by x then z.
    // Empty (with an error logged) when the view does not meet the plane in a finite
    // area or holds more than MaxLatticePoints points.
    static std::vector<Vector3> ScreenToScenePoints(const Engine::Camera& camera);

    // The none result of the segment crossing.
    static constexpr Vector2 NoPoint() {
        return {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    }
};

class AngleUtils {
public:
    using Vector2 = Engine::Vector2;
    using Vector3 = Engine::Vector3;

    // The ground-plane angle from start to end: atan2(Δz, Δx).
    static float P2P2DAngle(Vector3 start, Vector3 end);
    static Vector2 DisTo2D(float dis, float angle);
    // Degrees: angle / (−π) · 180 + 90.
    static float AngleToYRotation(float angle);
};

}  // namespace Vantor::Kandu::Utils
