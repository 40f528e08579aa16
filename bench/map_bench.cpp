// Grid path finding: building the links of a 1024 x 1024 grid, and A* corner to corner
// per rule on generated maps with 20 % blockers (with the path's cost against the
// cheapest one over the same links).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include "map/Grid.h"
#include "map/MapFile.h"
#include "map/PathOracle.h"

using namespace Vantor::Kandu::Map;

namespace {

// Heap memory in use, in MB.
double HeapMB() { return static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd) / (1024.0 * 1024.0); }

void BM_GridInitLinks1024(benchmark::State& state) {
    const double before = HeapMB();
    Grid grid(1024, 1024);
    grid.initLinks(static_cast<int32_t>(state.range(0)));
    const double after = HeapMB();
    for (auto _ : state) {
        grid.initLinks(static_cast<int32_t>(state.range(0)));
        benchmark::ClobberMemory();
    }
    state.counters["grid_MB"] = after - before;
    state.SetLabel(state.range(0) == Grid::TYPE_4_DIR ? "4-dir" : state.range(0) == Grid::TYPE_8_DIR ? "8-dir" : "x-dir");
}
BENCHMARK(BM_GridInitLinks1024)->Arg(Grid::TYPE_4_DIR)->Arg(Grid::TYPE_8_DIR)->Unit(benchmark::kMillisecond);

// A seeded map of the size with 20 % blockers whose two corners are open and joined
// under the rule (the first such seed).
std::shared_ptr<Grid> Blocked(int32_t size, int32_t rule) {
    for (uint64_t seed = 1;; ++seed) {
        MapData m = MapFile::RandomBlockers(size, size, 0.2, seed * 1000 + static_cast<uint64_t>(size));
        m.cells.front() = '.';
        m.cells.back() = '.';
        auto grid = m.ToGrid(rule);
        if (seed == 50 || VantorTest::CheapestCost(*grid, grid->getNode(0, 0), grid->getNode(size - 1, size - 1)) <
                              std::numeric_limits<double>::infinity())
            return grid;
    }
}

void BM_FindPathCornerToCorner(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    const auto rule = static_cast<int32_t>(state.range(1));
    auto grid = Blocked(size, rule);
    AStar a(grid);
    a.setStartNode(0, 0);
    a.setEndNode(size - 1, size - 1);
    if (!a.findPath()) {
        state.SkipWithError("no path on this map");
        return;
    }
    const double cost = VantorTest::PathCost(*grid, *a.path());
    const double best = VantorTest::CheapestCost(*grid, grid->getNode(0, 0), grid->getNode(size - 1, size - 1));
    for (auto _ : state) benchmark::DoNotOptimize(a.findPath());
    state.counters["points"] = static_cast<double>(a.path()->size());
    state.counters["cost_ratio"] = cost / best;
    state.SetLabel(rule == Grid::TYPE_4_DIR ? "4-dir" : rule == Grid::TYPE_8_DIR ? "8-dir" : "x-dir");
}
BENCHMARK(BM_FindPathCornerToCorner)
    ->ArgsProduct({{256, 512, 1024}, {Grid::TYPE_4_DIR, Grid::TYPE_8_DIR, Grid::TYPE_X_DIR}})
    ->Unit(benchmark::kMillisecond);

void BM_FloydCornerToCorner1024(benchmark::State& state) {
    auto grid = Blocked(1024, Grid::TYPE_8_DIR);
    AStar a(grid);
    a.setStartNode(0, 0);
    a.setEndNode(1023, 1023);
    if (!a.findPath()) {
        state.SkipWithError("no path on this map");
        return;
    }
    for (auto _ : state) a.floyd();
    state.counters["points"] = static_cast<double>(a.floydPath()->size());
}
BENCHMARK(BM_FloydCornerToCorner1024)->Unit(benchmark::kMillisecond);

}  // namespace
