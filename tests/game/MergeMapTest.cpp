#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/Random.h"
#include "engine/Transform.h"
#include "game/GameConst.h"
#include "game/MergeMap.h"
#include "support/LogCapture.h"

using namespace Zelk::Tarvo::Data;
using Zelk::Tarvo::Game::GameConst;
using Zelk::Tarvo::Utils::GridLattice;
using Zelk::Tarvo::Utils::MapUtils;

namespace {

// A board with every cell, all Open.
std::unique_ptr<MergeMap> Full(int32_t w, int32_t h, MergeGridState state = MergeGridState::Open) {
    auto m = std::make_unique<MergeMap>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) m->InitGrid(x, y, 0, 0, 0)->State = state;
    return m;
}

ItemRef Item(const std::string& id) { return std::make_shared<MergeItem>(MergeItem{id, nullptr}); }

void Put(MergeMap& m, int32_t x, int32_t y, const std::string& id, int32_t itemID, int32_t type = 1) {
    m.GetGrid(x, y)->SetItem(Item(id), itemID, type);
}

std::vector<std::string> Ids(const ItemTable& t) {
    std::vector<std::string> out;
    for (auto& i : t.Items()) out.push_back(i->ID);
    return out;
}

std::vector<Vector2Int> Positions(const GridsList& l) {
    std::vector<Vector2Int> out;
    for (auto& f : l) out.push_back(f->GPos());
    return out;
}

bool AnyCell(const MergeGrid* g) { return g != nullptr; }

}  // namespace

TEST(MergeMapRing, TheTenByTenTable) {
    auto m = Full(10, 10);
    // The centre alone when it passes.
    auto centre = m->FindGrids({5, 5}, {1, 1}, AnyCell);
    ASSERT_TRUE(centre);
    EXPECT_EQ(Positions(*centre), (std::vector<Vector2Int>{{5, 5}}));
    // findAll, range 1: the ring in scan order, corners twice, never the centre.
    auto ring = m->FindGrids({5, 5}, {1, 1}, AnyCell, 1, false, true);
    ASSERT_TRUE(ring);
    EXPECT_EQ(Positions(*ring), (std::vector<Vector2Int>{{4, 4}, {5, 4}, {6, 4}, {4, 6}, {5, 6}, {6, 6},
                                                         {4, 4}, {4, 5}, {4, 6}, {6, 4}, {6, 5}, {6, 6}}));
    // Range 2 stops after ring 2 even when nothing was found.
    int calls = 0;
    auto none = m->FindGrids({5, 5}, {1, 1}, [&](const MergeGrid*) { return ++calls, false; }, 2);
    EXPECT_FALSE(none);
    EXPECT_EQ(calls, 1 + 12 + 20);
    // Off the board: none. Without findAll, the first ring with a hit ends the search.
    EXPECT_FALSE(m->FindGrids({10, 0}, {1, 1}, AnyCell));
    m->GetGrid(5, 5)->State = MergeGridState::Close;
    auto first = m->FindGrids({5, 5}, {1, 1}, [](const MergeGrid* g) { return MapUtils::IsEmptyGrid(g); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 12u);
    // Sorted: the four at distance 1 first (in varying order), then the diagonals.
    auto key = [](Vector2Int v) { return std::to_string(v.x) + "," + std::to_string(v.y); };
    std::set<std::string> orders;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        Engine::Random::InitState(seed);
        auto sorted = Positions(*m->FindGrids({5, 5}, {1, 1}, AnyCell, 1, true, true));
        ASSERT_EQ(sorted.size(), 12u);
        std::set<std::string> near;
        std::string order;
        for (int i = 0; i < 4; ++i) {
            near.insert(key(sorted[static_cast<size_t>(i)]));
            order += key(sorted[static_cast<size_t>(i)]) + ";";
        }
        EXPECT_EQ(near, (std::set<std::string>{"5,4", "4,5", "6,5", "5,6"}));
        const auto p54 = std::find(sorted.begin(), sorted.end(), Vector2Int{5, 4});
        const auto p44 = std::find(sorted.begin(), sorted.end(), Vector2Int{4, 4});
        EXPECT_LT(p54 - sorted.begin(), p44 - sorted.begin());
        orders.insert(order);
    }
    EXPECT_GT(orders.size(), 1u);
}

