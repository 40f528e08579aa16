// Item footprints: placing, displacing, refusing and restoring items.
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "engine/Debug.h"
#include "support/LogCapture.h"

using namespace Tarvo::Tools::MapEditor;
using VantorTest::EditorFixture;
using VantorTest::LogCapture;

namespace {

// Collects the engine console's lines for the test's life.
struct ConsoleCapture {
    // The handler points at this object, so a capture must stay where it was built. The destructor
    // sets no handler at all and does not bring back an earlier one, so captures must not be
    // nested.
    ConsoleCapture() {
        Engine::Debug::SetHandler([this](Engine::LogSeverity s, std::string_view t) {
            // Errors get the prefix "E:" and all other severities "I:", so an expected line checks
            // the severity along with the text.
            lines.push_back((s == Engine::LogSeverity::Error ? "E:" : "I:") + std::string(t));
        });
    }
    ~ConsoleCapture() { Engine::Debug::SetHandler(nullptr); }
    std::vector<std::string> lines;
};

}  // namespace

class ItemFootprint : public EditorFixture {
protected:
    // The base runs first because map() and cell() need the scene it builds. The map has columns 0
    // to 4 and rows 0 to 3, and the refusal cases count on that.
    void SetUp() override {
        EditorFixture::SetUp();
        ASSERT_TRUE(map().CreateMap(5, 4, 1, "m"));
    }
    // Returns a copy of the list; the order of its entries matters to the tests.
    std::vector<Grid*> Own(int x, int y) { return cell(x, y).itemOwnGrid; }
};

// The result has two levels: a false result means refused, while an empty list means placed with
// nothing displaced. The footprint runs y inside x from the anchor, giving a, b, c, d. A cell's
// own list starts with the cell itself and then names the others in that order, so (1, 1) holds d,
// a, b, c.
TEST_F(ItemFootprint, TwoByTwoCoversFourCellsWithThePictureAtTheirMean) {
    auto records = map().CreateItem(cell(0, 0), "1002");
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
    Grid *a = &cell(0, 0), *b = &cell(0, 1), *c = &cell(1, 0), *d = &cell(1, 1);
    for (Grid* g : {a, b, c, d}) {
        EXPECT_EQ(g->itemState, "1002");
        EXPECT_EQ(g->state, "1002");
    }
    EXPECT_EQ(Own(0, 0), (std::vector<Grid*>{a, b, c, d}));
    EXPECT_EQ(Own(0, 1), (std::vector<Grid*>{b, a, c, d}));
    EXPECT_EQ(Own(1, 1), (std::vector<Grid*>{d, a, b, c}));
    ASSERT_TRUE(a->itemPicture);
    // The anchor alone owns the picture, so an item of four cells is drawn once.
    for (Grid* g : {b, c, d}) EXPECT_FALSE(g->itemPicture);
    auto mean = (a->MPos + b->MPos + c->MPos + d->MPos) / 4.0f;
    EXPECT_EQ(a->itemPicture->position, Engine::Vector3(mean.x, mean.y, 0));
    EXPECT_EQ(a->itemPicture->name, "item_1002");
    EXPECT_EQ(a->itemPicture->sprite, "item_big");
    EXPECT_EQ(a->itemPicture->baseSprite, "base_fixed");
    EXPECT_TRUE(cell(2, 0).itemState.empty());
}

