// Smoke mode for the benchmark programs: with VANTOR_BENCH_SMOKE set (CI runs every
// program that way, so that none can rot), each benchmark runs once or for a moment, on
// small data. Its figures mean nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

namespace VantorBench {

inline bool Smoke() {
    static const bool on = std::getenv("VANTOR_BENCH_SMOKE") != nullptr;
    return on;
}
// A fixed iteration or repetition count, 1 in smoke mode.
inline int64_t Iters(int64_t n) { return Smoke() ? 1 : n; }
// A minimum run time in seconds, a moment in smoke mode.
inline double MinTime(double seconds) { return Smoke() ? 0.001 : seconds; }
// A data size, the smaller one in smoke mode.
template <class T>
inline T Size(T full, T smoke) { return Smoke() ? smoke : full; }

// For ->Apply(): one iteration in smoke mode, the library's own choice otherwise.
inline void Once(benchmark::internal::Benchmark* b) {
    if (Smoke()) b->Iterations(1);
}

}  // namespace VantorBench
