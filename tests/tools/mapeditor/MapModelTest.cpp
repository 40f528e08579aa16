// The editor's map model: brushes, lattice placement, lines, edges, ids, picking, the
// click rules and guard, and the size limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorFixture.h"
#include "entity/GameEntity.h"
#include "game/GameUtils.h"
#include "lite/MsgData.h"
#include "support/LogCapture.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapManager.h"

using namespace Tarvo::Tools::MapEditor;
using MapEditor::Sys::MapEditorConst;
using MapEditor::Sys::MapEditorUtils;
using VantorTest::EditorFixture;
using VantorTest::LogCapture;

// The kind is the text before the first underscore and the id the text between the first and the
// second: "picture_bg_01" gives "picture" and "bg", and the "01" is dropped. Without an underscore
// the whole brush is the kind and the id is empty.
TEST(MapEditorBrush, KindAndIdOfBrushes) {
    struct Case {
        const char* brush;
        const char* kind;
        const char* id;
    } cases[] = {
        {"picture_bg_01", "picture", "bg"}, {"grid_5", "grid", "5"},   {"clear_2", "clear", "2"},
        {"gridgroup_100203", "gridgroup", "100203"}, {"empty", "empty", ""}, {"", "", ""},
        {"item_", "item", ""},
    };
    for (auto& c : cases) {
        EXPECT_EQ(MapEditorConst::BrushKind(c.brush), c.kind) << c.brush;
        EXPECT_EQ(MapEditorConst::BrushID(c.brush), c.id) << c.brush;
    }
}

// A label shows the last two characters of a group id, or the whole id when it is no longer than
// that. Labels are keyed by cell, here "2_3". A second call for the same cell changes the text to
// "99" but keeps the first position (1, 1), although (5, 5) is passed.
TEST(MapEditorLabels, ShortIdsShowWholeAndALabelIsMadeOnce) {
    // A plain TEST has no fixture to clean the static editor state, so the test resets it at both
    // ends.
    MapEditorConst::Reset();
    EXPECT_EQ(MapEditorUtils::LabelText("100203"), "03");
    EXPECT_EQ(MapEditorUtils::LabelText("12"), "12");
    EXPECT_EQ(MapEditorUtils::LabelText(""), "");
    MapEditorUtils::CreateGridgroupUI("100101", {2, 3}, {1, 1});
    MapEditorUtils::CreateGridgroupUI("100299", {2, 3}, {5, 5});
    ASSERT_EQ(MapEditorUtils::GUITable.size(), 1u);
    auto& label = MapEditorUtils::GUITable.at("2_3");
    EXPECT_EQ(label.text, "99");
    EXPECT_EQ(label.worldPos, Engine::Vector2(1, 1));
    MapEditorUtils::ClearGridgroupUI({2, 3});
    EXPECT_TRUE(MapEditorUtils::GUITable.empty());
    MapEditorConst::Reset();
}

class MapModel : public EditorFixture {};

// Listeners cannot take the message as proof of a change: choosing the same brush twice sends it
// twice.
TEST_F(MapModel, BrushChangeIsSentEvenWhenUnchanged) {
    std::vector<std::string> seen;
    MapEditorConst::MEGE->AddListener(MapEditorConst::Msg_BrushChange,
                                      [&](const Vantor::Msg::MsgDataPtr& m) { seen.push_back(m->GetString("value")); });
    MapEditorConst::SetCurrentBrush("grid_5");
    MapEditorConst::SetCurrentBrush("grid_5");
    EXPECT_EQ(seen, (std::vector<std::string>{"grid_5", "grid_5"}));
}

// Column indexes count from 0, so SizeX at 4 is the fifth column and [1] is the icon. An unknown
// id gives an empty result instead of a blank row, so callers must test it before reading columns.
TEST_F(MapModel, TableLookupsTakeTheFirstRowAndFootprintSizes) {
    EXPECT_EQ(MapEditorUtils::GetSizeXIndex(), 4);
    auto row = MapEditorUtils::GetItemByID(1002);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[1], "item_big");
    EXPECT_FALSE(MapEditorUtils::GetItemByID(42));
    EXPECT_EQ((*MapEditorUtils::GetGridByID(6))[1], "sand");
    auto size = MapEditorUtils::GetItemSize(*row);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (Vector2Int{2, 2}));
}

