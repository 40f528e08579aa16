/*
 * Keeps a sliding window of frame rates and publishes its mean.
 */
#include "game/FPSCom.h"

#include <cmath>

namespace Zelk::Tarvo::Com {

void FPSCom::Tick(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    fpsList.push_back(1.0f / dt);
    while (fpsList.size() > static_cast<size_t>(frames < 1 ? 1 : frames)) fpsList.pop_front();
    double sum = 0;
    for (float f : fpsList) sum += f;
    fps = static_cast<float>(sum / static_cast<double>(fpsList.size()));
    // Adding 0.5 before the cast rounds to nearest: 59.6 becomes 60.
    FPS = static_cast<int32_t>(fps + 0.5f);
}

}  // namespace Zelk::Tarvo::Com
