// The merge board: a Width x Height array of cells on the skewed lattice of the game's
// world, grouped into unlock groups, with the item entities that stand on them; and the
// searches the scripts ask of it (footprints in square rings, clusters of equal items,
// cells that can open or revive). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/MathTypes.h"
#include "engine/Object.h"
#include "script/IntVectors.h"

namespace Zelk::Tarvo::Data {

using Vantor::Kandu::IL::Vector2Int;

enum class MergeGridState : int32_t { Close = 0, Open = 1 };
enum class MergeGridGroupState : int32_t { Null = 0, Lock = 1, Unlock = 2, Ready = 3, Open = 4 };

// The item entity standing on a cell, as the board keeps it: the entity's id, which keys
// the item tables, and the entity itself (the entity model's object or a script object),
// which the board hands back untouched.
struct MergeItem {
    std::string ID;
    std::shared_ptr<void> Entity;
    // The C++ type Entity points at (null: none given).
    const std::type_info* EntityType = nullptr;
};
using ItemRef = std::shared_ptr<MergeItem>;

// Entity id -> entity, in the order the entities were added. The index is one open-
// addressing array over the entities' ids (an entity's ID must not change while a table
// holds it).
class ItemTable {
public:
    bool Contains(const std::string& id) const;
    // Adds the entity unless one of its id is there already; false then (and for none).
    bool Add(const ItemRef& item);
    size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    const std::vector<ItemRef>& Items() const noexcept { return items_; }

private:
    struct Slot {
        uint32_t hash = 0;          // the id's hash, low half
        uint32_t pos = UINT32_MAX;  // UINT32_MAX: empty
    };
    void Grow();
    std::vector<ItemRef> items_;
    std::vector<Slot> slots_;  // a power of two, at most half full
};

class MergeGridGroup;

class MergeGrid : public std::enable_shared_from_this<MergeGrid> {
public:
    int32_t ID = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Block = 0;
    int32_t Side = 0;
    int32_t ItemTpl = 0;
    bool IsBlock = false;
    MergeGridState State = MergeGridState::Close;
    std::shared_ptr<MergeGridGroup> Group;
    std::shared_ptr<Engine::GameObject> GO;
    int32_t ItemID = 0;
    int32_t ItemType = 0;
    ItemRef Item;

    Vector2Int GPos() const noexcept { return {X, Y}; }
    // The cell's world position on the lattice (z dropped).
    Engine::Vector2 MPos() const;
    void SetItem(ItemRef item, int32_t itemID, int32_t itemType);
    void ClearItem();
    // "Grid({0},{1})".
    std::string ToString() const;
};
using GridRef = std::shared_ptr<MergeGrid>;

class MergeGridGroup {
public:
    explicit MergeGridGroup(int32_t id) : ID(id) {}
    int32_t ID;
    MergeGridGroupState State = MergeGridGroupState::Lock;
    std::vector<GridRef> grids;
    // The centre of the bounding rectangle of the cells' positions (a cell's tile object
    // when it has one, its lattice position otherwise); zero without cells.
    Engine::Vector2 CenterPos() const;
};

// A footprint: the cells an item of some size covers (one cell, or a list made by the
// first Add; once the list exists it alone counts).
class MergeGrids {
public:
    MergeGrids() = default;
    explicit MergeGrids(GridRef grid) : Grid(std::move(grid)) {}
    void Add(GridRef grid);
    int32_t Count() const noexcept;
    GridRef Get(int32_t index) const;
    GridRef FirstGrid() const;
    Vector2Int GPos() const;
    Engine::Vector2 MPos() const;
    Engine::Vector2 FirstGridMPos() const;
    bool IsOpen() const;
    // None without cells, else the table of the cells' item entities.
    std::optional<ItemTable> Items() const;
    std::string ToString() const;

    GridRef Grid;
    std::optional<std::vector<GridRef>> Grids;
};
using GridsRef = std::shared_ptr<MergeGrids>;
using GridsList = std::vector<GridsRef>;
// A rule a cell (possibly null) must pass.
using GridRule = std::function<bool(const MergeGrid*)>;

class MergeMap {
public:
    MergeMap(int32_t width, int32_t height);
    ~MergeMap();
    MergeMap(const MergeMap&) = delete;
    MergeMap& operator=(const MergeMap&) = delete;

    int32_t Width;
    int32_t Height;
    std::vector<GridRef> Grids;
    std::unordered_map<int32_t, std::shared_ptr<MergeGridGroup>> Groups;
    std::optional<std::vector<int32_t>> FixedReliveGrids;

    // Indexing.
    int32_t ToIndex(int32_t x, int32_t y) const noexcept { return x + y * Width; }
    // (-1, -1) on a board without width.
    Vector2Int ToPos(int32_t index) const noexcept;
    bool IsInside(Vector2Int p) const noexcept { return p.x >= 0 && p.x < Width && p.y >= 0 && p.y < Height; }
    Vector2Int NearGrid(Vector2Int p) const noexcept;

    // Building. Positions off the board are logged and ignored.
    GridRef InitGrid(int32_t x, int32_t y, int32_t block, int32_t side, int32_t item);
    void InitGrids(const std::vector<int32_t>& data);
    std::shared_ptr<MergeGridGroup> InitGroup(int32_t groupID, const std::vector<int32_t>& pairs);
    void SetGrid(int32_t x, int32_t y, GridRef cell);

