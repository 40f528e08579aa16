/*
 * Keeps a board as a row-major array of shared cells, some of them possibly null, together with
 * groups of cells and searches over both. InitGrids has to fill the cells before InitGroup can
 * link them to groups; CheckState later spreads the open state between neighbours. Searches for
 * space go through GetGrids, which builds a footprint, and FindGrids, which tries footprints in
 * growing rings. Searches that gather items fill an ItemTable, an insertion-ordered set keyed by
 * item ID, so an item lying on several cells counts once.
 */
#include "game/MergeMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "core/MathUtils.h"
#include "engine/Random.h"
#include "engine/Transform.h"
#include "game/GameConst.h"
#include "lite/Log.h"

namespace Zelk::Tarvo::Utils {

using Game::GameConst;

// Gives the world centre of a footprint whose lowest cell is (x, y). The half-size shift is zero
// for one cell; with x = 3 and sizeX = 2 the lattice coordinate becomes 3.5, midway between cells
// 3 and 4. The lattice axes may be skewed, so both coordinates feed both world components.
Engine::Vector3 GridLattice::GPosToMPos(int32_t x, int32_t y, int32_t sizeX, int32_t sizeY) {
    const float a = static_cast<float>(x) + static_cast<float>(sizeX - 1) * 0.5f;
    const float b = static_cast<float>(y) + static_cast<float>(sizeY - 1) * 0.5f;
    return Engine::Vector3(a * GameConst::GridOffsetX.x + b * GameConst::GridOffsetX.y,
                           a * GameConst::GridOffsetY.x + b * GameConst::GridOffsetY.y, 0);
}

// Splits a world position into its two lattice coordinates: a line through pos along one axis is
// crossed with the other axis, which runs through the origin. The result is not clamped to a
// board, so callers that need a real cell have to check or clamp it.
Vantor::Kandu::IL::Vector2Int GridLattice::MPosToGPos(Engine::Vector2 pos) {
    using Vantor::Kandu::Utils::MathUtils;
    const Engine::Vector2 xStep(GameConst::GridOffsetX.x, GameConst::GridOffsetY.x);
    const Engine::Vector2 yStep(GameConst::GridOffsetX.y, GameConst::GridOffsetY.y);
    const Engine::Vector2 origin(0, 0);
    const Engine::Vector2 a = MathUtils::FindCrossPoint(pos, Engine::Vector2(pos.x + yStep.x, pos.y + yStep.y), origin, xStep);
    const Engine::Vector2 b = MathUtils::FindCrossPoint(pos, Engine::Vector2(pos.x + xStep.x, pos.y + xStep.y), origin, yStep);
    // Half a step is added before the floor, so the nearest cell wins: a crossing 2.6 steps along
    // the axis gives floor(3.1) = 3. GridOffsetX.x, and GridOffsetY.y below, must not be zero.
    const float gx = std::floor((a.x + GameConst::GridOffsetX.x * 0.5f) / GameConst::GridOffsetX.x);
    const float gy = std::floor((b.y + GameConst::GridOffsetY.y * 0.5f) / GameConst::GridOffsetY.y);
    return {static_cast<int32_t>(gx), static_cast<int32_t>(gy)};
}

}  // namespace Zelk::Tarvo::Utils

namespace Zelk::Tarvo::Data {

using Game::GameConst;
using Utils::GridLattice;
using Utils::MapUtils;
using Vantor::Sys::Log;

namespace {

Engine::Vector2 Flat(Engine::Vector3 v) { return Engine::Vector2(v.x, v.y); }

// A cell's world position: its tile object's when it has one, its lattice position otherwise.
Engine::Vector2 CellPos(const MergeGrid& g) {
    // The pointer can still be set after its object was destroyed, hence the second test before
    // the transform is read.
    if (g.GO && !g.GO->IsDestroyed()) return Flat(g.GO->transform()->position());
    return g.MPos();
}

float CellDistance(Vector2Int a, Vector2Int b) { return Vector2Int::Distance(a, b); }

std::string VecText(Vector2Int v) { return fmt::format("({}, {})", v.x, v.y); }

// Fisher-Yates with the engine's shared generator.
template <class T>
void Shuffle(std::vector<T>& v) {
    // The generator's upper bound has to be exclusive: with i = 5, j may be 0 to 4, and a 5 would
    // index past the end on the first pass.
    for (size_t i = v.size(); i > 1; --i) {
        const size_t j = static_cast<size_t>(Engine::Random::Range(0, static_cast<int32_t>(i)));
        std::swap(v[i - 1], v[j]);
    }
}

}  // namespace

namespace {
// The hash is cut to 32 bits, so different IDs may share one; lookups therefore also compare the
// ID strings.
uint32_t IdHash(std::string_view id) noexcept { return static_cast<uint32_t>(std::hash<std::string_view>{}(id)); }
}  // namespace

// Probes linearly from the slot the hash points at and stops at the first empty slot. The loop has
// no other bound; it ends because Add keeps at least half of the slots empty.
bool ItemTable::Contains(const std::string& id) const {
    if (slots_.empty()) return false;
    const uint32_t h = IdHash(id);
    // Masking replaces a modulo and works because the slot count is a power of two: Grow starts at
    // 16 and doubles.
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.pos == UINT32_MAX) return false;
        if (s.hash == h && items_[s.pos]->ID == id) return true;
    }
}

