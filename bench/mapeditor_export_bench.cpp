// The map table exporter: 10 saved maps of 256 x 256 cells, every cell with ground, a
// grid group and its edge flags, one item anchor in 16 cells, and a few pictures, exported
// whole (read and parse the files, build the tables, write them aside, swap them in).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "BenchSmoke.h"
#include "engine/Debug.h"
#include "lite/Log.h"
#include "support/TempDir.h"
#include "tools/mapeditor/CreateCSV.h"

namespace fs = std::filesystem;

namespace {

// Keeps up to 15 significant digits and drops trailing zeros, so a float widened to double shows
// its binary rounding: 1.92f comes out as 1.91999995708466, while 1.5 stays 1.5.
std::string Float15(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// A map file in the editor's form (indent 4, the cell keys in the file's order).
std::string MapText(int32_t id, int32_t side) {
    // The JSON is put together by hand, so key order, indent and commas are exactly what is
    // written here; an edit must keep the text parseable.
    std::string s = "{\n    \"Grids\": [\n";
    for (int32_t x = 0; x < side; ++x)
        for (int32_t y = 0; y < side; ++y) {
            // The cell axes are skewed: a step in x moves the position by (1.92, 0.42), a step in
            // y by (-0.83, 0.98). The sums stay in float, which gives the long decimals that
            // Float15 prints.
            const float mx = x * 1.92f + y * -0.83f, my = x * 0.42f + y * 0.98f;
            s += "        {\n";
            // Unique within a map and rising in the order the cells are written: with side 256,
            // cell (2, 3) gets 2 * 256 + 3 = 515.
            s += "            \"ID\": " + std::to_string(x * side + y) + ",\n";
            s += "            \"MPosX\": " + Float15(mx) + ",\n";
            s += "            \"MPosY\": " + Float15(my) + ",\n";
            s += "            \"GPosX\": " + std::to_string(x) + ",\n";
            s += "            \"GPosY\": " + std::to_string(y) + ",\n";
            // The four flags are true just on the map's border; cell (0, 0) has ButtomState and
            // LeftState set.
            s += std::string("            \"UpState\": ") + (y == side - 1 ? "true" : "false") + ",\n";
            s += std::string("            \"RightState\": ") + (x == side - 1 ? "true" : "false") + ",\n";
            s += std::string("            \"ButtomState\": ") + (y == 0 ? "true" : "false") + ",\n";
            s += std::string("            \"LeftState\": ") + (x == 0 ? "true" : "false") + ",\n";
            // The key is left out of the other cells altogether. The test must match the one for
            // ItemWeight below, so that a weight of 1 goes with an item.
            if (x % 4 == 0 && y % 4 == 0) s += "            \"ItemState\": \"2000" + std::to_string(x % 7) + "\",\n";
            // A group covers 16 x 64 cells. At side 256 the offsets run from 0 to 63, below the
            // step of 100 per map, so no two maps share a group: map 10, cell (255, 255) gives
            // 10000 + 1000 + 60 + 3, written "111063".
            s += "            \"GridGroupState\": \"1" + std::to_string(10000 + id * 100 + (x / 16) * 4 + y / 64) + "\",\n";
            s += "            \"TileState\": \"" + std::to_string(1 + (x + y) % 3) + "\",\n";
            s += std::string("            \"ItemWeight\": ") + (x % 4 == 0 && y % 4 == 0 ? "1" : "0") + ",\n";
            s += "            \"GridGroupType\": \"1\"\n";
            // JSON allows no comma after the last element, which is the far corner in this loop
            // order.
            s += (x == side - 1 && y == side - 1) ? "        }\n" : "        },\n";
        }
    s += "    ],\n    \"ID\": " + std::to_string(id) + ",\n    \"Name\": \"map " + std::to_string(id) + "\",\n";
    s += "    \"MapHeight\": " + std::to_string(side) + ",\n    \"MapWidth\": " + std::to_string(side) + ",\n";
    s += "    \"CenterX\": 1.91999995708466,\n    \"CenterY\": 0.419999986886978,\n";
    s += "    \"CameraMaxX\": 10,\n    \"CameraMaxY\": 10,\n    \"CameraMinX\": -10,\n    \"CameraMinY\": -10,\n";
    s += "    \"Pictures\": [\n";
    for (int p = 0; p < 4; ++p) {
        s += "        {\n            \"Name\": \"bg_0" + std::to_string(p) + "\",\n";
        s += "            \"PicturePosX\": 1.5,\n            \"PicturePosY\": -2.25,\n";
        s += "            \"PictureWidth\": 123.456001281738,\n            \"PictureHeight\": 64\n";
        s += p == 3 ? "        }\n" : "        },\n";
    }
    s += "    ]\n}";
    return s;
}

void BM_Export10Maps256(benchmark::State& state) {
    Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
    // An empty handler drops the engine's messages, so printing them adds nothing to the timed
    // loop; it is removed again after the counters.
    Engine::Debug::SetHandler([](Engine::LogSeverity, std::string_view) {});
    const int32_t side = VantorBench::Size(256, 8);
    VantorTest::TempDir tmp;
    // Just the save folder is created here. The export has to make the other one, since the
    // directory_iterator below throws on a missing folder.
    const fs::path saves = tmp.path() / "Save", out = tmp.path() / "Export";
    fs::create_directories(saves);
    uint64_t bytes = 0;
    for (int32_t id = 1; id <= 10; ++id) {
        const std::string text = MapText(id, side);
        bytes += text.size();
        // The temporary stream closes at the end of this statement, so each file is complete
        // before the export reads it.
        std::ofstream(saves / (std::to_string(id) + ".save"), std::ios::binary) << text;
    }
    CreateCSV::SetFolders(saves.string(), out.string());
    for (auto _ : state) {
        if (!CreateCSV::CreateCSVFiles()) return state.SkipWithError("export failed");
    }
    // Sized after the timed loop; every iteration exports to the same folder.
    uint64_t written = 0;
    for (auto& e : fs::directory_iterator(out)) written += fs::file_size(e.path());
    state.counters["save_MB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["tables_MB"] = static_cast<double>(written) / (1 << 20);
    Engine::Debug::SetHandler(nullptr);
}
// Wall time is used so that waiting on the disk counts too.
BENCHMARK(BM_Export10Maps256)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(VantorBench::Once);

}  // namespace

namespace {

// One saved map of 256 x 256 read into its tables (the text in memory: no file work).
void BM_ReadMap256(benchmark::State& state) {
    // Built once, outside the timing; its length is also the base of the bytes per second.
    const std::string text = MapText(1, VantorBench::Size(256, 8));
    for (auto _ : state) benchmark::DoNotOptimize(CreateCSV::ReadMap(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadMap256)->Unit(benchmark::kMillisecond)->Apply(VantorBench::Once);

}  // namespace
