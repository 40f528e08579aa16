// The cheapest path cost over a grid's links (Dijkstra), to check A*'s paths against:
// the search's estimate is not admissible, so its paths may cost more, never less.
#pragma once

#include <functional>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

#include "map/Grid.h"

namespace VantorTest {

// The cost of the cheapest path from `from` to `to` over the links; infinity when none.
inline double CheapestCost(const Vantor::Kandu::Map::Grid& g, const Vantor::Kandu::Map::Node* from,
                           const Vantor::Kandu::Map::Node* to) {
    using Vantor::Kandu::Map::Node;
    const double inf = std::numeric_limits<double>::infinity();
    const size_t w = static_cast<size_t>(g.width());
    auto index = [w](const Node* n) { return static_cast<size_t>(n->y) * w + static_cast<size_t>(n->x); };
    std::vector<double> dist(w * static_cast<size_t>(g.height()), inf);
    using Item = std::pair<double, const Node*>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    dist[index(from)] = 0;
    open.emplace(0.0, from);
    while (!open.empty()) {
        auto [d, n] = open.top();
        open.pop();
        if (d > dist[index(n)]) continue;
        if (n == to) return d;
        for (int i = 0; i < 8; ++i) {
            if (!(n->linkMask & (1u << i))) continue;
            const Node* m = g.getNode(n->x + Vantor::Kandu::Map::Grid::kNeighbours[static_cast<size_t>(i)][0],
                                      n->y + Vantor::Kandu::Map::Grid::kNeighbours[static_cast<size_t>(i)][1]);
            if (!m) continue;
            const double nd = d + static_cast<double>(g.linkCost(i));
            if (nd < dist[index(m)]) {
                dist[index(m)] = nd;
                open.emplace(nd, m);
            }
        }
    }
    return inf;
}

// The cost of a path as the sum of its steps' link costs; negative when a step is no link.
inline double PathCost(const Vantor::Kandu::Map::Grid& g, const std::vector<Vantor::Kandu::Map::Node*>& path) {
    double cost = 0;
    for (size_t i = 1; i < path.size(); ++i) {
        bool linked = false;
        for (const auto& l : g.links(*path[i - 1]))
            if (l.node == path[i]) {
                cost += static_cast<double>(l.cost);
                linked = true;
                break;
            }
        if (!linked) return -1;
    }
    return cost;
}

}  // namespace VantorTest
