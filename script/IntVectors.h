// The engine's integer vectors as scripts share them: the same layout as the C# structs
// Engine.Vector2Int and Engine.Vector3Int, so they pass between host and scripts by
// reference. Arithmetic wraps at 32 bits; division by zero gives 0 components.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Vantor::Kandu::IL {

namespace detail {
// Keeps the low 32 bits of `v`. The unsigned steps make the narrowing a plain modulo 2^32, so
// 2147483648 becomes -2147483648.
constexpr int32_t Wrap(int64_t v) noexcept { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
constexpr int32_t Add(int32_t a, int32_t b) noexcept { return Wrap(static_cast<int64_t>(a) + b); }
constexpr int32_t Sub(int32_t a, int32_t b) noexcept { return Wrap(static_cast<int64_t>(a) - b); }
// The 64-bit product holds any result of two 32-bit factors, so there is no signed overflow, which
// C++ leaves undefined. 65536 * 65536 is 4294967296 and wraps to 0.
constexpr int32_t Mul(int32_t a, int32_t b) noexcept { return Wrap(static_cast<int64_t>(a) * b); }
// Dividing in 64 bits also covers -2147483648 / -1: the quotient 2147483648 does not fit 32 bits
// and wraps back to -2147483648. Other quotients truncate toward zero, so -7 / 2 is -3.
constexpr int32_t Div(int32_t a, int32_t b) noexcept { return b == 0 ? 0 : Wrap(static_cast<int64_t>(a) / b); }
constexpr int32_t Neg(int32_t a) noexcept { return Wrap(-static_cast<int64_t>(a)); }
}  // namespace detail

struct Vector2Int {
    int32_t x = 0, y = 0;
    static constexpr Vector2Int zero() noexcept { return {0, 0}; }
    static constexpr Vector2Int one() noexcept { return {1, 1}; }
    // Can turn negative for large components: (50000, 0) gives 2500000000, which wraps to
    // -1794967296.
    constexpr int32_t sqrMagnitude() const noexcept { return detail::Add(detail::Mul(x, x), detail::Mul(y, y)); }
    // Does not build on sqrMagnitude, whose sum wraps. The squares are added in float, so (50000,
    // 0) gives 50000, but components beyond 24 bits lose low digits.
    float magnitude() const noexcept {
        float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return static_cast<float>(std::sqrt(static_cast<double>(fx * fx + fy * fy)));
    }
    // The difference wraps before it becomes a float: x values 2147483647 and -2147483648 differ
    // by 4294967295, which wraps to -1 and gives a distance of 1.
    static float Distance(Vector2Int a, Vector2Int b) noexcept {
        float dx = static_cast<float>(detail::Sub(a.x, b.x)), dy = static_cast<float>(detail::Sub(a.y, b.y));
        return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    }
    friend constexpr Vector2Int operator+(Vector2Int a, Vector2Int b) noexcept { return {detail::Add(a.x, b.x), detail::Add(a.y, b.y)}; }
    friend constexpr Vector2Int operator-(Vector2Int a, Vector2Int b) noexcept { return {detail::Sub(a.x, b.x), detail::Sub(a.y, b.y)}; }
    friend constexpr Vector2Int operator*(Vector2Int a, int32_t d) noexcept { return {detail::Mul(a.x, d), detail::Mul(a.y, d)}; }
    friend constexpr Vector2Int operator*(int32_t d, Vector2Int a) noexcept { return {detail::Mul(d, a.x), detail::Mul(d, a.y)}; }
    friend constexpr Vector2Int operator/(Vector2Int a, int32_t d) noexcept { return {detail::Div(a.x, d), detail::Div(a.y, d)}; }
    friend constexpr Vector2Int operator-(Vector2Int a) noexcept { return {detail::Neg(a.x), detail::Neg(a.y)}; }
    friend constexpr bool operator==(Vector2Int a, Vector2Int b) noexcept { return a.x == b.x && a.y == b.y; }
};

struct Vector3Int {
    int32_t x = 0, y = 0, z = 0;
    constexpr Vector3Int() = default;
    // `z` defaults to 0, so a vector can be made from x and y alone.
    constexpr Vector3Int(int32_t x_, int32_t y_, int32_t z_ = 0) : x(x_), y(y_), z(z_) {}
    static constexpr Vector3Int zero() noexcept { return {0, 0, 0}; }
    static constexpr Vector3Int one() noexcept { return {1, 1, 1}; }
    constexpr int32_t sqrMagnitude() const noexcept {
        return detail::Add(detail::Add(detail::Mul(x, x), detail::Mul(y, y)), detail::Mul(z, z));
    }
    // Sums in double, where each 32-bit component is exact. Vector2Int sums in float, so the two
    // types can round differently for large components.
    float magnitude() const noexcept {
        double dx = x, dy = y, dz = z;
        return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    // Uses the wrapping operator-, so components more than 2147483647 apart wrap here too.
    static float Distance(Vector3Int a, Vector3Int b) noexcept { return (a - b).magnitude(); }
    friend constexpr Vector3Int operator+(Vector3Int a, Vector3Int b) noexcept { return {detail::Add(a.x, b.x), detail::Add(a.y, b.y), detail::Add(a.z, b.z)}; }
    friend constexpr Vector3Int operator-(Vector3Int a, Vector3Int b) noexcept { return {detail::Sub(a.x, b.x), detail::Sub(a.y, b.y), detail::Sub(a.z, b.z)}; }
    friend constexpr Vector3Int operator*(Vector3Int a, int32_t d) noexcept { return {detail::Mul(a.x, d), detail::Mul(a.y, d), detail::Mul(a.z, d)}; }
    friend constexpr Vector3Int operator*(int32_t d, Vector3Int a) noexcept { return a * d; }
    friend constexpr Vector3Int operator/(Vector3Int a, int32_t d) noexcept { return {detail::Div(a.x, d), detail::Div(a.y, d), detail::Div(a.z, d)}; }
    friend constexpr Vector3Int operator-(Vector3Int a) noexcept { return {detail::Neg(a.x), detail::Neg(a.y), detail::Neg(a.z)}; }
    friend constexpr bool operator==(Vector3Int a, Vector3Int b) noexcept { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

// Holds for plain 4-byte fields without padding; another field or a virtual method would change
// the size and break sharing by reference.
static_assert(sizeof(Vector2Int) == 8 && sizeof(Vector3Int) == 12, "layout shared with the C# structs");

}  // namespace Vantor::Kandu::IL