// Returns true only when the item was new. A null item or an ID already in the table leaves the
// contents as they were, and the first item stored under an ID stays.
bool ItemTable::Add(const ItemRef& item) {
    if (!item) return false;
    // Keeps the load at one half or less: 16 slots take 8 items, and the ninth needs 18, so the
    // table grows to 32 first.
    if (slots_.size() < 2 * (items_.size() + 1)) Grow();
    const uint32_t h = IdHash(item->ID);
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.pos == UINT32_MAX) {
            // The slot stores the index the item is about to get, so it must be written before the
            // push_back below changes the size.
            s = Slot{h, static_cast<uint32_t>(items_.size())};
            items_.push_back(item);
            return true;
        }
        if (s.hash == h && items_[s.pos]->ID == item->ID) return false;
    }
}

// Doubles the slots and reinserts the old entries by their stored hash. No ID comparison is needed
// since the entries are already distinct, and items_ is untouched, so positions and insertion
// order survive.
void ItemTable::Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(16, old.size() * 2), Slot{});
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.pos == UINT32_MAX) continue;
        size_t i = s.hash & mask;
        while (slots_[i].pos != UINT32_MAX) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

// ---- cells, groups, footprints

Engine::Vector2 MergeGrid::MPos() const { return Flat(GridLattice::GPosToMPos(X, Y)); }

// Item, ItemID and ItemType are kept in step here and in ClearItem. The item searches match on the
// two numbers first, and FindItems logs an error for a cell whose number matches but whose Item is
// null.
void MergeGrid::SetItem(ItemRef item, int32_t itemID, int32_t itemType) {
    Item = std::move(item);
    ItemID = itemID;
    ItemType = itemType;
}

void MergeGrid::ClearItem() {
    ItemID = 0;
    ItemType = 0;
    Item.reset();
}

std::string MergeGrid::ToString() const { return fmt::format("Grid({},{})", X, Y); }

