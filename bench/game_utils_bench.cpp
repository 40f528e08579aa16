// Game utilities on the hot paths: the board lattice and picking under a point.
#include <benchmark/benchmark.h>

#include "engine/Assets.h"
#include "engine/Physics2D.h"
#include "engine/Player.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "game/GameUtils.h"

using namespace Engine;
using Zelk::Tarvo::Utils::GameUtils;

// 10^6 world positions to cells per iteration.
static void BM_MPosToGPosMillion(benchmark::State& state) {
    // The 1,000 points cover columns -10 to 26 and rows -10 to 17 (i = 999 gives column -10, row
    // 17), so negative cells are converted too. The small offset keeps each point off the exact
    // position GPosToMPos returned.
    std::vector<Vector2> points;
    for (int i = 0; i < 1000; ++i) {
        auto w = GameUtils::GPosToMPos(i % 37 - 10, i / 37 - 10);
        points.emplace_back(w.x + 0.1f, w.y - 0.05f);
    }
    for (auto _ : state) {
        // Summing the cells and handing the sum to DoNotOptimize keeps the conversions from being
        // dropped as unused work.
        int64_t sum = 0;
        for (int k = 0; k < 1000; ++k)
            for (const auto& p : points) {
                auto g = GameUtils::MPosToGPos(p);
                sum += g.x + g.y;
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_MPosToGPosMillion)->Unit(benchmark::kMillisecond);

// One pick over 256 overlapping entity objects (the whole hit buffer).
static void BM_GOUnderPos256Hits(benchmark::State& state) {
    Player::Reset();
    auto tex = std::make_shared<Texture2D>(100, 100);
    for (int i = 0; i < 256; ++i) {
        auto go = GameObject::Create("Item-" + std::to_string(i));
        // Positions differ by at most 0.255 in x and 0.006 in y, far less than the pick point
        // needs to separate them.
        go->transform()->setPosition({0.001f * i, 0.001f * (i % 7), 0});
        auto r = go->AddComponent<SpriteRenderer>();
        r->setSprite(Sprite::Create(tex, Rect(0, 0, 100, 100), {0.5f, 0.5f}));
        // Five sorting orders over 256 objects leave 51 sharing the highest one, so the order
        // alone does not single out a winner.
        r->setSortingOrder(i % 5);
        go->AddComponent<PolygonCollider2D>();
    }
    for (auto _ : state) benchmark::DoNotOptimize(GameUtils::GOUnderPos({0.1f, 0.1f}));
    Player::Reset();
}
BENCHMARK(BM_GOUnderPos256Hits)->Unit(benchmark::kMicrosecond);
