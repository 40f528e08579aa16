// Archive and table reading: ZipReader on a 50 MB deflated entry beside `unzip -p` on
// the same archive, and the CSV reader on a 50 MB quoted game table beside Python's csv
// module on the same text. The outside tools run as timed subprocesses in the same run;
// the counters x_unzip and x_python give our throughput over theirs.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lite/CSVData.h"
#include "lite/Log.h"
#include "lite/ZipReader.h"
#include "bench/BenchSmoke.h"

namespace fs = std::filesystem;

namespace {

// Used for both the log text and the table, so the archive and CSV runs work on about the same
// amount of data.
const size_t kSize = VantorBench::Size<size_t>(50u << 20, 1u << 20);

// The fixed seed gives the same sequence for each new instance, so the inputs do not vary from run
// to run. Next() returns the top 31 bits of the state, because the low bits of a generator with a
// power-of-two modulus have short cycles.
struct Lcg {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint32_t Next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(s >> 33);
    }
};

// Game-log-like text: compresses about 4 to 1 with deflate.
std::string LogText(size_t size) {
    static const char* const actions[] = {"merge", "buy", "sell", "open_box", "quest_done", "login", "level_up"};
    Lcg r;
    std::string out;
    // The spare 256 bytes hold the part of the last line that runs past size, so the string does
    // not reallocate.
    out.reserve(size + 256);
    char line[256];
    while (out.size() < size) {
        // The longest possible line is 75 characters, well inside the buffer, so n is the full
        // length and nothing is truncated. Days stop at 28 to be valid in every month. The order
        // in which the arguments call Next() is up to the compiler, so another compiler may put
        // the same numbers in different fields.
        int n = std::snprintf(line, sizeof line, "2024-%02u-%02u %02u:%02u:%02u player=%u action=%s item=i%05u gold=%u\n",
                              r.Next() % 12 + 1, r.Next() % 28 + 1, r.Next() % 24, r.Next() % 60, r.Next() % 60,
                              r.Next() % 100000, actions[r.Next() % 7], r.Next() % 20000, r.Next() % 1000000);
        out.append(line, static_cast<size_t>(n));
    }
    // Cuts the text to exactly size bytes, which may leave the last line incomplete.
    out.resize(size);
    return out;
}

// A game table of twelve columns, with the quoting the map exporter writes: names with
// commas, descriptions with quotes, lists in quoted cells.
std::string GameTable(size_t size) {
    static const char* const names[] = {"Wooden Sword", "Iron Shield, small", "Potion \"Red\"", "Magic Ring",
                                        "Golden Egg, rare", "Dragon Scale"};
    Lcg r;
    // Three heading rows come first: column names, labels in Chinese, which bring multi-byte UTF-8
    // into the text, and column types.
    std::string out = "Id,Name,Desc,Type,Level,Price,Weight,Rate,Tags,Drop,Icon,Note\n"
                      "编号,名称,描述,类型,等级,价格,重量,比率,标签,掉落,图标,备注\n"
                      "int,string,string,int,int,int,float,float,string,string,string,string\n";
    out.reserve(size + 512);
    std::vector<Vantor::Data::CsvRow> one(1);
    while (out.size() < size) {
        uint32_t id = r.Next() % 1000000;
        // The id returns in the icon cell modulo 4096, so id 5000 gets icon_904. About one row in
        // four ends in a note with a line break inside the cell, so a parser cannot split rows at
        // newlines alone.
        one[0] = {std::to_string(id),
                  names[r.Next() % 6],
                  "Merges into \"" + std::string(names[r.Next() % 6]) + "\", level " + std::to_string(r.Next() % 9),
                  std::to_string(r.Next() % 20),
                  std::to_string(r.Next() % 99),
                  std::to_string(r.Next() % 100000),
                  std::to_string(r.Next() % 1000) + "." + std::to_string(r.Next() % 100),
                  "0." + std::to_string(r.Next() % 1000),
                  "a,b,c" + std::to_string(r.Next() % 10),
                  std::to_string(r.Next() % 500) + "," + std::to_string(r.Next() % 500),
                  "icon_" + std::to_string(id % 4096),
                  (r.Next() % 4) ? "" : "line one\nline two"};
        out += Vantor::Data::CSVData::BuildCSV(one);
    }
    // Unlike the log text, the table is not cut to size: it ends after a whole row and may be
    // slightly longer, which is why the CSV runs count csv.size() and not kSize.
    return out;
}

