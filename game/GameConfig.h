// The run's switches.
#pragma once

#include <cstdint>

#include "engine/Object.h"

namespace Zelk::Tarvo::Game {

class GameConfig {
public:
    static inline bool UseScv = true;
    static inline bool Guide = true;
    static inline bool LocalMode = false;

    static int32_t FrameRate() noexcept { return _frameRate; }
    // A new value also sets the engine's target frame rate (0 for values of 0 or less).
    static void SetFrameRate(int32_t value);

private:
    static inline int32_t _frameRate = 0;
};

// Copies the switches when created; nothing reads its fields.
class GameConfigCom : public Engine::Behaviour {
public:
    bool UseScv = GameConfig::UseScv;
    bool Guide = GameConfig::Guide;
    bool LocalMode = GameConfig::LocalMode;
    bool FixedFrameRate = false;
};

}  // namespace Zelk::Tarvo::Game
