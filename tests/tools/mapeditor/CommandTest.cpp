// Edit commands with undo and redo: a scenario over the click rules with the whole map
// compared after every step, and the stacks across maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "EditorFixture.h"

using namespace Tarvo::Tools::MapEditor;
using MapEditor::Sys::MapEditorConst;
using MapEditor::Sys::MapEditorUtils;
using VantorTest::EditorFixture;

namespace {

// Every cell that holds anything, x outer and y inner, then the labels by key:
// "x,y s=state t=ground[edges up right bottom left] g=group i=item(* on the picture's cell) o=footprint size".
std::string Snapshot(MapManager& map) {
    std::string out;
    for (auto& col : map.gridList)
        for (auto& g : col) {
            // A cell is left out only when it has no content, no click state, no ground, no item
            // picture and a footprint list at its resting size of 1. A cell whose item was removed
            // but whose footprint list still holds 4 is therefore printed and breaks the
            // comparison.
            if (g->IsEmpty() && g->state.empty() && !g->grass && !g->itemPicture && g->itemOwnGrid.size() == 1) continue;
            out += std::to_string(g->GPos.x) + "," + std::to_string(g->GPos.y) + " s=" + g->state + " t=" + g->tileState;
            if (g->grass) {
                out += "[";
                for (bool e : g->grass->edges) out += e ? "1" : "0";
                out += "]";
            }
            out += " g=" + g->gridGroupState + " i=" + g->itemState + (g->itemPicture ? "*" : "");
            out += " o=" + std::to_string(g->itemOwnGrid.size()) + "\n";
        }
    // Copying the labels into an ordered map fixes their order in the text, whatever order
    // GUITable itself has, so the expected strings can be written by hand.
    std::map<std::string, std::string> labels;
    for (auto& [k, l] : MapEditorUtils::GUITable) labels[k] = l.text;
    for (auto& [k, t] : labels) out += "L:" + k + "=" + t + "\n";
    return out;
}

}  // namespace

class Commands : public EditorFixture {};