TEST(MergeMapRing, FootprintsAndEmptySearches) {
    auto m = Full(6, 6);
    Put(*m, 2, 2, "e1", 5);
    // 2x2 footprints: x outer, y inner; a missing or full cell refuses.
    auto f = m->GetGrids(Vector2Int{0, 0}, Vector2Int{2, 2});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->ToString(), "Grids[(0,0),(0,1),(1,0),(1,1)]");
    EXPECT_EQ(f->Count(), 4);
    EXPECT_FALSE(m->GetGrids(Vector2Int{5, 5}, Vector2Int{2, 2}));
    EXPECT_FALSE(m->GetEmptyGrids({1, 1}, {2, 2}));
    auto empty = m->FindEmptyGrids({2, 2}, {1, 1});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Count(), 1);
    EXPECT_FLOAT_EQ(Vector2Int::Distance(empty->GPos(), {2, 2}), 1.0f);
    // Nearest empty cell to a world position (the item's cell is skipped).
    auto near = m->FindNearEmptyGrid(m->GetGrid(2, 2)->MPos());
    ASSERT_TRUE(near);
    EXPECT_NE(near->GPos(), (Vector2Int{2, 2}));
    // Beside an item of id 5: an empty footprint within range2 of it.
    auto beside = m->FindNearItemEmptyGrids(Vector2Int{5, 5}, 5, {1, 1});
    ASSERT_TRUE(beside);
    EXPECT_LE(Vector2Int::Distance(beside->GPos(), {2, 2}), 1.5f);
    EXPECT_FALSE(m->FindNearItemEmptyGrids(Vector2Int{5, 5}, 99, {1, 1}, 10, 3, false));
    EXPECT_TRUE(m->FindNearItemEmptyGrids(Vector2Int{50, -3}, 99, {1, 1}));
    // CloserGrid by the first cells.
    auto a = std::make_shared<MergeGrids>(m->GetGridRef(1, 1)), b = std::make_shared<MergeGrids>(m->GetGridRef(4, 4));
    EXPECT_EQ(MergeMap::CloserGrid({0, 0}, a, b), a);
    EXPECT_EQ(MergeMap::CloserGrid({5, 5}, a, b), b);
    EXPECT_EQ(MergeMap::CloserGrid({5, 5}, nullptr, b), b);
}

TEST(MergeMapFootprint, Properties) {
    auto m = Full(3, 3);
    MergeGrids none;
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(none.GPos(), (Vector2Int{-1, -1}));
    EXPECT_EQ(none.MPos().x, GameConst::Vector2_Far.x);
    EXPECT_TRUE(none.IsOpen());
    EXPECT_FALSE(none.Items());
    EXPECT_EQ(none.Get(0), nullptr);
    MergeGrids one(m->GetGridRef(1, 2));
    EXPECT_EQ(one.Count(), 1);
    EXPECT_EQ(one.Get(0), m->GetGridRef(1, 2));
    EXPECT_EQ(one.Get(1), nullptr);
    EXPECT_EQ(one.Get(-1), nullptr);
    EXPECT_EQ(one.ToString(), "Grids[(1,2)]");
    MergeGrids list(m->GetGridRef(0, 0));
    list.Add(m->GetGridRef(1, 0));
    EXPECT_EQ(list.Count(), 1);  // the list alone counts once it exists
    EXPECT_EQ(list.FirstGrid(), m->GetGridRef(1, 0));
    list.Add(m->GetGridRef(1, 1));
    m->GetGrid(1, 1)->State = MergeGridState::Close;
    EXPECT_FALSE(list.IsOpen());
    const auto c = list.MPos();
    EXPECT_FLOAT_EQ(c.x, (m->GetGrid(1, 0)->MPos().x + m->GetGrid(1, 1)->MPos().x) / 2);
    m->GetGrid(1, 0)->SetItem(Item("big"), 3, 1);
    m->GetGrid(1, 1)->SetItem(m->GetGrid(1, 0)->Item, 3, 1);
    EXPECT_EQ(Ids(*list.Items()), std::vector<std::string>{"big"});
    EXPECT_EQ(m->GetGrid(2, 1)->ToString(), "Grid(2,1)");
}

