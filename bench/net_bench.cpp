// The web layer's hot paths: scrambling with Base64, the frame step with many requests
// in flight, and a large download from the reference server program on loopback.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/VantorEngine.h"
#include "engine/Player.h"
#include "lite/Log.h"
#include "net/KeyUtils.h"
#include "lite/Settings.h"
#include "net/WebRequestWrapper.h"
#include "net/WebUtils.h"
#include "support/ChildProcess.h"
#include "bench/BenchSmoke.h"

using Vantor::Kandu::Core::VantorEngine;
using Vantor::Kandu::Net::Settings;
using Vantor::Kandu::Utils::KeyUtils;
using Vantor::Kandu::Utils::WebUtils;
namespace fs = std::filesystem;

namespace {

std::string TextOf(size_t n) {
    std::string s;
    s.reserve(n);
    std::mt19937 rng(7);
    while (s.size() < n) s.push_back(static_cast<char>('a' + rng() % 26));
    return s;
}

void BM_EncodeBase64(benchmark::State& state) {
    const auto key = Settings::Defaults().Keys[3];
    const std::string text = TextOf(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(KeyUtils::EncodeBase64(text, key, 18));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EncodeBase64)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_DecodeBase64(benchmark::State& state) {
    const auto key = Settings::Defaults().Keys[3];
    // Encoded once, outside the timed loop, with the same key and the same 18 that the decode
    // passes. The byte rate counts the plain text, not the longer Base64, so it compares directly
    // with the encode benchmark.
    const std::string enc = *KeyUtils::EncodeBase64(TextOf(static_cast<size_t>(state.range(0))), key, 18);
    for (auto _ : state) benchmark::DoNotOptimize(KeyUtils::DecodeBase64(enc, key, 18));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecodeBase64)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// The reference server program, started once for the benchmarks that need it.
struct ServerProcess {
    fs::path dir;
    std::unique_ptr<VantorTest::ChildProcess> child;
    std::string base;

    // Both input files are on disk before the child starts: each temporary ofstream closes at the
    // end of its own statement, and only then are the paths passed as arguments.
    ServerProcess() {
        dir = fs::temp_directory_path() / ("vantor_net_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir / "res");
        // The stall lasts ten minutes (600000 ms), so requests to this path stay unanswered while
        // the frame step is timed.
        std::ofstream(dir / "server.json")
            << R"({"faults": [{"path": "/stall", "kind": "stall-before-headers", "ms": 600000}]})";
        std::string big(20 << 20, '\0');
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
        std::ofstream(dir / "res/big.bin.1", std::ios::binary) << big;
        // Two parents up from the running binary, then into server/: a bench at build/bench/x
        // looks for build/server/vantor_server.
        const fs::path exe = fs::canonical("/proc/self/exe").parent_path().parent_path() / "server/vantor_server";
        child = std::make_unique<VantorTest::ChildProcess>(std::vector<std::string>{
            exe.string(), "--port", "0", "--config", (dir / "server.json").string(), "--res-dir", (dir / "res").string()});
        // With port 0 the system picks a free port, so the address is known only from the child's
        // output. If no line comes, base stays empty and the benchmarks skip.
        if (auto line = child->ReadLine()) base = line->substr(line->find("http://"));
    }
    // The child is released before its directory goes, and the error_code overload reports a
    // failed removal through ec instead of throwing out of a destructor.
    ~ServerProcess() {
        child.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Built on the first call and kept until the process exits, so both server benchmarks share
    // one child; a start that gave no address is not retried.
    static ServerProcess& Get() {
        static ServerProcess p;
        return p;
    }
};

// Resets the player and engine on both ends of a benchmark's scope, so an early skip also leaves a
// fresh state for the next one.
struct Core {
    Core() {
        Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::None;
        Engine::Player::Reset();
        VantorEngine::ResetForTests();
        VantorEngine::Start(true);
    }
    ~Core() {
        Engine::Player::Reset();
        VantorEngine::ResetForTests();
        Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::Debug;
    }
};

// One frame with 100 requests in flight (the server holds them before its headers).
void BM_FrameStep100InFlight(benchmark::State& state) {
    auto& server = ServerProcess::Get();
    if (server.base.empty()) return state.SkipWithError("the server program did not start");
    Core core;
    for (int i = 0; i < 100; ++i) WebUtils::GetText(server.base + "/stall", [](auto) {});
    // Let every connection be made and every request sent.
    for (int i = 0; i < 200; ++i) {
        // The sleep gives the sockets at least 200 ms of real time in total; a tick only advances
        // the frame by its argument.
        Engine::Player::Tick(1.0 / 60);
        usleep(1000);
    }
    if (Vantor::Kandu::Net::WebRequest::ActiveCount() != 100) return state.SkipWithError("requests did not stay in flight");
    for (auto _ : state) Engine::Player::Tick(1.0 / 60);
    state.counters["in_flight"] = static_cast<double>(Vantor::Kandu::Net::WebRequest::ActiveCount());
}
BENCHMARK(BM_FrameStep100InFlight)->Unit(benchmark::kMicrosecond);

// A 20 MB GetBytes, frames stepped back to back until the callback.
void BM_Download20MB(benchmark::State& state) {
    auto& server = ServerProcess::Get();
    if (server.base.empty()) return state.SkipWithError("the server program did not start");
    Core core;
    size_t got = 0;
    for (auto _ : state) {
        bool done = false;
        // The callback writes to locals by reference, so the loop below must not leave this scope
        // until it has run. A null result counts as zero bytes; the check after the loop sees only
        // the last iteration's size.
        WebUtils::GetBytes(server.base + "/res/big.bin.1", nullptr, [&](auto b) {
            done = true;
            got = b ? b->size() : 0;
        });
        while (!done) Engine::Player::Tick(1.0 / 60);
    }
    if (got != (20u << 20)) state.SkipWithError("short download");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (20 << 20));
}
BENCHMARK(BM_Download20MB)->Unit(benchmark::kMillisecond)->MinTime(VantorBench::MinTime(2.0));

}  // namespace
