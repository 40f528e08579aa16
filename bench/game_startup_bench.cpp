// Start-up of the client program against the reference server on loopback, from
// process start to the game's entry point: with downloads (an empty data folder) and
// with the packages cached. Peak memory is read from the child's resource usage.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include <nlohmann/json.hpp>

#include "server/ReferenceServer.h"
#include "support/ChildProcess.h"
#include "bench/BenchSmoke.h"

namespace fs = std::filesystem;

namespace {

struct Setup {
    fs::path dir;
    std::unique_ptr<Vantor::Server::ReferenceServer> server;
    Setup() {
        dir = fs::temp_directory_path() / ("vantor_bench_startup_" + std::to_string(std::random_device()()));
        fs::create_directories(dir);
        fs::copy(fs::path(VANTOR_SOURCE_DIR) / "demo" / "Resources", dir / "resources", fs::copy_options::recursive);
        Vantor::Server::ServerConfig cfg;
        cfg.resDir = (fs::path(VANTOR_BINARY_DIR) / "demo" / "server" / "res").string();
        server = std::make_unique<Vantor::Server::ReferenceServer>(cfg);
        server->Start();
        auto ver = nlohmann::ordered_json::parse(std::ifstream(VANTOR_SOURCE_DIR "/demo/Resources/ver.json"));
        ver["InitURL"] = server->BaseURL() + "/init";
        std::ofstream(dir / "resources" / "ver.json") << ver.dump();
    }
    ~Setup() {
        server.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Runs the client once; the milliseconds to the entry point as the client measured them.
double RunClient(Setup& s, bool fresh, long* maxRssKb) {
    if (fresh) fs::remove_all(s.dir / "data");
    VantorTest::ChildProcess p({VANTOR_BINARY_DIR "/game/vantor_client", "--resources", (s.dir / "resources").string(),
                                "--data", (s.dir / "data").string(), "--fps", "0", "--seconds", "20"});
    double ms = -1;
    static const std::regex total("total to entry point ([0-9.]+)");
    while (auto line = p.ReadLine(30)) {
        std::smatch m;
        if (std::regex_search(*line, m, total)) ms = std::stod(m[1]);
    }
    p.Stop();
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    *maxRssKb = ru.ru_maxrss;
    return ms;
}

void Startup(benchmark::State& state, bool fresh) {
    Setup s;
    long rss = 0;
    RunClient(s, true, &rss);  // warm the page cache and the first cache
    double sum = 0;
    int n = 0;
    for (auto _ : state) {
        double ms = RunClient(s, fresh, &rss);
        if (ms < 0) state.SkipWithError("the entry point was not reached");
        sum += ms;
        ++n;
    }
    state.counters["to_entry_ms"] = n ? sum / n : 0;
    state.counters["peak_rss_MB"] = static_cast<double>(rss) / 1024.0;
}

}  // namespace

static void BM_StartupWithDownloads(benchmark::State& state) { Startup(state, true); }
static void BM_StartupCached(benchmark::State& state) { Startup(state, false); }
BENCHMARK(BM_StartupWithDownloads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(VantorBench::Iters(10));
BENCHMARK(BM_StartupCached)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(VantorBench::Iters(10));
