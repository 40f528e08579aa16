// Engine object model: path lookups among many siblings and world placement reads.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/Player.h"
#include "engine/Transform.h"

using namespace Engine;

namespace {
// Three levels of 1,000 children each along the path n999/n999/n999 (the last child of
// each level, the worst place for a walk over the children).
std::shared_ptr<GameObject> WideTree() {
    Player::Reset();
    auto root = GameObject::Create("root");
    auto parent = root;
    for (int level = 0; level < 3; ++level) {
        std::shared_ptr<GameObject> last;
        for (int i = 0; i < 1000; ++i) {
            auto go = GameObject::Create("n" + std::to_string(i));
            go->SetParent(parent, false);
            last = go;
        }
        parent = last;
    }
    return root;
}

std::shared_ptr<GameObject> Chain(int depth) {
    Player::Reset();
    auto go = GameObject::Create("d0");
    auto top = go;
    for (int i = 1; i < depth; ++i) {
        auto c = GameObject::Create("d" + std::to_string(i));
        c->SetParent(go, false);
        c->transform()->setLocalPosition({1, 2, 3});
        c->transform()->setLocalAngles({0, 0, 10});
        go = c;
    }
    return go;
}
}  // namespace

static void BM_PathLookup3LevelsAmong1000(benchmark::State& state) {
    auto root = WideTree();
    auto tf = root->transform();
    for (auto _ : state) benchmark::DoNotOptimize(tf->Find("n999/n999/n999"));
    if (!tf->Find("n999/n999/n999")) state.SkipWithError("lookup failed");
    Player::Reset();
}
BENCHMARK(BM_PathLookup3LevelsAmong1000);

static void BM_WorldPositionRead10Deep(benchmark::State& state) {
    auto leaf = Chain(10);
    auto tf = leaf->transform();
    benchmark::DoNotOptimize(tf->position());
    for (auto _ : state) benchmark::DoNotOptimize(tf->position());
    Player::Reset();
}
BENCHMARK(BM_WorldPositionRead10Deep);

// The same read after the root moved each time: the whole chain is rebuilt.
static void BM_WorldPositionRead10DeepAfterRootMove(benchmark::State& state) {
    auto leaf = Chain(10);
    auto tf = leaf->transform();
    auto root = tf->root();
    float x = 0;
    for (auto _ : state) {
        root->setLocalPosition({x += 1, 0, 0});
        benchmark::DoNotOptimize(tf->position());
    }
    Player::Reset();
}
BENCHMARK(BM_WorldPositionRead10DeepAfterRootMove);

static void BM_GlobalFindAmong3000(benchmark::State& state) {
    auto root = WideTree();
    for (auto _ : state) benchmark::DoNotOptimize(GameObject::Find("n999/n999/n999"));
    Player::Reset();
}
BENCHMARK(BM_GlobalFindAmong3000)->Unit(benchmark::kMicrosecond);
