// Drop tables: 10^6 draws from tables of 5, 50 and 500 options, and a set with a fill.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/Random.h"
#include "game/DropTable.h"

using namespace Zelk::Tarvo::Data::Drop;

namespace {

// The cost of drawing is timed on tables whose options and weights come as parallel lists split by
// bars, so both lists need the same number of entries. The tables are built before the loop, and
// only Execute is timed.
void BM_DropDrawsMillion(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string items, weights;
    for (int i = 0; i < n; ++i) {
        // The first entry has no bar before it: three options give "item0|item1|item2" with
        // weights "1|2|3". Weights run from 1 to 7 and repeat.
        items += (i ? "|item" : "item") + std::to_string(i);
        weights += (i ? "|" : "") + std::to_string(1 + i % 7);
    }
    DropTable t(items, weights, "1000000");
    // A fixed seed makes the draws the same in every run.
    Engine::Random::InitState(5);
    for (auto _ : state) benchmark::DoNotOptimize(t.Execute().size());
    state.SetLabel(std::to_string(n) + " options, 10^6 draws");
}
BENCHMARK(BM_DropDrawsMillion)->Arg(5)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_DropSetWithFill(benchmark::State& state) {
    DropTableSet set;
    set.Add("coin|gem|star", "5|2|1", std::string_view("1;3")).AddFill("dust|sand", "1|1", 10);
    for (auto _ : state) benchmark::DoNotOptimize(set.Execute().result);
}
BENCHMARK(BM_DropSetWithFill);

}  // namespace
