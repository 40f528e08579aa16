#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <queue>
#include <random>
#include <vector>

#include "map/Grid.h"
#include "map/MapFile.h"
#include "PathOracle.h"
#include "support/LogCapture.h"

using namespace Vantor::Kandu::Map;
using Vantor::Kandu::Core::IPos;

namespace {

std::vector<IPos> Cells(const std::vector<Node*>& nodes) {
    std::vector<IPos> out;
    for (Node* n : nodes) out.emplace_back(n->x, n->y);
    return out;
}

std::shared_ptr<Grid> Open(int32_t w, int32_t h, int32_t rule) {
    auto g = std::make_shared<Grid>(w, h);
    g->initLinks(rule);
    return g;
}

// Whether `to` is reachable from `from` over the grid's links (breadth first).
bool Reachable(const Grid& g, Node* from, Node* to) {
    std::vector<uint8_t> seen(static_cast<size_t>(g.width() * g.height()), 0);
    std::deque<Node*> q{from};
    seen[static_cast<size_t>(from->y * g.width() + from->x)] = 1;
    while (!q.empty()) {
        Node* n = q.front();
        q.pop_front();
        if (n == to) return true;
        for (const Link& l : g.links(*n)) {
            auto& s = seen[static_cast<size_t>(l.node->y * g.width() + l.node->x)];
            if (!s) {
                s = 1;
                q.push_back(l.node);
            }
        }
    }
    return false;
}

}  // namespace

TEST(GridLinks, NeighbourOrderAndCostsPerRule) {
    struct Case {
        int32_t rule;
        std::vector<IPos> order;
        std::vector<float> costs;
    };
    const float d = Grid::COST_DIAG;
    const std::vector<Case> cases = {
        {Grid::TYPE_4_DIR, {{0, 1}, {1, 0}, {2, 1}, {1, 2}}, {1, 1, 1, 1}},
        {Grid::TYPE_8_DIR,
         {{0, 1}, {0, 0}, {1, 0}, {2, 1}, {1, 2}, {0, 2}, {2, 0}, {2, 2}},
         {1, d, 1, 1, 1, d, d, d}},
        {Grid::TYPE_X_DIR, {{0, 1}, {0, 0}, {1, 0}, {2, 1}, {1, 2}, {0, 2}, {2, 0}, {2, 2}}, std::vector<float>(8, 1)},
        {7, {}, {}},
    };
    for (const Case& c : cases) {
        auto g = Open(3, 3, c.rule);
        auto links = g->links(*g->getNode(1, 1));
        std::vector<IPos> order;
        std::vector<float> costs;
        for (auto& l : links) {
            order.emplace_back(l.node->x, l.node->y);
            costs.push_back(l.cost);
        }
        EXPECT_EQ(order, c.order) << "rule " << c.rule;
        EXPECT_EQ(costs, c.costs) << "rule " << c.rule;
    }
    // Only walkable neighbours get a link; the node's own flag does not matter.
    auto g = std::make_shared<Grid>(3, 3);
    g->getNode(0, 1)->walkable = false;
    g->getNode(1, 1)->walkable = false;
    g->initLinks(Grid::TYPE_4_DIR);
    EXPECT_EQ(g->links(*g->getNode(1, 1)).size(), 3u);
    EXPECT_EQ(g->links(*g->getNode(1, 0)).size(), 2u);
}

