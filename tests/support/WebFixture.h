// Engine fixture for tests of the web layer: the engine core started, the settings
// with the web layer's waits scaled down (2,000 ms -> 40 ms, 30,000 ms -> 600 ms), a
// temporary folder as data and packaged folder, and frames stepped until a condition.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "engine/Application.h"
#include "lite/Settings.h"
#include "support/EngineFixture.h"
#include "support/ExternalTools.h"

namespace VantorTest {

class WebFixture : public EngineFixture {
protected:
    static constexpr double kTimeScale = 0.02 * kWaitFactor;

    void SetUp() override {
        EngineFixture::SetUp();
        auto s = Vantor::Kandu::Net::Settings::Defaults();
        s.TimeScale = kTimeScale;
        Vantor::Kandu::Net::Settings::SetCurrent(s);
        std::random_device rd;
        tmp = std::filesystem::temp_directory_path() / ("vantor_web_" + std::to_string(rd()) + std::to_string(::getpid()));
        std::filesystem::create_directories(tmp / "data");
        std::filesystem::create_directories(tmp / "streaming");
        Engine::Application::SetDataFolder((tmp / "data").string());
        Engine::Application::SetPackagedFolder((tmp / "streaming").string());
        StartCore();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        Vantor::Kandu::Net::Settings::SetCurrent(Vantor::Kandu::Net::Settings::Defaults());
        std::error_code ec;
        std::filesystem::remove_all(tmp, ec);
    }

    // Steps frames (with a short real pause each) until done() holds; false after
    // `seconds` of real time.
    template <class Done>
    bool RunUntil(Done done, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    static void WriteText(const std::filesystem::path& p, const std::string& text) { WriteFileText(p, text); }
    static std::string ReadText(const std::filesystem::path& p) { return ReadFileText(p); }

    std::filesystem::path tmp;
};

}  // namespace VantorTest
