// Script host: by-name calls against the bare runtime, the object scheduler with native
// and script items, and loading a large assembly with symbols from memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "bench/BenchFiles.h"
#include "core/ObjectBus.h"
#include "core/VantorEngine.h"
#include "engine/Player.h"
#include "lite/Log.h"
#include "script/MonoObjectRef.h"
#include "script/ScriptRuntime.h"
#include "script/ScriptDelegates.h"
#include "script/ScrivoEnv.h"
#include "script/ScvUtils.h"
#include "bench/BenchSmoke.h"

using namespace Vantor::Kandu::IL;
using Vantor::Kandu::Core::ObjectBus;

namespace {

std::string ScriptsDir() { return VantorBench::BuildDir() + "scripts/"; }

using VantorBench::Read;

ScrivoEnv& Env() {
    static std::shared_ptr<ScrivoEnv> env = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        ScriptRuntime::SetBindingsPath(ScriptsDir() + "Vantor.Bindings.dll");
        auto e = ScrivoEnv::New();
        auto dll = Read(ScriptsDir() + "Vantor.ScriptTests.dll");
        auto mdb = Read(ScriptsDir() + "Vantor.ScriptTests.dll.mdb");
        e->Load(dll, &mdb);
        return e;
    }();
    return *env;
}

MonoObject* New(const char* type, std::vector<GcHandle>& keep) {
    MonoObject* o = mono_object_new(ScriptRuntime::Get().Domain(), Env().Domain->FindType(type));
    mono_runtime_object_init(o);
    keep.emplace_back(o, false);
    return o;
}

void FreshCore(bool develop) {
    Engine::Player::Reset();
    Vantor::Kandu::Core::VantorEngine::ResetForTests();
    ObjectBus::ResetForTests();
    Vantor::Kandu::Core::VantorEngine::Start(develop);
}

}  // namespace

// The baseline: mono_runtime_invoke of Calc.Add(int, int) with the result unboxed.
static void BM_BareRuntimeInvoke(benchmark::State& state) {
    std::vector<GcHandle> keep;
    MonoObject* calc = New("Zelk.Tarvo.Calc", keep);
    MonoMethod* add = mono_class_get_method_from_name(mono_object_get_class(calc), "Add", 2);
    int32_t a = 2, b = 3;
    for (auto _ : state) {
        void* args[2] = {&a, &b};
        MonoObject* exc = nullptr;
        MonoObject* r = mono_runtime_invoke(add, calc, args, &exc);
        benchmark::DoNotOptimize(*static_cast<int32_t*>(mono_object_unbox(r)));
    }
}
BENCHMARK(BM_BareRuntimeInvoke);

// InvokeCachedMethod on a cached default key.
static void BM_InvokeCachedMethod(benchmark::State& state) {
    std::vector<GcHandle> keep;
    MonoObject* calc = New("Zelk.Tarvo.Calc", keep);
    ScvDomain& d = *Env().Domain;
    ScriptValue args[2] = {int32_t(2), int32_t(3)};
    for (auto _ : state) benchmark::DoNotOptimize(d.InvokeCachedMethod(calc, "Add", std::nullopt, args));
}
BENCHMARK(BM_InvokeCachedMethod);

// A caller key ("Add@Zelk.Tarvo.Calc"), as ScvUtils.ExecuteMethod passes.
static void BM_InvokeCachedMethodCallerKey(benchmark::State& state) {
    std::vector<GcHandle> keep;
    MonoObject* calc = New("Zelk.Tarvo.Calc", keep);
    ScvDomain& d = *Env().Domain;
    ScriptValue args[2] = {int32_t(2), int32_t(3)};
    std::optional<std::string> key = std::string("Add@Zelk.Tarvo.Calc");
    for (auto _ : state) benchmark::DoNotOptimize(d.InvokeCachedMethod(calc, "Add", key, args));
}
BENCHMARK(BM_InvokeCachedMethodCallerKey);

// The bare unmanaged thunk of the same method.
static void BM_BareThunk(benchmark::State& state) {
    std::vector<GcHandle> keep;
    MonoObject* calc = New("Zelk.Tarvo.Calc", keep);
    MonoMethod* add = mono_class_get_method_from_name(mono_object_get_class(calc), "Add", 2);
    using Fn = int32_t (*)(MonoObject*, int32_t, int32_t, MonoException**);
    auto fn = reinterpret_cast<Fn>(mono_method_get_unmanaged_thunk(add));
    for (auto _ : state) {
        MonoException* exc = nullptr;
        benchmark::DoNotOptimize(fn(calc, 2, 3, &exc));
    }
}
BENCHMARK(BM_BareThunk);

// The cached by-name call through the thunk.
static void BM_InvokeCachedThunk(benchmark::State& state) {
    std::vector<GcHandle> keep;
    MonoObject* calc = New("Zelk.Tarvo.Calc", keep);
    ScvDomain& d = *Env().Domain;
    for (auto _ : state) benchmark::DoNotOptimize((d.InvokeCachedThunk<int32_t, int32_t, int32_t>(calc, "Add", 2, 3)));
}
BENCHMARK(BM_InvokeCachedThunk);

