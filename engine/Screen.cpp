/*
 * Keeps the screen's size, dpi and safe area in one process-wide record that the static functions
 * read and write. Setting a resolution stores both numbers first and only then updates the
 * canvases, so the update can already see the new size.
 */
#include "engine/Screen.h"

#include "engine/Canvas.h"

namespace Engine {

namespace {
constexpr int32_t kDefaultWidth = 1080;
constexpr int32_t kDefaultHeight = 1920;
struct ScreenState {
    int32_t width = kDefaultWidth;
    int32_t height = kDefaultHeight;
    float dpi = 0;
    std::optional<Rect> safeArea;
};
ScreenState g_screen;
}  // namespace

int32_t Screen::width() noexcept { return g_screen.width; }
int32_t Screen::height() noexcept { return g_screen.height; }
float Screen::dpi() noexcept { return g_screen.dpi; }

Rect Screen::safeArea() noexcept {
    // An unset area follows the current size: 1080 by 1920 gives {0, 0, 1080, 1920}.
    if (g_screen.safeArea) return *g_screen.safeArea;
    return {0, 0, static_cast<float>(g_screen.width), static_cast<float>(g_screen.height)};
}

void Screen::SetResolution(int32_t width, int32_t height) {
    g_screen.width = width < 0 ? 0 : width;
    g_screen.height = height < 0 ? 0 : height;
    Canvas::ForceUpdateCanvases();
}

void Screen::SetDpi(float dpi) noexcept { g_screen.dpi = dpi; }
void Screen::SetSafeArea(std::optional<Rect> area) noexcept { g_screen.safeArea = area; }

void Screen::ResetForTests() { g_screen = ScreenState(); }

}  // namespace Engine
