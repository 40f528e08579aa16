// The device's wall clock, in one place so that tests can set it.
#pragma once

#include <cstdint>
#include <optional>

namespace Vantor::Sys {

class SystemClock {
public:
    // Milliseconds since 1970-01-01 UTC.
    static int64_t UtcNowMs() noexcept;
    // 100-ns ticks since 0001-01-01 UTC.
    static int64_t UtcNowTicks() noexcept;
    // Tests: freeze the clock at `ms` (nullopt goes back to the real clock).
    static void SetFixedMs(std::optional<int64_t> ms) noexcept;
    // Tests: move the clock by `ms` (real or fixed).
    static void AdvanceMs(int64_t ms) noexcept;
    static constexpr int64_t kUnixEpochTicks = 621355968000000000LL;
};

// Small integer ids for threads (the main thread's id is kept by the engine core).
int32_t CurrentThreadId() noexcept;

}  // namespace Vantor::Sys
