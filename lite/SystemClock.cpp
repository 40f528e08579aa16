/*
 * Reports the current time as 100-ns ticks and gives each thread a small id. Ticks come from the
 * system clock or a frozen value, with a shared offset added last. The millisecond form is derived
 * from the ticks.
 */
#include "lite/SystemClock.h"

#include <atomic>
#include <chrono>

namespace Vantor::Sys {

namespace {
std::atomic<bool> g_fixed{false};
std::atomic<int64_t> g_fixedMs{0};
std::atomic<int64_t> g_offsetTicks{0};
std::atomic<int32_t> g_nextThreadId{1};

int64_t RealTicks() noexcept {
    using namespace std::chrono;
    auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return ns / 100 + SystemClock::kUnixEpochTicks;
}
}  // namespace

int64_t SystemClock::UtcNowTicks() noexcept {
    int64_t base = g_fixed.load(std::memory_order_acquire) ? g_fixedMs.load() * 10000 + kUnixEpochTicks : RealTicks();
    return base + g_offsetTicks.load(std::memory_order_relaxed);
}

int64_t SystemClock::UtcNowMs() noexcept { return (UtcNowTicks() - kUnixEpochTicks) / 10000; }

void SystemClock::SetFixedMs(std::optional<int64_t> ms) noexcept {
    g_offsetTicks.store(0);
    if (ms) {
        g_fixedMs.store(*ms);
        // Set after g_fixedMs, so a reader that sees the flag also sees the value.
        g_fixed.store(true, std::memory_order_release);
    } else {
        g_fixed.store(false, std::memory_order_release);
    }
}

void SystemClock::AdvanceMs(int64_t ms) noexcept { g_offsetTicks.fetch_add(ms * 10000); }

int32_t CurrentThreadId() noexcept {
    thread_local int32_t id = g_nextThreadId.fetch_add(1);
    return id;
}

}  // namespace Vantor::Sys
