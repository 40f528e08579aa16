// Speed of the foundation library's hot paths.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "lite/DataUtils.h"
#include "lite/LZMARequest.h"
#include "lite/MsgDispatcher.h"
#include "lite/StringUtils.h"
#include "bench/BenchSmoke.h"

// Counts heap allocations, so that a benchmark can report them per iteration.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<uint64_t> g_allocs{0};
// Replaces the global allocator for the whole program, so the count also takes in whatever the
// benchmark library or another thread allocates between two readings. Relaxed order is enough
// because the counter guards no other data. A request for 0 bytes becomes 1, since malloc(0) may
// return null while operator new has to return a real pointer or throw.
void* operator new(size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Both forms have to be replaced along with operator new: its memory comes from malloc and must go
// back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using Vantor::Utils::DataUtils;

// The product is cut to its low 32 bits, which spreads the values over the full signed range: i =
// 1 gives -1640531535. The odd multiplier keeps values distinct for all n up to 2^32.
std::vector<int32_t> Ints(size_t n) {
    std::vector<int32_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int32_t>(i * 2654435761u);
    return v;
}

std::vector<std::string> Texts(size_t n) {
    std::vector<std::string> v(n);
    for (size_t i = 0; i < n; ++i) {
        std::string s = "item_" + std::to_string(i) + "_";
        // Pads to exactly 32 characters: "item_7_" gets 25 x's. That is too long for the in-place
        // buffer of the common standard libraries, so each string owns a heap block. The longest
        // prefix used here, "item_99999_", has 11 characters, so nothing is cut off.
        s.resize(32, 'x');
        v[i] = s;
    }
    return v;
}

// Text-like bytes, compressible but not trivially so.
std::vector<uint8_t> Sample(size_t n) {
    static const char* words[] = {"merge ", "board ", "grid ", "item ", "drop ", "table ", "\n", "42 ", "cell "};
    std::vector<uint8_t> out;
    out.reserve(n);
    uint32_t x = 1;
    while (out.size() < n) {
        // Unsigned overflow wraps, which is the generator's modulus of 2^32. The fixed start value
        // makes the sample the same on every run. The word is chosen by the top byte because the
        // low bits of such a generator repeat after a short cycle.
        x = x * 1664525u + 1013904223u;
        for (const char* c = words[(x >> 24) % 9]; *c && out.size() < n; ++c) out.push_back(static_cast<uint8_t>(*c));
        // The low four bits run through a cycle of 16, so one step in 16 adds a raw byte that
        // breaks up the word pattern. The size is tested here and inside the word loop, so the
        // last word may be cut but the result has exactly n bytes.
        if ((x & 0xF) == 0 && out.size() < n) out.push_back(static_cast<uint8_t>(x >> 8));
    }
    return out;
}

// ---- binary record encoding

void BM_DataWriteInt32List(benchmark::State& st) {
    auto v = Ints(1 << 20);
    std::vector<uint8_t> s;
    for (auto _ : st) {
        // clear() keeps the capacity, so later passes do not pay for growing the buffer again.
        s.clear();
        benchmark::DoNotOptimize(DataUtils::WriteArray(s, v));
        benchmark::ClobberMemory();
    }
    // Per pass 2^20 values of 4 bytes, plus 4 bytes more: 4,194,308.
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(v.size() * 4 + 4));
}
BENCHMARK(BM_DataWriteInt32List);

