// Resource manager hot paths: a load of an asset already loaded from its bundle, with
// the name normalised on the way, and a texture cache hit.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/AssetBundle.h"
#include "engine/AssetBundleBuilder.h"
#include "lite/Log.h"
#include "res/AssetBundleSource.h"
#include "res/ResManager.h"

using namespace Vantor::Kandu::Res;

namespace {

struct Mounted {
    std::shared_ptr<Source::AssetBundleSource> source = std::make_shared<Source::AssetBundleSource>();
    // Built from source, which must stay declared above it because members are initialised in
    // declaration order.
    ResManager res{source};
    std::vector<std::string> names;

    Mounted() {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        Engine::AssetBundleBuilder b("bench");
        for (int i = 0; i < 2000; ++i) {
            // Stored as assets/ui/panels/Item_7.bytes but requested as UI/Panels/Item_7.bytes, so
            // finding it depends on the name being normalised.
            b.AddTextAsset("assets/ui/panels/Item_" + std::to_string(i) + ".bytes", {'x'});
            names.push_back("UI/Panels/Item_" + std::to_string(i) + ".bytes");
        }
        Engine::Texture2D tex(16, 16);
        b.AddTexture("assets/ui/icon.png", tex.EncodeToPNG());
        source->AddAssetBundle("bench", Engine::AssetBundle::LoadFromMemory(b.Build()));
        // Loads all 2,000 once, so the timed loops ask for assets already loaded.
        for (auto& n : names) res.Load(n, Engine::AssetType::Of<Engine::TextAsset>());
    }
};

Mounted& M() {
    // Built on the first call, which the benchmarks make before their timed loops, so building the
    // bundle is not measured.
    static Mounted m;
    return m;
}

void BM_ResManagerLoadCached(benchmark::State& state) {
    auto& m = M();
    const auto& type = Engine::AssetType::Of<Engine::TextAsset>();
    size_t i = 0;
    for (auto _ : state) {
        auto obj = m.res.Load(m.names[i], type);
        benchmark::DoNotOptimize(obj);
        // Wraps with a compare instead of a division, keeping the loop's own cost small.
        if (++i == m.names.size()) i = 0;
    }
}
BENCHMARK(BM_ResManagerLoadCached);

void BM_ResManagerLoadCachedBareName(benchmark::State& state) {
    auto& m = M();
    const auto& type = Engine::AssetType::Of<Engine::Object>();
    for (auto _ : state) {
        // No folder, no extension and the base Object type, where the benchmark above passes a
        // longer path and the exact type.
        auto obj = m.res.Load("item_42", type);
        benchmark::DoNotOptimize(obj);
    }
}
BENCHMARK(BM_ResManagerLoadCachedBareName);

void BM_NormalizeName(benchmark::State& state) {
    for (auto _ : state) {
        auto n = ResManager::NormalizeName("UI/Panels/Item_1234.bytes");
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_NormalizeName);

void BM_LoadTexture2DDataCacheHit(benchmark::State& state) {
    auto& m = M();
    // This first load is untimed and its result stays held through the loop, so the timed calls
    // repeat a request already served.
    auto keep = m.res.LoadTexture2DData("icon");
    for (auto _ : state) {
        auto t = m.res.LoadTexture2DData("icon");
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_LoadTexture2DDataCacheHit);

}  // namespace
