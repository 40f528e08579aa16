// vantor_client: the host, headless by default. It runs the engine layer's frame loop,
// starts the game as the start-up scene does, prints the log as it goes, and runs until
// the game's script asks to quit, a fatal error shows the error scene, or a limit is hit.
// With --window the frames are drawn in a desktop window (SDL2) whose mouse and keyboard
// drive the engine's input; --screenshot writes one frame as a PNG (drawn offscreen
// when there is no window, so it needs no display).
//
//   vantor_client [--resources DIR] [--data DIR] [--packaged DIR] [--settings FILE]
//                 [--fps N] [--seconds S] [--frames N] [--local [--script-folder NAME]] [--times]
//                 [--window [--window-size WxH]] [--screenshot FILE [--screenshot-after N]]
//
// Exit code: 0 when the game's entry point ran and the game quit by itself (or the
// window was closed), 3 when start-up ended in the error scene, 1 when a limit was
// reached first, 2 for bad options or a screenshot that could not be written.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <regex>
#include <thread>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "core/VantorEngine.h"
#include "display/Window.h"
#include "display/WindowGui.h"
#include "engine/Gui.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Object.h"
#include "engine/Player.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "game/GameConfig.h"
#include "lite/DataPersistManager.h"
#include "game/GameScene.h"
#include "game/GameUtils.h"
#include "game/StartupScene.h"
#include "lite/Settings.h"
#include "net/WebRequest.h"
#include "SdkBindingsGen.h"

#ifndef VANTOR_DEMO_RESOURCES
#define VANTOR_DEMO_RESOURCES "demo/Resources"
#endif

namespace {

// The editor sink colours its lines with tags; a terminal gets colours, a pipe plain text.
std::string Render(std::string_view text, bool tty) {
    static const std::regex open("<color=([a-z]+|#[0-9a-fA-F]{6,8})>"), close("</color>");
    std::string s(text);
    if (!tty) return std::regex_replace(std::regex_replace(s, open, ""), close, "");
    std::string out;
    std::smatch m;
    auto it = s.cbegin();
    while (std::regex_search(it, s.cend(), m, open)) {
        out.append(it, m[0].first);
        std::string c = m[1];
        out += c == "red" ? "\x1b[91m" : c == "yellow" ? "\x1b[93m" : c == "green" ? "\x1b[92m" : "\x1b[96m";
        it = m[0].second;
    }
    out.append(it, s.cend());
    return std::regex_replace(out, close, "\x1b[0m");
}

// A whole line in one write: the game's threads log while this program prints its own
// lines, and no line may be split by another.
void PrintLine(std::FILE* f, std::string line) {
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fwrite(line.data(), 1, line.size(), f);
    std::fflush(f);
}

template <class T>
void AddSceneObject(const char* name) {
    Engine::GameObject::Create(name)->AddComponent<T>();
}

// The start-up behaviour of this run: it outlives its scene, so the result can be read at the end.
std::shared_ptr<StartupScene> g_startup;

void RegisterScenes() {
    using namespace Zelk::Tarvo::Game;
    Engine::SceneManager::Register(GameScene::STARTUP,
                                   [] { g_startup = Engine::GameObject::Create("Startup")->AddComponent<StartupScene>(); });
    Engine::SceneManager::Register(GameScene::ERROR, [] {
        Engine::GameObject::Create("txtMsg")->AddComponent<UIText>();
        AddSceneObject<ErrorScene>("ErrorScene");
    });
    Engine::SceneManager::Register(GameScene::INIT, [] { AddSceneObject<InitScene>("InitScene"); });
    Engine::SceneManager::Register(GameScene::LOADING, [] { AddSceneObject<LoadingScene>("LoadingScene"); });
    Engine::SceneManager::Register(GameScene::LOGIN, [] { AddSceneObject<LoginScene>("LoginScene"); });
    Engine::SceneManager::Register(GameScene::MAP, [] { AddSceneObject<MapScene>("MapScene"); });
}

}  // namespace

