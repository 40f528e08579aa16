// A fresh engine and core on a small screen, an X server of the test's own (Xvfb, on a
// display number it picks itself) and a window on it drawn by SDL's software renderer.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "display/Window.h"
#include "engine/Assets.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "platform/PirelUI.h"
#include "support/ChildProcess.h"
#include "support/EngineFixture.h"

namespace VantorTest {

class DisplayFixture : public EngineFixture {
protected:
    static constexpr int kW = 200, kH = 200;

    // One X server for the whole test program, started by the first window and stopped
    // when the program ends (SDL keeps its connection to it until then).
    static const std::optional<std::string>& Display() {
        static ChildProcess xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        static const std::optional<std::string> display = [] () -> std::optional<std::string> {
            if (auto line = xvfb.ReadLine(20)) return ":" + *line;
            return std::nullopt;
        }();
        return display;
    }

    void SetUp() override {
        EngineFixture::SetUp();
        Engine::Input::Reset();
        Pirel::UIRoot::Reset();
        Pirel::Stage::SetTouchTarget(nullptr);
    }
    void TearDown() override {
        window.reset();
        Pirel::UIRoot::Reset();
        Engine::Input::Reset();
        Engine::Screen::ResetForTests();
        EngineFixture::TearDown();
    }

    // The window on the test's X server; the test fails when there is none.
    void OpenWindow() {
        ASSERT_EQ(::access("/usr/bin/Xvfb", X_OK), 0) << "the window tests need Xvfb (Debian package xvfb)";
        const auto& display = Display();
        ASSERT_TRUE(display) << "Xvfb did not start";
        ::setenv("DISPLAY", display->c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        Engine::WindowOptions o;
        o.width = kW;
        o.height = kH;
        o.softwareRenderer = true;
        o.resizable = false;
        window = Engine::Window::Open(o);
        ASSERT_TRUE(window) << "no window on " << *display;
    }
    // An offscreen picture (no display): for what does not need the window itself.
    void OpenOffscreen(int w = kW, int h = kH) {
        Engine::WindowOptions o;
        o.onScreen = false;
        o.width = w;
        o.height = h;
        window = Engine::Window::Open(o);
        ASSERT_TRUE(window);
    }

    static std::shared_ptr<Engine::Texture2D> Solid(int w, int h, Engine::Color32 c) {
        auto t = std::make_shared<Engine::Texture2D>(w, h);
        t->SetPixels32(std::vector<Engine::Color32>(static_cast<size_t>(w) * h, c));
        return t;
    }

    // Whether the pixel is within `tol` of the colour on each of r, g and b.
    static ::testing::AssertionResult Near(Engine::Color32 got, Engine::Color32 want, int tol = 24) {
        auto d = [](int a, int b) { return a > b ? a - b : b - a; };
        if (d(got.r, want.r) <= tol && d(got.g, want.g) <= tol && d(got.b, want.b) <= tol)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << int(got.r) << "," << int(got.g) << "," << int(got.b)
                                             << ") is not near (" << int(want.r) << "," << int(want.g) << ","
                                             << int(want.b) << ")";
    }

    std::unique_ptr<Engine::Window> window;
};

}  // namespace VantorTest
