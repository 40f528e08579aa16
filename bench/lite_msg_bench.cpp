// Message dispatch registration: adding and removing one listener on a name that already
// has N listeners (N = 10 .. 10,000), each listener a distinct lambda or member.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "lite/MsgDispatcher.h"

using Vantor::Msg::MsgDataPtr;
using Vantor::Msg::MsgDispatcher;
using Vantor::Msg::MsgHandler;

namespace {
struct Listener {
    int hits = 0;
    void On(const MsgDataPtr&) { ++hits; }
};
}  // namespace

// Lambdas (their own identity): the new listener is added at the end and removed again.
static void BM_MsgAddRemoveListener(benchmark::State& st) {
    MsgDispatcher d;
    const int n = static_cast<int>(st.range(0));
    std::vector<MsgHandler> keep;
    for (int i = 0; i < n; ++i) {
        keep.emplace_back([](const MsgDataPtr&) {});
        d.AddListener("Tick@Bench", keep.back());
    }
    MsgHandler extra([](const MsgDataPtr&) {});
    for (auto _ : st) {
        d.AddListener("Tick@Bench", extra);
        d.RemoveListener("Tick@Bench", extra);
    }
    if (d.ListenerCount("Tick@Bench") != n) st.SkipWithError("listener count changed");
}
BENCHMARK(BM_MsgAddRemoveListener)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// Members of objects held by shared_ptr, added weakly: the form game objects use.
static void BM_MsgAddRemoveWeakMember(benchmark::State& st) {
    MsgDispatcher d;
    const int n = static_cast<int>(st.range(0));
    std::vector<std::shared_ptr<Listener>> objs;
    for (int i = 0; i < n; ++i) {
        objs.push_back(std::make_shared<Listener>());
        d.AddListener("Tick@Bench", MsgHandler(objs.back(), &Listener::On), true);
    }
    auto extra = std::make_shared<Listener>();
    for (auto _ : st) {
        d.AddListener("Tick@Bench", MsgHandler(extra, &Listener::On), true);
        d.RemoveListener("Tick@Bench", MsgHandler(extra, &Listener::On));
    }
    if (d.ListenerCount("Tick@Bench") != n) st.SkipWithError("listener count changed");
}
BENCHMARK(BM_MsgAddRemoveWeakMember)->Arg(10)->Arg(10000);

// Removing from the front of a long list, and adding at its end: a list that turns over.
static void BM_MsgTurnOver(benchmark::State& st) {
    MsgDispatcher d;
    const int n = static_cast<int>(st.range(0));
    std::vector<MsgHandler> ring;
    for (int i = 0; i < n; ++i) {
        ring.emplace_back([](const MsgDataPtr&) {});
        d.AddListener("Tick@Bench", ring.back());
    }
    size_t at = 0;
    for (auto _ : st) {
        d.RemoveListener("Tick@Bench", ring[at]);
        d.AddListener("Tick@Bench", ring[at]);
        at = (at + 1) % ring.size();
    }
}
BENCHMARK(BM_MsgTurnOver)->Arg(10000);

// Sending to 1,000 listeners after many turn-overs: the price of the index on dispatch.
static void BM_MsgSend1000(benchmark::State& st) {
    MsgDispatcher d;
    int hits = 0;
    std::vector<MsgHandler> hs;
    for (int i = 0; i < 1000; ++i) {
        hs.emplace_back([&hits](const MsgDataPtr&) { ++hits; });
        d.AddListener("Tick@Bench", hs.back());
    }
    for (int i = 0; i < 1000; i += 3) d.RemoveListener("Tick@Bench", hs[static_cast<size_t>(i)]);
    for (auto _ : st) d.SendMsg("Tick@Bench");
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_MsgSend1000);
