/*
 * Holds a map of walkable cells and finds paths over it. Each node carries a bit mask of the
 * neighbours it can step to; initLinks builds the masks, and setNode and changeWalkable refresh
 * them around a change. AStar::findPath follows the masks from the start node to the end node and
 * stores the result in path_, which floyd then thins out into floydPath_ by lines of sight.
 * Searches write their costs and parents into the grid's own nodes and tell fresh values from old
 * ones by a version number, so two searches on one grid must not overlap.
 */
#include "map/Grid.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "lite/Log.h"

namespace Vantor::Kandu::Map {

using Vantor::Sys::Log;

// Orders nodes by f, so the cheapest estimate comes out first. Compared with an object that is not
// a Node, a node is not less.
bool Node::less(const IBinaryHeapObject& other) const {
    if (auto* n = dynamic_cast<const Node*>(&other)) return f < n->f;
    return false;
}

std::string Node::ToString() const { return "Node(x:" + std::to_string(x) + ",y:" + std::to_string(y) + ")"; }

// bottom_ must be built before heap_, which is given its raw pointer; members are built in the
// order the class declares them, not in the order written here.
BinaryHeap::BinaryHeap() : bottom_(std::make_shared<BinarryHeapBottomObject>()), heap_(bottom_.get()) {}

// The heap works on raw pointers, so keep_ holds the owning reference until pop hands it back. A
// null item is ignored.
void BinaryHeap::push(std::shared_ptr<IBinaryHeapObject> item) {
    if (!item) return;
    heap_.push(item.get());
    keep_.push_back(std::move(item));
}

std::shared_ptr<IBinaryHeapObject> BinaryHeap::pop() {
    if (heap_.empty()) return nullptr;
    IBinaryHeapObject* top = heap_.pop();
    // Finding the owner is a linear scan. The freed slot is filled from the back, which is cheap
    // and allowed because the order of keep_ carries no meaning.
    for (size_t i = 0; i < keep_.size(); ++i) {
        if (keep_[i].get() == top) {
            auto out = std::move(keep_[i]);
            keep_[i] = std::move(keep_.back());
            keep_.pop_back();
            return out;
        }
    }
    return nullptr;
}

// ---- Grid

Grid::Grid(int32_t width, int32_t height) : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height) {
    // Widened before multiplying: 70000 by 70000 is 4900000000, which an int32_t cannot hold.
    // Negative sizes were already turned into 0, which gives an empty grid.
    nodes_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) nodes_[Index(x, y)] = std::make_shared<Node>(x, y);
    // Only the step costs are set here; the link masks wait for initLinks.
    setCosts();
}

// Fills one cost per direction, and a cost of 0 means that there is no step that way, which is how
// TYPE_4_DIR loses its diagonals. TYPE_X_DIR allows diagonals at the price of a straight step; an
// unknown type allows no steps.
void Grid::setCosts() {
    for (size_t i = 0; i < 8; ++i) {
        const bool diag = kNeighbours[i][0] != 0 && kNeighbours[i][1] != 0;
        float c = 0;
        switch (type_) {
            case TYPE_4_DIR: c = diag ? 0 : COST_STRAIGHT; break;
            case TYPE_8_DIR: c = diag ? COST_DIAG : COST_STRAIGHT; break;
            case TYPE_X_DIR: c = COST_STRAIGHT; break;
            default: c = 0; break;
        }
        costs_[i] = c;
    }
}

// Costs have to be set before the masks are built, because initNodeLinks skips directions whose
// cost is 0.
void Grid::initLinks(int32_t type) {
    type_ = type;
    setCosts();
    for (int32_t x = 0; x < width_; ++x)
        for (int32_t y = 0; y < height_; ++y) initNodeLinks(*nodes_[Index(x, y)]);
}

// Bit i stands for entry i of kNeighbours: open neighbours 0 and 2 give 1 + 4 = 5. The node's own
// walkable flag is not looked at, so a blocked node still has links out, and a search may start on
// one.
void Grid::initNodeLinks(Node& node) const {
    uint8_t mask = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (costs_[i] <= 0) continue;
        Node* n = getNode(node.x + kNeighbours[i][0], node.y + kNeighbours[i][1]);
        if (n && n != &node && n->walkable) mask = static_cast<uint8_t>(mask | (1u << i));
    }
    node.linkMask = mask;
}

