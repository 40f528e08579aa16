// Save-data hot path: the post-frame flush of 1,000 dirty save records (JSON records of a
// few values each) into a scrambled text store on disk. Only the main thread's part is
// timed: producing the texts and handing them to the store; the files are written by the
// save thread, which is left to finish between iterations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lite/DataPersistManager.h"
#include "lite/Log.h"
#include "lite/TextFilesSource.h"
#include "persist/GameDataSource.h"
#include "persist/GameSaveBus.h"
#include "persist/JsonSaveData.h"
#include "bench/BenchSmoke.h"

using namespace Vantor::Kandu::Persist;

namespace {

void WaitSaved() {
    while (!Vantor::Persist::DataPersistManager::IsCompleted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void BM_FlushDirtyRecords(benchmark::State& state) {
    Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
    const int n = static_cast<int>(state.range(0));
    auto dir = std::filesystem::temp_directory_path() / ("vantor_save_bench_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::vector<uint8_t> key(64);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 37 + 11);
    auto store = std::make_shared<Vantor::Persist::Source::TextFilesSource>(dir.string(), key);
    auto src = GameDataSource::New(store);
    std::vector<std::shared_ptr<JsonSaveData>> records;
    for (int i = 0; i < n; ++i) {
        auto r = JsonSaveData::New(src, "item_" + std::to_string(i));
        r->SetString("name", "Item number " + std::to_string(i));
        r->SetInt("level", i);
        r->SetDouble("progress", i / 7.0);
        r->SetBool("unlocked", i % 2 == 0);
        r->SetIntArray("slots", std::vector<int32_t>{i, i + 1, i + 2, i + 3});
        r->Create();
        records.push_back(r);
    }
    GameSaveBus::Send();
    WaitSaved();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WaitSaved();
        ++round;
        for (auto& r : records) r->SetInt("coins", round);
        state.ResumeTiming();
        GameSaveBus::Send();  // what the post-frame beat does
    }
    WaitSaved();
    state.SetItemsProcessed(state.iterations() * n);
    src.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FlushDirtyRecords)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(VantorBench::Once);

}  // namespace