int main(int argc, char** argv) {
    const auto launch = std::chrono::steady_clock::now();
    CLI::App app{"Vantor client (headless)"};
    std::string resources = VANTOR_DEMO_RESOURCES, data, packaged, settings;
    int fps = 60, frames = 0;
    double seconds = 60;
    bool local = false, times = false;
    app.add_option("--resources", resources, "Folder of the built-in resources (ver, UI/...)");
    app.add_option("--data", data, "Persistent data folder");
    app.add_option("--packaged", packaged, "Packaged read-only folder");
    app.add_option("--settings", settings, "Settings file with the build's keys (JSON)");
    app.add_option("--fps", fps, "Frames per second (0: as fast as possible)");
    app.add_option("--seconds", seconds, "Stop after this many seconds");
    app.add_option("--frames", frames, "Stop after this many frames (0: no limit)");
    app.add_flag("--local", local, "Local development mode");
    std::string scriptFolder;
    app.add_option("--script-folder", scriptFolder,
                   "Local development mode: the initial script's development folder, one level up from the working "
                   "folder (default \"" + StartupScene::LocalScriptFolder + "\")");
    app.add_flag("--times", times, "Prefix each log line with the milliseconds since launch");
    bool windowed = false;
    std::string windowSize = "540x960", screenshot;
    int screenshotAfter = 120;
    app.add_flag("--window", windowed, "Draw the game in a desktop window (without it the run is headless)");
    app.add_option("--window-size", windowSize, "The window's (and the screen's) size in pixels, WIDTHxHEIGHT");
    app.add_option("--screenshot", screenshot, "Write the frame drawn after --screenshot-after frames to this PNG file");
    app.add_option("--screenshot-after", screenshotAfter, "The frame --screenshot takes (default 120)");
    CLI11_PARSE(app, argc, argv);
    int winW = 0, winH = 0;
    if (windowed || !screenshot.empty()) {
        if (std::sscanf(windowSize.c_str(), "%dx%d", &winW, &winH) != 2 || winW <= 0 || winH <= 0) {
            PrintLine(stderr, "vantor_client: --window-size wants WIDTHxHEIGHT, not " + windowSize);
            return 2;
        }
    }

    if (!settings.empty() && !Vantor::Kandu::Net::Settings::LoadCurrent(settings)) return 2;
    const bool tty = isatty(STDOUT_FILENO);
    Engine::Debug::SetHandler([tty, times, launch](Engine::LogSeverity s, std::string_view text) {
        std::FILE* f = s == Engine::LogSeverity::Error ? stderr : stdout;
        std::string line = Render(text, tty && s != Engine::LogSeverity::Error);
        if (times)
            line = fmt::format("{:8.1f} ", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launch).count()) + line;
        PrintLine(f, std::move(line));
    });
    Engine::Resources::SetRoot(resources);
    if (!data.empty()) Engine::Application::SetDataFolder(data);
    if (!packaged.empty()) Engine::Application::SetPackagedFolder(packaged);
    Zelk::Tarvo::Game::GameConfig::LocalMode = local;
    if (!scriptFolder.empty()) StartupScene::LocalScriptFolder = scriptFolder;

    std::unique_ptr<Engine::Window> window;
    if (windowed || !screenshot.empty()) {
        Engine::WindowOptions wo;
        wo.onScreen = windowed;
        wo.width = winW;
        wo.height = winH;
        wo.title = "Vantor";
        using Vantor::Kandu::Core::Platform;
        constexpr auto platform = Vantor::Kandu::Core::VantorEngine::BuildPlatform;
        wo.mouseAsTouch = platform == Platform::Android || platform == Platform::IOS;
        window = Engine::Window::Open(wo);
        if (!window) {
            PrintLine(stderr, std::string("vantor_client: no window (is there a display? DISPLAY=") +
                                  (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") + ")");
            return 2;
        }
        // The immediate-mode GUI's items on top, its items taking their clicks.
        Engine::AttachGui(*window, Engine::Gui::Main());
    }

    // The platform services are driven by the scripts only: the program, not the game library,
    // hands their bindings to the runtime beside the game's own.
    Vantor::Kandu::IL::Bind::RegisterSdkBindings();
    StartupScene::InstallUIPackageLoader();
    // The project's layers: the 2D stage draws on "2D" (its camera sees that layer only).
    if (Engine::LayerMask::LayerByName("2D") < 0) Engine::LayerMask::SetLayerName(8, "2D");
    RegisterScenes();
    Engine::SceneManager::LoadScene(Zelk::Tarvo::Game::GameScene::STARTUP);

    using clock = std::chrono::steady_clock;
    const auto frameTime = fps > 0 ? std::chrono::duration<double>(1.0 / fps) : std::chrono::duration<double>(0);
    auto last = clock::now();
    int frame = 0;
    int code = 1;
    bool shotFailed = false;
    auto saveShot = [&](const char* which) {
        if (window->SaveScreenshot(screenshot)) PrintLine(stdout, "vantor_client: screenshot " + screenshot + which);
        else shotFailed = true;  // the window has logged why
        screenshot.clear();
    };
    // A run that ends before the chosen frame leaves its last frame (drawn before the
    // objects go).
    auto lastShot = [&] {
        if (!window || screenshot.empty()) return;
        window->DrawFrame();
        saveShot(" (the last frame)");
    };
    for (;;) {
        auto now = clock::now();
        if (window && !window->PumpEvents()) {
            lastShot();
            Engine::Player::Quit();
            code = 0;
            break;
        }
        const double dt = std::chrono::duration<double>(now - last).count();
        Engine::Player::Tick(dt);
        last = now;
        ++frame;
        if (window) {
            Engine::Gui::Main().Frame(static_cast<float>(dt));
            // The picture is drawn after the whole frame, its post-frame beat included.
            if (windowed || frame == screenshotAfter) window->DrawFrame();
            if (frame == screenshotAfter && !screenshot.empty()) {
                saveShot("");
                if (!windowed) window.reset();
            }
        }
        if (Engine::Application::IsQuitRequested()) {
            lastShot();
            Engine::Player::Quit();
            code = g_startup && g_startup->EntryPointCalled() ? 0 : 1;
            break;
        }
        if (Engine::SceneManager::ActiveSceneName() == Zelk::Tarvo::Game::GameScene::ERROR) {
            // Let the error report leave before the process ends.
            const auto until = clock::now() + std::chrono::seconds(3);
            while (Vantor::Kandu::Net::WebRequest::ActiveCount() > 0 && clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                Engine::Player::Tick(0.002);
            }
            lastShot();
            code = 3;
            break;
        }
        if ((frames > 0 && frame >= frames) ||
            std::chrono::duration<double>(clock::now() - launch).count() >= seconds) {
            lastShot();
            PrintLine(stdout, fmt::format("vantor_client: limit reached after {} frames", frame));
            break;
        }
        auto spent = clock::now() - now;
        if (frameTime.count() > 0 && spent < frameTime) std::this_thread::sleep_for(frameTime - spent);
        else if (frameTime.count() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (shotFailed) {
        PrintLine(stderr, "vantor_client: the screenshot was not written");
        if (code != 3) code = 2;
    }
    if (code == 3) {
        auto msg = Zelk::Tarvo::Game::GameScene::Data();
        PrintLine(stdout, "vantor_client: start-up failed: " + (msg ? msg->GetString("msg") : std::string("?")));
    } else if (g_startup && g_startup->EntryPointCalled()) {
        PrintLine(stdout, g_startup->TimingReport(launch));
        PrintLine(stdout, "vantor_client: the game's entry point Zelk.Tarvo.InitMain.Main ran");
    } else {
        PrintLine(stdout, "vantor_client: the game's entry point did not run");
    }
    // No shutdown sequence: queued saves finish, then the process ends without running
    // the destructors of the registry's long-lived objects (which the script runtime
    // and the beats would have to outlive).
    const auto until = clock::now() + std::chrono::seconds(5);
    while (!Vantor::Persist::DataPersistManager::IsCompleted() && clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::fflush(nullptr);
    std::_Exit(code);
}
