// Grid path finding: a rectangular grid of walkable and blocked cells with three
// neighbour rules, A* over a binary heap with a sentinel and search version stamps in
// place of a closed list, and two-phase path smoothing ("floyd").
//
// Links are stored compactly: each node keeps one bit per neighbour (in link order) and
// the cost follows from the rule and the direction, so a 1024 x 1024 grid needs no
// per-node list. The links are a snapshot: they change only through initLinks, setNode
// and changeWalkable, exactly as a list built at those times would.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/IPos.h"

namespace Vantor::Kandu::Map {

class Node;

// One link: the neighbour and the cost of the step.
struct Link {
    Node* node = nullptr;
    float cost = 0;
};

class IBinaryHeapObject {
public:
    virtual ~IBinaryHeapObject() = default;
    virtual bool less(const IBinaryHeapObject& other) const = 0;
};

// The heap's sentinel at index 0; never compared in practice.
class BinarryHeapBottomObject final : public IBinaryHeapObject {
public:
    bool less(const IBinaryHeapObject&) const override { return true; }
};

class Node : public IBinaryHeapObject, public std::enable_shared_from_this<Node> {
public:
    Node() = default;
    Node(int32_t x_, int32_t y_) : x(x_), y(y_) {}

    int32_t x = 0;
    int32_t y = 0;
    bool walkable = true;
    float f = 0;  // estimated total
    float g = 0;  // cost so far
    float h = 0;  // estimate to go
    Node* parent = nullptr;
    int32_t version = 1;
    // Bit i set: a link to the i-th neighbour of Grid::kNeighbours.
    uint8_t linkMask = 0;

    // this f < other's f (strict); never less than something that is not a node.
    bool less(const IBinaryHeapObject& other) const override;
    // "Node(x:" + x + ",y:" + y + ")".
    std::string ToString() const;
};

// The 1-based binary heap: index 0 holds the sentinel, the children of i are 2i and
// 2i + 1. Equal keys never move up on push; on pop the left child wins ties.
template <class T, class Less>
class BasicBinaryHeap {
public:
    explicit BasicBinaryHeap(T sentinel, Less less = Less()) : less_(less) { a_.push_back(sentinel); }
    void push(T item) {
        size_t i = a_.size();
        a_.push_back(item);
        while (i >= 2 && less_(a_[i], a_[i / 2])) {
            std::swap(a_[i], a_[i / 2]);
            i /= 2;
        }
    }
    // The caller must not pop a heap that holds only the sentinel.
    T pop() {
        T result = a_[1];
        a_[1] = a_.back();
        a_.pop_back();
        const size_t n = a_.size();
        if (n >= 3) {
            size_t i = 1;
            while (2 * i < n) {
                size_t c = 2 * i;
                if (c + 1 < n && less_(a_[c + 1], a_[c])) c = c + 1;
                if (!less_(a_[c], a_[i])) break;
                std::swap(a_[c], a_[i]);
                i = c;
            }
        }
        return result;
    }
    // Items besides the sentinel.
    size_t size() const noexcept { return a_.size() - 1; }
    bool empty() const noexcept { return a_.size() <= 1; }
    void clear() { a_.resize(1); }
    const std::vector<T>& items() const noexcept { return a_; }

private:
    std::vector<T> a_;
    Less less_;
};

struct HeapObjectLess {
    bool operator()(const IBinaryHeapObject* a, const IBinaryHeapObject* b) const { return a->less(*b); }
};

// The heap of heap objects; pop() on a heap without items gives null.
class BinaryHeap {
public:
    BinaryHeap();
    void push(std::shared_ptr<IBinaryHeapObject> item);
    std::shared_ptr<IBinaryHeapObject> pop();
    size_t count() const noexcept { return heap_.size(); }

private:
    std::shared_ptr<BinarryHeapBottomObject> bottom_;
    BasicBinaryHeap<IBinaryHeapObject*, HeapObjectLess> heap_;
    std::vector<std::shared_ptr<IBinaryHeapObject>> keep_;
};

class Grid {
public:
    static constexpr int32_t TYPE_4_DIR = 0;
    static constexpr int32_t TYPE_8_DIR = 1;
    static constexpr int32_t TYPE_X_DIR = 2;
    static constexpr float COST_STRAIGHT = 1.0f;
    static constexpr float COST_DIAG = 1.4142135f;
    // The neighbours in link order, as (dx, dy).
    static constexpr std::array<std::array<int32_t, 2>, 8> kNeighbours{
        {{-1, 0}, {-1, -1}, {0, -1}, {1, 0}, {0, 1}, {-1, 1}, {1, -1}, {1, 1}}};