TEST(GridLinks, ChangeWalkableRebuildsOnlyTheNeighbours) {
    auto g = Open(5, 5, Grid::TYPE_4_DIR);
    // setWalkable alone leaves the links as they were.
    g->setWalkable(2, 2, false);
    EXPECT_EQ(g->links(*g->getNode(2, 1)).size(), 4u);
    g->setWalkable(2, 2, true);
    // A diagonal neighbour's links are a snapshot: make it stale on purpose, then check
    // that a 4-dir change does not rebuild it.
    g->getNode(3, 3)->linkMask = 0;
    g->changeWalkable({IPos(2, 2)}, false);
    for (IPos p : {IPos(1, 2), IPos(2, 1), IPos(3, 2), IPos(2, 3)}) EXPECT_EQ(g->links(*g->getNode(p.x, p.y)).size(), 3u);
    EXPECT_EQ(g->links(*g->getNode(3, 3)).size(), 0u);
    // Unchanged cells and cells off the grid (logged) are skipped.
    g->getNode(1, 2)->linkMask = 0;
    {
        VantorTest::LogCapture log;
        g->changeWalkable({IPos(2, 2), IPos(-1, 9)}, false);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Grid.changeWalkable(-1,9) is outside the 5x5 grid"});
    }
    EXPECT_EQ(g->links(*g->getNode(1, 2)).size(), 0u);
    // 8-dir rebuilds the diagonals too.
    auto g8 = Open(5, 5, Grid::TYPE_8_DIR);
    g8->changeWalkable({IPos(2, 2)}, false);
    EXPECT_EQ(g8->links(*g8->getNode(3, 3)).size(), 7u);
}

TEST(GridLinks, SetNodeRebuildsNeighboursAndBoundsAreChecked) {
    VantorTest::LogCapture log;
    auto g = Open(3, 3, Grid::TYPE_8_DIR);
    auto fresh = std::make_shared<Node>();
    fresh->walkable = false;
    g->setNode(1, 1, fresh);
    EXPECT_EQ(g->getNode(1, 1), fresh.get());
    EXPECT_EQ(fresh->x, 1);
    EXPECT_EQ(fresh->y, 1);
    // The neighbours no longer link to the centre (it is blocked now).
    for (auto& l : g->links(*g->getNode(0, 0))) EXPECT_NE(l.node, fresh.get());
    EXPECT_EQ(g->links(*g->getNode(0, 0)).size(), 2u);
    EXPECT_EQ(g->links(*fresh).size(), 8u);
    g->setNode(3, 0, std::make_shared<Node>());
    g->setWalkable(-1, 0, false);
    g->setWalkable(0, 3, false);
    g->setNode(0, 0, nullptr);
    EXPECT_EQ(g->getNode(3, 0), nullptr);
    EXPECT_EQ(log.Errors().size(), 4u);
}

TEST(BinaryHeap, PopsInKeyOrderWithTheTieRule) {
    auto make = [](float f) {
        auto n = std::make_shared<Node>();
        n->f = f;
        return n;
    };
    BinaryHeap heap;
    std::vector<std::shared_ptr<Node>> items{make(5), make(3), make(4), make(3)};
    for (auto& n : items) heap.push(n);
    std::vector<IBinaryHeapObject*> out;
    for (int i = 0; i < 4; ++i) out.push_back(heap.pop().get());
    ASSERT_EQ(out.size(), 4u);
    // 3, 3, 4, 5, and the first 3 pushed is popped first (equal keys never move up).
    EXPECT_EQ(out[0], items[1].get());
    EXPECT_EQ(out[1], items[3].get());
    EXPECT_EQ(out[2], items[2].get());
    EXPECT_EQ(out[3], items[0].get());
    EXPECT_EQ(heap.pop(), nullptr);

    // Random keys against a sort.
    std::mt19937 rng(7);
    BasicBinaryHeap<int, std::less<int>> h(0);
    std::vector<int> keys;
    for (int i = 0; i < 500; ++i) {
        keys.push_back(static_cast<int>(rng() % 50));
        h.push(keys.back());
    }
    std::sort(keys.begin(), keys.end());
    for (int k : keys) EXPECT_EQ(h.pop(), k);
    EXPECT_TRUE(h.empty());
}