// Returns the centre of the bounding box, not the mean: cells at x = 0, 1 and 5 give 2.5 rather
// than 2. Null entries are skipped, and a group without cells gives (0, 0).
Engine::Vector2 MergeGridGroup::CenterPos() const {
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const GridRef& g : grids) {
        if (!g) continue;
        const Engine::Vector2 p = CellPos(*g);
        if (!any) {
            minX = maxX = p.x;
            minY = maxY = p.y;
            any = true;
        } else {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    if (!any) return Engine::Vector2(0, 0);
    return Engine::Vector2((minX + maxX) * 0.5f, (minY + maxY) * 0.5f);
}

// A footprint has two forms: one cell in Grid, or a list in Grids. The first Add creates the list,
// which from then on takes precedence over Grid in Count, FirstGrid and the other readers.
void MergeGrids::Add(GridRef grid) {
    if (!Grids) Grids.emplace();
    Grids->push_back(std::move(grid));
}

int32_t MergeGrids::Count() const noexcept {
    if (Grids) return static_cast<int32_t>(Grids->size());
    return Grid ? 1 : 0;
}

GridRef MergeGrids::Get(int32_t index) const {
    if (index < 0) return nullptr;
    if (Grids && static_cast<size_t>(index) < Grids->size()) return (*Grids)[static_cast<size_t>(index)];
    if (index == 0) return Grid;
    return nullptr;
}

GridRef MergeGrids::FirstGrid() const {
    if (Grids) return Grids->empty() ? nullptr : Grids->front();
    return Grid;
}

// The first cell stands for the whole footprint. MergeMap fills footprints starting at the lowest
// x and y, so this is that corner; (-1, -1) means there is no first cell.
Vector2Int MergeGrids::GPos() const {
    GridRef f = FirstGrid();
    return f ? f->GPos() : Vector2Int{-1, -1};
}

Engine::Vector2 MergeGrids::FirstGridMPos() const {
    GridRef f = FirstGrid();
    return f ? f->MPos() : GameConst::Vector2_Far;
}

// Averages the lattice positions of the non-null cells, ignoring where their tile objects are.
// Vector2_Far is returned when nothing can be averaged, which also keeps the divisions below from
// dividing by zero.
Engine::Vector2 MergeGrids::MPos() const {
    if (Count() == 0) return GameConst::Vector2_Far;
    if (!Grids) return Grid->MPos();
    float x = 0, y = 0;
    int n = 0;
    for (const GridRef& g : *Grids) {
        if (!g) continue;
        const Engine::Vector2 p = g->MPos();
        x += p.x;
        y += p.y;
        ++n;
    }
    if (n == 0) return GameConst::Vector2_Far;
    return Engine::Vector2(x / static_cast<float>(n), y / static_cast<float>(n));
}

// A null entry in the list makes the footprint count as not open, whereas a footprint with no
// cells at all counts as open.
bool MergeGrids::IsOpen() const {
    if (Grids) {
        for (const GridRef& g : *Grids)
            if (!g || g->State != MergeGridState::Open) return false;
        return true;
    }
    return !Grid || Grid->State == MergeGridState::Open;
}

// Separates "no cells" (nullopt) from "cells without items" (an empty table). A 2x2 item lying on
// four cells yields one entry, since the table rejects repeated IDs.
std::optional<ItemTable> MergeGrids::Items() const {
    if (Count() == 0) return std::nullopt;
    ItemTable t;
    if (Grids) {
        for (const GridRef& g : *Grids)
            if (g && g->Item) t.Add(g->Item);
    } else if (Grid->Item) {
        t.Add(Grid->Item);
    }
    return t;
}

std::string MergeGrids::ToString() const {
    std::string s = "Grids[";
    bool first = true;
    auto put = [&](const GridRef& g) {
        if (!first) s += ",";
        first = false;
        s += g ? fmt::format("({},{})", g->X, g->Y) : std::string("null");
    };
    if (Grids) {
        for (const GridRef& g : *Grids) put(g);
    } else if (Grid) {
        put(Grid);
    }
    return s + "]";
}

// ---- the board

MergeMap::MergeMap(int32_t width, int32_t height) : Width(std::max(width, 0)), Height(std::max(height, 0)) {
    // Slots start out null and stay so until InitGrid or SetGrid fills them, so code walking Grids
    // has to test each entry.
    Grids.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
}

// The shared pointers in both directions would keep cells and groups alive forever, so both sides
// are cut. A cell still held elsewhere after this has no Group.
MergeMap::~MergeMap() {
    // Cells and groups point at each other.
    for (auto& [id, g] : Groups)
        if (g) g->grids.clear();
    for (auto& c : Grids)
        if (c) c->Group.reset();
}

// Undoes the row-major index: on a board 5 wide, index 7 is (2, 1). The index is not checked
// against the number of cells.
Vector2Int MergeMap::ToPos(int32_t index) const noexcept {
    if (Width <= 0) return {-1, -1};
    return {index % Width, index / Width};
}

// Clamps each axis separately, so (-3, 4) on a 5x4 board becomes (0, 3). An empty board returns p
// unchanged because std::clamp requires its upper bound not to lie below the lower one.
Vector2Int MergeMap::NearGrid(Vector2Int p) const noexcept {
    if (IsInside(p) || Width <= 0 || Height <= 0) return p;
    return {std::clamp(p.x, 0, Width - 1), std::clamp(p.y, 0, Height - 1)};
}

// Replaces whatever cell was in the slot. The cell's ID is its board index, which is what
// GetGridById looks up; the item number is only recorded in ItemTpl, and no Item is set here.
GridRef MergeMap::InitGrid(int32_t x, int32_t y, int32_t block, int32_t side, int32_t item) {
    if (!IsInside({x, y})) {
        Log::Error(fmt::format("Cannot init grid ({},{}) outside the {}x{} map", x, y, Width, Height));
        return nullptr;
    }
    auto g = std::make_shared<MergeGrid>();
    g->X = x;
    g->Y = y;
    g->Block = block;
    g->Side = side;
    g->ItemTpl = item;
    g->ID = ToIndex(x, y);
    Grids[static_cast<size_t>(g->ID)] = g;
    return g;
}

// Each cell takes five values: x, y, block, side, item. With 12 values two cells are made and the
// last two values are dropped; a cell outside the board is logged by InitGrid and the rest still
// load.
void MergeMap::InitGrids(const std::vector<int32_t>& data) {
    if (data.size() % 5 != 0) Log::Error(fmt::format("Grid data of {} values is not a multiple of 5; the rest is skipped", data.size()));
    for (size_t i = 0; i + 5 <= data.size(); i += 5) InitGrid(data[i], data[i + 1], data[i + 2], data[i + 3], data[i + 4]);
}

// Expects the cells to exist already; a missing one is logged and left out of the group. An
// existing group with the same ID is replaced in the map.
std::shared_ptr<MergeGridGroup> MergeMap::InitGroup(int32_t groupID, const std::vector<int32_t>& pairs) {
    auto g = std::make_shared<MergeGridGroup>(groupID);
    Groups[groupID] = g;
    for (size_t i = 0; i + 2 <= pairs.size(); i += 2) {
        GridRef c = GetGridRef(pairs[i], pairs[i + 1]);
        if (!c) {
            Log::Error(fmt::format("Cannot find grid ({},{}) in group {}", pairs[i], pairs[i + 1], groupID));
            continue;
        }
        // A cell points to a single group, so if it is listed in two, the one set up last is the
        // one its state checks use.
        c->Group = g;
        g->grids.push_back(c);
    }
    return g;
}

// Stores the cell as given, without touching its X, Y or ID, so the caller must keep those in line
// with the slot. A null cell leaves a hole in the board.
void MergeMap::SetGrid(int32_t x, int32_t y, GridRef cell) {
    if (!IsInside({x, y})) {
        Log::Error(fmt::format("Cannot set grid ({},{}) outside the {}x{} map", x, y, Width, Height));
        return;
    }
    Grids[static_cast<size_t>(ToIndex(x, y))] = std::move(cell);
}

// Returns null both outside the board and for a hole, without logging, so searches can probe past
// the edges freely.
GridRef MergeMap::GetGridRef(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return nullptr;
    return Grids[static_cast<size_t>(ToIndex(x, y))];
}

// The id is used as an index into the board and is not compared with the cell's own ID field.
// Unlike GetGridRef, a failed lookup is logged.
GridRef MergeMap::GetGridById(int32_t id) const {
    if (id >= 0 && static_cast<size_t>(id) < Grids.size() && Grids[static_cast<size_t>(id)])
        return Grids[static_cast<size_t>(id)];
    Log::Error("Cannot find grid with id : " + std::to_string(id));
    return nullptr;
}

// Reads the cell index from the digits after the first delimiter. Writing D for the delimiter,
// "cellD12x" gives 12, and a name without a delimiter is read from its start. An absent or empty
// name returns null silently; other failures are logged.
GridRef MergeMap::GetGridByName(const std::optional<std::string>& name) const {
    if (!name || name->empty()) return nullptr;
    std::string_view text = *name;
    const size_t d = text.find(GameConst::ID_DELIMITER);
    if (d != std::string_view::npos && d > 0) text = text.substr(d + 1);
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    text = text.substr(0, digits);
    int32_t id = -1;
    auto r = std::from_chars(text.data(), text.data() + text.size(), id);
    // A number too large for int32 is reported by from_chars through r.ec, so it ends up as a
    // logged miss and not as a wrapped index.
    if (!text.empty() && r.ec == std::errc() && id >= 0 && static_cast<size_t>(id) < Grids.size() &&
        Grids[static_cast<size_t>(id)])
        return Grids[static_cast<size_t>(id)];
    Log::Error("Cannot find grid with name : " + std::string(text));
    return nullptr;
}

// A negative or too large index turns into a coordinate outside the board, so GetGridRef answers
// null for it.
GridRef MergeMap::GetGridWidthIndex(int32_t index) const {
    if (Width <= 0) return nullptr;
    return GetGridRef(index % Width, index / Width);
}

std::shared_ptr<MergeGridGroup> MergeMap::GetGroup(int32_t groupID) const {
    auto it = Groups.find(groupID);
    return it == Groups.end() ? nullptr : it->second;
}

std::vector<GridRef> MergeMap::AllGrids() const {
    std::vector<GridRef> out;
    for (const GridRef& g : Grids)
        if (g) out.push_back(g);
    return out;
}

// Missing cells are kept as null, so entry i of the result still belongs to pair i of the input.
// An odd value at the end is ignored.
std::vector<GridRef> MergeMap::GetGrids(const std::vector<int32_t>& pairs) const {
    std::vector<GridRef> out;
    for (size_t i = 0; i + 2 <= pairs.size(); i += 2) out.push_back(GetGridRef(pairs[i], pairs[i + 1]));
    return out;
}

// Changes just the listed cells and passes over missing ones. Neighbours do not react until
// CheckState runs.
void MergeMap::SetGridsState(MergeGridState state, const std::vector<int32_t>& pairs) {
    for (size_t i = 0; i + 2 <= pairs.size(); i += 2)
        if (MergeGrid* g = GetGrid(pairs[i], pairs[i + 1])) g->State = state;
}

void MergeMap::SetGridsBlock(bool value, const std::vector<int32_t>& pairs) {
    for (size_t i = 0; i + 2 <= pairs.size(); i += 2)
        if (MergeGrid* g = GetGrid(pairs[i], pairs[i + 1])) g->IsBlock = value;
}

// Returns x and y alternating in one flat list, the same layout that SetGridsState and
// SetGridsBlock take.
std::vector<int32_t> MergeMap::FindPosWithState(MergeGridState state) const {
    std::vector<int32_t> out;
    for (const GridRef& g : Grids)
        if (g && g->State == state) out.insert(out.end(), {g->X, g->Y});
    return out;
}

std::vector<int32_t> MergeMap::FindBlockPos() const {
    std::vector<int32_t> out;
    for (const GridRef& g : Grids)
        if (g && g->IsBlock) out.insert(out.end(), {g->X, g->Y});
    return out;
}

// An unknown group gives nullopt, while a known group with no open cell gives an empty list.
std::optional<std::vector<int32_t>> MergeMap::GetOpenGrids(int32_t groupID) const {
    auto group = GetGroup(groupID);
    if (!group) return std::nullopt;
    std::vector<int32_t> out;
    for (const GridRef& g : group->grids)
        if (g && g->State == MergeGridState::Open) out.insert(out.end(), {g->X, g->Y});
    return out;
}

// Holes do not count as empty, but closed cells without an item do, so one of those is enough for
// false. A board with no cells reports true.
bool MergeMap::IsFillMap() const {
    for (const GridRef& g : Grids)
        if (g && !g->Item) return false;
    return true;
}

// Adds one constant for each side that has no neighbouring cell, whether the board ends there or
// has a hole. Top is towards larger y.
int32_t MergeMap::getGridShowState(int32_t x, int32_t y) const {
    int32_t s = 0;
    if (x >= Width - 1 || !GetGrid(x + 1, y)) s += GameConst::TILE_SHOW_RIGHT;
    if (x <= 0 || !GetGrid(x - 1, y)) s += GameConst::TILE_SHOW_LEFT;
    if (y >= Height - 1 || !GetGrid(x, y + 1)) s += GameConst::TILE_SHOW_TOP;
    if (y <= 0 || !GetGrid(x, y - 1)) s += GameConst::TILE_SHOW_BOTTOM;
    return s;
}

// Opens closed cells of open groups that touch an open cell on one of four sides, and lets each
// opening spread. The result lists the cells in the order they opened, which may differ from board
// order.
std::vector<GridRef> MergeMap::CheckState() {
    std::vector<GridRef> opened;
    auto isOpen = [&](int32_t x, int32_t y) {
        const MergeGrid* n = GetGrid(x, y);
        return n && n->State == MergeGridState::Open;
    };
    // Depth first with an explicit stack: the neighbours are pushed in reverse, so they
    // are examined in the order (x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1), each after
    // the whole examination of the one before it.
    std::vector<std::pair<int32_t, int32_t>> stack;
    for (size_t i = 0; i < Grids.size(); ++i) {
        if (!Grids[i]) continue;
        // X and Y are turned back into an index without a check, so a cell stored through SetGrid
        // has to carry coordinates inside the board.
        stack.emplace_back(Grids[i]->X, Grids[i]->Y);
        while (!stack.empty()) {
            auto [x, y] = stack.back();
            stack.pop_back();
            const GridRef& g = Grids[static_cast<size_t>(ToIndex(x, y))];
            if (!g || g->State != MergeGridState::Close || !g->Group || g->Group->State != MergeGridGroupState::Open)
                continue;
            if (!isOpen(x - 1, y) && !isOpen(x + 1, y) && !isOpen(x, y - 1) && !isOpen(x, y + 1)) continue;
            // Set before the neighbours are examined, since they open by seeing this one open. In
            // a row B, C, D with only D open, B fails at first; C then opens, pushes B again, and
            // B opens too.
            g->State = MergeGridState::Open;
            opened.push_back(g);
            const std::pair<int32_t, int32_t> next[4] = {{x, y + 1}, {x, y - 1}, {x + 1, y}, {x - 1, y}};
            for (const auto& n : next)
                if (IsInside({n.first, n.second})) stack.push_back(n);
        }
    }
    return opened;
}

// Works out which cells of open groups could be revived, without changing any state; the progress
// lives in the revived marks. Coordinates come out in the order of revival, so each cell follows
// the neighbour or fixed entry that made it reachable.
std::vector<int32_t> MergeMap::FindReliveGrids() const {
    // Candidates by their index on the board (cells set by scripts may carry other ids).
    std::vector<size_t> candidates;
    for (size_t i = 0; i < Grids.size(); ++i) {
        const GridRef& g = Grids[i];
        if (g && g->State != MergeGridState::Open && g->Group && g->Group->State == MergeGridGroupState::Open)
            candidates.push_back(i);
    }
    std::vector<uint8_t> revived(Grids.size(), 0);
    std::vector<uint8_t> fixed(Grids.size(), 0);
    // Fixed cells need no reachable neighbour, but they still have to be candidates: being listed
    // here does not help a cell whose group is not open.
    if (FixedReliveGrids)
        for (size_t i = 0; i + 2 <= FixedReliveGrids->size(); i += 2) {
            const int32_t x = (*FixedReliveGrids)[i], y = (*FixedReliveGrids)[i + 1];
            if (IsInside({x, y})) fixed[static_cast<size_t>(ToIndex(x, y))] = 1;
        }
    // A blocked cell never passes reachability on, even when it is open or has been revived
    // itself.
    auto reaches = [&](int32_t x, int32_t y) {
        const MergeGrid* n = GetGrid(x, y);
        return n && !n->IsBlock && (n->State == MergeGridState::Open || revived[static_cast<size_t>(ToIndex(x, y))]);
    };
    std::vector<int32_t> out;
    // Repeats until a full pass adds nothing. With candidates 0, 1, 2 in a row beside an open cell
    // 3, the passes revive 2, then 1, then 0, because a cell is tested before its right-hand
    // neighbour.
    for (bool any = true; any;) {
        any = false;
        std::vector<size_t> rest;
        for (size_t i : candidates) {
            const MergeGrid& c = *Grids[i];
            const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(Width));
            const int32_t y = static_cast<int32_t>(i / static_cast<size_t>(Width));
            const bool can = c.State == MergeGridState::Open || reaches(x + 1, y) || reaches(x - 1, y) ||
                             reaches(x, y + 1) || reaches(x, y - 1) || fixed[i];
            if (can) {
                out.insert(out.end(), {c.X, c.Y});
                revived[i] = 1;
                any = true;
            } else {
                rest.push_back(i);
            }
        }
        candidates.swap(rest);
    }
    return out;
}