    // A node for every cell, no links yet. Negative sizes count as 0.
    Grid(int32_t width, int32_t height);

    int32_t width() const noexcept { return width_; }
    int32_t height() const noexcept { return height_; }
    int32_t type() const noexcept { return type_; }

    void initLinks() { initLinks(TYPE_4_DIR); }
    // Stores the rule and rebuilds every node's links, column by column.
    void initLinks(int32_t type);
    // Null outside the grid.
    Node* getNode(int32_t x, int32_t y) const noexcept {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
        return nodes_[Index(x, y)].get();
    }
    std::shared_ptr<Node> getNodeRef(int32_t x, int32_t y) const;
    // Stores the node in the cell and rebuilds its links and those of its neighbours (so
    // no link keeps the replaced node). Off the grid or with no node: logged, ignored.
    void setNode(int32_t x, int32_t y, std::shared_ptr<Node> node);
    // Sets the flag only (no links rebuilt). Off the grid: logged, ignored.
    void setWalkable(int32_t x, int32_t y, bool value);
    // Sets the flags of the cells, then rebuilds once the links of every neighbour of a
    // changed cell (orthogonal ones, and diagonal ones unless the rule is 4-dir).
    void changeWalkable(const std::vector<Core::IPos>& cells, bool value);
    // Every node's version back to 1, and the search counter with them.
    void resetVersion();

    // The node's links, in list order.
    std::vector<Link> links(const Node& node) const;
    // The cost of a link in direction i (0..7) under the current rule (0: none).
    float linkCost(int dir) const noexcept { return costs_[static_cast<size_t>(dir)]; }
    // The next search's version. The counter lives on the grid because the stamps live
    // on its nodes: every search on the grid, by any AStar, gets a version of its own.
    int32_t nextSearchVersion();
    int32_t searchVersion() const noexcept { return version_; }

private:
    size_t Index(int32_t x, int32_t y) const noexcept {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }
    void initNodeLinks(Node& node) const;
    void setCosts();

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t type_ = TYPE_4_DIR;
    int32_t version_ = 1;
    std::array<float, 8> costs_{};
    std::vector<std::shared_ptr<Node>> nodes_;
    // Replaced nodes stay alive: paths and parents of earlier searches may point at them.
    std::vector<std::shared_ptr<Node>> retired_;
};

class AStar {
public:
    explicit AStar(std::shared_ptr<Grid> grid);

    const std::shared_ptr<Grid>& grid() const noexcept { return grid_; }
    // Start to end; none when the last search found no path.
    const std::optional<std::vector<Node*>>& path() const noexcept { return path_; }
    const std::optional<std::vector<Node*>>& floydPath() const noexcept { return floydPath_; }

    // The grid's node at (x, y); none outside the grid.
    void setStartNode(int32_t x, int32_t y);
    void setEndNode(int32_t x, int32_t y);
    Node* startNode() const noexcept { return startNode_; }
    Node* endNode() const noexcept { return endNode_; }
    bool findPath();
    // The smoothed copy of path (without a path, floydPath keeps its value).
    void floyd();

    // The cells of the line from p1 to p2, as the line-of-sight test walks them.
    static std::vector<Core::IPos> lineCells(Core::IPos p1, Core::IPos p2);
    // Whether the line from the anchor to the target is clear (the target is not tested).
    bool lineClear(Core::IPos anchor, Core::IPos target) const;

private:
    struct FLess {
        bool operator()(const Node* a, const Node* b) const noexcept { return a->f < b->f; }
    };

    std::shared_ptr<Grid> grid_;
    Node* startNode_ = nullptr;
    Node* endNode_ = nullptr;
    std::optional<std::vector<Node*>> path_;
    std::optional<std::vector<Node*>> floydPath_;
    BasicBinaryHeap<Node*, FLess> open_{nullptr};
};

}  // namespace Vantor::Kandu::Map
