// The game's clock in epoch milliseconds: a base plus the engine's real time since start.
#pragma once

#include <cstdint>

namespace Vantor::Kandu::Core {

class GameTime {
public:
    static int64_t GetMSTimeStamp();
    static int32_t GetTimeStamp();
    // The last local midnight of the clock's time, in epoch ms.
    static int64_t GetTodayZeroMSTimeStamp();
    // GetTodayZeroMSTimeStamp() + one day (86,400,000 ms), also across a daylight-saving change.
    static int64_t GetTomorrowZeroMSTimeStamp();
    // The next moment after the clock's time at which the local clock shows hour:minute:second.
    static int64_t GetNextMSTimeStamp(int32_t hour, int32_t minute, int32_t second);
    // Moves the base onto a server time; `triggerTime` is the device time at which the
    // request that brought it was sent. Changes under 5,000 ms are ignored unless forced.
    static void Adjust(int64_t time, int64_t triggerTime, bool force);
    static int64_t BaseTime();
    // Real time since start in whole milliseconds.
    static int64_t RealMs();
    static void ResetForTests();
};

}  // namespace Vantor::Kandu::Core