TEST(AStar, ExactCases) {
    // Start equal to end.
    auto g = Open(4, 4, Grid::TYPE_8_DIR);
    AStar a(g);
    a.setStartNode(1, 1);
    a.setEndNode(1, 1);
    ASSERT_TRUE(a.findPath());
    EXPECT_EQ(Cells(*a.path()), (std::vector<IPos>{{1, 1}}));
    // Open 8-dir grid: (0,0) to (3,3) is the diagonal; floyd keeps the two ends.
    a.setStartNode(0, 0);
    a.setEndNode(3, 3);
    ASSERT_TRUE(a.findPath());
    EXPECT_EQ(Cells(*a.path()), (std::vector<IPos>{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    a.floyd();
    EXPECT_EQ(Cells(*a.floydPath()), (std::vector<IPos>{{0, 0}, {3, 3}}));
    // Outside the grid: logged, no node, no path; floydPath keeps its value.
    {
        VantorTest::LogCapture log;
        a.setEndNode(9, 9);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"AStar.setEndNode(9,9) is outside the 4x4 grid"});
    }
    EXPECT_FALSE(a.findPath());
    EXPECT_FALSE(a.path().has_value());
    a.floyd();
    EXPECT_EQ(a.floydPath()->size(), 2u);
    // A walled-off end.
    auto w = Open(5, 5, Grid::TYPE_8_DIR);
    w->changeWalkable({{3, 3}, {3, 4}, {4, 3}}, false);
    AStar b(w);
    b.setStartNode(0, 0);
    b.setEndNode(4, 4);
    EXPECT_FALSE(b.findPath());
    EXPECT_FALSE(b.path().has_value());
}

TEST(AStar, FloydOnTheLShape) {
    // A 4-dir grid whose only path from (0,0) to (2,2) is the L (0,0) (1,0) (2,0) (2,1) (2,2).
    auto g = std::make_shared<Grid>(3, 3);
    for (IPos p : {IPos(0, 1), IPos(0, 2), IPos(1, 2), IPos(1, 1)}) g->getNode(p.x, p.y)->walkable = false;
    g->initLinks(Grid::TYPE_4_DIR);
    AStar a(g);
    a.setStartNode(0, 0);
    a.setEndNode(2, 2);
    ASSERT_TRUE(a.findPath());
    EXPECT_EQ(Cells(*a.path()), (std::vector<IPos>{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}));
    // The diagonal from (2,2) to (0,0) runs over (1,1), which is blocked: only the
    // straight points go.
    a.floyd();
    EXPECT_EQ(Cells(*a.floydPath()), (std::vector<IPos>{{0, 0}, {2, 0}, {2, 2}}));
    // With (1,1) open (its flag only; no link leads there) the line is clear.
    g->setWalkable(1, 1, true);
    a.floyd();
    EXPECT_EQ(Cells(*a.floydPath()), (std::vector<IPos>{{0, 0}, {2, 2}}));
}

TEST(AStar, LineCells) {
    // A slope of 1/3: floor and ceiling cells listed where y is fractional.
    EXPECT_EQ(AStar::lineCells({0, 0}, {3, 1}),
              (std::vector<IPos>{{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 1}}));
    // Steep lines are walked with x and y exchanged.
    EXPECT_EQ(AStar::lineCells({0, 0}, {1, 3}),
              (std::vector<IPos>{{0, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {1, 3}}));
    EXPECT_EQ(AStar::lineCells({2, 2}, {0, 2}), (std::vector<IPos>{{2, 2}, {1, 2}, {0, 2}}));
    // In 4-dir a diagonal step is blocked only when both corners are.
    auto g = Open(2, 2, Grid::TYPE_4_DIR);
    AStar a(g);
    g->setWalkable(1, 0, false);
    EXPECT_TRUE(a.lineClear({0, 0}, {1, 1}));
    g->setWalkable(0, 1, false);
    EXPECT_FALSE(a.lineClear({0, 0}, {1, 1}));
    g->initLinks(Grid::TYPE_8_DIR);
    EXPECT_TRUE(a.lineClear({0, 0}, {1, 1}));
    // The target cell itself is not tested.
    g->setWalkable(1, 1, false);
    EXPECT_TRUE(a.lineClear({0, 0}, {1, 1}));
}

TEST(AStar, SearchesShareTheGridVersion) {
    auto g = Open(6, 6, Grid::TYPE_4_DIR);
    AStar first(g);
    first.setStartNode(0, 0);
    first.setEndNode(5, 5);
    ASSERT_TRUE(first.findPath());
    const auto len = first.path()->size();
    // A fresh AStar on the same grid, and repeated searches, all find it.
    for (int i = 0; i < 3; ++i) {
        AStar second(g);
        second.setStartNode(0, 0);
        second.setEndNode(5, 5);
        ASSERT_TRUE(second.findPath()) << i;
        EXPECT_EQ(second.path()->size(), len);
        ASSERT_TRUE(first.findPath());
    }
    // Reverse search: the old start node is now reached from elsewhere; its stale
    // parent from before must not survive into a new path.
    AStar back(g);
    back.setStartNode(5, 5);
    back.setEndNode(0, 0);
    ASSERT_TRUE(back.findPath());
    EXPECT_EQ(Cells(*back.path()).front(), IPos(5, 5));
    EXPECT_EQ(Cells(*back.path()).back(), IPos(0, 0));
    EXPECT_EQ(back.path()->size(), len);
    // resetVersion starts the counter over, and searches still work.
    g->resetVersion();
    EXPECT_EQ(g->getNode(3, 3)->version, 1);
    ASSERT_TRUE(first.findPath());
    EXPECT_EQ(g->searchVersion(), 2);
}

// Seeded property test for every rule: a path exists exactly when BFS over the links
// finds one; every step is a link; the path costs at most what its g says, never less than
// the cheapest path (Dijkstra over the same links); every smoothed segment has a clear
// line of sight; both ends are kept.
TEST(AStar, PropertiesHoldOnRandomMaps) {
    for (int32_t rule : {Grid::TYPE_4_DIR, Grid::TYPE_8_DIR, Grid::TYPE_X_DIR}) {
        for (uint64_t seed = 1; seed <= 60; ++seed) {
            MapData m = MapFile::RandomBlockers(16 + static_cast<int32_t>(seed % 9), 12 + static_cast<int32_t>(seed % 7),
                                                0.1 + 0.3 * static_cast<double>(seed % 4) / 3.0, seed * 31 + static_cast<uint64_t>(rule));
            auto g = m.ToGrid(rule);
            std::mt19937 rng(static_cast<uint32_t>(seed));
            AStar a(g);
            for (int q = 0; q < 6; ++q) {
                int32_t sx = static_cast<int32_t>(rng() % static_cast<uint32_t>(m.width));
                int32_t sy = static_cast<int32_t>(rng() % static_cast<uint32_t>(m.height));
                int32_t ex = static_cast<int32_t>(rng() % static_cast<uint32_t>(m.width));
                int32_t ey = static_cast<int32_t>(rng() % static_cast<uint32_t>(m.height));
                a.setStartNode(sx, sy);
                a.setEndNode(ex, ey);
                const bool found = a.findPath();
                Node* s = g->getNode(sx, sy);
                Node* e = g->getNode(ex, ey);
                ASSERT_EQ(found, Reachable(*g, s, e)) << "rule " << rule << " seed " << seed;
                if (!found) continue;
                const auto& p = *a.path();
                ASSERT_EQ(p.front(), s);
                ASSERT_EQ(p.back(), e);
                for (size_t i = 1; i < p.size(); ++i) {
                    auto links = g->links(*p[i - 1]);
                    ASSERT_TRUE(std::any_of(links.begin(), links.end(), [&](const Link& l) { return l.node == p[i]; }))
                        << "rule " << rule << " seed " << seed << " step " << i;
                }
                const double cost = VantorTest::PathCost(*g, p), best = VantorTest::CheapestCost(*g, s, e);
                // g only falls when a node is reached more cheaply, after its children took theirs.
                ASSERT_LE(cost, static_cast<double>(e->g) + 1e-3) << "rule " << rule << " seed " << seed;
                ASSERT_GE(cost, best - 1e-3) << "rule " << rule << " seed " << seed;
                a.floyd();
                const auto& fp = *a.floydPath();
                ASSERT_EQ(fp.front(), s);
                ASSERT_EQ(fp.back(), e);
                for (size_t i = 1; i < fp.size(); ++i) {
                    const bool adjacent = std::abs(fp[i]->x - fp[i - 1]->x) <= 1 && std::abs(fp[i]->y - fp[i - 1]->y) <= 1;
                    // A kept segment is either a line of sight or a straight run of the path.
                    if (!adjacent) {
                        const bool clear = a.lineClear({fp[i]->x, fp[i]->y}, {fp[i - 1]->x, fp[i - 1]->y});
                        auto it = std::find(p.begin(), p.end(), fp[i - 1]);
                        auto jt = std::find(p.begin(), p.end(), fp[i]);
                        bool straight = it < jt;
                        for (auto k = it; straight && k + 1 < jt; ++k)
                            straight = ((*(k + 1))->x - (*k)->x) == ((*(it + 1))->x - (*it)->x) &&
                                       ((*(k + 1))->y - (*k)->y) == ((*(it + 1))->y - (*it)->y);
                        ASSERT_TRUE(clear || straight) << "rule " << rule << " seed " << seed << " segment " << i;
                    }
                }
            }
        }
    }
}

TEST(MapFile, ParsesWritesAndRejects) {
    const std::string text = "type octile\nheight 2\nwidth 3\nmap\n.G@\r\nSOT\n";
    std::string error;
    auto m = MapFile::Parse(text, &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->width, 3);
    EXPECT_EQ(m->height, 2);
    EXPECT_TRUE(m->passable(0, 0));
    EXPECT_TRUE(m->passable(1, 0));
    EXPECT_FALSE(m->passable(2, 0));
    EXPECT_TRUE(m->passable(0, 1));
    EXPECT_FALSE(m->passable(1, 1));
    EXPECT_FALSE(m->passable(2, 1));
    EXPECT_EQ(MapFile::Format(*m), "type octile\nheight 2\nwidth 3\nmap\n.G@\nSOT\n");
    auto g = m->ToGrid(Grid::TYPE_8_DIR);
    EXPECT_FALSE(g->getNode(1, 1)->walkable);
    for (const char* bad : {"", "type octile\nheight 2\nwidth 3\nmap\n...\n", "type octile\nheight 1\nwidth 3\nmap\n..\n",
                            "type octile\nheight 1\nwidth 3\nmap\n.x.\n", "type octile\nheight 99999\nwidth 99999\nmap\n",
                            "type octile\nheight -1\nwidth 3\nmap\n", "type octile\nheight 1\nwidth 3\nmap\n...\n...\n",
                            "height 1\nwidth 1\nmap\n.\n", "type \r\r\nheight 1\nwidth 1\nmap\n.\n"})
        EXPECT_FALSE(MapFile::Parse(bad, &error)) << bad;
    // Blanks and a stray carriage return around the type are no part of it.
    auto spaced = MapFile::Parse("type  octile \r\r\nheight 1\nwidth 1\nmap\n.\n");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->type, "octile");
    // Generators: seeded, in the format, with the blocker share asked for.
    auto r1 = MapFile::RandomBlockers(64, 64, 0.2, 5), r2 = MapFile::RandomBlockers(64, 64, 0.2, 5);
    EXPECT_EQ(r1.cells, r2.cells);
    const auto blocked = std::count(r1.cells.begin(), r1.cells.end(), '@');
    EXPECT_NEAR(static_cast<double>(blocked) / 4096.0, 0.2, 0.03);
    for (const MapData& gen : {r1, MapFile::Maze(31, 21, 3), MapFile::Rooms(50, 40, 4)}) {
        auto back = MapFile::Parse(MapFile::Format(gen));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->cells, gen.cells);
    }
    // A maze connects every room cell; rooms connect every open cell.
    for (const MapData& gen : {MapFile::Maze(31, 21, 3), MapFile::Rooms(50, 40, 4)}) {
        auto grid = gen.ToGrid(Grid::TYPE_4_DIR);
        for (int32_t y = 0; y < gen.height; ++y)
            for (int32_t x = 0; x < gen.width; ++x)
                if (gen.passable(x, y)) {
                    EXPECT_TRUE(Reachable(*grid, grid->getNode(0, 0), grid->getNode(x, y))) << x << "," << y;
                }
    }
}