// One step in x moves by (1.92, 0.42) and one step in y by (-0.83, 0.98), so the grid is skewed.
// gridList is indexed by x first and then y, and the id follows the same order: x * height + y, so
// (2, 1) in a map of height 2 has id 5. The lines are width + 1 plus height + 1, here 4 + 3 = 7.
TEST_F(MapModel, CellsSitOnTheLatticeWithTheirIdsAndNames) {
    ASSERT_TRUE(map().CreateMap(3, 2, 1, "m"));
    ASSERT_EQ(map().gridList.size(), 3u);
    ASSERT_EQ(map().gridList[0].size(), 2u);
    EXPECT_EQ(cell(0, 0).MPos, Engine::Vector2(0, 0));
    EXPECT_EQ(cell(1, 0).MPos, Engine::Vector2(1.92f, 0.42f));
    EXPECT_EQ(cell(0, 1).MPos, Engine::Vector2(-0.83f, 0.98f));
    EXPECT_EQ(cell(1, 0).name, "Grid_1.92|0.42");
    EXPECT_EQ(cell(2, 1).ID, 2 * 2 + 1);
    EXPECT_EQ(cell(1, 1).itemOwnGrid, (std::vector<Grid*>{&cell(1, 1)}));
    EXPECT_EQ(map().lines.size(), 3u + 2u + 2u);
}

// The cell sits at the origin, so the corner offsets are the line ends themselves. The order is
// part of the check: first the two lines along one axis, then the two along the other.
TEST_F(MapModel, OneCellMapHasFourLinesCornerToCorner) {
    ASSERT_TRUE(map().CreateMap(1, 1, 1, "m"));
    auto c = MapEditorConst::AngleInterval();
    std::vector<std::pair<Engine::Vector2, Engine::Vector2>> want{{c[0], c[1]}, {c[3], c[2]}, {c[0], c[3]}, {c[1], c[2]}};
    ASSERT_EQ(map().lines.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(map().lines[i].a, want[i].first) << i;
        EXPECT_EQ(map().lines[i].b, want[i].second) << i;
    }
}

// The id x * height + y depends on the height, so a taller map renumbers cells: (1, 1) goes from 1
// * 2 + 1 = 3 to 1 * 4 + 1 = 5. Growing the width afterwards leaves existing ids alone and adds
// new ones at the end, up to 4 * 4 + 3 = 19. Ids therefore must not be kept across an expansion.
TEST_F(MapModel, ExpandRenumbersIdsKeepsContentAndNeverShrinks) {
    ASSERT_TRUE(map().CreateMap(3, 2, 1, "m"));
    Brush("grid_5", 1, 1);
    EXPECT_EQ(cell(1, 1).ID, 3);
    ASSERT_TRUE(map().ExpandMap(3, 4));
    EXPECT_EQ(cell(1, 1).ID, 5);
    EXPECT_EQ(cell(1, 1).tileState, "5");
    EXPECT_EQ(cell(2, 3).ID, 11);
    ASSERT_TRUE(map().ExpandMap(5, 4));
    EXPECT_EQ(map().gridList.size(), 5u);
    EXPECT_EQ(cell(4, 3).ID, 19);
    EXPECT_EQ(cell(4, 3).MPos, Zelk::Tarvo::Utils::GameUtils::GPosToMPos(4, 3).xy());
    EXPECT_EQ(map().lines.size(), 5u + 4u + 2u);
    LogCapture log;
    // One column fewer is enough for a refusal; the width stays 5 and an error is logged.
    EXPECT_FALSE(map().ExpandMap(4, 4));
    EXPECT_EQ(map().mapData.mapWidth, 5);
    EXPECT_FALSE(log.Errors().empty());
}

