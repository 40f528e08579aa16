#include <gtest/gtest.h>

#include <SDL.h>

#include "DisplayFixture.h"
#include "display/WindowGui.h"
#include "engine/Gui.h"
#include "tools/testscenes/TestScenes.h"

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
// window's own pixels presses it (and does not reach the engine's input), also a second
// button of the same label.
TEST_F(WindowGuiTest, AGuiButtonIsDrawnWhereItIsAndAWindowClickPressesIt) {
    Engine::Gui gui;
    gui.SetDisplaySize(kW, kH);
    int clicks = 0, second = 0;
    gui.AddDrawer([&](Engine::Gui& g) {
        if (g.Button({20, 20, 100, 40}, "Go")) ++clicks;
        if (g.Button({20, 100, 100, 40}, "Go")) ++second;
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
    Mouse(SDL_MOUSEBUTTONUP, 170, 150);
    Frame(gui);
    Mouse(SDL_MOUSEMOTION, 70, 120);
    Frame(gui);
    Mouse(SDL_MOUSEBUTTONDOWN, 70, 120);
    Frame(gui);
    EXPECT_FALSE(Engine::Input::GetMouseButton(0)) << "a press on the second \"Go\" is the GUI's too";
    Mouse(SDL_MOUSEBUTTONUP, 70, 120);
    Frame(gui);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(clicks, 1);
}

// The framework's test button column in a window: a click with the window's mouse on
// "Angle" runs that test.
TEST_F(WindowGuiTest, TheTestScenesButtonsClickInTheWindow) {
    auto& gui = Engine::Gui::Main();
    gui.FollowScreen();
    Engine::AttachGui(*window, gui);
    Engine::GameObject::Create("Scene")->AddComponent<Test1::Test1Scene>();
    Frame(gui);
    std::vector<std::string> lines;
    Engine::Debug::SetHandler([&](Engine::LogSeverity, std::string_view t) { lines.emplace_back(t); });
    auto r = gui.LastRect("Angle");
    ASSERT_TRUE(r);
    const int x = static_cast<int>(r->CenterX()), y = static_cast<int>(r->CenterY());
    EXPECT_GT(window->PixelAt(static_cast<int>(r->x) + 1, kH - 1 - y).b, 60) << "the button is drawn";
    Mouse(SDL_MOUSEMOTION, x, y);
    Frame(gui);
    Mouse(SDL_MOUSEBUTTONDOWN, x, y);
    Frame(gui);
    Mouse(SDL_MOUSEBUTTONUP, x, y);
    Frame(gui);
    Engine::Debug::SetHandler(nullptr);
    int angle = 0;
    for (auto& l : lines) angle += l.find("Angle : 45") != std::string::npos;
    EXPECT_EQ(angle, 1) << "one click, one run";
}

}  // namespace