// Inputs shared by all benchmarks here, along with the two rates measured for the outside tools. A
// rate stays 0 until its tool's benchmark has run, and the later benchmarks read 0 as "not
// measured".
struct Fixture {
    fs::path dir;
    std::string zipPath;
    std::vector<uint8_t> zipBytes;
    std::string csvPath;
    std::string csv;
    double unzipBytesPerSec = 0;
    double pythonBytesPerSec = 0;

    Fixture() {
        // Swaps the log appender for the whole process, before any reader runs, to keep log output
        // out of the timings.
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        std::string tmpl = (fs::temp_directory_path() / "vantor-bench-XXXXXX").string();
        // mkdtemp writes the real name over the X's in place, so dir can only be taken from tmpl
        // afterwards.
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        {
            // The temporary stream closes at the end of the statement, so the log is complete on
            // disk before zip reads it.
            std::ofstream(dir / "data.log", std::ios::binary) << LogText(kSize);
        }
        zipPath = (dir / "big.zip").string();
        // The steps are joined with &&, so the log is removed only once zip has succeeded, and a
        // failure of any step reaches the status check.
        std::string cmd = "cd '" + dir.string() + "' && zip -q -6 big.zip data.log && rm data.log";
        if (std::system(cmd.c_str()) != 0) std::abort();
        std::ifstream in(zipPath, std::ios::binary);
        zipBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        csv = GameTable(kSize);
        csvPath = (dir / "table.csv").string();
        std::ofstream(csvPath, std::ios::binary) << csv;
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Built on first use. Each benchmark calls this ahead of its loop, so generating and zipping the
// data is not timed.
Fixture& F() {
    static Fixture f;
    return f;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Runs a command and reads all it writes; the bytes read.
size_t Drain(const std::string& cmd) {
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) std::abort();
    // Static, so the 1 MiB buffer is allocated once and not inside every timed call.
    static std::vector<char> buf(1 << 20);
    size_t total = 0, n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) total += n;
    // pclose waits for the command to end, so its whole life falls within the caller's timing. A
    // non-zero status aborts, since a rate from partial output would spoil the comparison.
    if (::pclose(p) != 0) std::abort();
    return total;
}

}  // namespace

static void BM_UnzipP(benchmark::State& state) {
    auto& f = F();
    const std::string cmd = "unzip -p '" + f.zipPath + "' data.log";
    double secs = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bytes += Drain(cmd);
        secs += Seconds(t0, std::chrono::steady_clock::now());
    }
    // Kept apart from the library's own timing because ZipReaderRun needs the number later. The
    // library may call this function several times while it settles the iteration count; the last
    // call's rate is the one that stays.
    f.unzipBytesPerSec = static_cast<double>(bytes) / secs;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
