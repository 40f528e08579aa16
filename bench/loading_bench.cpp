// A loading set of 20 downloads of 1 MB from the reference server program on loopback
// (resolution included: each step asks for its version record; downloads one after the
// other, each checked and cached in the data folder), frames stepped back to back.
// Beside it, in the same run, curl fetching the same 20 files one after the other (one
// process, one connection, each file written out): the counters give both times.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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

void StartEngine(const Fixture& fx) {
    Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::None;
    Engine::Player::Reset();
    VantorEngine::ResetForTests();
    Vantor::Kandu::Core::ObjectBus::ResetForTests();
    Engine::Application::SetPackagedFolder((fx.dir / "streaming").string());
    Engine::Application::SetDataFolder((fx.dir / "data").string());
    VantorEngine::Start(false);
}

void StopEngine() {
    Engine::Player::Reset();
    VantorEngine::ResetForTests();
    Vantor::Kandu::Core::ObjectBus::ResetForTests();
    Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::Debug;
}

// One run of the set from an empty data folder: seconds, and the bytes it loaded.
double RunSet(const Fixture& fx, size_t* bytes) {
    fs::remove_all(fx.dir / "data");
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
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    *bytes = 0;
    for (auto& t : tasks) *bytes += t->Data() ? t->Data()->size() : 0;
    return s;
}

void BM_LoadingSet20Downloads(benchmark::State& state) {
    auto& fx = Fixture::Get();
    if (fx.base.empty()) return state.SkipWithError("the server program did not start");
    StartEngine(fx);
    std::vector<double> ours;
    size_t bytes = 0;
    for (auto _ : state) ours.push_back(RunSet(fx, &bytes));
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
    StopEngine();
}

// The stall check: 100 runs of the set back to back (the iteration count is fixed, so
// a stall in any run shows), each set's time beside the median: the slowest run, how
// many runs stalled (above the median by more than 100 ms), and how many failed.
void BM_LoadingSetStallCheck(benchmark::State& state) {
    auto& fx = Fixture::Get();
    if (fx.base.empty()) return state.SkipWithError("the server program did not start");
    StartEngine(fx);
    std::vector<double> runs;
    int failed = 0;
    for (auto _ : state) {
        size_t bytes = 0;
        runs.push_back(RunSet(fx, &bytes));
        failed += bytes != kFiles * kSize;
    }
    std::vector<double> sorted = runs;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    int stalls = 0;
    for (double r : runs) stalls += r - median > 0.100;
    state.counters["runs"] = static_cast<double>(runs.size());
    state.counters["median_ms"] = median * 1000;
    state.counters["max_ms"] = sorted.back() * 1000;
    state.counters["stalls_over_100ms"] = stalls;
    state.counters["failed"] = failed;
    StopEngine();
}

// Memory above the process's base: the peak resident size since ResetPeak, less the
// resident size at that moment (both from /proc/self).
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}
long ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKb("VmRSS:");
}

// One 200 MB download through a loading step into the data folder (streamed into its
// temporary file off the main thread, checked, renamed): the memory it takes above the
// process's base and the longest frame (wall and main-thread CPU time) while it runs, beside curl
// writing the same file (its peak resident size as a whole process).
void BM_Download200MBIntoTheCache(benchmark::State& state) {
    auto& fx = Fixture::Get();
    if (fx.base.empty()) return state.SkipWithError("the server program did not start");
    constexpr size_t kBig = 200u << 20;
    const std::string name = "big.res";
    static uint32_t crc = 0;
    if (!fs::exists(fx.dir / "res" / name)) {
        std::vector<uint8_t> data(kBig);
        uint32_t x = 12345;
        for (auto& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        crc = Vantor::Kandu::Res::Crc32(data);
        std::ofstream(fx.dir / "res" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    StartEngine(fx);
    double aboveBaseMb = 0, maxFrameMs = 0, maxFrameCpuMs = 0, seconds = 0;
    bool ok = true;
    for (auto _ : state) {
        fs::remove_all(fx.dir / "data");
        const long base = ResetPeak();
        const auto t0 = std::chrono::steady_clock::now();
        auto set = std::make_shared<LoadingTasks>();
        auto task = DownloadResTask::New(name, fx.base + "/res/", "res/");
        set->Add(task);
        bool done = false;
        set->Start([&] { done = true; });
        while (!done) {
            const auto f0 = std::chrono::steady_clock::now();
            const double c0 = ThreadCpuMs();
            Engine::Player::Tick(1.0 / 60);
            maxFrameMs = std::max(maxFrameMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count());
            maxFrameCpuMs = std::max(maxFrameCpuMs, ThreadCpuMs() - c0);
            usleep(2000);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        aboveBaseMb = std::max(aboveBaseMb, static_cast<double>(StatusKb("VmHWM:") - base) / 1024.0);
        ok = ok && task->ResType() == ResSourceType::Web && !task->Failed() &&
             fs::file_size(fx.dir / "data" / "res" / name) == kBig;
    }
    StopEngine();
    if (!ok) return state.SkipWithError("the download failed");

    // curl: the same file into a file, one process; its peak resident size.
    const fs::path out = fx.dir / "curl_big";
    std::vector<std::string> argv{"curl", "-s", "-f", "-d", "_ts_=1", "-o", out.string(),
                                  fx.base + "/res/" + name + "." + std::to_string(crc)};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    double curlMb = -1;
    const auto c0 = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, args.data(), environ) == 0) {
        int status = 0;
        rusage ru{};
        ::wait4(pid, &status, 0, &ru);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) curlMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
    }
    const double curlS = std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count();
    fs::remove(out);
    state.counters["curl_MB_per_s"] = 200.0 / curlS;
    state.counters["above_base_MB"] = aboveBaseMb;
    state.counters["max_frame_ms"] = maxFrameMs;          // wall time, preemption included
    state.counters["max_frame_cpu_ms"] = maxFrameCpuMs;  // the main thread's own work
    state.counters["curl_peak_rss_MB"] = curlMb;
    state.counters["MB_per_s"] = static_cast<double>(state.iterations()) * 200.0 / seconds;
}

BENCHMARK(BM_Download200MBIntoTheCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(VantorBench::Iters(3));
BENCHMARK(BM_LoadingSet20Downloads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(VantorBench::MinTime(3.0));
BENCHMARK(BM_LoadingSetStallCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(VantorBench::Iters(100));

}  // namespace