TEST(MergeMapLookup, IndexNamesAndShowState) {
    VantorTest::LogCapture log;
    auto m = Full(10, 10);
    EXPECT_EQ(m->ToIndex(7, 3), 37);
    EXPECT_EQ(m->ToPos(37), (Vector2Int{7, 3}));
    EXPECT_EQ(m->NearGrid({-4, 12}), (Vector2Int{0, 9}));
    EXPECT_EQ(m->GetGridWidthIndex(37), m->GetGridRef(7, 3));
    struct Case {
        std::optional<std::string> name;
        int32_t id;  // -1: none
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"x-37a", 37, ""},     {"abc", -1, "Cannot find grid with name : "},
        {"-37", -1, "Cannot find grid with name : "}, {"37", 37, ""},
        {"cell-999", -1, "Cannot find grid with name : 999"}, {"", -1, ""}, {std::nullopt, -1, ""},
        {"a-b-12", -1, "Cannot find grid with name : "},
    };
    for (const Case& c : cases) {
        log.Clear();
        GridRef g = m->GetGridByName(c.name);
        EXPECT_EQ(g ? g->ID : -1, c.id) << c.name.value_or("(null)");
        EXPECT_EQ(log.Errors(), c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged})
            << c.name.value_or("(null)");
    }
    log.Clear();
    EXPECT_FALSE(m->GetGridById(100));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cannot find grid with id : 100"});
    EXPECT_EQ(m->getGridShowState(0, 0), GameConst::TILE_SHOW_LEFT + GameConst::TILE_SHOW_BOTTOM);
    EXPECT_EQ(m->getGridShowState(9, 9), GameConst::TILE_SHOW_RIGHT + GameConst::TILE_SHOW_TOP);
    m->SetGrid(5, 6, nullptr);
    EXPECT_EQ(m->getGridShowState(5, 5), GameConst::TILE_SHOW_TOP);
    // State queries in index order.
    m->SetGridsState(MergeGridState::Close, {1, 0, 0, 1, 99, 99});
    EXPECT_EQ(m->FindPosWithState(MergeGridState::Close), (std::vector<int32_t>{1, 0, 0, 1}));
    m->SetGridsBlock(true, {3, 3});
    EXPECT_EQ(m->FindBlockPos(), (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(m->GetGrids({0, 0, 5, 6}).size(), 2u);
    EXPECT_EQ(m->GetGrids({0, 0, 5, 6})[1], nullptr);
    EXPECT_FALSE(m->IsFillMap());
}

TEST(MergeMapLookup, BadBoardsAndPositionsAreSafe) {
    VantorTest::LogCapture log;
    MergeMap empty(4, 4);
    EXPECT_EQ(empty.GetRandomGrid(), nullptr);
    MergeMap zero(0, 5);
    EXPECT_EQ(zero.ToPos(7), (Vector2Int{-1, -1}));
    EXPECT_EQ(zero.GetGridWidthIndex(7), nullptr);
    EXPECT_EQ(zero.NearGrid({3, 3}), (Vector2Int{3, 3}));
    EXPECT_FALSE(zero.FindGrids({0, 0}, {1, 1}, AnyCell));
    // Off the board: logged and ignored.
    EXPECT_EQ(empty.InitGrid(4, 0, 1, 1, 1), nullptr);
    empty.InitGrids({-1, 0, 0, 0, 0, 1, 1, 0, 0, 0});
    empty.SetGrid(0, 9, std::make_shared<MergeGrid>());
    EXPECT_EQ(empty.AllGrids().size(), 1u);
    EXPECT_EQ(log.Errors().size(), 3u);
    // A random cell on a sparse board is one of its cells.
    Engine::Random::InitState(3);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(empty.GetRandomGrid(), empty.GetGridRef(1, 1));
    // Groups: missing cells logged.
    log.Clear();
    auto g = empty.InitGroup(7, {1, 1, 2, 2});
    EXPECT_EQ(g->grids.size(), 1u);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cannot find grid (2,2) in group 7"});
    EXPECT_EQ(empty.GetGrid(1, 1)->Group, g);
    EXPECT_EQ(g->State, MergeGridGroupState::Lock);
}

TEST(MergeMapItems, FloodFillsInTheirOrder) {
    auto m = Full(5, 5);
    for (auto [x, y, id] : std::vector<std::tuple<int, int, std::string>>{
             {1, 1, "a"}, {2, 1, "b"}, {0, 1, "c"}, {1, 2, "d"}, {1, 0, "e"}, {2, 2, "f"}, {4, 4, "far"}})
        Put(*m, x, y, id, 5);
    auto other = Item("x");
    auto t = m->FindAdjacentItems(1, 1, 5, other);
    ASSERT_TRUE(t);
    // Right, left, up, down, depth first.
    EXPECT_EQ(Ids(*t), (std::vector<std::string>{"a", "b", "f", "d", "c", "e"}));
    // Started on the excluded entity's own cell: an empty table.
    auto own = m->FindAdjacentItems(1, 1, 5, m->GetGrid(1, 1)->Item);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->empty());
    EXPECT_FALSE(m->FindAdjacentItems(1, 1, 0, other));
    EXPECT_FALSE(m->FindAdjacentItems(1, 1, 5, nullptr));
    // Blocked and closed cells stop the fill.
    m->GetGrid(2, 1)->IsBlock = true;
    m->GetGrid(1, 2)->State = MergeGridState::Close;
    EXPECT_EQ(Ids(*m->FindAdjacentItems(1, 1, 5, other)), (std::vector<std::string>{"a", "c", "e"}));

    // ByCount: a row of three id 5 and two id 7.
    auto row = Full(6, 2);
    Put(*row, 0, 0, "r0", 5);
    Put(*row, 1, 0, "r1", 5);
    Put(*row, 2, 0, "r2", 5);
    Put(*row, 3, 0, "s0", 7);
    Put(*row, 4, 0, "s1", 7);
    auto clusters = row->FindAdjacentItemsByCount(3);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(Ids(clusters[0]), (std::vector<std::string>{"r0", "r1", "r2"}));
    EXPECT_EQ(row->FindAdjacentItemsByCount(2, 7).size(), 1u);
    EXPECT_EQ(row->FindAdjacentItemsByCount(2, 0, 9).size(), 0u);
}