// Item 1003 covers 3 x 3 cells from (1, 1), that is x and y from 1 to 3. Item 1001 covers one cell
// and touches just its far corner (3, 3), yet the whole old item goes. The one record names the
// anchor, from which all nine cells can be rebuilt.
TEST_F(ItemFootprint, AnOverlappingItemIsRemovedWholeWithOneRecord) {
    ASSERT_TRUE(map().CreateItem(cell(1, 1), "1003"));
    auto records = map().CreateItem(cell(3, 3), "1001");
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ((*records)[0].GPos, (Vector2Int{1, 1}));
    EXPECT_EQ((*records)[0].itemState, "1003");
    for (int x = 1; x <= 3; ++x)
        for (int y = 1; y <= 3; ++y) {
            bool small = x == 3 && y == 3;
            EXPECT_EQ(cell(x, y).itemState, small ? "1001" : "") << x << "," << y;
            // A freed cell goes back to a list holding just itself. (3, 3) has size 1 as well,
            // because its new item covers one cell.
            EXPECT_EQ(cell(x, y).itemOwnGrid.size(), 1u) << x << "," << y;
        }
    EXPECT_FALSE(cell(1, 1).itemPicture);
    // Placing again from the record puts the picture under the old anchor.
    ASSERT_TRUE(map().CreateItem((*records)[0], (*records)[0].itemState));
    EXPECT_TRUE(cell(1, 1).itemPicture);
    EXPECT_EQ(cell(3, 3).itemState, "1003");
    EXPECT_FALSE(cell(3, 3).itemPicture);
}

// Item 1002 is 2 x 2: at (4, 0) it would need column 5, and at (0, 3) row 4, both just past the 5
// x 4 map. The first case also aims at an occupied cell, so it shows that the size check comes
// before anything is displaced.
TEST_F(ItemFootprint, RefusedPlacementsChangeNothing) {
    ASSERT_TRUE(map().CreateItem(cell(4, 0), "1001"));
    struct Case {
        int x, y;
        const char* id;
        const char* console;  // the line on the engine console, or none
        const char* log;      // the error through the log, or none
    } cases[] = {
        {4, 0, "1002", "I:当前位置不能放置物品", nullptr},  // off the right side
        {0, 3, "1002", "I:当前位置不能放置物品", nullptr},  // off the top
        {0, 0, "42", "E:找不到相应Item数据：42", nullptr},
        {0, 0, "abc", "E:找不到相应Item数据：abc", nullptr},
        {0, 0, "1004", nullptr, "Bad item size 0 x 1 of item : 1004"},  // a size below 1
    };
    for (auto& c : cases) {
        // Fresh captures in each pass keep one case's message from satisfying the next case.
        ConsoleCapture console;
        LogCapture log;
        EXPECT_FALSE(map().CreateItem(cell(c.x, c.y), c.id)) << c.id;
        if (c.console) {
            EXPECT_EQ(console.lines, (std::vector<std::string>{c.console})) << c.id;
        }
        if (c.log) {
            EXPECT_TRUE(log.Contains(c.log)) << c.id;
        }
        EXPECT_EQ(cell(4, 0).itemState, "1001");
        EXPECT_TRUE(cell(4, 0).itemPicture);
        // The target must be empty unless it is (4, 0), which still holds the item placed at the
        // start.
        EXPECT_TRUE(cell(c.x, c.y).itemState.empty() || (c.x == 4 && c.y == 0));
    }
}

// The state takes the whole brush text "clear_2", not the id "2" as painting would. No item was
// there, so no record comes back and the cell still owns itself.
TEST_F(ItemFootprint, ClearOnAnEmptyCellOnlySetsItsState) {
    auto records = map().ClearItem(cell(2, 2), "clear_2");
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(cell(2, 2).state, "clear_2");
    EXPECT_EQ(cell(2, 2).itemOwnGrid, (std::vector<Grid*>{&cell(2, 2)}));
}

// Replaces the item table with one lacking the size columns. The base writes its tables first; in
// the other order its own item table would overwrite this one.
class ItemTableWithoutSizes : public EditorFixture {
protected:
    void WriteTables() override {
        EditorFixture::WriteTables();
        VantorTest::WriteFile(dir / "Data/10_item.csv", "ID,Icon,Desc,Type\nid,icon,desc,type\nint,string,string,int\n1001,a,b,110006\n");
    }
};

// Without the columns there is no footprint to fall back on, so even an id found in the table is
// refused.
TEST_F(ItemTableWithoutSizes, ItemsAreRefusedWithALogLine) {
    ASSERT_TRUE(map().CreateMap(3, 3, 1, "m"));
    LogCapture log;
    EXPECT_FALSE(map().CreateItem(cell(0, 0), "1001"));
    EXPECT_TRUE(log.Contains("no SizeX column"));
    EXPECT_TRUE(cell(0, 0).itemState.empty());
}