void BM_DataReadInt32ListCursor(benchmark::State& st) {
    std::vector<uint8_t> s;
    DataUtils::WriteArray(s, Ints(1 << 20));
    for (auto _ : st) {
        // The cursor starts again at 0 on each pass; carried over, it would no longer point at the
        // start of the list.
        int32_t pos = 0;
        auto list = DataUtils::ReadInt32Array(s, pos);
        benchmark::DoNotOptimize(list.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_DataReadInt32ListCursor);

void BM_DataReadInt32ListOffset(benchmark::State& st) {
    std::vector<uint8_t> s;
    DataUtils::WriteArray(s, Ints(1 << 20));
    for (auto _ : st) {
        // Declared inside the loop so that each pass fills an empty optional, with no storage left
        // from the pass before. The dereference below relies on the read having set it.
        std::optional<std::vector<int32_t>> list;
        benchmark::DoNotOptimize(DataUtils::ReadArray(s, 0, list));
        benchmark::DoNotOptimize(list->data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_DataReadInt32ListOffset);

void BM_DataWriteStringList(benchmark::State& st) {
    auto v = Texts(100'000);
    std::vector<uint8_t> s;
    for (auto _ : st) {
        s.clear();
        benchmark::DoNotOptimize(DataUtils::WriteArray(s, v));
        benchmark::ClobberMemory();
    }
    // Every pass encodes the same list into a cleared buffer, so the size left by the last pass
    // stands for all of them.
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_DataWriteStringList);

void BM_DataReadStringListCursor(benchmark::State& st) {
    std::vector<uint8_t> s;
    DataUtils::WriteArray(s, Texts(100'000));
    for (auto _ : st) {
        int32_t pos = 0;
        auto list = DataUtils::ReadStringArray(s, pos);
        benchmark::DoNotOptimize(list.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_DataReadStringListCursor);

void BM_DataReadStringListOffset(benchmark::State& st) {
    std::vector<uint8_t> s;
    DataUtils::WriteArray(s, Texts(100'000));
    for (auto _ : st) {
        std::optional<std::vector<std::string>> list;
        benchmark::DoNotOptimize(DataUtils::ReadArray(s, 0, list));
        benchmark::DoNotOptimize(list->data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_DataReadStringListOffset);

// ---- scramblers and hash

void BM_XorEncode(benchmark::State& st) {
    std::vector<uint8_t> data(4 << 20, 0x5A), key(64);
    // Since 37 is odd, the 64 key bytes are all distinct, and none is zero: the first zero would
    // come at i = 83. At i = 7 the value 260 wraps to 4.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 37 + 1);
    for (auto _ : st) {
        DataUtils::XorEncode(data, key);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_XorEncode);

void BM_IntHash(benchmark::State& st) {
    std::string text;
    while (text.size() < (1 << 20)) text += "save_data_of_module_level_42;";
    for (auto _ : st) benchmark::DoNotOptimize(Vantor::Utils::StringUtils::IntHash(text));
    // The text is built from whole 29-byte pieces and ends at 1,048,582 bytes, slightly over 1
    // MiB, so the rate uses its real size.
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IntHash);

// ---- message dispatch

void BM_MsgSendNoListener(benchmark::State& st) {
    Vantor::Msg::MsgDispatcher d;
    // A listener under another name keeps the dispatcher from being empty, so the sends below miss
    // in a table that holds something.
    d.AddListener("Other@Bench", Vantor::Msg::MsgHandler([](const Vantor::Msg::MsgDataPtr&) {}));
    // Read after the setup, so that registering the listener is not counted.
    uint64_t before = g_allocs.load();
    for (auto _ : st) {
        d.SendMsg("MoveEnd@MoveCom");
        // Each iteration sends twice, once bare and once with a key and value, so allocs/iter is
        // the sum for both sends.
        d.SendMsg("MoveEnd@MoveCom", "self", 1);
    }
    st.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(g_allocs.load() - before) / static_cast<double>(st.iterations()));
}
BENCHMARK(BM_MsgSendNoListener);

void BM_MsgSend10Listeners(benchmark::State& st) {
    Vantor::Msg::MsgDispatcher d;
    int hits = 0;
    // The handlers hold a reference to hits, and each send raises it by 10. Handing hits to
    // DoNotOptimize afterwards keeps that work observable.
    for (int i = 0; i < 10; ++i) d.AddListener("MoveEnd@MoveCom", Vantor::Msg::MsgHandler([&hits](const Vantor::Msg::MsgDataPtr&) { ++hits; }));
    uint64_t before = g_allocs.load();
    for (auto _ : st) d.SendMsg("MoveEnd@MoveCom");
    benchmark::DoNotOptimize(hits);
    st.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(g_allocs.load() - before) / static_cast<double>(st.iterations()));
}
BENCHMARK(BM_MsgSend10Listeners);

void BM_MsgSendRecord10Listeners(benchmark::State& st) {
    Vantor::Msg::MsgDispatcher d;
    int hits = 0;
    for (int i = 0; i < 10; ++i)
        d.AddListener("Click@GameEvent", Vantor::Msg::MsgHandler([&hits](const Vantor::Msg::MsgDataPtr& m) { hits += m->GetInt("x"); }));
    // Each listener looks up "x" in the record and adds its value of 1, so this measures building
    // the record and ten field reads as well as the dispatch.
    for (auto _ : st) d.SendMsg("Click@GameEvent", "x", 1, "y", 2);
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_MsgSendRecord10Listeners);

// ---- LZMA, side by side with xz on the same input and settings

const size_t kLzmaInput = VantorBench::Size<size_t>(8u << 20, 256u << 10);  // dictionary 2 MiB
// These have to stay equal to the settings CompressByLZMA uses, or the two compression results no
// longer compare. Later options override what preset=6 sets.
const char* kXzSettings = "--format=lzma --lzma1=preset=6,dict=2MiB,lc=3,lp=0,pb=2,nice=32,mf=bt4,mode=normal,depth=0";

// Holds one sample both in memory, for the library, and on disk, for xz. The packed file is the
// library's own output, so the xz decompression run also shows that xz accepts it: a decoding
// error gives a non-zero status, which RunTimed reports.
struct LzmaFiles {
    std::string dir, plain, packed;
    std::vector<uint8_t> input, compressed;
    LzmaFiles() {
        char tmpl[] = "/tmp/lite_bench_XXXXXX";
        dir = ::mkdtemp(tmpl) ? tmpl : "/tmp";
        plain = dir + "/plain";
        packed = dir + "/plain.lzma";
        input = Sample(kLzmaInput);
        compressed = DataUtils::CompressByLZMA(input);
        Write(plain, input);
        Write(packed, compressed);
    }
    ~LzmaFiles() { std::system(("rm -rf '" + dir + "'").c_str()); }
    static void Write(const std::string& path, const std::vector<uint8_t>& d) {
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(d.data(), 1, d.size(), f);
            std::fclose(f);
        }
    }
};
// Built on the first call, so runs that select no LZMA benchmark skip the compression. Callers
// fetch it before their timed loop to keep that cost out of the result.
LzmaFiles& Files() {
    static LzmaFiles f;
    return f;
}

// The time covers the shell and the start of the process as well as xz's work, which weighs more
// on small inputs. A failed command ends the run, so no time is recorded for it.
void RunTimed(benchmark::State& st, const std::string& cmd) {
    for (auto _ : st) {
        auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            st.SkipWithError("xz failed");
            return;
        }
        st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

void BM_LzmaCompress(benchmark::State& st) {
    auto& f = Files();
    for (auto _ : st) benchmark::DoNotOptimize(DataUtils::CompressByLZMA(f.input).size());
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(f.input.size()));
    // Packed size over plain size, so lower is better: 0.25 means a quarter of the input.
    st.counters["ratio"] = static_cast<double>(f.compressed.size()) / static_cast<double>(f.input.size());
}
BENCHMARK(BM_LzmaCompress)->Unit(benchmark::kMillisecond)->Iterations(VantorBench::Iters(3))->UseRealTime();

void BM_LzmaCompressXz(benchmark::State& st) {
    auto& f = Files();
    // The output goes to /dev/null, so no disk write is timed, and -c leaves the input file in
    // place for the next iteration.
    RunTimed(st, std::string("xz ") + kXzSettings + " -c '" + f.plain + "' > /dev/null");
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(f.input.size()));
}
// Manual time is needed because the work happens in a child process, which this process's CPU time
// does not include.
BENCHMARK(BM_LzmaCompressXz)->Unit(benchmark::kMillisecond)->Iterations(VantorBench::Iters(3))->UseManualTime();

void BM_LzmaDecompress(benchmark::State& st) {
    auto& f = Files();
    for (auto _ : st) benchmark::DoNotOptimize(DataUtils::UncompressByLZMA(f.compressed).size());
    // Counts plain bytes, not packed ones, so the rate compares directly with xz and with
    // compression.
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(f.input.size()));
}
BENCHMARK(BM_LzmaDecompress)->Unit(benchmark::kMillisecond)->Iterations(VantorBench::Iters(10))->UseRealTime();

void BM_LzmaDecompressXz(benchmark::State& st) {
    auto& f = Files();
    RunTimed(st, "xz --format=lzma -dc '" + f.packed + "' > /dev/null");
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(f.input.size()));
}
BENCHMARK(BM_LzmaDecompressXz)->Unit(benchmark::kMillisecond)->Iterations(VantorBench::Iters(10))->UseManualTime();

}  // namespace
