// Platform services: SDK answers through the main-thread queue, and the embedded JVM.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/MainThreadCallback.h"
#include "core/VantorEngine.h"
#include "engine/Player.h"
#include "lite/Log.h"
#include "platform/JavaBridge.h"
#include "sdk/ZelkSdk.h"

using namespace Vantor::Kandu::Core;

namespace {
void FreshCore() {
    Engine::Player::Reset();
    VantorEngine::ResetForTests();
    MainThreadCallback::ResetForTests();
    Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
    VantorEngine::Start(Platform::Android, false);
}

// Posts `perThread` answers from each of 8 threads, made by `answer`, and waits for them.
template <class F>
void PostFrom8Threads(int perThread, F answer) {
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([&] {
            for (int i = 0; i < perThread; ++i) answer();
        });
    for (auto& t : ts) t.join();
}

const char* kUser =
    R"({"userId":"u42","ticket":"T","sdkmemberType":"google","userName":"Ann","facebookName":"",)"
    R"("facebookId":"","facebookPortrait":"","facebookEmail":"","bindEmail":"ann@example.com"})";
}  // namespace

// The embedded JVM's start-up (once per process, so one iteration; it runs first).
static void BM_JvmStartUp(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Java::JniBridge::Start(VANTOR_JAVA_CLASSES));
}
BENCHMARK(BM_JvmStartUp)->Iterations(1)->Unit(benchmark::kMillisecond);

// 1,000 answers posted from 8 threads to no-op handlers: the main thread's cost of the
// one drain that runs them all (the queue's own cost).
static void BM_SdkAnswers1000From8ThreadsDrain(benchmark::State& state) {
    FreshCore();
    static std::atomic<int> sink{0};
    for (auto _ : state) {
        state.PauseTiming();
        PostFrom8Threads(125, [] { MainThreadCallback::Add([] { sink.fetch_add(1, std::memory_order_relaxed); }); });
        state.ResumeTiming();
        MainThreadCallback::Drain();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SdkAnswers1000From8ThreadsDrain)->Unit(benchmark::kMicrosecond);

// The same with the account SDK's own sign-in handler: the answer line (user text with the
// ticket left out) and the user record parsed, per answer, into a no-op handler.
static void BM_AccountAnswers1000From8ThreadsDrain(benchmark::State& state) {
    FreshCore();
    auto bridge = std::make_shared<Java::FakeJavaBridge>();
    std::vector<Java::ObjectHandle> proxies;
    std::mutex m;
    bridge->Define(HelvoSDK::ZelkSdkAndroid::ClassName).methods["zelkLogin"] =
        [&](const std::vector<Java::ObjectHandle>& a) {
            std::lock_guard<std::mutex> g(m);
            proxies.push_back(a.at(0));
        };
    HelvoSDK::ZelkSdkAndroid sdk(bridge);
    static int sink = 0;
    for (auto _ : state) {
        state.PauseTiming();
        proxies.clear();
        for (int i = 0; i < 1000; ++i) sdk.Login([](std::shared_ptr<HelvoSDK::APIUser> u) { sink += u ? 1 : 0; }, nullptr);
        std::atomic<int> next{0};
        PostFrom8Threads(125, [&] {
            Java::FakeJavaBridge::Answer(proxies[next.fetch_add(1)], "onSuccess", {std::string(kUser)});
        });
        state.ResumeTiming();
        MainThreadCallback::Drain();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AccountAnswers1000From8ThreadsDrain)->Unit(benchmark::kMicrosecond);

// One account call through the real JNI bridge: the proxy is made, the Java stand-in
// answers on a Java thread of its own (thread start included), the proxy call crosses into
// C++ and is posted; the main thread drains until the handler ran.
static void BM_JniProxyRoundTrip(benchmark::State& state) {
    FreshCore();
    auto jvm = Java::JniBridge::Start(VANTOR_JAVA_CLASSES);
    if (!jvm) {
        state.SkipWithError("no JVM");
        return;
    }
    HelvoSDK::ZelkSdkAndroid sdk(jvm);
    for (auto _ : state) {
        bool done = false;
        sdk.Logout([&] { done = true; }, nullptr);
        while (!done) MainThreadCallback::Drain();
    }
}
BENCHMARK(BM_JniProxyRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
