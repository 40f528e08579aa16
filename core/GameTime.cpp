/*
 * Keeps a clock as a base offset plus the engine's running time, so after the first use only
 * Adjust shifts it against the engine. The base comes from the system's UTC clock on first use,
 * and day and hour queries convert the reading to local time before TimeUtils does the calendar
 * work.
 */
#include "core/GameTime.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/Time.h"
#include "lite/Log.h"
#include "lite/SystemClock.h"
#include "lite/TimeUtils.h"

namespace Vantor::Kandu::Core {

namespace {
bool g_inited = false;
int64_t g_base = 0;

void EnsureInit() {
    if (g_inited) return;
    g_inited = true;
    // With UTC at 1,000,000 and 4,000 ms of running time the base is 996,000; at 5,000 ms the
    // clock reads 1,001,000.
    g_base = Vantor::Sys::SystemClock::UtcNowMs() - GameTime::RealMs();
}
}  // namespace

// Whole milliseconds in double precision: exact for centuries of run time.
int64_t GameTime::RealMs() { return static_cast<int64_t>(std::floor(Engine::Time::timeSinceStart() * 1000.0)); }

int64_t GameTime::BaseTime() {
    EnsureInit();
    return g_base;
}

int64_t GameTime::GetMSTimeStamp() {
    EnsureInit();
    return g_base + RealMs();
}

int32_t GameTime::GetTimeStamp() { return static_cast<int32_t>(GetMSTimeStamp() / 1000); }

int64_t GameTime::GetTodayZeroMSTimeStamp() {
    using Vantor::Utils::TimeUtils;
    return TimeUtils::GetDayZeroMSTimeStamp(TimeUtils::MSTimeStamp2Local(GetMSTimeStamp()));
}

int64_t GameTime::GetTomorrowZeroMSTimeStamp() { return GetTodayZeroMSTimeStamp() + Vantor::Utils::TimeUtils::OneDayMS; }

int64_t GameTime::GetNextMSTimeStamp(int32_t hour, int32_t minute, int32_t second) {
    using Vantor::Utils::TimeUtils;
    return TimeUtils::GetNextMSTimeStamp(TimeUtils::MSTimeStamp2Local(GetMSTimeStamp()), hour, minute, second);
}

void GameTime::Adjust(int64_t time, int64_t triggerTime, bool force) {
    EnsureInit();
    // A positive triggerTime is a UTC moment and becomes half the time elapsed since it: 1,000
    // seen at 1,200 adds 100 ms to time.
    if (triggerTime > 0) triggerTime = (Vantor::Sys::SystemClock::UtcNowMs() - triggerTime) / 2;
    int64_t next = time + triggerTime - RealMs();
    // Without force, a shift under 5,000 ms either way is dropped; exactly 5,000 is applied.
    if (!force && std::llabs(next - g_base) < 5000) return;
    if (Vantor::Sys::Log::DebugEnabled()) {
        Vantor::Sys::Log::Debug(fmt::format("Adjust localtime : {} -> {} ({}), Time : {}, TriggerTime : {}", g_base,
                                            next, static_cast<float>(next - g_base) / 1000.0f, time, triggerTime));
    }
    g_base = next;
}

// Clearing the flag is enough, since the next EnsureInit overwrites the base.
void GameTime::ResetForTests() { g_inited = false; }

}  // namespace Vantor::Kandu::Core
