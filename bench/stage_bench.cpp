// The 2D stage: the post-frame refresh of large trees (nothing dirty, one dirty
// subtree, every node renumbered), deep chains, picking over many colliders and
// message bubbling.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Assets.h"
#include "engine/Object.h"
#include "engine/Player.h"
#include "engine/Screen.h"
#include "lite/Log.h"
#include "stage/GameNode.h"
#include "stage/GameSprite.h"
#include "stage/GameStage.h"
#include "bench/BenchSmoke.h"

using namespace Vantor::Kandu::D2;
using Engine::Vector2;

namespace {

void FreshStage() {
    GameStage::ResetForTests();
    Engine::Player::Reset();
    Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::Error;
    Engine::LayerMask::SetLayerName(8, "2D");
    Engine::Screen::SetResolution(1080, 1920);
    GameStage::Current();
}

std::shared_ptr<Engine::Sprite> SpriteOf(int px) {
    static std::shared_ptr<Engine::Sprite> cache[2];
    auto& s = cache[px == 10 ? 0 : 1];
    if (!s) s = Engine::Sprite::Create(std::make_shared<Engine::Texture2D>(px, px), Engine::Rect(0, 0, px, px), {0.5f, 0.5f});
    return s;
}

// n sprites in groups of 100 (a top-level sprite with 99 children), spread over the stage.
std::vector<std::shared_ptr<GameSprite>> Groups(int n) {
    FreshStage();
    std::vector<std::shared_ptr<GameSprite>> tops;
    std::shared_ptr<GameSprite> top;
    for (int i = 0; i < n; ++i) {
        auto s = GameSprite::Create("s" + std::to_string(i));
        s->SetImage(SpriteOf(10));
        if (i % 100 == 0) {
            top = s;
            s->SetPos({static_cast<float>(i % 5000) / 10, static_cast<float>(i / 100) * 2});
            tops.push_back(s);
        } else {
            s->SetParent(top);
            s->SetPos({static_cast<float>(i % 10), static_cast<float>(i % 7)});
        }
    }
    GameStage::Current()->RefreshStage();
    return tops;
}

void BM_RefreshNothingDirty(benchmark::State& state) {
    auto tops = Groups(static_cast<int>(state.range(0)));
    auto stage = GameStage::Current();
    for (auto _ : state) stage->RefreshStage();
    state.SetLabel(std::to_string(state.range(0)) + " nodes");
    tops.clear();
    GameStage::ResetForTests();
}
BENCHMARK(BM_RefreshNothingDirty)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// One group of 100 moved: that subtree is placed again.
void BM_RefreshOneDirtySubtree(benchmark::State& state) {
    auto tops = Groups(static_cast<int>(state.range(0)));
    auto stage = GameStage::Current();
    auto g = tops[tops.size() / 2];
    float x = 0;
    for (auto _ : state) {
        g->SetX(x += 0.5f);
        stage->RefreshStage();
    }
    state.SetLabel(std::to_string(state.range(0)) + " nodes, 100 dirty");
    tops.clear();
    GameStage::ResetForTests();
}
BENCHMARK(BM_RefreshOneDirtySubtree)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// n top-level sprites; the first is moved to the end: the stage is dirty, every node
// is renumbered and placed again.
void BM_RefreshMoveFirstChild(benchmark::State& state) {
    FreshStage();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        auto s = GameSprite::Create("s" + std::to_string(i));
        s->SetImage(SpriteOf(10));
        s->SetPos({static_cast<float>(i % 75) * 7.5f, static_cast<float>(i / 75) * 7.5f});
    }
    auto stage = GameStage::Current();
    stage->RefreshStage();
    for (auto _ : state) {
        stage->MoveChild(stage->GetChild(0), n);
        stage->RefreshStage();
    }
    state.SetLabel(std::to_string(n) + " top-level sprites");
    GameStage::ResetForTests();
}
BENCHMARK(BM_RefreshMoveFirstChild)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

std::vector<std::shared_ptr<GameNode>> Chain(int depth) {
    FreshStage();
    std::vector<std::shared_ptr<GameNode>> chain;
    chain.push_back(GameDisplayNode::Create("c"));
    for (int i = 1; i < depth; ++i) {
        auto n = GameNode::Create("c" + std::to_string(i % 10));
        n->SetPos({1, 1});
        n->SetAngle(i % 3 == 0 ? 1.0f : 0.0f);
        n->SetParent(chain.back());
        chain.push_back(n);
    }
    GameStage::Current()->RefreshStage();
    return chain;
}

