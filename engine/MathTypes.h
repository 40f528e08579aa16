// Small value types of the engine layer: vectors, rotations, colours, rectangles and
// the affine matrices behind transforms. All single precision, all plain values.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace Engine {

// A pair of floats passed by value. Arithmetic follows plain floating-point rules, so dividing by
// a zero scalar gives infinity or NaN and raises nothing.
struct Vector2 {
    float x = 0, y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 zero() { return {0, 0}; }
    static constexpr Vector2 one() { return {1, 1}; }

    // Cheaper than magnitude because it skips the square root; enough for comparing lengths, as
    // long as the other side is squared too.
    float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Vectors of length 1e-5 or less become zero rather than being blown up from rounding noise.
    // Callers must therefore expect a zero result as well as a unit one.
    Vector2 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? Vector2(x / m, y / m) : Vector2();
    }
    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return Vector2(a.x - b.x, a.y - b.y).magnitude(); }
    static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    // The factor is not clamped: between 0 and 10, t = 0.5 gives 5 and t = 1.5 runs on to 15.
    static Vector2 Lerp(Vector2 a, Vector2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
    constexpr Vector2& operator/=(float s) { x /= s; y /= s; return *this; }
    friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr Vector2 operator*(float s, Vector2 a) { return {a.x * s, a.y * s}; }
    friend constexpr Vector2 operator/(Vector2 a, float s) { return {a.x / s, a.y / s}; }
    // Exact comparison; use Approximately for a tolerance.
    friend constexpr bool operator==(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }
    // The tolerance is absolute, applies to each component separately and is inclusive. For large
    // coordinates the default is finer than float spacing, so pass a bigger eps there.
    static bool Approximately(Vector2 a, Vector2 b, float eps = 1e-5f) {
        return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
    }
};

// The three-component counterpart of Vector2, with the same rules for short vectors, unclamped
// Lerp and exact equality.
struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    // Leaving out z puts the vector in the z = 0 plane, so {x, y} also works where a Vector3 is
    // expected.
    constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    // Explicit, so a Vector2 does not turn into a Vector3 unnoticed; xy() goes the other way and
    // drops z.
    constexpr explicit Vector3(Vector2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    // The axes are y up and z forward, and Cross(right, up) gives forward.
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }

    constexpr Vector2 xy() const { return {x, y}; }
    float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Uses the same 1e-5 cut-off as Vector2. Ray and AngleAxis pass their directions through here,
    // so a near-zero direction reaches them as a zero vector.
    Vector3 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? Vector3(x / m, y / m, z / m) : Vector3();
    }
    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The result is at right angles to both inputs, and swapping them flips its sign. Parallel
    // inputs give zero, which normalized() leaves at zero.
    static Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vector3 a, Vector3 b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z).magnitude(); }
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }

    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    friend constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vector3 operator*(float s, Vector3 a) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    friend constexpr bool operator==(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    // Checks a box around b, not a sphere: two points can pass on each axis and still lie further
    // apart than eps.
    static bool Approximately(Vector3 a, Vector3 b, float eps = 1e-5f) {
        return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
    }
};