// Benchmarks run in the order they are registered by default, so this has to stay ahead of the
// ZipReader ones for x_unzip to appear.
BENCHMARK(BM_UnzipP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(VantorBench::MinTime(2.0));

static void ZipReaderRun(benchmark::State& state, bool fromFile) {
    auto& f = F();
    double secs = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::vector<uint8_t> data;
        if (fromFile) {
            // The reader is built anew in each iteration, so opening the archive counts as well as
            // inflating the entry, just as unzip does both on each run.
            Vantor::Tools::Zip::ZipReader r(f.zipPath);
            data = r.loadFile("data.log");
        } else {
            Vantor::Tools::Zip::ZipReader r(f.zipBytes, "big.zip");
            data = r.loadFile("data.log");
        }
        benchmark::DoNotOptimize(data.data());
        bytes += data.size();
        // Taken while data is still alive, so x_unzip leaves out freeing it, whereas the library's
        // reported time includes that.
        secs += Seconds(t0, std::chrono::steady_clock::now());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // Left out when unzip was not run, for example because of a filter, which also avoids dividing
    // by zero. A value of 2 means twice unzip's throughput.
    if (f.unzipBytesPerSec > 0) state.counters["x_unzip"] = static_cast<double>(bytes) / secs / f.unzipBytesPerSec;
}
static void BM_ZipReaderFile(benchmark::State& state) { ZipReaderRun(state, true); }
static void BM_ZipReaderBytes(benchmark::State& state) { ZipReaderRun(state, false); }
BENCHMARK(BM_ZipReaderFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(VantorBench::MinTime(2.0));
BENCHMARK(BM_ZipReaderBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(VantorBench::MinTime(2.0));

// Python's csv module on the same text, already decoded: only the parse is timed.
static void BM_PythonCsv(benchmark::State& state) {
    auto& f = F();
    // The script times itself, so starting Python and reading the file stay out of the figure.
    // Both newline='' arguments keep line ends as they are in the file, including those inside
    // quoted cells.
    const std::string cmd =
        "python3 -c \"import csv, io, sys, time\n"
        "text = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
        "t = time.perf_counter(); rows = list(csv.reader(io.StringIO(text, newline=''))); "
        "print(time.perf_counter() - t, len(rows))\" '" +
        f.csvPath + "'";
    double secs = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        FILE* p = ::popen(cmd.c_str(), "r");
        double s = 0;
        long rows = 0;
        // Both printed numbers must be read and the exit status must be 0. The row count serves
        // only as part of that check.
        if (!p || std::fscanf(p, "%lf %ld", &s, &rows) != 2 || ::pclose(p) != 0) std::abort();
        state.SetIterationTime(s);
        secs += s;
        bytes += f.csv.size();
    }
    f.pythonBytesPerSec = static_cast<double>(bytes) / secs;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
// Manual time makes the library report the seconds the script printed in place of the time spent
// waiting for the process.
BENCHMARK(BM_PythonCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(VantorBench::Iters(3));

static void CsvRun(benchmark::State& state, bool fromBytes) {
    auto& f = F();
    double secs = 0;
    size_t bytes = 0;
    size_t rows = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // The bytes form views the same string through a span without copying it, so both variants
        // parse identical input.
        auto parsed = fromBytes
                          ? Vantor::Data::CSVData::ParseCSV(std::span<const uint8_t>(
                                reinterpret_cast<const uint8_t*>(f.csv.data()), f.csv.size()))
                          : Vantor::Data::CSVData::ParseCSV(f.csv);
        secs += Seconds(t0, std::chrono::steady_clock::now());
        // Has to come before the rows are moved out below.
        rows = parsed.size();
        bytes += f.csv.size();
        state.PauseTiming();
        { auto drop = std::move(parsed); }  // freeing the rows is not parsing
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["rows"] = static_cast<double>(rows);
    // Present only if BM_PythonCsv ran earlier in the same process, so the CSV registrations have
    // to stay after it.
    if (f.pythonBytesPerSec > 0) state.counters["x_python"] = static_cast<double>(bytes) / secs / f.pythonBytesPerSec;
}
static void BM_CsvParseText(benchmark::State& state) { CsvRun(state, false); }
static void BM_CsvParseBytes(benchmark::State& state) { CsvRun(state, true); }
BENCHMARK(BM_CsvParseText)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(VantorBench::MinTime(2.0));
BENCHMARK(BM_CsvParseBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(VantorBench::MinTime(2.0));