// Flood fill from (x, y) through cells of open groups that are neither open nor blocked,
// collecting the blocked cells it runs into. Blocked and open cells both stop the spread. The
// result is never null, but may have no cells.
GridsRef MergeMap::FindAroundBlockGrids(int32_t x, int32_t y) const {
    auto out = std::make_shared<MergeGrids>();
    std::vector<uint8_t> seen(Grids.size(), 0);
    std::vector<std::pair<int32_t, int32_t>> stack{{x, y}};
    while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        if (!IsInside({cx, cy})) continue;
        const size_t i = static_cast<size_t>(ToIndex(cx, cy));
        if (seen[i]) continue;
        // Marked before the tests below, so a cell reached from several sides is handled once and
        // the fill comes to an end.
        seen[i] = 1;
        const GridRef& g = Grids[i];
        if (!g || !g->Group || g->Group->State != MergeGridGroupState::Open) continue;
        // Tested before the open state, so a blocked cell is collected even if it is open.
        if (g->IsBlock) {
            out->Add(g);
            continue;
        }
        if (g->State == MergeGridState::Open) continue;
        const std::pair<int32_t, int32_t> next[4] = {{cx, cy - 1}, {cx, cy + 1}, {cx - 1, cy}, {cx + 1, cy}};
        for (const auto& n : next) stack.push_back(n);
    }
    return out;
}

