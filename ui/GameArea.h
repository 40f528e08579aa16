// A rectangle of the world (y up, x/y its lower-left corner) tied to a rectangle of a 2D
// surface (y down, x/y its top-left corner): positions, sizes and offsets converted
// both ways by linear mapping. The surface's top edge is the world's top edge.
// Callers pass non-empty rectangles.
#pragma once

#include <string>

#include "engine/MathTypes.h"

namespace Vantor::Kandu::UI {

class GameArea {
public:
    GameArea() = default;
    GameArea(Engine::Rect src, Engine::Rect dst) : srcRect(src), dstRect(dst) {}

    const Engine::Rect& SrcRect() const noexcept { return srcRect; }
    void SetSrcRect(Engine::Rect r) noexcept { srcRect = r; }
    const Engine::Rect& DstRect() const noexcept { return dstRect; }
    void SetDstRect(Engine::Rect r) noexcept { dstRect = r; }
    float Width() const noexcept { return dstRect.width; }
    float Height() const noexcept { return dstRect.height; }

    // Surface to world.
    float RealX(float v) const noexcept { return (v - dstRect.x) * srcRect.width / dstRect.width + srcRect.x; }
    float RealY(float v) const noexcept {
        return srcRect.y + (srcRect.height - (v - dstRect.y) * srcRect.height / dstRect.height);
    }
    Engine::Vector2 RealPos(Engine::Vector2 p) const noexcept { return {RealX(p.x), RealY(p.y)}; }
    float RealWidth(float v) const noexcept { return srcRect.width * v / dstRect.width; }
    float RealHeight(float v) const noexcept { return srcRect.height * v / dstRect.height; }
    Engine::Vector2 RealSize(Engine::Vector2 s) const noexcept {
        return {s.x * srcRect.width / dstRect.width, s.y * srcRect.height / dstRect.height};
    }
    float RealOffsetX(float v) const noexcept { return srcRect.width * v / dstRect.width; }
    // A downward surface offset is a negative world offset.
    float RealOffsetY(float v) const noexcept { return -(srcRect.height * v) / dstRect.height; }
    Engine::Vector2 RealOffset(Engine::Vector2 o) const noexcept { return {RealOffsetX(o.x), RealOffsetY(o.y)}; }

    // World to surface.
    float SrcX(float v) const noexcept { return (v - srcRect.x) * dstRect.width / srcRect.width + dstRect.x; }
    float SrcY(float v) const noexcept {
        return dstRect.y + dstRect.height * (srcRect.y + srcRect.height - v) / srcRect.height;
    }
    Engine::Vector2 SrcPos(Engine::Vector2 p) const noexcept { return {SrcX(p.x), SrcY(p.y)}; }

    std::string ToString() const { return "GameArea(" + Engine::ToString(srcRect) + "=>" + Engine::ToString(dstRect) + ")"; }

private:
    Engine::Rect srcRect;
    Engine::Rect dstRect;
};

}  // namespace Vantor::Kandu::UI
