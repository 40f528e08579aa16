// The map editor's model at full size: creating and growing a 256 x 256 map, a paint
// sweep over every cell, saving and opening a 256 x 256 map whose every cell has ground
// and a grid group, and 10^5 commands undone and redone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "BenchSmoke.h"
#include "game/GameConst.h"
#include "lite/Log.h"
#include "support/TempDir.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapEditorScene.h"
#include "tools/mapeditor/MapSceneView.h"

using namespace Tarvo::Tools::MapEditor;
using MapEditor::Sys::MapEditorConst;

namespace {

void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// An editor over a temporary asset folder with the game's table layout.
struct Editor {
    Editor() {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        MapEditorConst::Reset();
        Write(dir / "Data/10_item.csv", "ID,Icon,Desc,Type,SizeX,SizeY\na,b,c,d,e,f\nint,string,string,int,int,int\n1001,i,s,110006,1,1\n");
        Write(dir / "Data/13_block.csv", "ID,Res\na,b\nint,string\n5,grass\n6,sand\n");
        std::string groups = "ID,MapID,Type\na,b,c\nint,int,int\n";
        for (int i = 0; i < 200; ++i) groups += std::to_string(100100 + i) + ",1," + std::to_string(i % 4) + "\n";
        Write(dir / "Data/12_block_groups.csv", groups);
        std::filesystem::create_directories(dir / "Tools/MapEditor/Data");
        MapEditorScene::Options o;
        o.assetsPath = dir.str();
        o.startEngine = false;
        scene = std::make_unique<MapEditorScene>(o);
        scene->Start();
    }
    ~Editor() {
        scene.reset();
        Zelk::Tarvo::Game::GameConst::Res.reset();
        MapEditorConst::Reset();
    }
    MapManager& map() { return scene->Map(); }
    void Sweep(const char* brush) {
        MapEditorConst::SetCurrentBrush(brush);
        for (auto& col : map().gridList)
            for (auto& g : col) map().ClickGrid(*g, false, true);
    }
    VantorTest::TempDir dir;
    std::unique_ptr<MapEditorScene> scene;
};

int Side() { return VantorBench::Size(256, 16); }

void BM_CreateMap256(benchmark::State& state) {
    Editor e;
    for (auto _ : state) {
        e.map().CreateMap(Side(), Side(), 1, "m");
        benchmark::DoNotOptimize(e.map().gridList.data());
    }
    state.counters["cells"] = Side() * Side();
}
BENCHMARK(BM_CreateMap256)->Unit(benchmark::kMillisecond)->Apply(VantorBench::Once);

void BM_CreateAndExpandTo256(benchmark::State& state) {
    Editor e;
    for (auto _ : state) {
        e.map().CreateMap(Side() / 2, Side() / 2, 1, "m");
        e.map().ExpandMap(Side(), Side());
        benchmark::DoNotOptimize(e.map().gridList.data());
    }
}
BENCHMARK(BM_CreateAndExpandTo256)->Unit(benchmark::kMillisecond)->Apply(VantorBench::Once);

// The same with the scene view's engine objects (four per cell, and the lines).
void BM_CreateAndExpandTo256WithObjects(benchmark::State& state) {
    Editor e;
    MapSceneView view(e.map());
    for (auto _ : state) {
        e.map().CreateMap(Side() / 2, Side() / 2, 1, "m");
        e.map().ExpandMap(Side(), Side());
        benchmark::DoNotOptimize(view.GridParent().get());
    }
    state.counters["objects"] = static_cast<double>(view.GridParent()->children().size() * 4);
}
BENCHMARK(BM_CreateAndExpandTo256WithObjects)->Unit(benchmark::kMillisecond)->Apply(VantorBench::Once);

// Paints every cell of a 256 x 256 map, alternating two brushes; with the scene view, each
// change also reaches the cell's engine objects.
void PaintSweep(benchmark::State& state, bool withObjects) {
    Editor e;
    std::optional<MapSceneView> view;
    if (withObjects) view.emplace(e.map());
    bool odd = false;
    e.map().CreateMap(Side(), Side(), 1, "m");
    for (auto _ : state) {
        e.Sweep(odd ? "grid_6" : "grid_5");
        odd = !odd;
        state.PauseTiming();
        e.map().commandMsg.ClearAllStack();
        state.ResumeTiming();
    }
    state.counters["cells"] = Side() * Side();
}
void BM_PaintSweep256(benchmark::State& state) { PaintSweep(state, false); }
BENCHMARK(BM_PaintSweep256)->Unit(benchmark::kMillisecond)->Apply(VantorBench::Once);
void BM_PaintSweep256WithObjects(benchmark::State& state) { PaintSweep(state, true); }
BENCHMARK(BM_PaintSweep256WithObjects)->Unit(benchmark::kMillisecond)->Apply(VantorBench::Once);

// Every cell with ground and a grid group of the table.
void Grouped(Editor& e) {
    e.map().CreateMap(Side(), Side(), 1, "m");
    e.Sweep("grid_5");
    e.Sweep("gridgroup_100150");
}

void BM_SaveGrouped256(benchmark::State& state) {
    Editor e;
    Grouped(e);
    for (auto _ : state) {
        if (!e.map().Save()) state.SkipWithError("save failed");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(e.map().SavePath()));
}
BENCHMARK(BM_SaveGrouped256)->Unit(benchmark::kMillisecond)->Apply(VantorBench::Once);

void BM_OpenGrouped256(benchmark::State& state) {
    Editor e;
    Grouped(e);
    if (!e.map().Save()) state.SkipWithError("save failed");
    for (auto _ : state) {
        if (!e.scene->Store().OpenMap(1)) state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_OpenGrouped256)->Unit(benchmark::kMillisecond)->Apply(VantorBench::Once);

// The part of opening that is reading and parsing the file.
void BM_ParseGrouped256(benchmark::State& state) {
    Editor e;
    Grouped(e);
    if (!e.map().Save()) state.SkipWithError("save failed");
    for (auto _ : state) benchmark::DoNotOptimize(SceneDataManager::GetJsonDataByID(1));
}
BENCHMARK(BM_ParseGrouped256)->Unit(benchmark::kMillisecond)->Apply(VantorBench::Once);

// 10^5 ground commands (a 400 x 250 sweep), all undone, then all redone.
void BM_UndoRedo100k(benchmark::State& state) {
    Editor e;
    int w = VantorBench::Size(400, 10), h = VantorBench::Size(250, 10);
    e.map().CreateMap(w, h, 1, "m");
    e.Sweep("grid_5");
    auto& cm = e.map().commandMsg;
    for (auto _ : state) {
        while (cm.UndoCount()) cm.Undo();
        while (cm.RedoCount()) cm.Redo();
    }
    state.counters["commands"] = static_cast<double>(cm.UndoCount());
}
BENCHMARK(BM_UndoRedo100k)->Unit(benchmark::kMillisecond)->Apply(VantorBench::Once);

}  // namespace