// ---- footprints

GridsRef MergeMap::GetGrids(Vector2Int p, Vector2Int size) const {
    // All or nothing: a single missing cell makes the result null. Cells are added with x
    // outermost starting at p, which is what makes FirstGrid the corner at p.
    auto out = std::make_shared<MergeGrids>();
    for (int32_t x = p.x; x < p.x + size.x; ++x)
        for (int32_t y = p.y; y < p.y + size.y; ++y) {
            GridRef g = GetGridRef(x, y);
            if (!g) return nullptr;
            out->Add(std::move(g));
        }
    return out;
}

GridsRef MergeMap::GetOpenGrids(int32_t px, int32_t py, Vector2Int size) const {
    auto out = std::make_shared<MergeGrids>();
    for (int32_t x = px; x < px + size.x; ++x)
        for (int32_t y = py; y < py + size.y; ++y) {
            GridRef g = GetGridRef(x, y);
            if (!g || g->State != MergeGridState::Open) return nullptr;
            out->Add(std::move(g));
        }
    return out;
}

// The rule is also called with null for places without a cell, so it must accept a null pointer. A
// 1x1 size uses the single-cell form of MergeGrids and needs no list.
GridsRef MergeMap::GetGrids(Vector2Int p, Vector2Int size, const GridRule& rule) const {
    if (size.x == 1 && size.y == 1) {
        GridRef g = GetGridRef(p.x, p.y);
        if (!rule(g.get())) return nullptr;
        return std::make_shared<MergeGrids>(std::move(g));
    }
    // Looked up and tested first, allocated only when every cell passes.
    for (int32_t x = p.x; x < p.x + size.x; ++x)
        for (int32_t y = p.y; y < p.y + size.y; ++y)
            if (!rule(GetGrid(x, y))) return nullptr;
    auto out = std::make_shared<MergeGrids>();
    for (int32_t x = p.x; x < p.x + size.x; ++x)
        for (int32_t y = p.y; y < p.y + size.y; ++y) out->Add(GetGridRef(x, y));
    return out;
}

