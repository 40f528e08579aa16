// The entity model's hot paths: a component look-up by type, making a host component,
// a message to 100 host listeners, and destroying 10,000 entities by id prefix.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "EntityBindingsGen.h"

#include "engine/Player.h"
#include "entity/Coms.h"
#include "entity/GameEntity.h"
#include "lite/Log.h"
#include "script/ScriptRuntime.h"
#include "script/ScrivoEnv.h"

namespace {

using Vantor::Kandu::Entity::ComType;
using Vantor::Kandu::Entity::GameEntity;
using Vantor::Kandu::Entity::GameEntityPtr;
using Vantor::Kandu::Entity::Com::AEntityCom;

// Plain host components, each its own type under the shared AEntityCom base.
template <int N>
class BenchCom final : public AEntityCom {
public:
    static const ComType& Type() {
        static const ComType& t = ComType::Register<BenchCom<N>>("Bench.Com" + std::to_string(N), &AEntityCom::Type());
        return t;
    }
    void OnDestroy() override {}
};

void Quiet() {
    static bool once = [] {
        Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::None;
        return true;
    }();
    (void)once;
}

GameEntityPtr FiveComs(const std::string& id) {
    auto e = GameEntity::New(id);
    e->NewCom<BenchCom<0>>();
    e->NewCom<BenchCom<1>>();
    e->NewCom<BenchCom<2>>();
    e->NewCom<BenchCom<3>>();
    e->NewCom<BenchCom<4>>();
    return e;
}

// GetCom by type (the last of five components).
void BM_EntityGetComOfFive(benchmark::State& state) {
    Quiet();
    auto e = FiveComs("bench_get");
    const ComType& t = BenchCom<4>::Type();
    for (auto _ : state) benchmark::DoNotOptimize(e->GetCom(t));
    e->Destroy();
}
BENCHMARK(BM_EntityGetComOfFive);

// The typed form (the look-up and the cast).
void BM_EntityGetComTyped(benchmark::State& state) {
    Quiet();
    auto e = FiveComs("bench_get_typed");
    for (auto _ : state) benchmark::DoNotOptimize(e->GetCom<BenchCom<2>>());
    e->Destroy();
}
BENCHMARK(BM_EntityGetComTyped);

// NewCom of a host component on an entity that has none yet: 1,000 entities a round,
// made and destroyed outside the timing; the figure per component is "per_NewCom".
void BM_EntityNewCom(benchmark::State& state) {
    Quiet();
    constexpr int kBatch = 1000;
    std::vector<GameEntityPtr> ents;
    const ComType& t = BenchCom<0>::Type();
    for (auto _ : state) {
        state.PauseTiming();
        ents.clear();
        for (int i = 0; i < kBatch; ++i) ents.push_back(GameEntity::New("bench_new_" + std::to_string(i)));
        state.ResumeTiming();
        for (auto& e : ents) benchmark::DoNotOptimize(e->NewCom(t));
        state.PauseTiming();
        GameEntity::DestroyAll();
        state.ResumeTiming();
    }
    // Seconds per component (shown with an SI prefix, e.g. "134n").
    state.counters["per_NewCom"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBatch,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EntityNewCom)->Unit(benchmark::kMicrosecond);

// SendMsg to 100 host listeners, without a record and with a one-value record.
void BM_EntitySendMsg100Listeners(benchmark::State& state) {
    Quiet();
    auto e = GameEntity::New("bench_msg");
    int64_t calls = 0;
    for (int i = 0; i < 100; ++i)
        e->AddListener("Tick", Vantor::Msg::MsgHandler([&calls](const Vantor::Msg::MsgDataPtr&) { ++calls; }));
    const bool withRecord = state.range(0) != 0;
    for (auto _ : state) {
        if (withRecord) e->SendMsg("Tick", "n", Vantor::Msg::MsgValue(int32_t(1)));
        else e->SendMsg("Tick");
    }
    benchmark::DoNotOptimize(calls);
    e->Destroy();
}
BENCHMARK(BM_EntitySendMsg100Listeners)->Arg(0)->Arg(1);

using VantorBench::BuildDir;

using VantorBench::Read;

// SendMsg to 100 script listeners (C# lambdas of tests/entity/scripts): each is a managed call.
void BM_EntitySendMsg100ScriptListeners(benchmark::State& state) {
    Quiet();
    namespace IL = Vantor::Kandu::IL;
    static std::shared_ptr<IL::ScrivoEnv> env = [] {
        IL::ScriptRuntime::SetBindingsPath(BuildDir() + "scripts/Vantor.Bindings.dll");
        auto e = IL::ScrivoEnv::New();
        IL::Bind::RegisterEntityBindings();
        auto dll = Read(BuildDir() + "tests/entity/EntityScripts.dll");
        auto mdb = Read(BuildDir() + "tests/entity/EntityScripts.dll.mdb");
        e->Load(dll, &mdb);
        return e;
    }();
    std::vector<IL::ScriptValue> args{std::string("bench_script_msg"), int32_t(100)};
    env->ExecuteStaticMethod("Zelk.Tarvo.EntityTest.BenchScripts", "ListenMany", &args);
    auto e = GameEntity::Get("bench_script_msg");
    if (!e) {
        state.SkipWithError("the script listeners were not added");
        return;
    }
    for (auto _ : state) e->SendMsg("Tick");
    e->Destroy();
}
BENCHMARK(BM_EntitySendMsg100ScriptListeners);

// DestroyWithPrefix over 10,000 entities of three components and two tags, among
// 10,000 others that stay (made again outside the timing each round).
void BM_EntityDestroyWithPrefix10k(benchmark::State& state) {
    Quiet();
    for (int i = 0; i < 10000; ++i) GameEntity::New("keep_" + std::to_string(i));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10000; ++i) {
            auto e = GameEntity::New("drop_" + std::to_string(i));
            e->NewCom<BenchCom<0>>();
            e->NewCom<BenchCom<1>>();
            e->NewCom<BenchCom<2>>();
            e->AddTag("unit");
            e->AddTag(i % 2 ? "odd" : "even");
        }
        state.ResumeTiming();
        GameEntity::DestroyWithPrefix("drop_");
    }
    GameEntity::DestroyAll();
}
BENCHMARK(BM_EntityDestroyWithPrefix10k)->Unit(benchmark::kMillisecond);

}  // namespace
