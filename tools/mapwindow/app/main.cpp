// mapwindow: the map editor in a desktop window. A new map (or --open NAME from the save
// folder) is drawn cell by cell; the left mouse button paints with --brush (e.g. grid_5,
// a ground of the table 13_block); Ctrl+Z undoes, Ctrl+Y redoes, Ctrl+S saves.
//
//   mapwindow [--assets DIR] [--size WxH] [--brush BRUSH] [--window-size WxH] [--frames N]
//             [--screenshot FILE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "engine/Camera.h"
#include "engine/Player.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "tools/mapeditor/EditorDialogs.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapEditorScene.h"
#include "tools/mapwindow/EditorWindow.h"

int main(int argc, char** argv) {
    CLI::App app{"Vantor map editor in a window"};
    std::string assets = "Assets", size = "8x8", brush, windowSize = "1000x700", screenshot;
    int frames = 0;
    app.add_option("--assets", assets, "The engine's asset folder (tables in DIR/Data)");
    app.add_option("--size", size, "A new map's cells, WIDTHxHEIGHT");
    app.add_option("--brush", brush, "The brush the mouse paints with (grid_ID, clear_N, item_ID...)");
    app.add_option("--window-size", windowSize, "The window's size, WIDTHxHEIGHT");
    app.add_option("--frames", frames, "Stop after this many frames (0: until the window closes)");
    app.add_option("--screenshot", screenshot, "Write the last frame to this PNG file");
    CLI11_PARSE(app, argc, argv);
    int mw = 0, mh = 0, ww = 0, wh = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &mw, &mh) != 2 || std::sscanf(windowSize.c_str(), "%dx%d", &ww, &wh) != 2 ||
        ww <= 0 || wh <= 0) {
        std::cerr << "mapwindow: sizes are WIDTHxHEIGHT\n";
        return 2;
    }
    Engine::WindowOptions o;
    o.width = ww;
    o.height = wh;
    o.title = "Vantor map editor";
    auto window = Engine::Window::Open(o);
    if (!window) return 2;
    auto camGo = Engine::GameObject::Create("Main Camera");
    camGo->setTag("MainCamera");
    auto cam = camGo->AddComponent<Engine::Camera>();
    cam->setOrthographic(true);
    cam->setClearFlags(Engine::CameraClearFlags::SolidColor);
    cam->setBackgroundColor(Engine::Color(0.12f, 0.12f, 0.14f, 1));
    camGo->transform()->setPosition({0, 0, -10});
    MapEditor::Sys::MapEditorConst::AssetsPath = assets;
    // The toolbar and its dialogs on the UI toolkit (their taps and typing come from the window).
    MapEditor::UI::EditorUI::Install();
    MapEditorScene scene(MapEditorScene::Options{assets, false});
    scene.Start();
    if (!scene.Map().HasMap() && !scene.Map().CreateMap(mw, mh, 1, "new")) return 2;
    if (!brush.empty()) MapEditor::Sys::MapEditorConst::SetCurrentBrush(brush);
    // The camera over the map's cells.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (auto& column : scene.Map().gridList)
        for (auto& g : column)
            if (g) {
                x0 = std::min(x0, g->MPos.x), x1 = std::max(x1, g->MPos.x);
                y0 = std::min(y0, g->MPos.y), y1 = std::max(y1, g->MPos.y);
            }
    if (x0 <= x1) {
        camGo->transform()->setPosition({(x0 + x1) / 2, (y0 + y1) / 2, -10});
        cam->setOrthographicSize(std::max((y1 - y0) / 2, (x1 - x0) / 2 / cam->aspect()) + 1);
    }
    Tarvo::Tools::MapEditor::EditorWindow editor(*window, scene.Map());
    for (int n = 0; frames == 0 || n < frames; ++n) {
        if (!window->PumpEvents()) break;
        Engine::Player::Tick(1.0 / 60);
        editor.Frame();
        window->DrawFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    if (!screenshot.empty() && !window->SaveScreenshot(screenshot)) return 2;
    return 0;
}
