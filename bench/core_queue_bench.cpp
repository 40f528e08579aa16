// The main-thread queue under four producers, sustained: 10^8 tasks in one process,
// the rate over each tenth of the run, and the allocations made per task once warm.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "core/MainThreadCallback.h"
#include "bench/BenchSmoke.h"

using Vantor::Kandu::Core::MainThreadCallback;

namespace {
std::atomic<int64_t> g_allocs{0};
}  // namespace

// Every allocation of the process is counted, so the count per task can be read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {
using Clock = std::chrono::steady_clock;

// What the tasks update as they run (on the draining thread only).
struct Progress {
    int64_t ran = 0;
    int64_t tenth = 1;
    int64_t nextMark = 1;
    Clock::time_point windowStart;
    double minWindow = 1e300;
    int64_t allocsAtHalf = -1;
    int64_t half = 0;
    void Step() {
        if (++ran < nextMark) return;
        const auto now = Clock::now();
        const double w = static_cast<double>(tenth) / std::chrono::duration<double>(now - windowStart).count();
        if (std::getenv("QUEUE_WINDOWS")) std::fprintf(stderr, "tenth %.2f M/s, allocations so far %lld\n", w / 1e6, static_cast<long long>(g_allocs.load()));
        minWindow = std::min(minWindow, w);
        windowStart = now;
        nextMark += tenth;
        if (allocsAtHalf < 0 && ran >= half) allocsAtHalf = g_allocs.load();
    }
};
}  // namespace

// Arg: total tasks, split over four producers that add as fast as they can while this
// thread drains. Reported: the mean rate, the lowest rate over a tenth of the run, and
// the allocations per task over the second half.
static void BM_MainThreadQueueSustained(benchmark::State& state) {
    const int64_t perProducer = state.range(0) / 4;
    const int64_t total = 4 * perProducer;
    Progress p;
    double mean = 0, allocsPerTask = 0;
    for (auto _ : state) {
        MainThreadCallback::ResetForTests();
        p = Progress{};
        p.tenth = std::max<int64_t>(1, total / 10);
        p.nextMark = p.tenth;
        p.half = total / 2;
        std::vector<std::thread> producers;
        const auto t0 = Clock::now();
        p.windowStart = t0;
        for (int t = 0; t < 4; ++t)
            producers.emplace_back([&p, perProducer] {
                for (int64_t i = 0; i < perProducer; ++i) MainThreadCallback::Add([&p] { p.Step(); });
            });
        while (p.ran < total) MainThreadCallback::Drain();
        const auto t1 = Clock::now();
        for (auto& t : producers) t.join();
        mean = static_cast<double>(total) / std::chrono::duration<double>(t1 - t0).count();
        allocsPerTask = static_cast<double>(g_allocs.load() - p.allocsAtHalf) / static_cast<double>(total - p.half);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["mean_Mps"] = mean / 1e6;
    state.counters["min_tenth_Mps"] = p.minWindow / 1e6;
    state.counters["allocs_per_task_2nd_half"] = allocsPerTask;
    state.SetItemsProcessed(state.iterations() * total);
    MainThreadCallback::ResetForTests();
}
BENCHMARK(BM_MainThreadQueueSustained)->Arg(1'000'000)->Arg(VantorBench::Size<int64_t>(100'000'000, 1'000'000))->Iterations(VantorBench::Iters(1))->UseManualTime()->Unit(benchmark::kMillisecond);
