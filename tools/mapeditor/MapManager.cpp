/*
 * Holds the open map as columns of cells with its boundary lines, pictures and camera range, and
 * creates, expands, edits, loads and saves it. A pointer position is resolved to a cell by
 * PickGrid, and ClickGrid turns the current brush into a command that works on this manager.
 * Loading checks the whole content first, then builds empty cells, fills them from the records and
 * only then makes tiles and items. Saving writes the non-empty cells into the header's text. The
 * sizes in mapData and gridList have to agree, and bulk_ marks a large change in progress.
 */
#include "tools/mapeditor/MapManager.h"

#include <algorithm>
#include <exception>

#include "engine/Debug.h"
#include "entity/GameEntity.h"
#include "game/GameUtils.h"
#include "lite/Exception.h"
#include "lite/FileIO.h"
#include "lite/Log.h"
#include "lite/StringUtils.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapEditorUtils.h"
#include "tools/mapeditor/MapJson.h"

namespace Tarvo::Tools::MapEditor {

using ::MapEditor::Sys::GroupTypeTable;
using ::MapEditor::Sys::MapEditorConst;
using ::MapEditor::Sys::MapEditorUtils;
using nlohmann::json;
using nlohmann::ordered_json;
using Vantor::Sys::Log;
using Zelk::Tarvo::Utils::GameUtils;

namespace {

bool SideOk(int32_t v) { return v >= 1 && v <= MapEditorConst::MaxMapSide; }

std::string SizeText(int32_t w, int32_t h) { return std::to_string(w) + " x " + std::to_string(h); }

// Cross product of (b - a) and (p - a).
float Cross(Engine::Vector2 a, Engine::Vector2 b, Engine::Vector2 p) {
    // With y pointing up, positive means that p lies left of the way from a to b: a (0,0), b
    // (1,0), p (0,1) gives 1.
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// The corners must run around a convex quad, in either direction: a point inside lies on the same
// side of all four edges. A point on an edge gives 0 and counts as inside, so no gap opens between
// neighbouring cells.
bool InQuad(const std::array<Engine::Vector2, 4>& q, Engine::Vector2 p) {
    bool neg = false, pos = false;
    for (size_t i = 0; i < 4; ++i) {
        float c = Cross(q[i], q[(i + 1) % 4], p);
        if (c < 0) neg = true;
        if (c > 0) pos = true;
    }
    return !(neg && pos);
}

std::optional<int32_t> StrictInt(const std::string& s) { return MapEditorUtils::StrictInt(s); }

}  // namespace

// ---- pictures kept as read

ordered_json StoredPicture::ToJson() const {
    ordered_json j = ordered_json::object();
    j["Name"] = name_;
    j["PicturePosX"] = static_cast<double>(PosX);
    j["PicturePosY"] = static_cast<double>(PosY);
    j["PictureWidth"] = static_cast<double>(Width);
    j["PictureHeight"] = static_cast<double>(Height);
    return j;
}

void StoredPicture::InitJson(const json& j) {
    // Without the key the name given at construction stays, whereas a missing position or size is
    // overwritten with 0.
    if (j.contains("Name")) name_ = MapJson::GetString(j, "Name");
    PosX = MapJson::GetFloat(j, "PicturePosX");
    PosY = MapJson::GetFloat(j, "PicturePosY");
    Width = MapJson::GetFloat(j, "PictureWidth");
    Height = MapJson::GetFloat(j, "PictureHeight");
}

// ---- the document

MapManager::MapManager() { instance = this; }

MapManager::~MapManager() {
    // The commands were created with this manager's pointer and its cells, so they go while both
    // still exist.
    commandMsg.ClearAllStack();
    // A manager created later has already taken over instance, and must not lose it when an older
    // one goes.
    if (instance == this) instance = nullptr;
}

// Null outside the map, which the neighbour lookups rely on at the borders. The bounds come from
// the lists and not from mapData, so it also answers correctly while the map is being built or
// expanded. Negative values are refused before the cast would make them huge.
Grid* MapManager::GetGrid(int32_t x, int32_t y) const noexcept {
    if (x < 0 || y < 0 || static_cast<size_t>(x) >= gridList.size()) return nullptr;
    auto& col = gridList[static_cast<size_t>(x)];
    if (static_cast<size_t>(y) >= col.size()) return nullptr;
    return col[static_cast<size_t>(y)].get();
}

// The same lookup with shared ownership, the form in which commands are given their cell.
std::shared_ptr<Grid> MapManager::GridPtr(int32_t x, int32_t y) const noexcept {
    if (x < 0 || y < 0 || static_cast<size_t>(x) >= gridList.size()) return nullptr;
    auto& col = gridList[static_cast<size_t>(x)];
    if (static_cast<size_t>(y) >= col.size()) return nullptr;
    return col[static_cast<size_t>(y)];
}

// Hands mapData.mapHeight to the cell, so callers must set the new height before making cells.
std::shared_ptr<Grid> MapManager::NewGrid(int32_t x, int32_t y) {
    auto g = std::make_shared<Grid>();
    g->Init(GameUtils::GPosToMPos(x, y, 1, 1).xy(), Vector2Int{x, y}, mapData.mapHeight);
    return g;
}

// Replaces the open map with one of empty cells. Both size checks come before anything is cleared,
// so a refused size leaves the open map as it was.
bool MapManager::CreateMap(int32_t width, int32_t height, int32_t mapID, std::string mapName) {
    if (width < 1 || height < 1) {
        Log::Error("Map size must be at least 1 x 1 : " + SizeText(width, height));
        return false;
    }
    if (!SideOk(width) || !SideOk(height)) {
        Log::Error("Map size is over the limit of " + SizeText(MapEditorConst::MaxMapSide, MapEditorConst::MaxMapSide) +
                   " : " + SizeText(width, height));
        return false;
    }
    // JsonInit calls this with bulk_ already set. Putting the old value back instead of false
    // keeps that load in bulk until its own end.
    bool wasBulk = bulk_;
    bulk_ = true;
    MapEditorUtils::RemoveAllGridgroupUI();
    ClearMap();
    // Commands on the stacks belong to cells of the old map and would act on cells that are no
    // longer shown.
    commandMsg.ClearAllStack();
    mapData.mapID = mapID;
    mapData.mapName = std::move(mapName);
    mapData.mapHeight = height;
    mapData.mapWidth = width;
    gridList.reserve(static_cast<size_t>(width));
    // Column by column, so a cell is gridList[x][y] and the order matches the ids, x * height + y.
    for (int32_t x = 0; x < width; ++x) {
        std::vector<std::shared_ptr<Grid>> col;
        col.reserve(static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y) col.push_back(NewGrid(x, y));
        gridList.push_back(std::move(col));
    }
    DrawLines();
    bulk_ = wasBulk;
    Rebuilt();
    return true;
}

// Leaves mapData and the command stacks alone; CreateMap and JsonInit clear the stacks themselves.
void MapManager::ClearMap() {
    ClearLine();
    ClearAllGrid();
    ClearAllPicture();
    Rebuilt();
}

void MapManager::ClearLine() { lines.clear(); }

void MapManager::ClearAllGrid() {
    // Footprint lists point between cells of this map: drop them before the cells.
    for (auto& col : gridList)
        for (auto& g : col) g->itemOwnGrid.clear();
    gridList.clear();
}

// Grows the map in place: existing cells stay the same objects, so pointers to them and commands
// that hold them remain valid. Only their ids change.
bool MapManager::ExpandMap(int32_t width, int32_t height) {
    // A map loaded without "Grids" can have a width in mapData but no columns, and the loops below
    // would index past the list.
    if (gridList.empty() || static_cast<int32_t>(gridList.size()) != mapData.mapWidth) {
        Log::Error("No map to expand");
        return false;
    }
    if (width < mapData.mapWidth || height < mapData.mapHeight) {
        Log::Error("A map cannot shrink : " + SizeText(mapData.mapWidth, mapData.mapHeight) + " to " +
                   SizeText(width, height));
        return false;
    }
    if (!SideOk(width) || !SideOk(height)) {
        Log::Error("Map size is over the limit of " + SizeText(MapEditorConst::MaxMapSide, MapEditorConst::MaxMapSide) +
                   " : " + SizeText(width, height));
        return false;
    }
    int32_t oldH = mapData.mapHeight;
    mapData.mapHeight = height;
    // Existing columns are lengthened first, then whole columns are added. From 2 x 3 to 4 x 5,
    // two columns get 2 cells each and two new ones get 5, making 14 new cells.
    for (int32_t x = 0; x < mapData.mapWidth; ++x) {
        auto& col = gridList[static_cast<size_t>(x)];
        col.reserve(static_cast<size_t>(height));
        for (int32_t y = oldH; y < height; ++y) col.push_back(NewGrid(x, y));
    }
    for (int32_t x = mapData.mapWidth; x < width; ++x) {
        std::vector<std::shared_ptr<Grid>> col;
        col.reserve(static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y) col.push_back(NewGrid(x, y));
        gridList.push_back(std::move(col));
    }
    // Set only now, because both loops need the old width as their border, while DrawLines returns
    // without drawing unless the width equals the number of columns.
    mapData.mapWidth = width;
    ClearLine();
    DrawLines();
    // Ids depend on the height, so old cells need new ones too: cell (2,1) is 7 at height 3 and 11
    // at height 5.
    for (auto& col : gridList)
        for (auto& g : col) g->ID = g->GPos.x * mapData.mapHeight + g->GPos.y;
    if (observer && !bulk_) observer->OnMapExpanded();
    return true;
}

// One line per column plus the closing one, and the same for rows: W + H + 2 in all. Each runs
// between corners of the two border cells, where offsets 0 and 1 lie on the low x side, 3 and 2 on
// the high x side.
void MapManager::DrawLines() {
    lines.clear();
    int32_t W = mapData.mapWidth, H = mapData.mapHeight;
    // The lambda below uses GetGrid's result without a null check, so the columns have to be in
    // place.
    if (W < 1 || H < 1 || static_cast<int32_t>(gridList.size()) != W) return;
    auto c = MapEditorConst::AngleInterval();
    auto at = [&](int32_t x, int32_t y) { return GetGrid(x, y)->MPos; };
    lines.reserve(static_cast<size_t>(W + H + 2));
    for (int32_t x = 0; x < W; ++x) lines.push_back({at(x, 0) + c[0], at(x, H - 1) + c[1]});
    lines.push_back({at(W - 1, 0) + c[3], at(W - 1, H - 1) + c[2]});
    for (int32_t y = 0; y < H; ++y) lines.push_back({at(0, y) + c[0], at(W - 1, y) + c[3]});
    lines.push_back({at(0, H - 1) + c[1], at(W - 1, H - 1) + c[2]});
}

Grid* MapManager::PickGrid(Engine::Vector2 world) const {
    if (gridList.empty()) return nullptr;
    auto g = GameUtils::MPosToGPos(world);
    auto c = MapEditorConst::AngleInterval();
    // The nearest lattice cell first, then its neighbours: the quads do not follow the
    // lattice's cells exactly.
    static constexpr int32_t order[9][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    // The first match wins, so a point on a shared edge goes to the cell earlier in the order.
    // Positions outside the map are skipped, yet a point whose nearest lattice cell is outside can
    // still hit a border cell.
    for (auto& d : order) {
        Grid* cell = GetGrid(g.x + d[0], g.y + d[1]);
        if (!cell) continue;
        std::array<Engine::Vector2, 4> q{cell->MPos + c[0], cell->MPos + c[1], cell->MPos + c[2], cell->MPos + c[3]};
        if (InQuad(q, world)) return cell;
    }
    return nullptr;
}

// ---- brushes, tiles and edges

bool MapManager::CreateTile(Grid& grid) {
    // Applies the current brush through a command, chosen by the brush's kind. True means that the
    // cell now carries the brush's id as its state.
    const auto& brush = MapEditorConst::CurrentBrush();
    auto kind = MapEditorConst::BrushKind(brush);
    auto id = MapEditorConst::BrushID(brush);
    auto cell = GridPtr(grid.GPos.x, grid.GPos.y);
    // The lookup goes by position, so a cell that is not part of this map finds another object or
    // none and is refused.
    if (cell.get() != &grid) return false;
    if (kind == MapEditorConst::Brush_Type_Grid) {
        commandMsg.ExcuteCommand(std::make_shared<TileCommand>(id, cell, this));
    } else if (kind == MapEditorConst::Brush_Type_Gridgroup) {
        commandMsg.ExcuteCommand(std::make_shared<TileGroupCommand>(id, cell, this));
    } else if (kind == MapEditorConst::Brush_Type_Item) {
        // A refused item leaves the state untouched, so the cell does not pass for painted and a
        // held pointer may try again.
        if (!commandMsg.ExcuteCommand(std::make_shared<ItemCommand>(id, cell, this))) return false;
    }
    grid.state = id;
    return true;
}

// Gives the cell a new ground tile in place of any old one. A name that is no number or has no row
// still yields a tile, with the bare template "tile_" and a logged error, so the result is not
// null. The cell owns the tile; the pointer ends with the next replacement or RemoveTile.
GroundTile* MapManager::CreateTile(Grid& grid, const std::string& name) {
    auto tile = std::make_shared<GroundTile>();
    std::optional<std::vector<std::string>> row;
    if (auto id = StrictInt(name)) row = MapEditorUtils::GetGridByID(*id);
    if (row && row->size() > 1) {
        tile->templateName = "tile_" + (*row)[1];
    } else {
        tile->templateName = "tile_";
        Log::Error("Cannot find ground " + name + " in 13_block");
    }
    tile->name = "tile_" + name;
    // A checkerboard: (2,3) sums to 5 and is darkened, (2,4) sums to 6 and is not.
    tile->darkened = ((grid.GPos.x + grid.GPos.y) & 1) != 0;
    grid.grass = std::move(tile);
    Changed(grid);
    return grid.grass.get();
}

void MapManager::RemoveTile(Grid& grid) {
    if (!grid.grass) return;
    grid.grass.reset();
    Changed(grid);
}

// side must be 0 to 3, as it indexes the array unchecked. Setting the value already there reports
// no change, which matters because CheckGrassSideShowState may set the same edge more than once.
void MapManager::SetEdge(Grid& grid, int32_t side, bool on) {
    if (!grid.grass || grid.grass->edges[static_cast<size_t>(side)] == on) return;
    grid.grass->edges[static_cast<size_t>(side)] = on;
    Changed(grid);
}

// Brings the edges around (x, y) up to date after its tile came or went: an edge shows toward an
// empty cell and is hidden between two tiles. Neighbours first get their facing edge as if (x, y)
// were empty, which is already the result when it is. Otherwise the shared edges are hidden again.
// With tiles at (1,1) and (2,1), a call for (1,1) turns the left edge of (2,1) on, then hides it
// and the right edge of (1,1).
void MapManager::CheckGrassSideShowState(int32_t x, int32_t y) {
    Grid* self = GetGrid(x, y);
    if (!self) return;
    auto tiled = [&](int32_t gx, int32_t gy) -> Grid* {
        Grid* g = GetGrid(gx, gy);
        return g && g->grass ? g : nullptr;
    };
    // Neighbours in the order left, right, lower, upper; the side of (x, y) facing each,
    // and the side of each facing (x, y).
    struct N {
        int32_t dx, dy, selfSide, otherSide;
    };
    static constexpr N ns[4] = {{-1, 0, SideLeft, SideRight},
                                {1, 0, SideRight, SideLeft},
                                {0, -1, SideBottom, SideUp},
                                {0, 1, SideUp, SideBottom}};
    for (auto& n : ns)
        if (Grid* o = tiled(x + n.dx, y + n.dy)) SetEdge(*o, n.otherSide, true);
    if (!self->grass) return;
    for (auto& n : ns) {
        Grid* o = tiled(x + n.dx, y + n.dy);
        if (!o) continue;
        SetEdge(*self, n.selfSide, false);
        int32_t ox = x + n.dx, oy = y + n.dy;
        // Looks at all four sides of the neighbour, (x, y) among them, which takes back the edge
        // switched on above.
        for (auto& m : ns)
            if (tiled(ox + m.dx, oy + m.dy)) SetEdge(*o, m.selfSide, false);
    }
}

void MapManager::HandlePointer(const PointerInput& input) {
    if (!input.hasPointer || input.overUI) return;
    Grid* grid = PickGrid(input.worldPos);
    if (!grid) return;
    ClickGrid(*grid, input.leftDown, input.leftHeld);
}

// The click message and effect come with the press alone, even without a brush. Painting also
// follows a held button, so dragging covers one cell after another.
void MapManager::ClickGrid(Grid& grid, bool leftDown, bool leftHeld) {
    if (leftDown) {
        if (MapEditorConst::MEGE)
            MapEditorConst::MEGE->SendMsg(MapEditorConst::Msg_OnClickGrid, "GPosX", grid.GPos.x, "GPosY", grid.GPos.y);
        CreateClickEffect(grid.MPos);
    }
    const auto& brush = MapEditorConst::CurrentBrush();
    if (MapEditorConst::IsEmptyBrush(brush)) return;
    if (!leftDown && !leftHeld) return;
    if (brush.find(MapEditorConst::Brush_Type_Clear) != std::string::npos) {
        if (grid.state == brush) return;
        auto cell = GridPtr(grid.GPos.x, grid.GPos.y);
        if (cell.get() != &grid) return;
        commandMsg.ExcuteCommand(std::make_shared<DelectCommand>(MapEditorConst::BrushID(brush), cell, this));
    } else {
        // While the button is held, the same cell can arrive many times; the state left by
        // CreateTile keeps it from getting a new command each time.
        if (MapEditorConst::BrushID(brush) == grid.state) return;
        CreateTile(grid);
    }
}

// ---- items

std::optional<std::vector<RemovedItem>> MapManager::CreateItem(Grid& grid, const std::string& nameRef) {
    // A copy: the caller may pass a cell's own item id, which the placement clears.
    const std::string name = nameRef;
    // Places an item with this cell at the low x, low y corner of its footprint. Everything that
    // can refuse comes before the first change, so none means the map is untouched, while an empty
    // list means placed with nothing displaced. The records describe the items that had to go.
    std::optional<std::vector<std::string>> row;
    if (auto id = StrictInt(name)) row = MapEditorUtils::GetItemByID(*id);
    if (!row) {
        Engine::Debug::LogError("找不到相应Item数据：" + name);
        return std::nullopt;
    }
    auto size = MapEditorUtils::GetItemSize(*row);
    if (!size) return std::nullopt;
    // 64 bits keep the sum with the item's size from overflowing. On a map 10 wide, an item 3 wide
    // fits at x 7 (7 + 3 = 10) but not at 8.
    int64_t gx = grid.GPos.x, gy = grid.GPos.y;
    if (gx + size->x > mapData.mapWidth || gy + size->y > mapData.mapHeight || GetGrid(grid.GPos.x, grid.GPos.y) != &grid) {
        Engine::Debug::Log("当前位置不能放置物品");
        return std::nullopt;
    }
    std::vector<Grid*> cells;
    cells.reserve(static_cast<size_t>(size->x) * static_cast<size_t>(size->y));
    for (int32_t i = 0; i < size->x; ++i)
        for (int32_t j = 0; j < size->y; ++j) cells.push_back(GetGrid(grid.GPos.x + i, grid.GPos.y + j));
    std::vector<RemovedItem> records;
    // An item that only overlaps the footprint is removed whole, including its cells outside. It
    // is recorded once, since its picture is gone when the next of its cells is cleared.
    for (Grid* c : cells) {
        auto r = ClearItem(*c, "");
        records.insert(records.end(), r.begin(), r.end());
    }
    Engine::Vector2 sum;
    for (Grid* c : cells) {
        c->itemState = name;
        c->state = name;
        sum += c->MPos;
    }
    // ClearItem has left each list holding just its own cell, so adding the others makes every
    // cell list the whole footprint. All cells must therefore be cleared before the first is
    // linked.
    for (Grid* c : cells)
        for (Grid* o : cells)
            if (o != c) c->itemOwnGrid.push_back(o);
    auto pic = std::make_shared<ItemPicture>();
    pic->name = "item_" + name;
    pic->sprite = row->size() > 1 ? (*row)[1] : std::string();
    std::string type = row->size() > 3 ? (*row)[3] : std::string();
    pic->baseSprite = type == "110008" ? "base_fixed" : type == "110006" ? "base_green" : "";
    // The mean of the cell positions centres the picture: for a 2 x 1 item, halfway between its
    // two cells.
    auto mean = sum / static_cast<float>(cells.size());
    pic->position = Engine::Vector3(mean.x, mean.y, 0);
    // Only this corner cell holds the picture; the others reach it through itemOwnGrid, as
    // ClearItem does.
    grid.itemPicture = std::move(pic);
    Changed(grid);
    return records;
}

// Finds the cell again by its recorded position, so the record needs no pointer into the map. That
// position is the corner cell's, since ClearItem records the cell with the picture.
std::optional<std::vector<RemovedItem>> MapManager::CreateItem(const RemovedItem& record, const std::string& name) {
    Grid* anchor = GetGrid(record.GPos.x, record.GPos.y);
    if (!anchor) {
        Log::Error("Cannot place item " + name + " again : its cell is not in the map");
        return std::nullopt;
    }
    return CreateItem(*anchor, name);
}

// Removes the item that covers this cell, whichever part of it the cell is. For an item on (4,4)
// and (5,4), clearing (5,4) empties both and returns one record with position (4,4). A cell
// listing only itself just has its item id cleared and its state set.
std::vector<RemovedItem> MapManager::ClearItem(Grid& grid, const std::string& state) {
    std::vector<RemovedItem> records;
    auto own = grid.itemOwnGrid;
    for (Grid* c : own) {
        if (c->itemPicture) {
            c->itemPicture.reset();
            // Recorded before the lines below wipe the item id and state, which are needed to
            // place the item again.
            records.push_back({c->GPos, c->MPos, c->itemState, c->state});
            Changed(*c);
        }
        c->itemState.clear();
        c->state = state;
    }
    // The footprint is dissolved: each cell goes back to listing itself alone, the form CreateItem
    // builds on.
    for (Grid* c : own)
        if (c != &grid) c->itemOwnGrid.assign(1, c);
    grid.itemOwnGrid.assign(1, &grid);
    return records;
}

// ---- pictures

std::shared_ptr<IMapPicture> MapManager::CreatePicture(const std::string& pictureName, const json* j) {
    // From the first picture on, "Pictures" is written to the file, as an empty array if all are
    // gone.
    hasPictureParent = true;
    std::shared_ptr<IMapPicture> pic;
    if (pictureFactory) pic = pictureFactory(pictureName, j);
    // Without a factory, or when it returns none, the values are kept as read, so that saving
    // writes them back.
    if (!pic) {
        auto stored = std::make_shared<StoredPicture>(pictureName);
        if (j) stored->InitJson(*j);
        pic = stored;
    }
    pictures.push_back(pic);
    return pic;
}

void MapManager::ClearAllPicture() { pictures.clear(); }

// ---- the file

ordered_json MapManager::ToJson() {
    ordered_json root = ToJsonHeader();
    ordered_json grids = ordered_json::array();
    // Made at most once, at the first cell with a gridgroup; cells before it are given null, as
    // they have no use for it.
    std::optional<GroupTypeTable> groups;
    for (auto& col : gridList)
        for (auto& g : col) {
            // Empty cells are left out of the file; loading recreates them from the map's size.
            if (g->IsEmpty()) continue;
            if (!g->gridGroupState.empty() && !groups) groups.emplace();
            grids.push_back(g->ToJson(groups ? &*groups : nullptr));
        }
    root["Grids"] = std::move(grids);
    return root;
}

// Keys are written in the order they are added here. "Grids" comes first and empty: ToJson then
// fills it without moving it, and ToText finds it as the first match in the text.
ordered_json MapManager::ToJsonHeader() {
    ordered_json root = ordered_json::object();
    root["Grids"] = ordered_json::array();
    root["ID"] = mapData.mapID;
    root["Name"] = mapData.mapName;
    root["MapHeight"] = mapData.mapHeight;
    root["MapWidth"] = mapData.mapWidth;
    root["CenterX"] = static_cast<double>(mapData.CenterX);
    root["CenterY"] = static_cast<double>(mapData.CenterY);
    root["CameraMaxX"] = static_cast<double>(cameraRange.maxX);
    root["CameraMaxY"] = static_cast<double>(cameraRange.maxY);
    root["CameraMinX"] = static_cast<double>(cameraRange.minX);
    root["CameraMinY"] = static_cast<double>(cameraRange.minY);
    if (hasPictureParent) {
        ordered_json pics = ordered_json::array();
        for (auto& p : pictures)
            if (p && !p->IsDestroyed()) pics.push_back(p->ToJson());
        root["Pictures"] = std::move(pics);
    }
    return root;
}

std::string MapManager::ToText() {
    // The cells are written straight to the text; the rest goes through the document.
    std::string cells;
    std::optional<GroupTypeTable> groups;
    bool first = true;
    for (auto& col : gridList)
        for (auto& g : col) {
            if (g->IsEmpty()) continue;
            if (!g->gridGroupState.empty() && !groups) groups.emplace();
            // The 8 spaces are the indent of depth 2, the depth handed to AppendJson; the closing
            // bracket below stands at depth 1. Both have to match the indent of 4 in MapJson.
            cells += first ? "[\n        " : ",\n        ";
            first = false;
            g->AppendJson(cells, groups ? &*groups : nullptr, 2);
        }
    cells += first ? "[]" : "\n    ]";
    auto root = ToJsonHeader();
    std::string text = MapJson::Dump(root);
    static const std::string placeholder = "\"Grids\": []";
    // Replaces just the "[]" that ends the placeholder. The key is found at 6, after the brace,
    // line break and 4 spaces, so the cells go in at 6 + 11 - 2 = 15.
    text.replace(text.find(placeholder) + placeholder.size() - 2, 2, cells);
    return text;
}

std::string MapManager::SavePath() const { return MapEditorConst::SaveFolder() + std::to_string(mapData.mapID) + ".save"; }

bool MapManager::ValidateJson(const json& j, std::string* why) {
    if (!j.is_object()) {
        if (why) *why = "the map is not a JSON object";
        return false;
    }
    return ValidateContent(MapFileContent::FromJson(j), why);
}

// Changes nothing, so a load can be refused while the old map is still open. A missing id or name
// is accepted; a size is required only when there are cells.
bool MapManager::ValidateContent(const MapFileContent& content, std::string* why) {
    auto fail = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    const json& j = content.root;
    if (!j.is_object()) return fail("the map is not a JSON object");
    if (auto id = j.find("ID"); id != j.end()) {
        if (!id->is_number_integer()) return fail("the map id is not a whole number");
        // Compared in the type it is stored in: an unsigned value above the int64 maximum would
        // wrap to a negative one and could seem in range.
        const bool inRange = id->is_number_unsigned()
                                 ? id->get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)
                                 : id->get<int64_t>() >= INT32_MIN && id->get<int64_t>() <= INT32_MAX;
        // Read as 0 it would be saved over map 0.
        if (!inRange) return fail("the map id is out of range : " + id->dump());
    }
    if (j.contains("Name") && !j["Name"].is_string()) return fail("the map name is not a text");
    if (content.hasGrids) {
        auto sizeOk = [&](const char* key) {
            auto it = j.find(key);
            // The type is checked separately because GetInt would also take 10.5 or a string. A
            // number beyond int32 reads as 0 there and so fails SideOk.
            return it != j.end() && it->is_number_integer() && SideOk(MapJson::GetInt(j, key));
        };
        if (!sizeOk("MapWidth") || !sizeOk("MapHeight"))
            return fail("bad map size " + MapJson::GetString(j, "MapWidth") + " x " + MapJson::GetString(j, "MapHeight") +
                        " (1 to " + std::to_string(MapEditorConst::MaxMapSide) + ")");
        // Valid ids run from 0 to one less than this: a 3 x 4 map has 12 cells, so 11 is the last
        // and 12 is refused.
        int64_t cells = static_cast<int64_t>(MapJson::GetInt(j, "MapWidth")) * MapJson::GetInt(j, "MapHeight");
        for (size_t i = 0; i < content.cells.size(); ++i) {
            auto& c = content.cells[i];
            if (!c.isObject) return fail("cell " + std::to_string(i) + " is not an object");
            if (!c.idIsInt || c.id < 0 || c.id >= cells)
                return fail("cell " + std::to_string(i) + " has an id out of the map : " +
                            (c.idIsInt ? std::to_string(c.id) : std::string("none")));
        }
    }
    auto picsIt = j.find("Pictures");
    if (picsIt != j.end() && picsIt->is_array())
        for (auto& p : *picsIt)
            if (!p.is_object()) return fail("a picture is not an object");
    return true;
}

bool MapManager::JsonInit(const json& j) {
    if (!j.is_object()) {
        Log::Error("Bad map file, the open map is kept : the map is not a JSON object");
        return false;
    }
    return JsonInit(MapFileContent::FromJson(j));
}

// Replaces the open map with the content. Validation comes before the first change, so on false
// the open map, its commands and its pictures are all kept.
bool MapManager::JsonInit(const MapFileContent& content) {
    std::string why;
    if (!ValidateContent(content, &why)) {
        Log::Error("Bad map file, the open map is kept : " + why);
        return false;
    }
    const json& j = content.root;
    bulk_ = true;
    // Needed here as well as in CreateMap, which does not run for content without "Grids".
    ClearMap();
    commandMsg.ClearAllStack();
    mapData.mapID = MapJson::GetInt(j, "ID");
    mapData.InitJson(j);
    if (content.hasGrids) {
        CreateMap(mapData.mapWidth, mapData.mapHeight, mapData.mapID, mapData.mapName);
        int32_t H = mapData.mapHeight;
        for (auto& c : content.cells) {
            // Undoes x * height + y: at height 5, id 11 is column 2, row 1.
            auto id = static_cast<int32_t>(c.id);
            if (Grid* cell = GetGrid(id / H, id % H)) cell->InitRecord(c);
        }
        // A second pass, since placing an item writes to every cell of its footprint. In a single
        // pass, the records of those cells would be read afterwards, on top of what the item had
        // set.
        for (auto& c : content.cells) {
            auto id = static_cast<int32_t>(c.id);
            if (Grid* cell = GetGrid(id / H, id % H)) {
                RebuildGrid(*cell);
                CheckGrassSideShowState(cell->GPos.x, cell->GPos.y);
            }
        }
    }
    auto picsIt = j.find("Pictures");
    if (picsIt != j.end() && picsIt->is_array())
        for (auto& p : *picsIt) CreatePicture(MapJson::GetString(p, "Name"), &p);
    // Saving takes the camera values from cameraRange and not from mapData, so they have to be
    // carried over.
    cameraRange.maxX = mapData.CameraMaxX;
    cameraRange.maxY = mapData.CameraMaxY;
    cameraRange.minX = mapData.CameraMinX;
    cameraRange.minY = mapData.CameraMinY;
    // Ended before Rebuilt, when cells, pictures and camera range are all in place.
    bulk_ = false;
    Rebuilt();
    return true;
}

void MapManager::RebuildGrid(Grid& grid) {
    if (!grid.tileState.empty()) {
        if (GroundTile* tile = CreateTile(grid, grid.tileState)) grid.CheckGrassState(*tile);
    }
    if (!grid.gridGroupState.empty()) MapEditorUtils::CreateGridgroupUI(grid.gridGroupState, grid.GPos, grid.MPos);
    // Weight 1 marks the one cell that places the item; CreateItem fills the rest of the
    // footprint. Placing it from each cell would remove and shift it again and again.
    if (!grid.itemState.empty() && grid.itemWeight == 1) CreateItem(grid, grid.itemState);
}

bool MapManager::Save() {
    // A map loaded without cells still has its width and can be saved; only no cells together with
    // width 0 counts as no map.
    if (gridList.empty() && mapData.mapWidth == 0) {
        Log::Error("There is no map to save");
        return false;
    }
    auto path = SavePath();
    std::string text = ToText();
    try {
        Vantor::Utils::FileIO::WriteText(path, text);
    } catch (const Vantor::Sys::Exception& e) {
        Log::Error("Write text file error : " + path, e);
        return false;
    } catch (const std::exception& e) {
        Log::Error("Write text file error : " + path + " : " + e.what());
        return false;
    }
    // Reached only after a successful write, so a failed save keeps the command stacks.
    commandMsg.ClearAllStack();
    return true;
}

}  // namespace Tarvo::Tools::MapEditor