std::shared_ptr<Node> Grid::getNodeRef(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
    return nodes_[Index(x, y)];
}

// The node takes the coordinates of its new cell, whatever it held before. The masks of the cell
// and of its neighbours are rebuilt, as the new node may differ in walkable from the old one.
void Grid::setNode(int32_t x, int32_t y, std::shared_ptr<Node> node) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        Log::Error(fmt::format("Grid.setNode({},{}) is outside the {}x{} grid", x, y, width_, height_));
        return;
    }
    if (!node) {
        Log::Error(fmt::format("Grid.setNode({},{}) without a node", x, y));
        return;
    }
    node->x = x;
    node->y = y;
    auto& slot = nodes_[Index(x, y)];
    // The replaced node is kept, because an AStar may still hold a raw pointer to it. Putting the
    // same node back must not retire it.
    if (slot != node) retired_.push_back(std::move(slot));
    slot = std::move(node);
    initNodeLinks(*slot);
    for (const auto& d : kNeighbours)
        if (Node* n = getNode(x + d[0], y + d[1])) initNodeLinks(*n);
}

// Changes the flag alone: the neighbours' masks, which searches follow, stay as they were until
// rebuilt, for example by initLinks after a batch of calls.
void Grid::setWalkable(int32_t x, int32_t y, bool value) {
    Node* n = getNode(x, y);
    if (!n) {
        Log::Error(fmt::format("Grid.setWalkable({},{}) is outside the {}x{} grid", x, y, width_, height_));
        return;
    }
    n->walkable = value;
}

