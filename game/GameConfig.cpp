/*
 * Passes a changed frame rate to the engine; repeating the stored value does nothing.
 */
#include "game/GameConfig.h"

#include "engine/Device.h"

namespace Zelk::Tarvo::Game {

void GameConfig::SetFrameRate(int32_t value) {
    if (value == _frameRate) return;
    _frameRate = value;
    Engine::AppInfo::Current().targetFrameRate = value > 0 ? value : 0;
}

}  // namespace Zelk::Tarvo::Game
