// Outline effects over the triangle list of 1,000 glyphs (6 vertices each).
#include <benchmark/benchmark.h>

#include "ui/Effects.h"

using namespace Vantor::Kandu::UI::Effect;

namespace {

std::vector<Engine::UIVertex> Glyphs(int n) {
    std::vector<Engine::UIVertex> v(static_cast<size_t>(n) * 6);
    for (size_t i = 0; i < v.size(); ++i) {
        // Integer division puts the six vertices of a glyph on one row: vertex 13 lands at x = 1,
        // y = 2.
        v[i].position = Engine::Vector3(static_cast<float>(i % 6), static_cast<float>(i / 6), 0);
        v[i].color = {255, 255, 255, 255};
    }
    return v;
}

template <class Effect>
void BM_Outline(benchmark::State& state) {
    Effect e;
    const auto glyphs = Glyphs(static_cast<int>(state.range(0)));
    std::vector<Engine::UIVertex> v;
    for (auto _ : state) {
        // ModifyMesh works in place, so each iteration must start from the plain glyphs again;
        // this copy is part of the measured time.
        v = glyphs;
        e.ModifyMesh(v);
        benchmark::DoNotOptimize(v.data());
    }
    // Counts the vertices after the effect has run, not the input's.
    state.counters["vertices"] = static_cast<double>(v.size());
}
BENCHMARK(BM_Outline<CircleOutline>)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Outline<Outline8>)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