    // Lookup.
    MergeGrid* GetGrid(int32_t x, int32_t y) const noexcept {
        if (x < 0 || y < 0 || x >= Width || y >= Height) return nullptr;
        return Grids[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(Width)].get();
    }
    MergeGrid* GetGrid(Vector2Int p) const noexcept { return GetGrid(p.x, p.y); }
    GridRef GetGridRef(int32_t x, int32_t y) const;
    GridRef GetGridById(int32_t id) const;
    GridRef GetGridByName(const std::optional<std::string>& name) const;
    GridRef GetGridWidthIndex(int32_t index) const;
    std::shared_ptr<MergeGridGroup> GetGroup(int32_t groupID) const;
    std::vector<GridRef> AllGrids() const;
    std::vector<GridRef> GetGrids(const std::vector<int32_t>& pairs) const;

    // State.
    void SetGridsState(MergeGridState state, const std::vector<int32_t>& pairs);
    void SetGridsBlock(bool value, const std::vector<int32_t>& pairs);
    std::vector<int32_t> FindPosWithState(MergeGridState state) const;
    std::vector<int32_t> FindBlockPos() const;
    std::optional<std::vector<int32_t>> GetOpenGrids(int32_t groupID) const;
    int32_t getGridShowState(int32_t x, int32_t y) const;
    std::vector<GridRef> CheckState();
    std::vector<int32_t> FindReliveGrids() const;
    GridsRef FindAroundBlockGrids(int32_t x, int32_t y) const;
    bool IsFillMap() const;

    // Footprints.
    GridsRef GetGrids(Vector2Int p, Vector2Int size) const;
    GridsRef GetOpenGrids(int32_t x, int32_t y, Vector2Int size) const;
    GridsRef GetGrids(Vector2Int p, Vector2Int size, const GridRule& rule) const;
    GridsRef GetEmptyGrids(Vector2Int p, Vector2Int size) const;
    // The ring search; none when nothing was found.
    std::optional<GridsList> FindGrids(Vector2Int p, Vector2Int size, const GridRule& rule, int32_t range = 0,
                                       bool needSort = true, bool findAll = false) const;
    GridsRef FindEmptyGrids(Vector2Int p, Vector2Int size, int32_t range = 0) const;
    GridsRef FindNearEmptyGrids(Engine::Vector2 pos, Vector2Int size) const;
    GridRef FindNearEmptyGrid(Engine::Vector2 pos) const;
    GridsRef FindNearItemEmptyGrids(Vector2Int gpos, int32_t itemId, Vector2Int size, int32_t range1 = 10,
                                    int32_t range2 = 3, bool findOther = true) const;
    GridsRef FindNearItemEmptyGrids(Engine::Vector2 pos, int32_t itemId, Vector2Int size, int32_t range1 = 10,
                                    int32_t range2 = 3, bool findOther = true) const;
    // `p` is a grid position; the footprints are compared by their first cells.
    static GridsRef CloserGrid(Vector2Int p, const GridsRef& a, const GridsRef& b);
    // None on a board without cells.
    GridRef GetRandomGrid() const;

    // Items.
    std::optional<ItemTable> FindAdjacentItems(int32_t gx, int32_t gy, int32_t itemID, const ItemRef& excluded) const;
    std::vector<ItemTable> FindAdjacentItemsByCount(int32_t count, int32_t itemID = 0, int32_t itemType = 0) const;
    ItemTable FindGridsWithItem(int32_t itemID) const;
    ItemTable FindItems(int32_t itemID) const;
    ItemTable FindItemsByType(int32_t itemType) const;
    ItemRef FindNearItem(int32_t itemID, Engine::Vector2 pos) const;
    ItemRef FindNearItem(int32_t itemID, Vector2Int gpos) const;
    ItemRef FindNearItemByType(int32_t itemType, Engine::Vector2 pos) const;
    ItemRef FindNearItemByType(int32_t itemType, Vector2Int gpos) const;

private:
    // Cells visited by the current fill: a stamp per cell, so that many fills share one array.
    struct VisitMarks {
        std::vector<uint32_t> stamp;
        uint32_t current = 0;
        void Next(size_t cells);
    };
    // The depth-first fill of FindAdjacentItems (an explicit stack, the same visiting order).
    void FillItems(int32_t gx, int32_t gy, int32_t itemID, const std::string* excludedId, ItemTable& table,
                   VisitMarks& marks) const;
    template <class Match>
    ItemRef NearItem(Engine::Vector2 pos, Match match) const;
};

}  // namespace Zelk::Tarvo::Data

namespace Zelk::Tarvo::Utils {

class MapUtils {
public:
    // The cell exists, is Open and has no item entity.
    static bool IsEmptyGrid(const Data::MergeGrid* grid) noexcept {
        return grid && grid->State == Data::MergeGridState::Open && !grid->Item;
    }
};

// The lattice of the world: grid positions to world positions and back.
class GridLattice {
public:
    // The centre of a footprint of size (sizeX, sizeY) whose first cell is (x, y).
    static Engine::Vector3 GPosToMPos(int32_t x, int32_t y, int32_t sizeX = 1, int32_t sizeY = 1);
    // The nearest cell of a world position.
    static Vantor::Kandu::IL::Vector2Int MPosToGPos(Engine::Vector2 pos);
};

}  // namespace Zelk::Tarvo::Utils
