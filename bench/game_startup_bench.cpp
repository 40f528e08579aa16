// Start-up of the client program against the reference server on loopback, from
// process start to the game's entry point and on to the demo's map scene (unpaced
// frames): with downloads (an empty data folder) and with the packages cached; and with a 20 MB script package beside the demo's own. Peak
// memory is the client's own (it reports its VmHWM).
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include <nlohmann/json.hpp>

#include "loading/ResInfo.h"
#include "server/ReferenceServer.h"
#include "support/ChildProcess.h"
#include "bench/BenchSmoke.h"

namespace fs = std::filesystem;

namespace {

// Runs a program to its end; whether it ended with status 0.
bool RunTool(std::vector<std::string> argv) {
    VantorTest::ChildProcess p(std::move(argv));
    while (p.ReadLine(120)) {
    }
    return p.Stop() == 0;
}

struct Setup {
    fs::path dir;
    std::unique_ptr<Vantor::Server::ReferenceServer> server;
    uint64_t packageBytes = 0;  // the script package as served

    // The demo's packages; with `padding` > 0 the script package's assembly carries that
    // many bytes of incompressible data as an embedded resource (a large init package).
    explicit Setup(size_t padding = 0) {
        dir = fs::temp_directory_path() / ("vantor_bench_startup_" + std::to_string(std::random_device()()));
        fs::create_directories(dir);
        fs::copy(fs::path(VANTOR_SOURCE_DIR) / "demo" / "Resources", dir / "resources", fs::copy_options::recursive);
        const fs::path res = dir / "res";
        fs::copy(fs::path(VANTOR_BINARY_DIR) / "demo" / "server" / "res", res, fs::copy_options::recursive);
        if (padding > 0 && !MakeLargePackage(padding, res / "init.res")) return;
        packageBytes = fs::file_size(res / "init.res");
        // The server publishes each file's record beside it, as a real one does (else it
        // would read and checksum the whole file on every request).
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(res)) files.push_back(e.path());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            nlohmann::ordered_json rec;
            rec["name"] = file.filename().string();
            rec["crc"] = Vantor::Kandu::Res::Crc32(bytes);
            rec["size"] = bytes.size();
            rec["time"] = 100;
            std::ofstream(file.string() + ".ver") << rec.dump();
        }
        Vantor::Server::ServerConfig cfg;
        cfg.resDir = res.string();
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

    bool MakeLargePackage(size_t padding, const fs::path& out) {
        const fs::path blob = dir / "blob.bin", dll = dir / "Big.dll", zip = dir / "big.zip";
        {
            std::vector<char> data(padding);
            uint64_t x = 0x9E3779B97F4A7C15ull;
            for (auto& c : data) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                c = static_cast<char>(x >> 56);
            }
            std::ofstream(blob, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        }
        std::vector<std::string> mcs{VANTOR_MCS, "-nologo", "-debug", "-target:library",
                                     "-r:" VANTOR_BINARY_DIR "/scripts/Vantor.Bindings.dll",
                                     "-resource:" + blob.string() + ",Padding", "-out:" + dll.string()};
        for (const auto& e : fs::directory_iterator(fs::path(VANTOR_SOURCE_DIR) / "scripts" / "Demo"))
            if (e.path().extension() == ".cs") mcs.push_back(e.path().string());
        const std::string respack = VANTOR_BINARY_DIR "/demo/respack";
        return RunTool(mcs) &&
               RunTool({respack, "zip", zip.string(), "0=" + dll.string(), "1=" + dll.string() + ".mdb"}) &&
               RunTool({respack, "scramble", zip.string(), out.string()});
    }
};

struct Run {
    double ms = -1;     // to the entry point, as the client measured it
    double mapMs = -1;  // to the map scene's start, from the client's time-stamped log
    double rssMb = 0;   // the client's peak resident size
};

