// Times the CSV table (a CSVData made from bytes) on a file's bytes already in memory,
// the way bench/peer_csv.py times Python's csv and pandas: one first parse, then
// repeated parses, each on a monotonic clock around the parse alone. Prints one JSON line:
//   {"first": s, "times": [s, ...], "rows": n, "bytes": n, "base_kb": k, "peak_kb": k}
// base_kb is the resident size before the file is read, peak_kb the process's peak
// (VmHWM: the peak of this program's own memory, not one inherited across exec).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "lite/CSVData.h"

namespace {
long PeakKb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    long kb = 0;
    char line[256];
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
    if (f) std::fclose(f);
    return kb;
}

long ResidentKb() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [REPEATS]\n", argv[0]);
        return 2;
    }
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    const long base = ResidentKb();
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    size_t rows = 0;
    for (int i = 0; i < 1 + repeats; ++i) {
        const auto t0 = Clock::now();
        Vantor::Data::CSVData table{std::span<const uint8_t>(bytes)};
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        rows = table.Table().RowCount();
    }
    std::printf("{\"first\": %.6f, \"times\": [", times[0]);
    for (size_t i = 1; i < times.size(); ++i) std::printf("%s%.6f", i > 1 ? ", " : "", times[i]);
    std::printf("], \"rows\": %zu, \"bytes\": %zu, \"base_kb\": %ld, \"peak_kb\": %ld}\n", rows, bytes.size(), base, PeakKb());
    return 0;
}