// Works in two passes: all flags first, then the masks of the touched neighbours, so that each
// mask is built once and from the final flags. A changed cell's own mask does not depend on its
// own flag and is rebuilt only if it neighbours another changed cell.
void Grid::changeWalkable(const std::vector<Core::IPos>& cells, bool value) {
    static constexpr int32_t kAround[8][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    // The first four entries of kAround are the straight ones, so a count of 4 leaves the
    // diagonals out.
    const int count = type_ == TYPE_4_DIR ? 4 : 8;
    std::vector<Node*> touched;
    std::vector<uint8_t> seen;
    for (const Core::IPos& c : cells) {
        Node* n = getNode(c.x, c.y);
        if (!n) {
            Log::Error(fmt::format("Grid.changeWalkable({},{}) is outside the {}x{} grid", c.x, c.y, width_, height_));
            continue;
        }
        if (n->walkable == value) continue;
        n->walkable = value;
        // Allocated at the first real change, so a call that changes nothing does not pay for an
        // array of the grid's size.
        if (seen.empty()) seen.assign(nodes_.size(), 0);
        for (int i = 0; i < count; ++i) {
            const int32_t nx = c.x + kAround[i][0], ny = c.y + kAround[i][1];
            Node* m = getNode(nx, ny);
            if (!m || seen[Index(nx, ny)]) continue;
            seen[Index(nx, ny)] = 1;
            touched.push_back(m);
        }
    }
    for (Node* m : touched) initNodeLinks(*m);
}

// Nodes drop to 1 and the next search gets 2, so no node looks already visited. Retired nodes are
// included, as setNode could put one back.
void Grid::resetVersion() {
    for (auto& n : nodes_) n->version = 1;
    for (auto& n : retired_) n->version = 1;
    version_ = 1;
}

int32_t Grid::nextSearchVersion() {
    // Tested before the increment, since signed overflow is undefined.
    if (version_ == INT32_MAX) resetVersion();
    return ++version_;
}

std::vector<Link> Grid::links(const Node& node) const {
    std::vector<Link> out;
    for (size_t i = 0; i < 8; ++i) {
        if (!(node.linkMask & (1u << i))) continue;
        if (Node* n = getNode(node.x + kNeighbours[i][0], node.y + kNeighbours[i][1]))
            out.push_back(Link{n, costs_[i]});
    }
    return out;
}

// ---- AStar

AStar::AStar(std::shared_ptr<Grid> grid) : grid_(std::move(grid)) {}

// Keeps a raw pointer owned by the grid. A position outside the grid leaves it null, and findPath
// then returns false.
void AStar::setStartNode(int32_t x, int32_t y) {
    if (!grid_) return;
    startNode_ = grid_->getNode(x, y);
    if (!startNode_)
        Log::Error(fmt::format("AStar.setStartNode({},{}) is outside the {}x{} grid", x, y, grid_->width(), grid_->height()));
}

void AStar::setEndNode(int32_t x, int32_t y) {
    if (!grid_) return;
    endNode_ = grid_->getNode(x, y);
    if (!endNode_)
        Log::Error(fmt::format("AStar.setEndNode({},{}) is outside the {}x{} grid", x, y, grid_->width(), grid_->height()));
}

bool AStar::findPath() {
    // Cleared first, so a failed search leaves no earlier path behind.
    path_.reset();
    if (!grid_ || !startNode_ || !endNode_) return false;
    // Nodes replaced since they were chosen are no longer on the grid: search from the
    // cells' current nodes.
    if (grid_->getNode(startNode_->x, startNode_->y) != startNode_) startNode_ = grid_->getNode(startNode_->x, startNode_->y);
    if (grid_->getNode(endNode_->x, endNode_->y) != endNode_) endNode_ = grid_->getNode(endNode_->x, endNode_->y);
    if (!startNode_ || !endNode_) return false;
    Grid& grid = *grid_;
    // A new number makes the nodes count as unvisited without a pass over the grid to clear them.
    const int32_t version = grid.nextSearchVersion();
    open_.clear();
    Node* start = startNode_;
    Node* end = endNode_;
    // A start node keeps the f and parent of earlier searches otherwise.
    start->g = 0;
    start->h = 0;
    start->f = 0;
    start->parent = nullptr;
    Node* current = start;
    current->version = version;
    const int32_t ex = end->x, ey = end->y;
    while (current != end) {
        const uint8_t mask = current->linkMask;
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1u << i))) continue;
            Node* n = grid.getNode(current->x + Grid::kNeighbours[static_cast<size_t>(i)][0],
                                   current->y + Grid::kNeighbours[static_cast<size_t>(i)][1]);
            if (!n) continue;
            const float g = current->g + grid.linkCost(i);
            const float dx = static_cast<float>(n->x - ex), dy = static_cast<float>(n->y - ey);
            // The squared distance, without a root: 3 by 4 cells away gives 25, not 5. It soon
            // outweighs g, so the search heads straight for the end and the path found need not be
            // the shortest.
            const float h = dx * dx + dy * dy;
            // First visit in this search: whatever the node holds is from an earlier one, so it is
            // overwritten without comparing.
            if (n->version != version) {
                n->f = h + g;
                n->g = g;
                n->h = h;
                n->parent = current;
                open_.push(n);
                n->version = version;
            } else if (n->f > h + g) {
                n->f = h + g;
                n->g = g;
                n->h = h;
                n->parent = current;
            }
        }
        // Nothing left to expand means that the end cannot be reached.
        if (open_.empty()) return false;
        current = open_.pop();
    }
    std::vector<Node*> p;
    // The parent chain cannot loop (g grows strictly along it); the bound guards anyway.
    const size_t limit = static_cast<size_t>(grid.width()) * static_cast<size_t>(grid.height()) + 1;
    // Walks back from the end; with start equal to end the path is that single node.
    for (Node* n = end; n; n = n == start ? nullptr : n->parent) {
        p.push_back(n);
        if (p.size() > limit) {
            Log::Error("AStar.findPath: the parent chain does not reach the start node");
            return false;
        }
    }
    if (p.back() != start) return false;
    path_.emplace(p.rbegin(), p.rend());
    return true;
}

