// A fresh player for each test, with the engine's error lines collected in `errors`.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Debug.h"
#include "engine/Player.h"

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Player::Reset();
        Engine::Debug::SetHandler([this](Engine::LogSeverity s, std::string_view t) {
            if (s == Engine::LogSeverity::Error) errors.emplace_back(t);
        });
    }
    void TearDown() override {
        Engine::Debug::SetHandler(nullptr);
        Engine::Player::Reset();
    }
    std::vector<std::string> errors;
};
