// The editor's map model: brushes, lattice placement, lines, edges, ids, picking, the
// click guard and the size limits.
#include <gtest/gtest.h>

#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapManager.h"

using namespace Tarvo::Tools::MapEditor;
using MapEditor::Sys::MapEditorConst;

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
