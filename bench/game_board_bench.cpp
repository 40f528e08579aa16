// The merge board: ring searches with findAll on a 512 x 512 board per footprint size,
// a far search without findAll, and one flood fill over a single 512 x 512 cluster.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "game/MergeMap.h"
#include "bench/BenchSmoke.h"

using namespace Zelk::Tarvo::Data;
using Zelk::Tarvo::Utils::MapUtils;

namespace {

// Each benchmark builds an open square board of 512 by 512, or 262,144 cells, and times one query
// on it. The searches and fills repeat their query on a single board that is prepared once, before
// the loop. The state check gets a new board each round instead, with the timer stopped while the
// board is made and freed. Here every cell is created and opened, so a benchmark only has to add
// items or close cells.
std::unique_ptr<MergeMap> OpenBoard(int32_t side) {
    auto m = std::make_unique<MergeMap>(side, side);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) m->InitGrid(x, y, 0, 0, 0)->State = MergeGridState::Open;
    return m;
}

ItemRef Item(std::string id) { return std::make_shared<MergeItem>(MergeItem{std::move(id), nullptr}); }

const GridRule kEmpty = [](const MergeGrid* g) { return MapUtils::IsEmptyGrid(g); };

void BM_FindGridsFindAll512(benchmark::State& state) {
    auto m = OpenBoard(512);
    const int32_t s = static_cast<int32_t>(state.range(0));
    size_t found = 0;
    for (auto _ : state) {
        auto r = m->FindGrids({256, 256}, {s, s}, kEmpty, 0, true, true);
        // The search may return nothing, which counts as zero footprints.
        found = r ? r->size() : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["footprints"] = static_cast<double>(found);
    state.SetLabel(std::to_string(s) + "x" + std::to_string(s) + ", sorted");
}
BENCHMARK(BM_FindGridsFindAll512)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// A board full of items but for a corner: the search rings out 256 times.
void BM_FindGridsFar512(benchmark::State& state) {
    auto m = OpenBoard(512);
    const int32_t s = static_cast<int32_t>(state.range(0));
    // Every cell gets an item except the s by s block in the far corner, so exactly one footprint
    // of that size is free. For s = 2 the empty cells are those with x and y both 510 or 511. The
    // text number x + y * 512 is unique per cell: cell (3, 2) gets 1027.
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 0; x < 512; ++x)
            if (x < 512 - s || y < 512 - s) m->GetGrid(x, y)->SetItem(Item(std::to_string(x + y * 512)), 1, 1);
    for (auto _ : state) benchmark::DoNotOptimize(m->FindGrids({256, 256}, {s, s}, kEmpty));
    state.SetLabel(std::to_string(s) + "x" + std::to_string(s));
}
BENCHMARK(BM_FindGridsFar512)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_FloodFillOneCluster512(benchmark::State& state) {
    auto m = OpenBoard(512);
    // All cells share the number 9 but hold separate items, so the fill has to visit each of them,
    // starting from the corner.
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 0; x < 512; ++x) m->GetGrid(x, y)->SetItem(Item(std::to_string(x + y * 512)), 9, 1);
    // This item is never placed on the board, so it is none of the items the fill meets.
    auto other = Item("none");
    size_t n = 0;
    for (auto _ : state) {
        auto t = m->FindAdjacentItems(0, 0, 9, other);
        n = t ? t->size() : 0;
        benchmark::DoNotOptimize(n);
    }
    state.counters["entities"] = static_cast<double>(n);
}
BENCHMARK(BM_FloodFillOneCluster512)->Unit(benchmark::kMillisecond);

// Random ids 1..8 on every cell: many small clusters, each filled once.
void BM_ByCountRandomIds512(benchmark::State& state) {
    auto m = OpenBoard(512);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 0; x < 512; ++x) {
            // The seed is fixed, so every run gets the same board. The unsigned arithmetic wraps
            // at 2^32 by design. The first step gives 87,628,868.
            seed = seed * 1664525u + 1013904223u;
            // The top three bits give 0 to 7, and adding one gives 1 to 8; the first cell gets 1.
            // High bits are used because the low bits of such a generator repeat after short
            // periods.
            m->GetGrid(x, y)->SetItem(Item(std::to_string(x + y * 512)), 1 + static_cast<int32_t>(seed >> 29), 1);
        }
    size_t clusters = 0;
    for (auto _ : state) {
        clusters = m->FindAdjacentItemsByCount(3).size();
        benchmark::DoNotOptimize(clusters);
    }
    state.counters["clusters"] = static_cast<double>(clusters);
}
BENCHMARK(BM_ByCountRandomIds512)->Unit(benchmark::kMillisecond);

void BM_CheckStateWholeBoard512(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto m = OpenBoard(512);
        std::vector<int32_t> pairs;
        for (int32_t y = 0; y < 512; ++y)
            for (int32_t x = 0; x < 512; ++x) {
                m->GetGrid(x, y)->State = MergeGridState::Close;
                // The list is flat, x before y for each cell, so it starts 0, 0, 1, 0 and ends
                // with 524,288 numbers.
                pairs.insert(pairs.end(), {x, y});
            }
        m->InitGroup(1, pairs)->State = MergeGridGroupState::Open;
        // This comes after the loop that closes every cell, leaving one open cell in a closed
        // board.
        m->GetGrid(0, 0)->State = MergeGridState::Open;
        state.ResumeTiming();
        benchmark::DoNotOptimize(m->CheckState().size());
        state.PauseTiming();
        // The board is freed here, with the timer stopped. Left to the end of the loop body,
        // freeing it would be timed.
        m.reset();
        state.ResumeTiming();
    }
}
// The count is fixed because the library chooses its own from the timed part alone, and the
// untimed building of a board each round could then make the run very long.
BENCHMARK(BM_CheckStateWholeBoard512)->Unit(benchmark::kMillisecond)->Iterations(VantorBench::Iters(5));

}  // namespace