// The size has to be checked before the open map is touched: after a refusal the map id is still
// 1, not the requested 2, and the painted cell keeps its tile.
TEST_F(MapModel, SizesOutsideOneToTheLimitAreRefusedAndTheOpenMapStays) {
    ASSERT_TRUE(map().CreateMap(2, 2, 1, "m"));
    Brush("grid_5", 0, 0);
    struct Case {
        int w, h;
        const char* message;
    } cases[] = {{0, 5, "at least 1 x 1"}, {5, 0, "at least 1 x 1"}, {-3, 2, "at least 1 x 1"},
                 {99999, 99999, "over the limit"}, {MapEditorConst::MaxMapSide + 1, 1, "over the limit"}};
    for (auto& c : cases) {
        LogCapture log;
        EXPECT_FALSE(map().CreateMap(c.w, c.h, 2, "n")) << c.w << "x" << c.h;
        EXPECT_TRUE(log.Contains(c.message)) << c.w << "x" << c.h;
        EXPECT_EQ(map().mapData.mapID, 1);
        EXPECT_EQ(cell(0, 0).tileState, "5");
    }
    EXPECT_FALSE(map().ExpandMap(MapEditorConst::MaxMapSide + 1, 2));
    EXPECT_EQ(map().mapData.mapWidth, 2);
    // The limit itself is allowed; one more, as in the last case above, is not.
    EXPECT_TRUE(map().CreateMap(MapEditorConst::MaxMapSide, 1, 3, "wide"));
}

// The edges of the tiles: shown exactly where the neighbour has no tile or is outside.
TEST_F(MapModel, EdgesFollowTheNeighboursTiles) {
    ASSERT_TRUE(map().CreateMap(3, 3, 1, "m"));
    using E = std::array<bool, 4>;  // up, right, bottom, left
    // The steps build on one another in the same map. The cells listed include neighbours of the
    // painted cell, since a change must refresh both sides of a shared edge. Grounds 5 and 6 side
    // by side lose the edge between them, so the kind of ground does not count. Clearing (1, 0)
    // gives (0, 0) its right edge and (1, 1) its bottom edge back.
    struct Step {
        const char* brush;
        int x, y;
        std::vector<std::tuple<int, int, E>> want;
    } steps[] = {
        {"grid_5", 0, 0, {{0, 0, E{true, true, true, true}}}},
        {"grid_6", 1, 0, {{0, 0, E{true, false, true, true}}, {1, 0, E{true, true, true, false}}}},
        {"grid_5", 1, 1, {{1, 0, E{false, true, true, false}}, {1, 1, E{true, true, false, true}}}},
        {"clear_0", 1, 0, {{0, 0, E{true, true, true, true}}, {1, 1, E{true, true, true, true}}}},
        {"grid_5", 1, 0, {{0, 0, E{true, false, true, true}}, {1, 0, E{false, true, true, false}}, {1, 1, E{true, true, false, true}}}},
    };
    for (auto& s : steps) {
        Brush(s.brush, s.x, s.y);
        for (auto& [x, y, e] : s.want) {
            ASSERT_TRUE(cell(x, y).grass) << s.brush << " at " << s.x << "," << s.y;
            EXPECT_EQ(cell(x, y).grass->edges, e) << s.brush << " at " << s.x << "," << s.y << ": cell " << x << "," << y;
        }
    }
    EXPECT_FALSE(cell(2, 2).grass);
    EXPECT_EQ(cell(1, 1).grass->name, "tile_5");
    EXPECT_EQ(cell(1, 1).grass->templateName, "tile_grass");
    // Both cells hold ground 5, yet just one is darkened, so the shade does not follow from the
    // ground's id.
    EXPECT_FALSE(cell(1, 1).grass->darkened);
    EXPECT_TRUE(cell(1, 0).grass->darkened);
}

TEST_F(MapModel, PickingFindsEachCellFromInsideItsQuad) {
    ASSERT_TRUE(map().CreateMap(6, 5, 1, "m"));
    auto c = MapEditorConst::AngleInterval();
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 5; ++y) {
            Grid* g = &cell(x, y);
            EXPECT_EQ(map().PickGrid(g->MPos), g) << x << "," << y;
            // Most of the way towards each corner is still inside the cell.
            for (auto& k : c) EXPECT_EQ(map().PickGrid(g->MPos + k * 0.8f), g) << x << "," << y;
        }
    EXPECT_EQ(map().PickGrid(cell(0, 0).MPos + c[1] * 1.3f), nullptr);
    EXPECT_EQ(map().PickGrid(Engine::Vector2(500, 500)), nullptr);
}

