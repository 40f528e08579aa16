// Frame loop, beats, event sources and the main-thread queue.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/EventSource.h"
#include "core/MainThreadCallback.h"
#include "core/VantorEngine.h"
#include "engine/Player.h"
#include "lite/Log.h"

using namespace Vantor::Kandu::Core;

namespace {
// Nearly all set-up happens before the timed loops, so most figures cover only the call under
// test. The player, the engine, the beats and the task queue are process-wide, so a benchmark that
// relies on them resets them first rather than trusting what the last one left. For the frame and
// queue benchmarks that means resetting the player and then the core, silencing the log and
// starting the engine again. The helper benchmarks further down do without the core and work on
// their own objects or values.
void FreshCore() {
    Engine::Player::Reset();
    VantorEngine::ResetForTests();
    Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
    VantorEngine::Start(true);
}
}  // namespace

// The host's own work in a frame with no subscribers and no actions (the engine
// layer's Tick included: it is what the frame costs end to end).
static void BM_EmptyFrame(benchmark::State& state) {
    FreshCore();
    for (auto _ : state) Engine::Player::Tick(1.0 / 60);
}
BENCHMARK(BM_EmptyFrame);

// Only the core's part of a frame: the next-frame check and the three beats.
static void BM_EmptyFrameCoreOnly(benchmark::State& state) {
    FreshCore();
    for (auto _ : state) VantorEngine::_onFrame();
}
BENCHMARK(BM_EmptyFrameCoreOnly);

static void BM_BeatHandlers(benchmark::State& state) {
    FreshCore();
    MainThreadCallback::ResetForTests();
    // The library calls this function several times while it settles the iteration count. Clearing
    // here makes the handlers added below the only ones, so each Invoke runs exactly as many as
    // the argument says.
    VantorEngine::BEAT_BY_FRAME.Clear();
    static int sink = 0;
    for (int i = 0; i < state.range(0); ++i) VantorEngine::BEAT_BY_FRAME += Vantor::Action([] { ++sink; });
    for (auto _ : state) VantorEngine::BEAT_BY_FRAME.Invoke();
    // One item is one handler call: 50 iterations with 1,000 handlers count as 50,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BeatHandlers)->Arg(100)->Arg(1000);

static void BM_EventSourceSend10(benchmark::State& state) {
    EventSource<int> src;
    static int sink = 0;
    for (int i = 0; i < 10; ++i) src.AddListener(Vantor::Delegate<void(int)>([](int v) { sink += v; }));
    for (auto _ : state) src.Send(1);
}
BENCHMARK(BM_EventSourceSend10);

// Four producers add as fast as they can while the main thread drains.
static void BM_MainThreadCallback4Producers(benchmark::State& state) {
    FreshCore();
    constexpr int kPerProducer = 250000;
    int64_t total = 0;
    for (auto _ : state) {
        // The tasks hold a reference to this counter, which dies with the iteration. That works
        // because the drain loop ends only after all 1,000,000 tasks have run. Relaxed order is
        // enough, since only the count is read.
        std::atomic<int> ran{0};
        std::vector<std::thread> producers;
        for (int t = 0; t < 4; ++t)
            producers.emplace_back([&] {
                for (int i = 0; i < kPerProducer; ++i) MainThreadCallback::Add([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
            });
        while (ran.load(std::memory_order_relaxed) < 4 * kPerProducer) MainThreadCallback::Drain();
        // The last task has run by now, but a producer may still be returning. Destroying a thread
        // that was not joined would end the process.
        for (auto& p : producers) p.join();
        total += 4 * kPerProducer;
    }
    state.SetItemsProcessed(total);
}
// Wall time is used because the main thread's CPU time would leave out the work of the producers.
BENCHMARK(BM_MainThreadCallback4Producers)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Engine-object, UI and geometry helpers ----

#include "core/ComparerSupport.h"
#include "core/KanduExtension.h"
#include "core/MathUtils.h"
#include "core/UIUtils.h"
#include "engine/Camera.h"

static void BM_KanduFind3LevelsAmong1000(benchmark::State& state) {
    Engine::Player::Reset();
    auto root = Engine::GameObject::Create("root");
    auto parent = root;
    for (int level = 0; level < 3; ++level) {
        std::shared_ptr<Engine::GameObject> last;
        // Only the last child of each level gets children of its own, so the tree holds 3,000
        // objects below the root and the path ends at the last sibling each time.
        for (int i = 0; i < 1000; ++i) last = Vantor::Kandu::KanduExtension::GetOrNewChild(parent, "n" + std::to_string(i));
        parent = last;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Vantor::Kandu::KanduExtension::Find(root, "n999/n999/n999"));
    Engine::Player::Reset();
}
BENCHMARK(BM_KanduFind3LevelsAmong1000);

static void BM_ColorToHex(benchmark::State& state) {
    Engine::Color c(0.2f, 0.4f, 0.6f, 0.8f);
    for (auto _ : state) benchmark::DoNotOptimize(Vantor::Kandu::Utils::UIUtils::ColorToHex(c));
}
BENCHMARK(BM_ColorToHex);

// The lattice a tilted perspective camera sees on the ground (about 2,000 points).
static void BM_ScreenToScenePoints(benchmark::State& state) {
    Engine::Player::Reset();
    auto go = Engine::GameObject::Create("cam");
    go->transform()->setPosition({0, 10, -10});
    go->transform()->setEulerAngles({45, 0, 0});
    auto cam = go->AddComponent<Engine::Camera>();
    size_t n = 0;
    for (auto _ : state) n = Vantor::Kandu::Utils::MathUtils::ScreenToScenePoints(*cam).size();
    state.counters["points"] = static_cast<double>(n);
    Engine::Player::Reset();
}
BENCHMARK(BM_ScreenToScenePoints)->Unit(benchmark::kMicrosecond);

static void BM_SafeSort1000(benchmark::State& state) {
    std::vector<int> base(1000);
    // 7919 shares no factor with 1000, so this gives every value from 0 to 999 once in a scattered
    // order: 0, 919, 838 and so on.
    for (int i = 0; i < 1000; ++i) base[i] = (i * 7919) % 1000;
    for (auto _ : state) {
        // The sort works in place, so each round needs a fresh copy; otherwise later rounds would
        // sort sorted data. The copy is part of the time.
        auto v = base;
        // The values stay within 0 to 999, so the subtraction cannot overflow.
        Vantor::Kandu::IL::ComparerSupport::Sort(v, [](int a, int b) { return a - b; });
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_SafeSort1000)->Unit(benchmark::kMicrosecond);
