// Text stores: main-thread cost of Create/Update, the save thread's files per second
// (with and without the flush to disk before each rename), and opening a store.
// Debug output is off, as in a release game.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "lite/DataPersistManager.h"
#include "lite/Log.h"
#include "lite/PersistUtils.h"
#include "lite/TextFilesSource.h"
#include "bench/BenchSmoke.h"

namespace fs = std::filesystem;
using Vantor::Persist::DataPersistManager;
using Vantor::Persist::Source::TextFilesSource;
using Vantor::Utils::PersistUtils;

namespace {

struct Scratch {
    fs::path path;
    Scratch() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("vantor_bench_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::vector<uint8_t> Key() {
    std::vector<uint8_t> k(64);
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(i * 37 + 11);
    return k;
}

std::string Text1K(int salt) {
    std::string t(1024, 'a');
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<char>('a' + (i * 7 + static_cast<size_t>(salt)) % 26);
    return t;
}

void WaitSaves() {
    while (!DataPersistManager::IsCompleted()) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

struct Quiet {
    Quiet() { Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::Info; }
} quiet;

const std::vector<std::string>& Names(int n) {
    static std::vector<std::string> names;
    while (static_cast<int>(names.size()) < n) names.push_back("key_" + std::to_string(names.size()));
    return names;
}

// Create of a 1 KB text over 1,000 keys in turn (nothing collapses: every call queues a
// write). Fixed iterations keep the queue bounded; the writes drain outside the timing.
void BM_Create1K(benchmark::State& state) {
    Scratch dir;
    TextFilesSource store(dir.path.string(), Key());
    const auto& names = Names(1000);
    const std::string text = Text1K(1);
    size_t i = 0;
    for (auto _ : state) {
        store.Create(names[i], text);
        if (++i == names.size()) i = 0;
    }
    WaitSaves();  // after the timed loop
}
BENCHMARK(BM_Create1K)->Iterations(VantorBench::Iters(20000))->Repetitions(VantorBench::Iters(3))->ReportAggregatesOnly(true);

// Update of a key the store holds, saved again and again (the queue collapses the run).
void BM_Update1KSameKey(benchmark::State& state) {
    Scratch dir;
    TextFilesSource store(dir.path.string(), Key());
    store.Create("k", Text1K(0));
    const std::string a = Text1K(1), b = Text1K(2);
    bool flip = false;
    for (auto _ : state) {
        store.Update("k", (flip = !flip) ? a : b);
    }
    WaitSaves();  // after the timed loop
}
BENCHMARK(BM_Update1KSameKey)->Repetitions(VantorBench::Iters(3))->ReportAggregatesOnly(true);

// The first Create of a burst also starts the save thread.
void BM_CreateStartingABurst(benchmark::State& state) {
    Scratch dir;
    TextFilesSource store(dir.path.string(), Key());
    const std::string text = Text1K(3);
    for (auto _ : state) {
        state.PauseTiming();
        WaitSaves();
        state.ResumeTiming();
        store.Create("k", text);
    }
    WaitSaves();
}
BENCHMARK(BM_CreateStartingABurst)->Iterations(VantorBench::Iters(300));

// Files the save thread writes per second: 200 distinct 1 KB keys per iteration, each
// written to a temporary file, flushed to disk (arg 1) or not (arg 0), then renamed.
void BM_SaveThreadFiles(benchmark::State& state) {
    Scratch dir;
    TextFilesSource store(dir.path.string(), Key());
    PersistUtils::SyncToDisk = state.range(0) != 0;
    const auto& names = Names(200);
    int round = 0;
    for (auto _ : state) {
        const std::string text = Text1K(++round);
        for (const auto& n : names) store.Create(n, text);
        WaitSaves();
    }
    PersistUtils::SyncToDisk = true;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_SaveThreadFiles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(VantorBench::MinTime(2.0));

// Opening a store of N files of 1 KB (from the page cache).
void BM_OpenStore(benchmark::State& state) {
    Scratch dir;
    const int n = static_cast<int>(state.range(0));
    {
        TextFilesSource store(dir.path.string(), Key());
        PersistUtils::SyncToDisk = false;
        for (int i = 0; i < n; ++i) store.Create(Names(n)[i], Text1K(i));
        WaitSaves();
        PersistUtils::SyncToDisk = true;
    }
    for (auto _ : state) {
        TextFilesSource store(dir.path.string(), Key());
        benchmark::DoNotOptimize(store.Cache().size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OpenStore)->Arg(1000)->Unit(benchmark::kMillisecond);

// The codec alone: a 1 KB file image, and reading it back with its check.
void BM_WriteData1K(benchmark::State& state) {
    const auto key = Key();
    const std::string text = Text1K(5);
    for (auto _ : state) benchmark::DoNotOptimize(PersistUtils::WriteData("key_1", text, key));
    state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_WriteData1K);

void BM_ReadData1K(benchmark::State& state) {
    const auto key = Key();
    const auto image = *PersistUtils::WriteData("key_1", Text1K(5), key);
    for (auto _ : state) benchmark::DoNotOptimize(PersistUtils::ReadData(image, "key_1", key));
    state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_ReadData1K);

}  // namespace