TEST_F(Commands, ScenarioWithTheWholeMapAfterEachStep) {
    // Four by two cells is just enough for the 2x2 item placed at (2,0), whose far corner is
    // (3,1).
    ASSERT_TRUE(map().CreateMap(4, 2, 1, "m"));
    auto brush = [&](const char* b, int x, int y, int frames = 1) {
        // The inner lambda copies b, x, y and frames, because it runs later in the step loop, when
        // the parameters of the outer lambda are gone.
        return [=, this] {
            MapEditorConst::SetCurrentBrush(b);
            // Only the first frame passes true as the press. With frames = 5 the cell gets one
            // press and four held calls, which is how a held button is imitated.
            for (int i = 0; i < frames; ++i) map().ClickGrid(cell(x, y), i == 0, true);
        };
    };
    auto undo = [&] { map().Undo(); };
    auto redo = [&] { map().Redo(); };
    const std::string ground = "0,0 s=5 t=5[1111] g= i= o=1\n";
    const std::string grouped = ground + "1,0 s=100101 t= g=100101 i= o=1\nL:1_0=01\n";
    // These two cells are the left part of a run of three. (0,0) hides its right edge and (1,0)
    // hides right and left, so the string only holds while (2,0) has the same ground.
    const std::string row = "0,0 s=5 t=5[1011] g= i= o=1\n1,0 s=5 t=5[1010] g=100101 i= o=1\n";
    const std::string small = row + "2,0 s=5 t=5[1110] g= i= o=1\n3,0 s=1001 t= g= i=1001* o=1\nL:1_0=01\n";
    // The four covered cells report a footprint of 4, but only (2,0) carries the picture mark. The
    // 1x1 item at (3,0) is gone, while the ground under (2,0) stays.
    const std::string big = row +
                            "2,0 s=1002 t=5[1110] g= i=1002* o=4\n2,1 s=1002 t= g= i=1002 o=4\n"
                            "3,0 s=1002 t= g= i=1002 o=4\n3,1 s=1002 t= g= i=1002 o=4\nL:1_0=01\n";
    // The steps share one map and run in order, so an expected text and its two counts depend on
    // the steps before it. Two paints and two undos give 0 and 2, a redo gives 1 and 1, and the
    // group edit then gives 2 and 0. Undoing a clear lowers the undo count but leaves redo at 0,
    // unlike the other edits. A step inserted in the middle shifts the counts after it.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string want;
        size_t undo, redo;
    } steps[] = {
        {"paint 5", brush("grid_5", 0, 0), ground, 1, 0},
        {"paint 6 over it", brush("grid_6", 0, 0), "0,0 s=6 t=6[1111] g= i= o=1\n", 2, 0},
        {"undo: ground 5 with its state", undo, ground, 1, 1},
        {"undo: no ground, the state from before", undo, "", 0, 2},
        {"redo", redo, ground, 1, 1},
        // A group assignment is recorded and empties the redo stack like any edit.
        {"group", brush("gridgroup_100101", 1, 0), grouped, 2, 0},
        {"undo undoes the group and its label", undo, ground, 1, 1},
        {"redo brings both back", redo, grouped, 2, 0},
        {"paint next to it", brush("grid_5", 1, 0), "0,0 s=5 t=5[1011] g= i= o=1\n1,0 s=5 t=5[1110] g=100101 i= o=1\nL:1_0=01\n", 3, 0},
        {"and next again", brush("grid_5", 2, 0), row + "2,0 s=5 t=5[1110] g= i= o=1\nL:1_0=01\n", 4, 0},
        {"clear the middle ground", brush("clear_0", 1, 0),
         "0,0 s=5 t=5[1111] g= i= o=1\n1,0 s=clear_0 t= g=100101 i= o=1\n2,0 s=5 t=5[1111] g= i= o=1\nL:1_0=01\n", 5, 0},
        {"undo: the facing edges hide again", undo, row + "2,0 s=5 t=5[1110] g= i= o=1\nL:1_0=01\n", 4, 0},
        {"a 1x1 item", brush("item_1001", 3, 0), small, 5, 0},
        {"a 2x2 item over it", brush("item_1002", 2, 0), big, 6, 0},
        {"undo: the 1x1 item is back", undo, small, 5, 1},
        {"redo: the 2x2 item again", redo, big, 6, 0},
        // A held clear brush over a cell with nothing to clear records nothing.
        {"held clear over nothing", brush("clear_1", 0, 1, 5), big, 6, 0},
        {"clear the item from a covered cell", brush("clear_2", 3, 1),
         row + "2,0 s=clear_2 t=5[1110] g= i= o=1\n2,1 s=clear_2 t= g= i= o=1\n3,0 s=clear_2 t= g= i= o=1\n"
               "3,1 s=clear_2 t= g= i= o=1\nL:1_0=01\n",
         7, 0},
        {"undo the clear", undo, big, 6, 0},
        {"a clear cannot be redone", redo, big, 6, 0},
    };
    // The checks do not stop the loop, so one wrong step can make later ones fail too; the first
    // name reported is the one to look at.
    for (auto& s : steps) {
        s.act();
        EXPECT_EQ(Snapshot(map()), s.want) << s.what;
        EXPECT_EQ(map().commandMsg.UndoCount(), s.undo) << s.what;
        EXPECT_EQ(map().commandMsg.RedoCount(), s.redo) << s.what;
    }
}

TEST_F(Commands, ANewOrOpenedMapEmptiesTheStacks) {
    ASSERT_TRUE(map().CreateMap(2, 2, 1, "m"));
    // Two edits and one undo leave one entry on both stacks; without that, the zero counts after
    // CreateMap would prove nothing.
    Brush("grid_5", 0, 0);
    Brush("grid_6", 1, 0);
    map().Undo();
    ASSERT_EQ(map().commandMsg.UndoCount(), 1u);
    ASSERT_EQ(map().commandMsg.RedoCount(), 1u);
    ASSERT_TRUE(map().CreateMap(3, 3, 2, "n"));
    EXPECT_EQ(map().commandMsg.UndoCount(), 0u);
    EXPECT_EQ(map().commandMsg.RedoCount(), 0u);
    // Undo and redo on empty stacks must leave the new map blank.
    map().Undo();
    map().Redo();
    EXPECT_EQ(Snapshot(map()), "");

    // The ground at (2,2) is painted before the save and the one at (0,0) after it, so the file
    // holds only the first. The undo then puts an entry on the redo stack for OpenMap to drop.
    Brush("grid_5", 2, 2);
    ASSERT_TRUE(map().Save());
    Brush("grid_6", 0, 0);
    map().Undo();
    ASSERT_EQ(map().commandMsg.RedoCount(), 1u);
    ASSERT_TRUE(scene->Store().OpenMap(2));
    EXPECT_EQ(map().commandMsg.UndoCount(), 0u);
    EXPECT_EQ(map().commandMsg.RedoCount(), 0u);
    map().Redo();
    // A surviving redo entry would have painted ground 6 at (0,0). The click state is empty here
    // because opening brings back the ground and its edges but not the brush state.
    EXPECT_EQ(Snapshot(map()), "2,2 s= t=5[1111] g= i= o=1\n");
}