// The rows run in order on one map, so the undo counts add up. A press or a drag paints; moving
// without a button, or with the pointer over the UI, does not. A cell whose state already equals
// the brush's id is skipped, which keeps a drag from recording a command per frame. For clear
// brushes the state is the full text, so "clear_0" is what gets compared.
TEST_F(MapModel, ClickRulesAndTheDraggingGuard) {
    ASSERT_TRUE(map().CreateMap(3, 3, 1, "m"));
    std::vector<std::pair<int, int>> clicks;
    MapEditorConst::MEGE->AddListener(MapEditorConst::Msg_OnClickGrid, [&](const Vantor::Msg::MsgDataPtr& m) {
        clicks.emplace_back(m->GetInt("GPosX"), m->GetInt("GPosY"));
    });
    // Aims at the cell's centre. A press sets both down and held, while a drag over further cells
    // sets held alone.
    auto at = [&](int x, int y, bool down, bool held, bool overUI = false) {
        PointerInput in;
        in.worldPos = cell(x, y).MPos;
        in.leftDown = down;
        in.leftHeld = held;
        in.overUI = overUI;
        map().HandlePointer(in);
    };
    struct Step {
        const char* brush;
        int x, y;
        bool down, held, overUI;
        size_t undo;  // commands recorded so far
        // The cell's state after the step. The picture brush sets it to "bg" without adding an
        // undo command.
        const char* state;
    } steps[] = {
        {"grid_5", 1, 1, true, true, false, 1, "5"},
        {"grid_5", 1, 1, false, true, false, 1, "5"},       // held over the painted cell: nothing
        {"gridgroup_5", 1, 1, false, true, false, 1, "5"},  // the guard compares ids only
        {"grid_6", 1, 1, false, false, false, 1, "5"},      // moving without a button
        {"grid_6", 1, 1, true, true, true, 1, "5"},         // over the UI
        {"empty", 1, 1, true, true, false, 1, "5"},
        {"grid_6", 1, 1, false, true, false, 2, "6"},
        {"clear_0", 1, 1, false, true, false, 3, "clear_0"},
        {"clear_0", 1, 1, false, true, false, 3, "clear_0"},  // state is the brush
        {"clear_1", 2, 2, false, true, false, 3, ""},         // nothing to clear: not recorded
        {"clear_1", 2, 2, false, true, false, 3, ""},
        {"picture_bg_01", 0, 0, false, true, false, 3, "bg"},
    };
    for (auto& s : steps) {
        MapEditorConst::SetCurrentBrush(s.brush);
        at(s.x, s.y, s.down, s.held, s.overUI);
        EXPECT_EQ(map().commandMsg.UndoCount(), s.undo) << s.brush;
        EXPECT_EQ(cell(s.x, s.y).state, s.state) << s.brush;
    }
    // Button-down clicks on the map send the message and move the marker; over the UI neither.
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}}));
    // The later drags over (2, 2) and (0, 0) have not moved the marker, because they had no press.
    EXPECT_EQ(map().clickEffect, cell(1, 1).MPos);
}

// Subfolders are searched to any depth used here, but the names come back without folder or
// extension. The .meta files beside the pictures are left out, otherwise "bg_01" and "sun" would
// bring a second entry.
TEST_F(MapModel, PicturesAreTheFileNamesBelowThePictureFolder) {
    std::string root = dir / "Tools/MapEditor/Data/res_map/picture";
    for (auto f : {"/bg_01.png", "/bg_01.png.meta", "/sub/cloud.png", "/sub/deeper/sun.jpg", "/sub/deeper/sun.jpg.meta"})
        VantorTest::WriteFile(root + f, "x");
    auto names = MapEditorUtils::GetPictures();
    EXPECT_EQ(names, (std::vector<std::string>{"bg_01", "cloud", "sun"}));
    std::vector<std::string> shown;
    // The handler is static and refers to the local list, so it must be cleared before the test
    // returns. Toasts keeps the text as well, independent of the handler.
    MapEditorUtils::ToastHandler = [&](std::string_view t) { shown.emplace_back(t); };
    MapEditorUtils::ShowScrollMsg("保存地图成功！");
    MapEditorUtils::ToastHandler = nullptr;
    EXPECT_EQ(shown, (std::vector<std::string>{"保存地图成功！"}));
    EXPECT_EQ(MapEditorUtils::Toasts.back(), "保存地图成功！");
}
