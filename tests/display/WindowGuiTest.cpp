#include <gtest/gtest.h>

#include <SDL.h>

#include "DisplayFixture.h"
#include "display/WindowGui.h"
#include "engine/Gui.h"

using Engine::Color32;

namespace {

class WindowGuiTest : public VantorTest::DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        OpenWindow();
    }
    void Mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = SDL_BUTTON_LEFT;
        }
        window->HandleEvent(e);
    }
    // A frame as a program runs it: events, the engine's frame, the GUI's, the picture.
    void Frame(Engine::Gui& gui) {
        Frames(1);
        gui.Frame(1.0f / 60);
        window->DrawFrame();
    }
};

// The button column of a test scene: drawn by the window at its place, and a click in the
// window's own pixels presses it (and does not reach the engine's input).
TEST_F(WindowGuiTest, AGuiButtonIsDrawnWhereItIsAndAWindowClickPressesIt) {
    Engine::Gui gui;
    gui.SetDisplaySize(kW, kH);
    int clicks = 0;
    gui.AddDrawer([&](Engine::Gui& g) {
        if (g.Button({20, 20, 100, 40}, "Go")) ++clicks;
    });
    Engine::AttachGui(*window, gui);
    Frame(gui);
    // The theme's button face (blue-grey) inside, the black frame outside.
    Color32 face = window->PixelAt(25, kH - 1 - 55);  // near its lower left, away from the label
    EXPECT_TRUE(face.b > 60 && face.b > face.r) << "the button's face";
    EXPECT_TRUE(Near(window->PixelAt(150, kH - 1 - 40), Color32(0, 0, 0, 255))) << "beside it: nothing";
    Mouse(SDL_MOUSEMOTION, 70, 40);
    Frame(gui);
    Mouse(SDL_MOUSEBUTTONDOWN, 70, 40);
    Frame(gui);
    EXPECT_FALSE(Engine::Input::GetMouseButton(0)) << "the press is the GUI's";
    Mouse(SDL_MOUSEBUTTONUP, 70, 40);
    Frame(gui);
    EXPECT_EQ(clicks, 1);
    Mouse(SDL_MOUSEMOTION, 170, 150);
    Frame(gui);
    Mouse(SDL_MOUSEBUTTONDOWN, 170, 150);
    Frame(gui);
    EXPECT_TRUE(Engine::Input::GetMouseButton(0)) << "a press beside the GUI is the engine's";
    EXPECT_EQ(clicks, 1);
}

}  // namespace