TEST(MergeMapItems, OneBigClusterNeedsNoDeepStack) {
    auto m = Full(512, 512);
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 0; x < 512; ++x) Put(*m, x, y, std::to_string(x + y * 512), 9);
    auto t = m->FindAdjacentItems(0, 0, 9, Item("none"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), 512u * 512u);
    EXPECT_EQ(m->FindAdjacentItemsByCount(10).size(), 1u);
    EXPECT_TRUE(m->IsFillMap());
    // Opening a whole closed board from one open cell, and the blocked cells around it.
    auto shut = Full(512, 512, MergeGridState::Close);
    std::vector<int32_t> pairs;
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 0; x < 512; ++x) pairs.insert(pairs.end(), {x, y});
    shut->InitGroup(1, pairs)->State = MergeGridGroupState::Open;
    shut->GetGrid(511, 511)->IsBlock = true;
    EXPECT_EQ(shut->FindAroundBlockGrids(0, 0)->ToString(), "Grids[(511,511)]");
    shut->GetGrid(0, 0)->State = MergeGridState::Open;
    EXPECT_EQ(shut->CheckState().size(), 512u * 512u - 1);
}

TEST(MergeMapItems, TablesAndNearest) {
    VantorTest::LogCapture log;
    auto m = Full(4, 4);
    Put(*m, 0, 0, "a", 3, 1);
    Put(*m, 3, 3, "b", 3, 2);
    m->GetGrid(1, 1)->ItemID = 3;  // an id without an entity
    m->GetGrid(1, 1)->ItemType = 2;
    EXPECT_EQ(Ids(m->FindGridsWithItem(3)), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(Ids(m->FindItems(3)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Grid's item is empty, grid : 5, itemID : 3"});
    log.Clear();
    EXPECT_EQ(Ids(m->FindItemsByType(2)), (std::vector<std::string>{"b"}));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Grid's item is empty, grid : 5, itemType : 2"});
    // Nearest by id: the cell without an entity is skipped (it lies nearest here), and a
    // cell without a tile object counts at its lattice position.
    EXPECT_EQ(m->FindNearItem(3, Vector2Int{1, 1})->ID, "a");
    EXPECT_EQ(m->FindNearItem(3, Vector2Int{3, 2})->ID, "b");
    EXPECT_EQ(m->FindNearItemByType(2, Vector2Int{0, 0})->ID, "b");
    EXPECT_EQ(m->FindNearItem(8, Vector2Int{0, 0}), nullptr);
    // With a tile object, its position counts.
    auto go = Engine::GameObject::Create("tile");
    go->transform()->setPosition(Engine::Vector3(m->GetGrid(3, 3)->MPos().x - 100, 0, 0));
    m->GetGrid(0, 0)->GO = go;
    EXPECT_EQ(m->FindNearItem(3, Vector2Int{3, 3})->ID, "b");
    EXPECT_EQ(m->FindNearItem(3, Engine::Vector2(m->GetGrid(3, 3)->MPos().x - 100, 0))->ID, "a");
}

TEST(MergeMapStates, CheckStateReliveAndAroundBlocks) {
    // Row y=0: (0,0) Open; the rest closed in an Open group, (4,0) in a locked group.
    auto m = Full(5, 2, MergeGridState::Close);
    m->GetGrid(0, 0)->State = MergeGridState::Open;
    auto open = m->InitGroup(1, {1, 0, 2, 0, 3, 0, 0, 1, 1, 1});
    open->State = MergeGridGroupState::Open;
    m->InitGroup(2, {4, 0});
    // Revivable: the closed cells reachable over open or revived ones, in passes.
    EXPECT_EQ(m->FindReliveGrids(), (std::vector<int32_t>{1, 0, 2, 0, 3, 0, 0, 1, 1, 1}));
    // A blocked revived cell passes nothing on: (2,0) is then out of reach.
    m->GetGrid(1, 0)->IsBlock = true;
    EXPECT_EQ(m->FindReliveGrids(), (std::vector<int32_t>{1, 0, 0, 1, 1, 1}));
    m->FixedReliveGrids = std::vector<int32_t>{3, 0};
    m->GetGrid(0, 1)->IsBlock = true;
    // A fixed cell revives by itself, and (2,0) through it in the next pass.
    EXPECT_EQ(m->FindReliveGrids(), (std::vector<int32_t>{1, 0, 3, 0, 0, 1, 2, 0}));
    EXPECT_EQ(m->GetGrid(2, 0)->State, MergeGridState::Close);
    m->GetGrid(1, 0)->IsBlock = false;
    m->GetGrid(0, 1)->IsBlock = false;
    // Blocked cells around a closed area.
    m->GetGrid(2, 0)->IsBlock = true;
    auto around = m->FindAroundBlockGrids(1, 1);
    EXPECT_EQ(around->ToString(), "Grids[(2,0)]");
    // CheckState opens depth first from each cell in index order; group 2 stays shut.
    auto opened = m->CheckState();
    std::vector<Vector2Int> pos;
    for (auto& g : opened) pos.push_back(g->GPos());
    EXPECT_EQ(pos, (std::vector<Vector2Int>{{1, 0}, {2, 0}, {3, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(m->GetGrid(4, 0)->State, MergeGridState::Close);
    EXPECT_TRUE(m->CheckState().empty());
    // CenterPos: halfway between the lattice positions.
    MergeMap two(2, 1);
    two.InitGrid(0, 0, 0, 0, 0);
    two.InitGrid(1, 0, 0, 0, 0);
    auto g = two.InitGroup(3, {0, 0, 1, 0});
    EXPECT_FLOAT_EQ(g->CenterPos().x, GameConst::GridOffsetX.x / 2);
    EXPECT_FLOAT_EQ(g->CenterPos().y, GameConst::GridOffsetY.x / 2);
    EXPECT_EQ(MergeGridGroup(9).CenterPos().x, 0);
}

TEST(GridLattice, RoundTrip) {
    EXPECT_EQ(GridLattice::GPosToMPos(0, 0).x, 0);
    for (int32_t x = -20; x <= 40; x += 3)
        for (int32_t y = -20; y <= 40; y += 3) {
            auto w = GridLattice::GPosToMPos(x, y);
            EXPECT_EQ(GridLattice::MPosToGPos({w.x, w.y}), (Vector2Int{x, y})) << x << "," << y;
        }
    auto c = GridLattice::GPosToMPos(2, 3, 2, 2);
    auto a = GridLattice::GPosToMPos(2, 3), b = GridLattice::GPosToMPos(3, 4);
    EXPECT_FLOAT_EQ(c.x, (a.x + b.x) / 2);
    EXPECT_FLOAT_EQ(c.y, (a.y + b.y) / 2);
}