GridsRef MergeMap::GetEmptyGrids(Vector2Int p, Vector2Int size) const { return GetGrids(p, size, MapUtils::IsEmptyGrid); }

// Tests footprints anchored on square rings around p, each ring one step further out. Without
// findAll it returns p's own footprint if that fits, or else the matches of the nearest ring that
// has some. A start outside the board gives nullopt.
std::optional<GridsList> MergeMap::FindGrids(Vector2Int p, Vector2Int size, const GridRule& rule, int32_t range,
                                             bool needSort, bool findAll) const {
    if (!IsInside(p)) return std::nullopt;
    GridsList list;
    if (!findAll) {
        if (GridsRef f = GetGrids(p, size, rule)) return GridsList{std::move(f)};
    }
    // Just the anchor is checked here. Where a larger footprint reaches past the edge, the rule is
    // given null and decides.
    auto tryAt = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= Width || y >= Height) return;
        if (GridsRef f = GetGrids({x, y}, size, rule)) list.push_back(std::move(f));
    };
    for (int32_t r = 1;; ++r) {
        // A range of zero or less sets no limit; the test below then ends the search.
        if (range > 0 && r > range) break;
        const int32_t left = p.x - r, right = p.x + r, bottom = p.y - r, top = p.y + r;
        // Stops once the ring lies outside the board on all four sides. From (1, 1) on a 3x3
        // board, ring 1 spans 0 to 2 and is searched, and ring 2 spans -1 to 3 and ends the loop.
        if (left < 0 && bottom < 0 && right >= Width && top >= Height) break;
        const size_t before = list.size();
        if (bottom >= 0)
            for (int32_t x = left; x <= right; ++x) tryAt(x, bottom);
        if (top < Height)
            for (int32_t x = left; x <= right; ++x) tryAt(x, top);
        if (left >= 0)
            for (int32_t y = bottom; y <= top; ++y) tryAt(left, y);
        if (right < Width)
            for (int32_t y = bottom; y <= top; ++y) tryAt(right, y);
        // Checked after the whole ring, not at its first match, so all matches of that ring take
        // part in the sort.
        if (!findAll && list.size() > before) break;
    }
    if (needSort && list.size() > 1) {
        // Equal distances come in random order: shuffled first, then a stable sort on
        // the distance alone (a random comparator would break the sort's contract).
        Shuffle(list);
        std::vector<std::pair<float, GridsRef>> keyed;
        keyed.reserve(list.size());
        // std::move is only a cast here: the distance is computed from f before the new pair takes
        // the pointer over.
        for (GridsRef& f : list) keyed.emplace_back(CellDistance(p, f->GPos()), std::move(f));
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i) list[i] = std::move(keyed[i].second);
    }
    // An empty result is turned into nullopt, so a caller that gets a list may use front()
    // directly.
    if (list.empty()) return std::nullopt;
    return list;
}

// Because the list is sorted, the front is the closest match of the nearest ring, picked at random
// among equal distances.
GridsRef MergeMap::FindEmptyGrids(Vector2Int p, Vector2Int size, int32_t range) const {
    auto r = FindGrids(p, size, MapUtils::IsEmptyGrid, range, true, false);
    return r ? r->front() : nullptr;
}

