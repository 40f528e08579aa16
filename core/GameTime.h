// The game's clock in epoch milliseconds: a base plus the engine's real time since start.
#pragma once

#include <cstdint>

namespace Vantor::Kandu::Core {

class GameTime {
public:
    static int64_t GetMSTimeStamp();
    static int32_t GetTimeStamp();
    // Moves the base onto a server time; `triggerTime` is the device time at which the
    // request that brought it was sent. Changes under 5,000 ms are ignored unless forced.
    static void Adjust(int64_t time, int64_t triggerTime, bool force);
    static int64_t BaseTime();
    // Real time since start in whole milliseconds.
    static int64_t RealMs();
    static void ResetForTests();
};

}  // namespace Vantor::Kandu::Core
