// The tween layer's frame step over many running value tweens.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/Tween.h"

namespace {

// `n` float tweens through a getter and a setter, long enough never to end; one
// iteration is one frame's step of all of them.
void BM_TweenStepRunning(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    Tween::TweenManager::ResetForTests();
    std::vector<float> values(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        float* v = &values[i];
        Tween::To([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 1e6f)->SetEase(Tween::Ease::OutQuad);
    }
    Tween::TweenManager::Update(0);  // the tweens start
    for (auto _ : state) Tween::TweenManager::Update(1.0f / 60);
    benchmark::DoNotOptimize(values.data());
    state.counters["tweens"] = static_cast<double>(Tween::TweenManager::ActiveCount());
    Tween::TweenManager::ResetForTests();
}
BENCHMARK(BM_TweenStepRunning)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