// Scans the whole board by world distance instead of in rings, so pos may lie off the board.
// Anchors must be open and without an item; larger sizes must also pass GetEmptyGrids.
GridsRef MergeMap::FindNearEmptyGrids(Engine::Vector2 pos, Vector2Int size) const {
    GridsRef best;
    const bool single = size.x == 1 && size.y == 1;
    for (const GridRef& g : Grids) {
        if (!g || g->State != MergeGridState::Open || g->Item) continue;
        // Anchors that are no closer are dropped before a footprint is built for them, and on
        // equal distance the earlier one stays.
        if (best && !(Engine::Vector2::Distance(pos, best->MPos()) > Engine::Vector2::Distance(pos, g->MPos()))) continue;
        if (single) {
            best = std::make_shared<MergeGrids>(g);
        } else if (GridsRef f = GetEmptyGrids(g->GPos(), size)) {
            best = std::move(f);
        }
    }
    return best;
}

GridRef MergeMap::FindNearEmptyGrid(Engine::Vector2 pos) const {
    GridsRef f = FindNearEmptyGrids(pos, {1, 1});
    return f ? f->FirstGrid() : nullptr;
}

// Looks for cells holding itemId, nearest first, and returns the first empty footprint found
// around one of them. If none has room within range2, findOther decides between a search around p
// and null. An exception is logged and also ends in null.
GridsRef MergeMap::FindNearItemEmptyGrids(Vector2Int gpos, int32_t itemId, Vector2Int size, int32_t range1,
                                          int32_t range2, bool findOther) const {
    // FindGrids rejects a start outside the board, so the position is first pulled to the nearest
    // edge cell.
    const Vector2Int p = NearGrid(gpos);
    try {
        auto holders = FindGrids(p, {1, 1}, [itemId](const MergeGrid* g) { return g && g->ItemID == itemId; }, range1,
                                 true, true);
        if (holders) {
            for (const GridsRef& h : *holders) {
                auto r = FindGrids(h->GPos(), size, MapUtils::IsEmptyGrid, range2, true, false);
                if (r && !r->empty()) return r->front();
            }
        }
        return findOther ? FindEmptyGrids(p, size) : nullptr;
    } catch (...) {
        Log::ErrorCurrent(fmt::format(
            "FindNearItemEmptyGrids() Fail, pos={}, itemID={}, size={}, range1={}, range2={}, findOther={}", VecText(p),
            itemId, VecText(size), range1, range2, findOther ? "True" : "False"));
        return nullptr;
    }
}

GridsRef MergeMap::FindNearItemEmptyGrids(Engine::Vector2 pos, int32_t itemId, Vector2Int size, int32_t range1,
                                          int32_t range2, bool findOther) const {
    return FindNearItemEmptyGrids(GridLattice::MPosToGPos(pos), itemId, size, range1, range2, findOther);
}

// A null argument loses to the other, and a footprint without a first cell counts as infinitely
// far. On a tie a is returned.
GridsRef MergeMap::CloserGrid(Vector2Int p, const GridsRef& a, const GridsRef& b) {
    if (!a) return b;
    if (!b) return a;
    auto dist = [&](const GridsRef& f) {
        GridRef g = f->FirstGrid();
        return g ? CellDistance(p, g->GPos()) : std::numeric_limits<float>::infinity();
    };
    return dist(a) <= dist(b) ? a : b;
}

GridRef MergeMap::GetRandomGrid() const {
    // Without this test the loop below would never end on a board that has no cells.
    if (std::none_of(Grids.begin(), Grids.end(), [](const GridRef& g) { return g != nullptr; })) return nullptr;
    // Draws coordinates until they hit an existing cell; holes are redrawn. On a board 4 wide a
    // draw of 0.6 gives floor(2.4) = 2. The cell's state and item play no part.
    for (;;) {
        const int32_t x = static_cast<int32_t>(std::floor(Engine::Random::value() * static_cast<float>(Width)));
        const int32_t y = static_cast<int32_t>(std::floor(Engine::Random::value() * static_cast<float>(Height)));
        if (GridRef g = GetGridRef(x, y)) return g;
    }
}

// ---- items

void MergeMap::VisitMarks::Next(size_t cells) {
    // A cell counts as visited when its stamp equals current, so raising current forgets the
    // previous walk without clearing the array. The stamps are zeroed only when the size changes
    // or the counter is about to wrap, and current is then 1, which no stamp holds.
    if (stamp.size() != cells || current == UINT32_MAX) {
        stamp.assign(cells, 0);
        current = 0;
    }
    ++current;
}

