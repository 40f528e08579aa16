// UI rectangles in canvas space, conversions between screen points and element or
// canvas points, the root canvas of an element, pixels to centimetres, pointer-over-UI
// tests, and colours as hexadecimal text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/Canvas.h"
#include "engine/MathTypes.h"

namespace Vantor::Kandu::Utils {

class UIUtils {
public:
    using CanvasPtr = std::shared_ptr<Engine::Canvas>;
    using RectPtr = std::shared_ptr<Engine::RectTransform>;

    // The dpi taken when the screen reports none (headless screens and some desktops).
    static constexpr float DefaultDpi = 160.0f;

    // The element's rectangle shifted into canvas coordinates; united over its active
    // children when `recursive`. An empty rectangle for a missing canvas or element.
    static Engine::Rect GetCanvasRect(const CanvasPtr& canvas, const RectPtr& t, bool recursive = false);
    // The canvas's own rectangle as the canvas draws it.
    static Engine::Rect GetCanvasRect(const CanvasPtr& canvas);
    // Unites `rect` with the element's canvas rectangle and, recursively, those of its
    // active children; `pos` is not used.
    static void AddChildRect(Engine::Rect& rect, const CanvasPtr& canvas, Engine::Vector2 pos, const RectPtr& rt);

    // A screen point as a local point of `t`, through the canvas's world camera;
    // (0, 0) when it cannot be converted.
    static Engine::Vector2 ScreenPosToUIPos(const CanvasPtr& canvas, Engine::Vector2 pos, const RectPtr& t);
    static Engine::Vector2 ScreenPosToUIPos(const CanvasPtr& canvas, Engine::Vector2 pos);
    // The mouse position as a local point of the canvas's own rectangle, through its world
    // camera; (0, 0) when it cannot be converted.
    static Engine::Vector2 GetMouseCanvasPos(const CanvasPtr& canvas);
    // A point of `t` in the canvas and back: each element from `t` up to the canvas adds
    // (or takes away) its offset within its parent. The two are each other's inverse.
    static Engine::Vector2 LocalToCanvasPos(const CanvasPtr& canvas, Engine::Vector2 pos, const RectPtr& t);
    static Engine::Vector2 CanvasToLocalPos(const CanvasPtr& canvas, Engine::Vector2 pos, const RectPtr& t);

    // The element's own canvas when it is a root canvas, else the first root canvas on
    // its parents, nearest first; none when there is none.
    static CanvasPtr GetRootCanvas(const std::shared_ptr<Engine::Transform>& rt);

    // value × 2.54 / the screen's dpi (DefaultDpi when the screen reports none).
    static float ScreenPixels2Cm(float value);

    // Whether a pointer (id −1) at `pos` hits any UI; false without an event system.
    static bool IsPointerOverUIObject(Engine::Vector2 pos);
    // The same through the canvas's own raycaster only (false when it has none).
    static bool IsPointerOverUIObject(const CanvasPtr& canvas, Engine::Vector2 screenPosition);

    // "RRGGBBAA": each component × 255, clamped to 0..255, rounded half to even.
    static std::string ColorToHex(Engine::Color color);
    // Characters 0-1, 2-3, 4-5 and 6-7 as hexadecimal bytes (blanks around a pair
    // allowed) over 255. Fewer than eight characters: ArgumentOutOfRangeException; a pair
    // that is not hexadecimal: FormatException.
    static Engine::Color HexToColor(std::string_view hex);
};

}  // namespace Vantor::Kandu::Utils
