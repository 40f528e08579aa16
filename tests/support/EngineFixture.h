// A fresh engine layer and engine core for each test, with the log captured.
#pragma once

#include <gtest/gtest.h>

#include "core/GameTime.h"
#include "core/VantorEngine.h"
#include "engine/Debug.h"
#include "engine/Player.h"
#include "lite/SystemClock.h"
#include "support/LogCapture.h"

namespace VantorTest {

// The sanitizer builds run several times slower: waits that tests scale down (the web
// layer's stall and retry times) are scaled down less there, so a loaded machine does not
// turn a slow answer into a stall.
#ifdef VANTOR_SANITIZED
inline constexpr double kWaitFactor = 5.0;
#else
inline constexpr double kWaitFactor = 1.0;
#endif

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Player::Reset();
        Vantor::Kandu::Core::VantorEngine::ResetForTests();
        Vantor::Kandu::Core::GameTime::ResetForTests();
        Engine::Debug::SetHandler([this](Engine::LogSeverity s, std::string_view t) {
            if (s == Engine::LogSeverity::Error) engineErrors.emplace_back(t);
        });
    }
    void TearDown() override {
        Engine::Debug::SetHandler(nullptr);
        Engine::Player::Reset();
        Vantor::Kandu::Core::VantorEngine::ResetForTests();
        Vantor::Sys::SystemClock::SetFixedMs(std::nullopt);
    }
    // Starts the core and runs `frames` frames of `dt` seconds.
    void StartCore(bool develop = true) { Vantor::Kandu::Core::VantorEngine::Start(develop); }
    void Frames(int n, double dt = 1.0 / 60) { Engine::Player::RunFrames(n, dt); }

    LogCapture log;
    std::vector<std::string> engineErrors;
};

}  // namespace VantorTest
