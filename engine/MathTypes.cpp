/*
 * Builds and takes apart rotations and affine matrices, and prints the value types as text. Angles
 * come in and go out in degrees and become radians only inside the functions. Euler and
 * eulerAngles are a pair: both rest on the product qy * qx * qz, so a change of order in one needs
 * the same change in the other. Matrix code indexes its sixteen floats as column * 4 + row, with
 * the translation in elements 12 to 14.
 */
#include "engine/MathTypes.h"

#include <charconv>

namespace Engine {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979f;

// Brings an angle into [0, 360): -90 gives 270 and 725 gives 5. The last check matters for tiny
// negative input, where adding 360 rounds to exactly 360 in single precision.
float Wrap360(float deg) {
    float d = std::fmod(deg, 360.0f);
    if (d < 0) d += 360.0f;
    if (d >= 360.0f) d -= 360.0f;
    return d;
}
}  // namespace

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
    // A quaternion holds the sine and cosine of half the angle, hence the 0.5: 90 degrees about y
    // gives y and w of about 0.7071.
    float hx = ex * kDegToRad * 0.5f, hy = ey * kDegToRad * 0.5f, hz = ez * kDegToRad * 0.5f;
    Quaternion qx(std::sin(hx), 0, 0, std::cos(hx));
    Quaternion qy(0, std::sin(hy), 0, std::cos(hy));
    Quaternion qz(0, 0, std::sin(hz), std::cos(hz));
    return qy * qx * qz;
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    // Callers need not pass a unit axis; without this step a longer axis would give a quaternion
    // that also scales.
    Vector3 n = axis.normalized();
    float h = degrees * kDegToRad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    // An all-zero quaternion cannot be scaled to unit length, so identity is returned instead of
    // dividing by zero.
    if (n <= 0) return identity();
    return {x / n, y / n, z / n, w / n};
}

Vector3 Quaternion::eulerAngles() const {
    // Rotation matrix of q = qy * qx * qz: R12 = -sin(ex), R02/R22 give ey, R10/R11 give ez.
    Quaternion q = normalized();
    float r12 = 2 * (q.y * q.z - q.w * q.x);
    float r02 = 2 * (q.x * q.z + q.w * q.y);
    float r22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    float r10 = 2 * (q.x * q.y + q.w * q.z);
    float r11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    float sx = -r12;
    // Rounding can push the sine slightly past 1, and asin would then return NaN.
    if (sx > 1) sx = 1;
    if (sx < -1) sx = -1;
    float ex = std::asin(sx);
    float ey, ez;
    // Beyond this sine, about 89.74 degrees, the y and z turns share nearly one axis and r02, r22,
    // r10 and r11 all approach zero. Angles of (90, 30, 10) therefore come back as about (90, 20,
    // 0), which is the same rotation.
    if (std::fabs(sx) > 0.99999f) {
        // Looking straight up or down: put the whole turn about the vertical axis.
        float r00 = 1 - 2 * (q.y * q.y + q.z * q.z);
        float r20 = 2 * (q.x * q.z - q.w * q.y);
        ey = std::atan2(-r20, r00);
        ez = 0;
    } else {
        ey = std::atan2(r02, r22);
        ez = std::atan2(r10, r11);
    }
    return {Wrap360(ex * kRadToDeg), Wrap360(ey * kRadToDeg), Wrap360(ez * kRadToDeg)};
}

// Scales first, then rotates, then moves: each rotation column takes one scale factor. The
// quaternion must have unit length, as it is not normalised here.
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    Matrix4x4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r.m[0] = (1 - 2 * (yy + zz)) * s.x;
    r.m[1] = 2 * (xy + wz) * s.x;
    r.m[2] = 2 * (xz - wy) * s.x;
    r.m[3] = 0;
    r.m[4] = 2 * (xy - wz) * s.y;
    r.m[5] = (1 - 2 * (xx + zz)) * s.y;
    r.m[6] = 2 * (yz + wx) * s.y;
    r.m[7] = 0;
    r.m[8] = 2 * (xz + wy) * s.z;
    r.m[9] = 2 * (yz - wx) * s.z;
    r.m[10] = (1 - 2 * (xx + yy)) * s.z;
    r.m[11] = 0;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    r.m[15] = 1;
    return r;
}

// The right-hand matrix acts first on a point, so a parent's matrix goes on the left of its
// child's.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

Matrix4x4 Matrix4x4::inverseAffine() const {
    const Matrix4x4& a = *this;
    float c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    float c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
    float c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
    float det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
    Matrix4x4 r;
    // A zero scale on an axis ends up here. Every element becomes zero, the bottom right one
    // included.
    if (det == 0 || !std::isfinite(det)) {
        for (float& v : r.m) v = 0;
        return r;
    }
    float inv = 1.0f / det;
    r(0, 0) = c00 * inv;
    r(0, 1) = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * inv;
    r(0, 2) = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * inv;
    r(1, 0) = c01 * inv;
    r(1, 1) = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * inv;
    r(1, 2) = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * inv;
    r(2, 0) = c02 * inv;
    r(2, 1) = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * inv;
    r(2, 2) = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * inv;
    Vector3 t(a.m[12], a.m[13], a.m[14]);
    // The inverse move is minus the inverted 3x3 part applied to t; MultiplyVector ignores the
    // translation of r, which is not set yet. A scale of 2 with a move of (4, 0, 0) inverts to a
    // scale of 0.5 with a move of (-2, 0, 0).
    Vector3 it = r.MultiplyVector(t);
    r.m[12] = -it.x;
    r.m[13] = -it.y;
    r.m[14] = -it.z;
    r.m[3] = r.m[7] = r.m[11] = 0;
    r.m[15] = 1;
    return r;
}

namespace {
// Fixed-point text with the given digits, whatever the process locale.
std::string Fixed(float v, int digits) {
    // Large enough for any float with the 3 decimals used here: sign, 39 digits, point and
    // decimals make 44 characters. to_chars writes no terminator, so the string ends at r.ptr.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr);
}
}  // namespace

std::string ToString(Vector2 v) { return "(" + Fixed(v.x, 2) + ", " + Fixed(v.y, 2) + ")"; }
std::string ToString(Vector3 v) { return "(" + Fixed(v.x, 2) + ", " + Fixed(v.y, 2) + ", " + Fixed(v.z, 2) + ")"; }
std::string ToString(const Rect& r) {
    return "(x:" + Fixed(r.x, 2) + ", y:" + Fixed(r.y, 2) + ", width:" + Fixed(r.width, 2) + ", height:" +
           Fixed(r.height, 2) + ")";
}
std::string ToString(Color c) {
    return "RGBA(" + Fixed(c.r, 3) + ", " + Fixed(c.g, 3) + ", " + Fixed(c.b, 3) + ", " + Fixed(c.a, 3) + ")";
}

}  // namespace Engine
