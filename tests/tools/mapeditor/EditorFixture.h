// A map editor over a temporary asset folder with small game tables: items of 1 x 1,
// 2 x 2 and 3 x 3 cells, two grounds and two grid groups of map 1.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/GameConst.h"
#include "support/TempDir.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapEditorScene.h"
#include "tools/mapeditor/MapEditorUtils.h"

namespace VantorTest {

inline const char* kItemTable =
    "ID,Icon,Desc,Type,SizeX,SizeY\n"
    "物品ID,图标,描述,类型,宽,高\n"
    "int,string,string,int,int,int\n"
    "1001,item_small,small,110006,1,1\n"
    "1002,item_big,big,110008,2,2\n"
    "1003,item_huge,huge,110001,3,3\n"
    "1004,item_flat,flat,110001,0,1\n";
inline const char* kBlockTable =
    "ID,Res\n"
    "地表ID,资源\n"
    "int,string\n"
    "5,grass\n"
    "6,sand\n";
inline const char* kGroupTable =
    "ID,MapID,Type\n"
    "组ID,地图ID,组类型\n"
    "int,int,int\n"
    "100101,1,2\n"
    "100102,1,3\n";
inline const char* kItemTypeTable =
    "ID,Name\n"
    "类型ID,名称\n"
    "int,string\n"
    "110006,绿色\n"
    "110008,固定\n";

inline void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EditorFixture : public ::testing::Test {
protected:
    // The tables go to <assets>/Data; override to change one before the scene starts.
    virtual void WriteTables() {
        WriteFile(dir / "Data/10_item.csv", kItemTable);
        WriteFile(dir / "Data/13_block.csv", kBlockTable);
        WriteFile(dir / "Data/12_block_groups.csv", kGroupTable);
        WriteFile(dir / "Data/11_item_type.csv", kItemTypeTable);
        std::filesystem::create_directories(dir / "Tools/MapEditor/Data");
    }
    void SetUp() override {
        MapEditor::Sys::MapEditorConst::Reset();
        WriteTables();
        MapEditorScene::Options options;
        options.assetsPath = dir.str();
        options.startEngine = false;
        scene = std::make_unique<MapEditorScene>(options);
        scene->Start();
    }
    void TearDown() override {
        scene.reset();
        Zelk::Tarvo::Game::GameConst::Res.reset();
        MapEditor::Sys::MapEditorConst::Reset();
    }
    Tarvo::Tools::MapEditor::MapManager& map() { return scene->Map(); }
    Tarvo::Tools::MapEditor::Grid& cell(int x, int y) { return *map().GetGrid(x, y); }
    // Paints with a brush through the click rules, as a held left button does.
    void Brush(const std::string& brush, int x, int y) {
        MapEditor::Sys::MapEditorConst::SetCurrentBrush(brush);
        map().ClickGrid(cell(x, y), true, true);
    }

    TempDir dir;
    std::unique_ptr<MapEditorScene> scene;
};

}  // namespace VantorTest