// The root of a chain moved: every level placed again (full names grow with depth).
void BM_DeepChainMoveRoot(benchmark::State& state) {
    auto chain = Chain(static_cast<int>(state.range(0)));
    auto stage = GameStage::Current();
    float x = 0;
    for (auto _ : state) {
        chain.front()->SetX(x += 1);
        stage->RefreshStage();
    }
    state.SetLabel(std::to_string(state.range(0)) + " deep");
    chain.clear();
    GameStage::ResetForTests();
}
BENCHMARK(BM_DeepChainMoveRoot)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A chain's leaf position read after its root moved (rebuilt from the root down).
void BM_DeepChainStagePosAfterMove(benchmark::State& state) {
    auto chain = Chain(static_cast<int>(state.range(0)));
    float x = 0;
    for (auto _ : state) {
        chain.front()->SetX(x += 1);
        benchmark::DoNotOptimize(chain.back()->StagePos());
    }
    state.SetLabel(std::to_string(state.range(0)) + " deep");
    chain.clear();
    GameStage::ResetForTests();
}
BENCHMARK(BM_DeepChainStagePosAfterMove)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A 10,000-deep chain built, refreshed, bubbled through and destroyed.
void BM_DeepChain10kLifecycle(benchmark::State& state) {
    for (auto _ : state) {
        auto chain = Chain(10000);
        chain.back()->SendMsg(std::make_shared<Vantor::Msg::MsgData>("deep"));
        chain.front()->Destroy();
        chain.clear();
    }
    GameStage::ResetForTests();
}
BENCHMARK(BM_DeepChain10kLifecycle)->Unit(benchmark::kMillisecond)->Iterations(VantorBench::Iters(3));

// Picking over 10,000 sprite colliders spread over the stage (each point under a few).
void BM_PickAmong10kColliders(benchmark::State& state) {
    FreshStage();
    for (int i = 0; i < 10000; ++i) {
        auto s = GameSprite::Create("p" + std::to_string(i));
        s->SetImage(SpriteOf(10));
        s->SetPos({static_cast<float>(i % 75) * 7.5f, static_cast<float>(i / 75) * 7.5f});
    }
    auto stage = GameStage::Current();
    stage->RefreshStage();
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> x(0, 1080), y(900, 1920);
    std::vector<Vector2> pts;
    for (int i = 0; i < 1024; ++i) pts.push_back({x(rng), y(rng)});
    stage->FindUnderPoint(pts[0]);  // files the colliders
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        auto n = stage->FindUnderPoint(pts[i++ & 1023]);
        hits += n != stage;
    }
    state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    GameStage::ResetForTests();
}
BENCHMARK(BM_PickAmong10kColliders)->Unit(benchmark::kMicrosecond);

// Hover tracking while pressed (the scheduler's call each frame) over the same field.
void BM_HoverAmong10kColliders(benchmark::State& state) {
    FreshStage();
    for (int i = 0; i < 10000; ++i) {
        auto s = GameSprite::Create("h" + std::to_string(i));
        s->SetImage(SpriteOf(10));
        s->SetPos({static_cast<float>(i % 75) * 7.5f, static_cast<float>(i / 75) * 7.5f});
    }
    auto stage = GameStage::Current();
    stage->RefreshStage();
    stage->onDown({300, 1500});
    float x = 0;
    for (auto _ : state) {
        stage->onDragMove({300 + (x += 0.37f), 1500});
        if (x > 600) x = 0;
        benchmark::DoNotOptimize(stage->OnFrame());
    }
    stage->onUp({300, 1500});
    GameStage::ResetForTests();
}
BENCHMARK(BM_HoverAmong10kColliders)->Unit(benchmark::kMicrosecond);

// Every node renumbered (so every collider's object moved in depth), then one pick:
// the pick re-files the moved colliders first.
void BM_PickAfterRenumbering10k(benchmark::State& state) {
    FreshStage();
    for (int i = 0; i < 10000; ++i) {
        auto s = GameSprite::Create("r" + std::to_string(i));
        s->SetImage(SpriteOf(10));
        s->SetPos({static_cast<float>(i % 75) * 7.5f, static_cast<float>(i / 75) * 7.5f});
    }
    auto stage = GameStage::Current();
    stage->RefreshStage();
    stage->FindUnderPoint({300, 1500});
    for (auto _ : state) {
        state.PauseTiming();
        stage->MoveChild(stage->GetChild(0), 10000);
        stage->RefreshStage();
        state.ResumeTiming();
        benchmark::DoNotOptimize(stage->FindUnderPoint({300, 1500}));
    }
    GameStage::ResetForTests();
}
BENCHMARK(BM_PickAfterRenumbering10k)->Unit(benchmark::kMicrosecond);

// A message sent to a node at depth d bubbles to the stage (one listener per level).
void BM_BubbleThroughDepth(benchmark::State& state) {
    auto chain = Chain(static_cast<int>(state.range(0)));
    int heard = 0;
    for (auto& n : chain) n->AddListener("m", [&heard](const Vantor::Msg::MsgDataPtr&) { ++heard; });
    auto msg = std::make_shared<Vantor::Msg::MsgData>("m");
    for (auto _ : state) chain.back()->SendMsg(msg);
    benchmark::DoNotOptimize(heard);
    chain.clear();
    GameStage::ResetForTests();
}
BENCHMARK(BM_BubbleThroughDepth)->Arg(1)->Arg(10)->Arg(50);

}  // namespace
