// testscenes: the framework's development test scenes as a program. In a window
// their immediate-mode buttons are clicked with the mouse; headless (the default) the
// frames run without one and --click presses a button by its label.
//
//   testscenes [--scene 1|3] [--window [--window-size WxH]] [--frames N]
//                     [--click LABEL]... [--screenshot FILE] [--assets DIR]
//
// The scene's log goes to standard output. Exit code 0; 2 for bad options or no window.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "display/Window.h"
#include "display/WindowGui.h"
#include "engine/Debug.h"
#include "engine/Gui.h"
#include "engine/Player.h"
#include "engine/Screen.h"
#include "tools/testscenes/TestScenes.h"

int main(int argc, char** argv) {
    CLI::App app{"Vantor test scenes"};
    int scene = 1, frames = 0;
    bool windowed = false;
    std::string windowSize = "1000x700", screenshot, assets;
    std::vector<std::string> clicks;
    app.add_option("--scene", scene, "1: the test button column, 3: the nearest-cell button")->check(CLI::IsMember({1, 3}));
    app.add_flag("--window", windowed, "Show the scene in a desktop window");
    app.add_option("--window-size", windowSize, "The window's (and the screen's) size, WIDTHxHEIGHT");
    app.add_option("--frames", frames, "Stop after this many frames (0: until the window closes; headless: 1)");
    app.add_option("--click", clicks, "Click the button with this label (after the first frame)");
    app.add_option("--screenshot", screenshot, "Write the last frame to this PNG file");
    app.add_option("--assets", assets, "The development asset folder the buttons read");
    CLI11_PARSE(app, argc, argv);
    int w = 0, h = 0;
    if (std::sscanf(windowSize.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
        std::cerr << "testscenes: --window-size wants WIDTHxHEIGHT\n";
        return 2;
    }
    Engine::Debug::SetHandler([](Engine::LogSeverity, std::string_view text) { std::cout << text << "\n" << std::flush; });
    Engine::Screen::SetResolution(w, h);
    if (!assets.empty()) Test1::Settings().assetFolder = assets;

    std::unique_ptr<Engine::Window> window;
    if (windowed || !screenshot.empty()) {
        Engine::WindowOptions o;
        o.onScreen = windowed;
        o.title = "Vantor test scenes";
        window = Engine::Window::Open(o);
        if (!window) return 2;
        Engine::AttachGui(*window, Engine::Gui::Main());
    }
    auto go = Engine::GameObject::Create("Scene");
    if (scene == 1) go->AddComponent<Test1::Test1Scene>();
    else go->AddComponent<Test3Scene>();

    auto& gui = Engine::Gui::Main();
    const double dt = 1.0 / 60;
    auto frame = [&] {
        Engine::Player::Tick(dt);
        gui.Frame(static_cast<float>(dt));
        if (window) window->DrawFrame();
    };
    frame();
    for (const auto& label : clicks)
        if (!gui.Click(label)) std::cerr << "testscenes: no button " << label << "\n";
    const int limit = frames > 0 ? frames : (windowed ? 0 : 1);
    for (int n = 1; limit == 0 || n < limit; ++n) {
        if (window && !window->PumpEvents()) break;
        frame();
        if (windowed) std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    if (window && !screenshot.empty() && !window->SaveScreenshot(screenshot)) return 2;
    Engine::Player::Quit();
    return 0;
}
