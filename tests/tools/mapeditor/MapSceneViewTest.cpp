// The map as engine objects: cells with their holders, tiles with their edges, items,
// lines, the toolbar's toggles, and the view following edits, undo and loading.
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "engine/Transform.h"
#include "tools/mapeditor/MapSceneView.h"

using namespace Tarvo::Tools::MapEditor;
using VantorTest::EditorFixture;

class SceneView : public EditorFixture {
protected:
    // The active flags of a cell's tile edges, or "" without a tile.
    std::string Edges(MapSceneView& view, int x, int y) {
        auto tileHolder = view.CellObject(x, y)->FindChild("Tile");
        // The tile holder is there even when the cell has no tile; it is then empty.
        if (tileHolder->children().empty()) return "";
        auto tile = tileHolder->children().front();
        std::string out = tile->name() + ":";
        // Child 0 is the ground picture, so the edges start at child 1, in the order up, right,
        // bottom, left. "1011" means that the right edge is hidden.
        for (size_t k = 1; k < tile->children().size(); ++k) out += tile->children()[k]->activeFlag() ? "1" : "0";
        return out;
    }
};

// The view is built once and never refreshed by hand: each check after an edit shows that it
// followed the map by itself. The stages build on one another, so their order matters.
TEST_F(SceneView, FollowsTheDocument) {
    ASSERT_TRUE(map().CreateMap(3, 2, 1, "m"));
    MapSceneView view(map());
    ASSERT_TRUE(view.GridParent());
    EXPECT_EQ(view.GridParent()->name(), "Grids");
    EXPECT_EQ(view.GridParent()->children().size(), 6u);
    EXPECT_EQ(view.LineParent()->children().size(), map().lines.size());
    auto line = view.LineParent()->children()[0]->GetComponent<GridLinePoints>();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->start, map().lines[0].a);
    auto c10 = view.CellObject(1, 0);
    EXPECT_EQ(c10->name(), "Grid_1.92|0.42");
    EXPECT_EQ(c10->transform()->position(), Engine::Vector3(1.92f, 0.42f, 0));
    std::vector<std::string> holders;
    for (auto& ch : c10->children()) holders.push_back(ch->name());
    // The order of the holders is checked along with their names.
    EXPECT_EQ(holders, (std::vector<std::string>{"Tile", "Group", "Item"}));
    EXPECT_EQ(c10->layer(), Engine::LayerMask::LayerByName("ME_Grid"));

    Brush("grid_5", 0, 0);
    Brush("grid_6", 1, 0);
    EXPECT_EQ(Edges(view, 0, 0), "tile_5:1011");
    EXPECT_EQ(Edges(view, 1, 0), "tile_6:1110");
    EXPECT_EQ(view.CellObject(1, 0)->FindChild("Tile")->children().front()->children()[0]->name(), "tile_sand");
    // Undo must also reach the neighbour: with (1, 0) empty again, the right edge of (0, 0) comes
    // back and "1011" turns into "1111".
    map().Undo();
    EXPECT_EQ(Edges(view, 1, 0), "");
    EXPECT_EQ(Edges(view, 0, 0), "tile_5:1111");

    // The 2 x 2 item covers (1, 0) to (2, 1), but its object hangs under the anchor alone. The
    // holder of the covered cell (2, 1) stays empty.
    Brush("item_1002", 1, 0);
    auto item = view.CellObject(1, 0)->FindChild("Item");
    ASSERT_EQ(item->children().size(), 1u);
    EXPECT_EQ(item->children()[0]->name(), "item_1002");
    EXPECT_EQ(item->children()[0]->children()[0]->name(), "Base");
    EXPECT_EQ(item->children()[0]->transform()->position(), map().GetGrid(1, 0)->itemPicture->position);
    EXPECT_TRUE(view.CellObject(2, 1)->FindChild("Item")->children().empty());

    map().ShowOrHideItem(false);
    map().ShowOrHideGrids(false);
    // The flag is the holder's own, so items can be hidden while the cells stay visible.
    EXPECT_FALSE(item->activeFlag());
    EXPECT_FALSE(view.GridParent()->activeFlag());
    map().ShowOrHideGrids(true);
    map().ShowOrHideItem(true);

    // Growing from 3 x 2 to 4 x 3 makes 12 cells. The holders are looked up afresh here, as the
    // expansion may have replaced the objects.
    ASSERT_TRUE(map().ExpandMap(4, 3));
    EXPECT_EQ(view.GridParent()->children().size(), 12u);
    EXPECT_EQ(Edges(view, 0, 0), "tile_5:1111");
    EXPECT_EQ(view.CellObject(1, 0)->FindChild("Item")->children().size(), 1u);

    // Saving first puts the expanded map on disk. Creating map 2 then throws its content out of
    // memory, so what OpenMap(1) shows can come from the file alone.
    ASSERT_TRUE(map().Save());
    ASSERT_TRUE(map().CreateMap(1, 1, 2, "n"));
    EXPECT_EQ(view.GridParent()->children().size(), 1u);
    ASSERT_TRUE(scene->Store().OpenMap(1));
    EXPECT_EQ(view.GridParent()->children().size(), 12u);
    EXPECT_EQ(Edges(view, 0, 0), "tile_5:1111");
    EXPECT_EQ(view.CellObject(1, 0)->FindChild("Item")->children().size(), 1u);
}