// Lists the cells a line passes, with both cells wherever it runs between two. From (0,0) to (4,2)
// the slope is 0.5 and the result is (0,0), (1,0), (1,1), (2,1), (3,1), (3,2), (4,2).
std::vector<Core::IPos> AStar::lineCells(Core::IPos p1, Core::IPos p2) {
    std::vector<Core::IPos> out;
    // Swapping the axes makes the loop run along the longer one, so the slope stays within -1 to 1
    // and no row is skipped.
    const bool steep = std::abs(p2.y - p1.y) > std::abs(p2.x - p1.x);
    auto put = [&](int32_t a, int32_t b) { out.push_back(steep ? Core::IPos(b, a) : Core::IPos(a, b)); };
    const int32_t ax = steep ? p1.y : p1.x, ay = steep ? p1.x : p1.y;
    const int32_t bx = steep ? p2.y : p2.x, by = steep ? p2.x : p2.y;
    out.push_back(p1);
    const int32_t dx = bx - ax;
    // Zero only if both points are the same cell, which is then listed twice.
    const int32_t step = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
    if (step != 0) {
        const float slope = static_cast<float>(by - ay) / static_cast<float>(std::abs(dx));
        float y = static_cast<float>(ay);
        for (int32_t x = ax + step; x != bx; x += step) {
            y += slope;
            const float fl = std::floor(y), ce = std::ceil(y);
            put(x, static_cast<int32_t>(fl));
            if (ce != fl) put(x, static_cast<int32_t>(ce));
        }
    }
    out.push_back(p2);
    return out;
}

bool AStar::lineClear(Core::IPos anchor, Core::IPos target) const {
    if (!grid_) return false;
    const std::vector<Core::IPos> cells = lineCells(anchor, target);
    if (cells.size() < 2) return true;
    const Grid& grid = *grid_;
    auto open = [&](int32_t x, int32_t y) {
        Node* n = grid.getNode(x, y);
        return n && n->walkable;
    };
    // Runs from the cell before target back to anchor; target itself is not tested.
    for (size_t k = cells.size() - 1; k-- > 0;) {
        const Core::IPos& c = cells[k];
        if (!open(c.x, c.y)) return false;
        if (grid.type() == Grid::TYPE_4_DIR) {
            const Core::IPos& next = cells[k + 1];
            // With four directions a diagonal move needs one of its two corner cells open: from
            // (1,1) to (2,2) that is (2,1) or (1,2).
            if (next.x != c.x && next.y != c.y && !open(next.x, c.y) && !open(c.x, next.y)) return false;
        }
    }
    return true;
}

void AStar::floyd() {
    if (!path_) return;
    // Works on a copy, so path_ keeps the full path.
    std::vector<Node*> p = *path_;
    auto pos = [&](size_t i) { return Core::IPos(p[i]->x, p[i]->y); };
    // Points where the step direction does not change, scanned from the end.
    if (p.size() >= 3) {
        const size_t n = p.size();
        int32_t dx = p[n - 1]->x - p[n - 2]->x, dy = p[n - 1]->y - p[n - 2]->y;
        for (size_t j = n - 2; j-- > 0;) {
            const int32_t ex = p[j + 1]->x - p[j]->x, ey = p[j + 1]->y - p[j]->y;
            if (ex == dx && ey == dy) {
                // The point at j + 1 has the same step on both sides and adds nothing: (0,0),
                // (1,0), (2,0), (2,1) becomes (0,0), (2,0), (2,1).
                p.erase(p.begin() + static_cast<std::ptrdiff_t>(j + 1));
            } else {
                dx = ex;
                dy = ey;
            }
        }
    }
    // Stretches replaced by straight lines of sight.
    for (std::ptrdiff_t k = static_cast<std::ptrdiff_t>(p.size()) - 1; k >= 0;) {
        std::ptrdiff_t next = k - 1;
        // Tries the points from the start of the path, so the first clear line is also the longest
        // shortcut from k.
        for (std::ptrdiff_t i = 0; i <= k - 2; ++i) {
            if (lineClear(pos(static_cast<size_t>(k)), pos(static_cast<size_t>(i)))) {
                // Points i and k stay and those between them go: with k 4 and i 1, points 2 and 3
                // are erased. Indexes up to i are not shifted.
                p.erase(p.begin() + i + 1, p.begin() + k);
                next = i - 1;
                break;
            }
        }
        k = next;
    }
    floydPath_ = std::move(p);
}

}  // namespace Vantor::Kandu::Map