// Collects the connected items with itemID, starting at (gx, gy) and moving over open, unblocked
// cells. The start cell has to qualify as well, or the table stays as it was.
void MergeMap::FillItems(int32_t gx, int32_t gy, int32_t itemID, const std::string* excludedId, ItemTable& table,
                         VisitMarks& marks) const {
    marks.Next(Grids.size());
    std::vector<std::pair<int32_t, int32_t>> stack{{gx, gy}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        const MergeGrid* g = GetGrid(x, y);
        if (!g || g->State != MergeGridState::Open || g->IsBlock || !g->Item) continue;
        // Cells of the excluded item act as walls: they are neither collected nor crossed.
        if (excludedId && g->Item->ID == *excludedId) continue;
        const size_t i = static_cast<size_t>(ToIndex(x, y));
        if (marks.stamp[i] == marks.current) continue;
        marks.stamp[i] = marks.current;
        // Add returning false means another cell already brought this item in, and the walk does
        // not continue from here.
        if (g->ItemID != itemID || !table.Add(g->Item)) continue;
        // Reverse of (x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1), so that they come off
        // the stack in that order.
        stack.emplace_back(x, y - 1);
        stack.emplace_back(x, y + 1);
        stack.emplace_back(x - 1, y);
        stack.emplace_back(x + 1, y);
    }
}

// Needs a positive itemID and an item to exclude, otherwise nullopt. If the start cell holds the
// excluded item itself, the table comes back empty.
std::optional<ItemTable> MergeMap::FindAdjacentItems(int32_t gx, int32_t gy, int32_t itemID, const ItemRef& excluded) const {
    if (itemID <= 0 || !excluded) return std::nullopt;
    try {
        ItemTable table;
        VisitMarks marks;
        FillItems(gx, gy, itemID, &excluded->ID, table, marks);
        return table;
    } catch (...) {
        Log::ErrorCurrent("FindAdjacentItems() Error");
        return std::nullopt;
    }
}

// Splits the items into connected clusters and keeps those with at least count items: with count =
// 3, clusters of 2 and 4 leave only the latter. An itemID or itemType of zero or less switches
// that filter off.
std::vector<ItemTable> MergeMap::FindAdjacentItemsByCount(int32_t count, int32_t itemID, int32_t itemType) const {
    std::vector<ItemTable> out;
    ItemTable seen;
    VisitMarks marks;
    for (const GridRef& g : Grids) {
        if (!g || !g->Item || g->ItemID <= 0) continue;
        if (itemID > 0 && g->ItemID != itemID) continue;
        if (itemType > 0 && g->ItemType != itemType) continue;
        // Items gathered by an earlier walk are skipped, so a cluster is not reported again from
        // its other cells.
        if (seen.Contains(g->Item->ID)) continue;
        ItemTable table;
        FillItems(g->X, g->Y, g->ItemID, nullptr, table, marks);
        for (const ItemRef& i : table.Items()) seen.Add(i);
        // Starting cells that are closed or blocked give an empty table, which a count of 1 or
        // more filters out. The signed comparison lets every table through when count is negative.
        if (static_cast<int64_t>(table.size()) >= count) out.push_back(std::move(table));
    }
    return out;
}

// Ignores cell state and blocking. A cell with the number but no item is passed over silently,
// where FindItems logs it.
ItemTable MergeMap::FindGridsWithItem(int32_t itemID) const {
    ItemTable t;
    for (const GridRef& g : Grids)
        if (g && g->ItemID == itemID && g->Item) t.Add(g->Item);
    return t;
}

ItemTable MergeMap::FindItems(int32_t itemID) const {
    ItemTable t;
    for (const GridRef& g : Grids) {
        if (!g || g->ItemID != itemID) continue;
        if (!g->Item) {
            Log::Error(fmt::format("Grid's item is empty, grid : {}, itemID : {}", g->ID, itemID));
            continue;
        }
        t.Add(g->Item);
    }
    return t;
}

ItemTable MergeMap::FindItemsByType(int32_t itemType) const {
    ItemTable t;
    for (const GridRef& g : Grids) {
        if (!g || g->ItemType != itemType) continue;
        if (!g->Item) {
            Log::Error(fmt::format("Grid's item is empty, grid : {}, itemType : {}", g->ID, itemType));
            continue;
        }
        t.Add(g->Item);
    }
    return t;
}

template <class Match>
ItemRef MergeMap::NearItem(Engine::Vector2 pos, Match match) const {
    ItemRef best;
    float bestD = 0;
    for (const GridRef& g : Grids) {
        // A cell without an entity has nothing to offer.
        if (!g || !match(*g) || !g->Item) continue;
        // Measured to the tile object when there is one, so an object moved away from its cell
        // counts where it stands now. Ties keep the earlier cell.
        const float d = Engine::Vector2::Distance(pos, CellPos(*g));
        if (!best || bestD > d) {
            best = g->Item;
            bestD = d;
        }
    }
    return best;
}

ItemRef MergeMap::FindNearItem(int32_t itemID, Engine::Vector2 pos) const {
    return NearItem(pos, [itemID](const MergeGrid& g) { return g.ItemID == itemID; });
}
// The cell position is only converted to world space, so it need not lie on the board.
ItemRef MergeMap::FindNearItem(int32_t itemID, Vector2Int gpos) const {
    return FindNearItem(itemID, Flat(GridLattice::GPosToMPos(gpos.x, gpos.y)));
}
ItemRef MergeMap::FindNearItemByType(int32_t itemType, Engine::Vector2 pos) const {
    return NearItem(pos, [itemType](const MergeGrid& g) { return g.ItemType == itemType; });
}
ItemRef MergeMap::FindNearItemByType(int32_t itemType, Vector2Int gpos) const {
    return FindNearItemByType(itemType, Flat(GridLattice::GPosToMPos(gpos.x, gpos.y)));
}

}  // namespace Zelk::Tarvo::Data
