/*
 * Turns a camera's orthographic size and the screen size into a GameArea that pairs the visible
 * world rectangle, centred on the origin, with a surface starting at (0, 0).
 */
#include "stage/ScreenAdapters.h"

#include "engine/Camera.h"
#include "engine/Screen.h"

namespace Vantor::Kandu::D2 {

namespace {
float ScreenW() { return static_cast<float>(Engine::Screen::width()); }
float ScreenH() { return static_cast<float>(Engine::Screen::height()); }
}  // namespace

Engine::Rect VisibleWorld(float ortho, float sw, float sh) {
    const float ww = ortho * sw / sh * 2;  // evaluated in this order, as float
    const float wh = ortho * 2;
    return Engine::Rect(ww * -0.5f, wh * -0.5f, ww, wh);
}

UI::GameArea DefaultScreenAdapter::Resolve(const Engine::Camera& camera) const {
    const float ortho = camera.orthographicSize(), sw = ScreenW(), sh = ScreenH();
    const float dh = ortho * 100 * 2;
    // With orthographic size 5 on a 1920 by 1080 screen dh is 1000 and dw about 1777.8, the world
    // being 10 units high.
    const float dw = dh * sw / sh;
    return UI::GameArea(VisibleWorld(ortho, sw, sh), Engine::Rect(0, 0, dw, dh));
}

UI::GameArea FixedWidthScreenAdapter::Resolve(const Engine::Camera& camera) const {
    const float sw = ScreenW(), sh = ScreenH();
    return UI::GameArea(VisibleWorld(camera.orthographicSize(), sw, sh), Engine::Rect(0, 0, width, width * sh / sw));
}

}  // namespace Vantor::Kandu::D2
