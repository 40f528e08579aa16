// An integer point and an integer rectangle (classes despite the leading "I"; grid
// path finding builds lists of IPos cells).
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Vantor::Kandu::Core {

class IPos {
public:
    int32_t x = 0;
    int32_t y = 0;

    constexpr IPos(int32_t x_, int32_t y_) : x(x_), y(y_) {}

    // "Pos(x:3,y:-1)".
    std::string ToString() const { return "Pos(x:" + std::to_string(x) + ",y:" + std::to_string(y) + ")"; }
    // True for an IPos (held by value or by pointer) with equal x and y; false for
    // anything else, an empty value included.
    bool Equals(const std::any& obj) const;
    bool Equals(const IPos& o) const noexcept { return x == o.x && y == o.y; }
    int32_t GetHashCode() const noexcept {
        return static_cast<int32_t>(static_cast<uint32_t>(x) * 397u ^ static_cast<uint32_t>(y));
    }
    friend constexpr bool operator==(const IPos& a, const IPos& b) noexcept { return a.x == b.x && a.y == b.y; }
};

class IRect {
public:
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    constexpr IRect(int32_t x_, int32_t y_, int32_t w_, int32_t h_) : x(x_), y(y_), width(w_), height(h_) {}
};

inline bool IPos::Equals(const std::any& obj) const {
    if (auto* p = std::any_cast<IPos>(&obj)) return Equals(*p);
    if (auto* p = std::any_cast<std::shared_ptr<IPos>>(&obj)) return *p && Equals(**p);
    if (auto* p = std::any_cast<std::shared_ptr<const IPos>>(&obj)) return *p && Equals(**p);
    if (auto* p = std::any_cast<const IPos*>(&obj)) return *p && Equals(**p);
    return false;
}

}  // namespace Vantor::Kandu::Core

template <>
struct std::hash<Vantor::Kandu::Core::IPos> {
    size_t operator()(const Vantor::Kandu::Core::IPos& p) const noexcept {
        return static_cast<size_t>(static_cast<uint32_t>(p.GetHashCode()));
    }
};
