// A loading set of 20 downloads of 1 MB from the reference server program on loopback
// (resolution included: each step asks for its version record; downloads one after the
// other, each checked and cached in the data folder), frames stepped back to back.
// Beside it, in the same run, curl fetching the same 20 files one after the other (one
// process, one connection, each file written out): the counters give both times.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/ObjectBus.h"
#include "core/VantorEngine.h"
#include "engine/Application.h"
#include "engine/Player.h"
#include "lite/Log.h"
#include "loading/DownloadResTask.h"
#include "loading/LoadingTasks.h"
#include "loading/ResInfo.h"
#include "support/ChildProcess.h"
#include "bench/BenchSmoke.h"

using namespace Vantor::Kandu::Loading;
using Vantor::Kandu::Core::VantorEngine;
namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr int kFiles = 20;
constexpr size_t kSize = 1 << 20;

struct Fixture {
    fs::path dir;
    std::unique_ptr<VantorTest::ChildProcess> child;
    std::string base;
    std::vector<uint32_t> crcs;

    Fixture() {
        dir = fs::temp_directory_path() / ("vantor_loading_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir / "res");
        fs::create_directories(dir / "streaming");
        for (int f = 0; f < kFiles; ++f) {
            std::vector<uint8_t> data(kSize);
            for (size_t i = 0; i < kSize; ++i) data[i] = static_cast<uint8_t>(i * 7 + f * 13 + i / 997);
            crcs.push_back(Vantor::Kandu::Res::Crc32(data));
            std::ofstream(dir / "res" / Name(f), std::ios::binary)
                .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        }
        const fs::path exe = fs::canonical("/proc/self/exe").parent_path().parent_path() / "server/vantor_server";
        child = std::make_unique<VantorTest::ChildProcess>(
            std::vector<std::string>{exe.string(), "--port", "0", "--res-dir", (dir / "res").string()});
        if (auto line = child->ReadLine()) base = line->substr(line->find("http://"));
    }
    ~Fixture() {
        child.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static std::string Name(int f) { return "pack" + std::to_string(f) + ".res"; }
    static Fixture& Get() {
        static Fixture fx;
        return fx;
    }
};

// curl fetching the 20 files one after the other; seconds.
double CurlOnce(const Fixture& fx) {
    const fs::path out = fx.dir / "curl";
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> argv{"curl", "-s", "-f", "-d", "_ts_=1"};
    for (int f = 0; f < kFiles; ++f) {
        argv.push_back("-o");
        argv.push_back((out / Fixture::Name(f)).string());
        argv.push_back(fx.base + "/res/" + Fixture::Name(f) + "." + std::to_string(fx.crcs[static_cast<size_t>(f)]));
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

void BM_LoadingSet20Downloads(benchmark::State& state) {
    auto& fx = Fixture::Get();
    if (fx.base.empty()) return state.SkipWithError("the server program did not start");
    Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::None;
    Engine::Player::Reset();
    VantorEngine::ResetForTests();
    Vantor::Kandu::Core::ObjectBus::ResetForTests();
    Engine::Application::SetStreamingAssetsPath((fx.dir / "streaming").string());
    Engine::Application::SetPersistentDataPath((fx.dir / "data").string());
    VantorEngine::Start(false);

    std::vector<double> ours;
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(fx.dir / "data");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        auto set = std::make_shared<LoadingTasks>();
        std::vector<std::shared_ptr<DownloadResTask>> tasks;
        for (int f = 0; f < kFiles; ++f) {
            tasks.push_back(DownloadResTask::New(Fixture::Name(f), fx.base + "/res/", "res/"));
            set->Add(tasks.back());
        }
        bool done = false;
        set->Start([&] { done = true; });
        while (!done) Engine::Player::Tick(1.0 / 60);
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        bytes = 0;
        for (auto& t : tasks) bytes += t->Data() ? t->Data()->size() : 0;
    }
    if (bytes != kFiles * kSize) state.SkipWithError("a download failed");

    std::vector<double> curl;
    for (int i = 0; i < 15; ++i) curl.push_back(CurlOnce(fx));
    std::sort(curl.begin(), curl.end());
    std::sort(ours.begin(), ours.end());
    if (curl.front() < 0) return state.SkipWithError("curl failed");
    const double ourMedian = ours[ours.size() / 2], curlMedian = curl[curl.size() / 2];
    state.counters["set_ms"] = ourMedian * 1000;
    state.counters["curl_ms"] = curlMedian * 1000;
    state.counters["ratio"] = ourMedian / curlMedian;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kSize));

    Engine::Player::Reset();
    VantorEngine::ResetForTests();
    Vantor::Kandu::Core::ObjectBus::ResetForTests();
    Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::Debug;
}
BENCHMARK(BM_LoadingSet20Downloads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(VantorBench::MinTime(3.0));

}  // namespace
