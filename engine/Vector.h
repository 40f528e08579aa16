// Small value types of the engine layer: 4D vectors, float rectangles and 32-bit
// colours (2D vectors are in Vector2.h).
#pragma once

#include <cstdint>

#include "engine/Vector2.h"

namespace Engine {

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    friend constexpr bool operator==(const Vector4&, const Vector4&) = default;
};

// A rectangle with its origin at the lower left (x, y) and a size.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// One pixel: red, green, blue and alpha bytes.
struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr Color32() = default;
    constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    friend constexpr bool operator==(const Color32&, const Color32&) = default;
};

}  // namespace Engine
