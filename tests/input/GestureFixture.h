// Shared pieces of the gesture tests: an engine core that runs, a known dpi, a manager,
// and the callbacks written down as strings per frame.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "input/InputEventManager.h"
#include "support/EngineFixture.h"

namespace VantorTest {

using Engine::TouchInput;
using Engine::Vector2;

// 1/16 s: exact in binary, so the times below are exact.
constexpr double kDt = 0.0625;

inline std::string P(Vector2 v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%g,%g)", v.x, v.y);
    return buf;
}
inline std::string F(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%g)", v);
    return buf;
}

inline TouchInput T(int id, float x, float y, int tapCount = 1) { return {id, {x, y}, std::nullopt, tapCount}; }
inline TouchInput TRaw(int id, Vector2 pos, Vector2 raw, int tapCount) { return {id, pos, raw, tapCount}; }

// One frame of a timeline: the fingers during the frame and the callbacks it gives.
struct Step {
    std::vector<TouchInput> touches;
    std::string expect;
    double dt = kDt;
};

class GestureFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Vantor::Kandu::InputEvent::InputDpi::SetSource([] { return 160.0f; });
        StartCore();
        // After the reset above, which clears the beats.
        manager = std::make_unique<Vantor::Kandu::InputEvent::InputEventManager>();
    }
    void TearDown() override {
        manager.reset();
        Vantor::Kandu::InputEvent::InputDpi::SetSource(nullptr);
        EngineFixture::TearDown();
    }

    // A callback that writes `name` and its argument.
    auto Rec(std::string name) {
        return [this, name](Vector2 p) { calls.push_back(name + P(p)); };
    }
    auto RecF(std::string name) {
        return [this, name](float v) { calls.push_back(name + F(v)); };
    }

    // Runs one frame and gives its callbacks, space-separated.
    std::string Frame(double dt = kDt) {
        calls.clear();
        Engine::Player::Tick(dt);
        std::string out;
        for (auto& c : calls) out += (out.empty() ? "" : " ") + c;
        return out;
    }

    void RunTimeline(const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size(); ++i) {
            Engine::Input::SetTouches(steps[i].touches);
            EXPECT_EQ(Frame(steps[i].dt), steps[i].expect) << "frame " << i + 1;
        }
    }

    std::unique_ptr<Vantor::Kandu::InputEvent::InputEventManager> manager;
    std::vector<std::string> calls;
};

}  // namespace VantorTest
