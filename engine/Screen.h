// The screen: size in pixels, the safe area and the dots per inch. Headless values
// are set by the host program or the tests; a headless screen reports a dpi of 0,
// as devices do that do not know theirs.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/MathTypes.h"

namespace Engine {

class Screen {
public:
    static int32_t width() noexcept;
    static int32_t height() noexcept;
    // 0 when unknown.
    static float dpi() noexcept;
    // The part of the screen not covered by notches and rounded corners (in pixels,
    // origin bottom-left); the whole screen unless one was set.
    static Rect safeArea() noexcept;

    // Size changes re-place the screen-space canvases.
    static void SetResolution(int32_t width, int32_t height);
    static void SetDpi(float dpi) noexcept;
    // Nothing: the whole screen.
    static void SetSafeArea(std::optional<Rect> area) noexcept;
    // 1080 by 1920, dpi 0, the whole screen safe.
    static void ResetForTests();
};

}  // namespace Engine