// Runs the client once.
Run RunClient(Setup& s, bool fresh) {
    if (fresh) fs::remove_all(s.dir / "data");
    VantorTest::ChildProcess p({VANTOR_BINARY_DIR "/game/vantor_client", "--resources", (s.dir / "resources").string(),
                                "--data", (s.dir / "data").string(), "--fps", "0", "--seconds", "20", "--times"});
    Run r;
    static const std::regex total("total to entry point ([0-9.]+)"), peak("peak resident MB ([0-9.]+)"),
        map(R"(^ *([0-9.]+) .*\[Demo\] MapScene\.OnStart)");
    while (auto line = p.ReadLine(30)) {
        std::smatch m;
        if (std::regex_search(*line, m, total)) r.ms = std::stod(m[1]);
        if (r.mapMs < 0 && std::regex_search(*line, m, map)) r.mapMs = std::stod(m[1]);
        if (std::regex_search(*line, m, peak)) r.rssMb = std::stod(m[1]);
    }
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Startup(benchmark::State& state, bool fresh) {
    Setup s;
    RunClient(s, true);  // warm the page cache and the first cache
    std::vector<double> ms, mapMs, rss;
    for (auto _ : state) {
        const Run r = RunClient(s, fresh);
        if (r.ms < 0) state.SkipWithError("the entry point was not reached");
        if (r.mapMs < 0) state.SkipWithError("the map scene was not reached");
        ms.push_back(r.ms);
        mapMs.push_back(r.mapMs);
        rss.push_back(r.rssMb);
    }
    state.counters["to_entry_ms"] = Median(ms);
    state.counters["to_map_scene_ms"] = Median(mapMs);
    state.counters["max_to_map_scene_ms"] = mapMs.empty() ? 0 : *std::max_element(mapMs.begin(), mapMs.end());
    state.counters["peak_rss_MB"] = Median(rss);
}

// A 20 MB script package beside the demo's own (runs interleaved): the time to the entry
// point, and the peak resident size the large package adds, per byte of the package.
void StartupLargePackage(benchmark::State& state, bool fresh) {
    Setup small;
    Setup large(20u << 20);
    if (!large.server) return state.SkipWithError("the large package could not be made");
    RunClient(small, true);
    RunClient(large, true);
    std::vector<double> ms, smallMs, rss, smallRss;
    for (auto _ : state) {
        const Run a = RunClient(small, fresh), b = RunClient(large, fresh);
        if (a.ms < 0 || b.ms < 0) state.SkipWithError("the entry point was not reached");
        smallMs.push_back(a.ms);
        ms.push_back(b.ms);
        smallRss.push_back(a.rssMb);
        rss.push_back(b.rssMb);
    }
    const double packageMb = static_cast<double>(large.packageBytes) / (1 << 20);
    state.counters["package_MB"] = packageMb;
    state.counters["to_entry_ms"] = Median(ms);
    state.counters["demo_to_entry_ms"] = Median(smallMs);
    state.counters["min_to_entry_ms"] = *std::min_element(ms.begin(), ms.end());
    state.counters["peak_rss_MB"] = Median(rss);
    state.counters["demo_peak_rss_MB"] = Median(smallRss);
    state.counters["bytes_per_package_byte"] = (Median(rss) - Median(smallRss)) / packageMb;
}

}  // namespace

static void BM_StartupWithDownloads(benchmark::State& state) { Startup(state, true); }
static void BM_StartupCached(benchmark::State& state) { Startup(state, false); }
static void BM_StartupLargePackageWithDownloads(benchmark::State& state) { StartupLargePackage(state, true); }
static void BM_StartupLargePackageCached(benchmark::State& state) { StartupLargePackage(state, false); }
BENCHMARK(BM_StartupWithDownloads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(VantorBench::Iters(10));
BENCHMARK(BM_StartupCached)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(VantorBench::Iters(10));
BENCHMARK(BM_StartupLargePackageWithDownloads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(VantorBench::Iters(10));
BENCHMARK(BM_StartupLargePackageCached)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(VantorBench::Iters(10));