namespace {
struct Native : Vantor::Kandu::Core::IOnFrame {
    float OnFrame() override { return 0; }
};
}  // namespace

// One scheduler pass over N native items (arg 1: development-mode timing on).
static void BM_ObjectBusNative(benchmark::State& state) {
    Env();
    FreshCore(state.range(1) != 0);
    std::vector<std::shared_ptr<Native>> objs;
    for (int i = 0; i < state.range(0); ++i) {
        objs.push_back(std::make_shared<Native>());
        ObjectBus::Add(objs.back());
    }
    ObjectBus::OnFrame();
    for (auto _ : state) ObjectBus::OnFrame();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ObjectBus::ResetForTests();
}
BENCHMARK(BM_ObjectBusNative)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

// One scheduler pass over N script items (Ticker.OnFrame through its thunk).
static void BM_ObjectBusScript(benchmark::State& state) {
    Env();
    FreshCore(false);
    std::vector<GcHandle> keep;
    MonoClass* k = Env().Domain->FindType("Zelk.Tarvo.ChildTicker");
    for (int i = 0; i < state.range(0); ++i) {
        MonoObject* o = mono_object_new(ScriptRuntime::Get().Domain(), k);
        mono_runtime_object_init(o);
        keep.emplace_back(o, false);
        ObjectBus::Add(std::shared_ptr<Vantor::Kandu::Core::IScriptObject>(MonoObjectRef::Strong(o)));
    }
    ObjectBus::OnFrame();
    for (auto _ : state) ObjectBus::OnFrame();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ObjectBus::ResetForTests();
}
BENCHMARK(BM_ObjectBusScript)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Loading a ~1 MB script assembly with its symbols from memory (a new copy each time).
static void BM_LoadBigAssemblyWithSymbols(benchmark::State& state) {
    Env();
    auto dll = Read(ScriptsDir() + "Vantor.BigScript.dll");
    auto mdb = Read(ScriptsDir() + "Vantor.BigScript.dll.mdb");
    state.counters["dll_bytes"] = static_cast<double>(dll.size());
    state.counters["mdb_bytes"] = static_cast<double>(mdb.size());
    for (auto _ : state) {
        auto env = ScrivoEnv::New();
        benchmark::DoNotOptimize(env->Load(dll, &mdb));
    }
}
BENCHMARK(BM_LoadBigAssemblyWithSymbols)->Iterations(VantorBench::Iters(5))->Unit(benchmark::kMillisecond);

namespace {
// The unmanaged thunk of a static script method int -> uint.
using LoopFn = uint32_t (*)(int32_t, MonoException**);
LoopFn LoopOf(const char* name) {
    MonoMethod* m = mono_class_get_method_from_name(Env().Domain->FindType("Zelk.Tarvo.CallLoops"), name, 1);
    return reinterpret_cast<LoopFn>(mono_method_get_unmanaged_thunk(m));
}
constexpr int32_t kLoop = 10000;
void RunLoop(benchmark::State& state, const char* name) {
    LoopFn fn = LoopOf(name);
    for (auto _ : state) {
        MonoException* exc = nullptr;
        benchmark::DoNotOptimize(fn(kLoop, &exc));
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLoop, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
}  // namespace

// Script to host, side by side: a bound static call with two 32-bit integer arguments
// (DataUtils.ReadUintByte through its generated trampoline) and an empty script static
// of the same shape, each in a script loop; ns_per_call is the time of one call.
static void BM_ScriptCallsBoundStatic(benchmark::State& state) { RunLoop(state, "Bound"); }
BENCHMARK(BM_ScriptCallsBoundStatic);
static void BM_ScriptCallsEmptyStatic(benchmark::State& state) { RunLoop(state, "Plain"); }
BENCHMARK(BM_ScriptCallsEmptyStatic);

// Host to script: a script delegate (Action<int>) called through its host callback.
static void BM_HostCallsScriptDelegate(benchmark::State& state) {
    MonoMethod* m = mono_class_get_method_from_name(Env().Domain->FindType("Zelk.Tarvo.CallLoops"), "Callback", 0);
    MonoObject* exc = nullptr;
    auto callback = HostDelegate<int32_t>(mono_runtime_invoke(m, nullptr, nullptr, &exc));
    for (auto _ : state) callback(1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostCallsScriptDelegate);

// 10,000 script records read from one buffer (ReadFromBytes of Zelk.Tarvo.Rec).
static void BM_ReadILArray10k(benchmark::State& state) {
    Env();
    std::vector<uint8_t> d;
    auto put = [&](int32_t v) {
        const size_t at = d.size();
        d.resize(at + 4);
        std::memcpy(d.data() + at, &v, 4);
    };
    put(10000);
    for (int32_t i = 0; i < 10000; ++i) {
        put(1);
        put(i);
    }
    MonoClass* rec = Env().Domain->FindType("Zelk.Tarvo.Rec");
    for (auto _ : state) {
        int32_t pos = 0;
        auto list = Vantor::Kandu::Utils::DataUtilsExt::ReadILArray(rec, d, pos);
        benchmark::DoNotOptimize(list.Target());
    }
}
BENCHMARK(BM_ReadILArray10k)->Unit(benchmark::kMillisecond);
