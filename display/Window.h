// The engine layer's picture on a real display (SDL2): a desktop window, or an
// offscreen picture that needs no display at all. Headless stays the default: nothing
// here runs unless a program opens a window.
//
// Each frame, after the frame driver's tick (and so after the post-frame beat):
//   window->PumpEvents();   // window input into the engine's input and screen
//   window->DrawFrame();    // cameras, canvases and the UI toolkit, then shown
//
// Draw order: the enabled cameras by depth (then in enabling order), each clearing its
// rectangle as its clear flags say and drawing what its culling mask lets through and
// what lies between its near and far planes: sprite renderers by sorting layer, order in
// layer and distance (farthest first), then the canvases placed for that camera and the
// world-space canvases on its layers; the camera's image behaviours then work on what it
// drew. After the cameras the screen-overlay canvases (by sorting order) and last the UI
// toolkit's tree in child order. A canvas draws its graphics in hierarchy order:
// images (simple or sliced), raw images, texts (glyphs from the text's own font, laid out
// as the text graphic lays them out) and any other graphic's triangles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Assets.h"
#include "engine/Vector.h"

struct SDL_Renderer;
struct SDL_Window;
union SDL_Event;

namespace Engine {

struct WindowOptions {
    // False: an offscreen picture (no display needed; screenshots and benchmarks).
    bool onScreen = true;
    // The picture's size; 0 takes the engine's screen size. A size given here becomes
    // the engine's screen size.
    int width = 0, height = 0;
    std::string title = "Vantor";
    // SDL's software renderer (what the pixel tests read back); otherwise SDL chooses.
    bool softwareRenderer = false;
    // A press of the left button is also finger 0 (the platform is a touch one).
    bool mouseAsTouch = false;
    bool resizable = true;
};

class Window {
public:
    // A window (or offscreen picture); none, with an engine error line, when SDL cannot
    // open one (no display, for one).
    static std::unique_ptr<Window> Open(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Feeds the window's events into the engine's input (mouse, wheel, keyboard axes
    // "Horizontal" and "Vertical", finger 0 on touch platforms), typed text into the UI
    // toolkit's focused input field, and size changes into the screen (a size of 0, a
    // minimised window, is skipped). False once the window was asked to close.
    bool PumpEvents();
    // One event as PumpEvents takes it (tests feed synthetic ones).
    void HandleEvent(const SDL_Event& e);
    bool closeRequested() const noexcept { return closeRequested_; }

    // Draws the engine's scene and shows it.
    void DrawFrame();

    // The last drawn frame, rows from the bottom up (as textures keep them).
    std::shared_ptr<Texture2D> ReadPixels();
    // One pixel of the last frame, in screen pixels from the bottom left.
    Color32 PixelAt(int x, int y);
    // The last frame as a PNG file (written safely); false with an error line.
    bool SaveScreenshot(const std::string& path);

    // The picture's size (the engine's screen size as last drawn).
    int width() const noexcept;
    int height() const noexcept;
    // The window's size in its own pixels (the picture's size offscreen).
    int windowWidth() const noexcept;
    int windowHeight() const noexcept;
    SDL_Renderer* renderer() const noexcept;
    SDL_Window* sdlWindow() const noexcept;

    // What the last frame drew.
    struct Stats {
        int cameras = 0, sprites = 0, graphics = 0, glyphs = 0, uiObjects = 0;
    };
    const Stats& stats() const noexcept;

    // Drawn on top of everything, after the UI toolkit (the immediate-mode GUI).
    void SetOverlay(std::function<void(SDL_Renderer*)> overlay);
    // Sees every event before the engine does; true keeps it from the engine.
    void SetEventFilter(std::function<bool(const SDL_Event&)> filter);

    struct Impl;

private:
    Window() = default;
    std::unique_ptr<Impl> impl_;
    bool closeRequested_ = false;
};

}  // namespace Engine