// Four plain floats with just the operators below; w gets no special treatment in any of them.
struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    friend constexpr Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
    friend constexpr Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    friend constexpr Vector4 operator*(Vector4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
    friend constexpr bool operator==(Vector4 a, Vector4 b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
};

// A unit rotation. Euler angles are degrees, applied about z, then x, then y.
struct Quaternion {
    // The default is the identity rotation, not all zeros, so a default-constructed value can be
    // used at once.
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
    static Quaternion Euler(float ex, float ey, float ez);
    static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    // Dividing the conjugate by the squared length makes this right for quaternions that are not
    // of unit length too. An all-zero one yields identity.
    static Quaternion Inverse(Quaternion q) {
        float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (n <= 0) return identity();
        return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
    }
    // Euler angles in degrees, each within [0, 360).
    Vector3 eulerAngles() const;
    // Useful after long chains of products, where rounding makes the length drift away from 1.
    Quaternion normalized() const;

    // The product is not commutative: a * b turns by b first, then by a.
    friend Quaternion operator*(Quaternion a, Quaternion b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    // Rotates a vector.
    friend Vector3 operator*(Quaternion q, Vector3 v) {
        // v' = v + 2w(u x v) + 2u x (u x v), u = (x, y, z)
        Vector3 u(q.x, q.y, q.z);
        // Two cross products replace a full q * v * inverse(q), which holds for unit quaternions
        // only. For 90 degrees about y and v = (0, 0, 1), t is about (1.414, 0, 0), q.w * t adds
        // (1, 0, 0), the last term adds (0, 0, -1), and the result is (1, 0, 0).
        Vector3 t = 2.0f * Vector3::Cross(u, v);
        return v + q.w * t + Vector3::Cross(u, t);
    }
    // Compares components, not rotations: q and -q turn a vector alike but are unequal here.
    friend constexpr bool operator==(Quaternion a, Quaternion b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
};

// Colour channels as floats, with 1 as full strength. Nothing clamps them, so values outside 0 to
// 1 are kept.
struct Color {
    float r = 0, g = 0, b = 0, a = 0;

    constexpr Color() = default;
    // Alpha defaults to 1 here, whereas a default-constructed Color has alpha 0 and equals
    // clear().
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    friend constexpr bool operator==(Color x, Color y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }
};

// (x, y, width, height) with (x, y) the minimum corner; sizes are not normalised.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    constexpr Rect(Vector2 pos, Vector2 size) : x(pos.x), y(pos.y), width(size.x), height(size.y) {}
    // Corners (1, 2) and (5, 10) give a width of 4 and a height of 8. Swapped corners give
    // negative sizes, and such a rectangle contains no point.
    static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
        return {xmin, ymin, xmax - xmin, ymax - ymin};
    }

    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    // Derived on each call because only the corner and size are stored; moving x therefore shifts
    // the maximum edge as well.
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr Vector2 position() const { return {x, y}; }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr Vector2 min() const { return {x, y}; }
    constexpr Vector2 max() const { return {x + width, y + height}; }
    constexpr Vector2 center() const { return {x + width / 2, y + height / 2}; }

    // Minimum edges inside, maximum edges outside.
    constexpr bool Contains(Vector2 p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
    // Touching edges do not overlap.
    constexpr bool Overlaps(const Rect& o) const {
        // All four comparisons are strict. A rectangle of zero size still overlaps when it lies
        // strictly inside the other one.
        return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
    }
    friend constexpr bool operator==(const Rect& a, const Rect& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
};

struct Ray {
    Vector3 origin;
    Vector3 direction;  // unit length

    // Leaves the direction at zero, so GetPoint returns the origin for every distance until a
    // direction is set.
    constexpr Ray() = default;
    // Normalising here is what makes the distance in GetPoint a true length: origin zero,
    // direction (0, 0, 5) and distance 2 give (0, 0, 2).
    Ray(Vector3 o, Vector3 d) : origin(o), direction(d.normalized()) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// A column-major 4x4 matrix; transforms use its affine part.
struct Matrix4x4 {
    // Starts as identity. Each group of four is a column, so the translation sits in elements 12,
    // 13 and 14.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4x4 identity() { return {}; }
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);

    // Takes row before column although storage runs by column: (0, 3) reads m[12], the x
    // translation.
    float operator()(int row, int col) const { return m[col * 4 + row]; }
    float& operator()(int row, int col) { return m[col * 4 + row]; }
    Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }

    // For positions: the translation is added. The bottom row is ignored and nothing is divided by
    // w, so projection matrices do not work here.
    Vector3 MultiplyPoint3x4(Vector3 p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    // For directions and offsets: the translation is left out, but scale still applies, so a unit
    // vector may come back with another length.
    Vector3 MultiplyVector(Vector3 v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z};
    }
    // Inverse of the affine part; all zeros when it is singular.
    Matrix4x4 inverseAffine() const;

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
};

// Vectors and rectangles print two decimals and colours three, so (1, 2.5) reads "(1.00, 2.50)".
// The text is rounded and will not restore the exact value.
std::string ToString(Vector2 v);
std::string ToString(Vector3 v);
std::string ToString(const Rect& r);
std::string ToString(Color c);

}  // namespace Engine
