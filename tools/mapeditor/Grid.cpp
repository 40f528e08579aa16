/*
 * Holds one map cell's identity and saved state, and converts it to and from JSON. Init sets
 * position, ID and name, and the two loaders then fill in the state without moving the cell. Both
 * writers first refresh the cached ground and edge state from the live ground tile, if there is
 * one, and otherwise write what was loaded. They emit the same keys in the same order, so a change
 * to one belongs in the other.
 */
#include "tools/mapeditor/Grid.h"

#include <optional>

#include "lite/Log.h"
#include "lite/StringUtils.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapEditorUtils.h"
#include "tools/mapeditor/MapFileReader.h"
#include "tools/mapeditor/MapJson.h"

namespace Tarvo::Tools::MapEditor {

using ::MapEditor::Sys::GroupTypeTable;
using ::MapEditor::Sys::MapEditorConst;
using nlohmann::ordered_json;
using Vantor::Sys::Log;

namespace {

std::optional<int32_t> StrictInt(const std::string& s) { return ::MapEditor::Sys::MapEditorUtils::StrictInt(s); }

}  // namespace

std::string Grid::NameFor(Engine::Vector2 mpos) {
    return "Grid_" + MapJson::FloatText7(mpos.x) + "|" + MapJson::FloatText7(mpos.y);
}

void Grid::Init(Engine::Vector2 mpos, Vector2Int gPos, int32_t mapHeight) {
    // Clearing first keeps a repeated Init from listing the cell twice; the list then holds just
    // the cell itself.
    itemOwnGrid.clear();
    itemOwnGrid.push_back(this);
    MPos = mpos;
    GPos = gPos;
    // Numbers cells column by column: with mapHeight 10, position (2, 3) gives 23. IDs are unique
    // only while y stays in 0 to mapHeight - 1, since (1, 10) would give 20 just like (2, 0).
    ID = gPos.x * mapHeight + gPos.y;
    name = NameFor(mpos);
}

ordered_json Grid::ToJson(const GroupTypeTable* groups) {
    ordered_json j = ordered_json::object();
    j["ID"] = ID;
    j["MPosX"] = static_cast<double>(MPos.x);
    j["MPosY"] = static_cast<double>(MPos.y);
    j["GPosX"] = GPos.x;
    j["GPosY"] = GPos.y;
    // Without a ground tile the edge keys are left out, and tileState keeps its earlier value.
    if (grass) {
        tileState = MapEditorConst::BrushID(grass->name);
        // The edges' own flags: hiding the cells does not change what the map holds.
        grassState = grass->edges;
        j["UpState"] = grassState[SideUp];
        j["RightState"] = grassState[SideRight];
        j["ButtomState"] = grassState[SideBottom];
        j["LeftState"] = grassState[SideLeft];
    }
    if (itemPicture) j["ItemState"] = itemState;
    j["GridGroupState"] = gridGroupState;
    j["TileState"] = tileState;
    // The weight is derived from the picture on each write, so a loaded weight does not survive: 1
    // with a picture, 0 without.
    itemWeight = itemPicture ? 1 : 0;
    j["ItemWeight"] = itemWeight;
    if (!gridGroupState.empty()) {
        if (auto id = StrictInt(gridGroupState)) {
            std::optional<GroupTypeTable> own;
            // Builds a table only when the caller passed none; own must outlive the lookup because
            // groups points into it. Passing a shared table avoids building one per cell.
            if (!groups) groups = &own.emplace();
            if (auto type = groups->Find(*id)) j["GridGroupType"] = *type;
        } else {
            Log::Error("Grid Group ToInt Fail" + gridGroupState);
        }
    }
    return j;
}

// Appends the cell as indented text without building a JSON tree. Members are indented by (depth +
// 1) * 4 spaces and the closing brace by depth * 4, so depth 1 gives 8 and 4. The caller supplies
// any indent before the opening brace and any comma after the closing one.
void Grid::AppendJson(std::string& out, const GroupTypeTable* groups, int depth) {
    const std::string pad(static_cast<size_t>(depth + 1) * 4, ' ');
    bool first = true;
    auto key = [&](const char* k) {
        // The first key also opens the object, which works because "ID" is written
        // unconditionally.
        out += first ? "{\n" : ",\n";
        first = false;
        out += pad;
        out += '"';
        out += k;
        out += "\": ";
    };
    auto num = [&](const char* k, int64_t v) {
        key(k);
        out += std::to_string(v);
    };
    auto flt = [&](const char* k, float v) {
        key(k);
        out += MapJson::FloatText(static_cast<double>(v));
    };
    auto str = [&](const char* k, const std::string& v) {
        key(k);
        MapJson::AppendString(out, v);
    };
    auto boolean = [&](const char* k, bool v) {
        key(k);
        out += v ? "true" : "false";
    };
    num("ID", ID);
    flt("MPosX", MPos.x);
    flt("MPosY", MPos.y);
    num("GPosX", GPos.x);
    num("GPosY", GPos.y);
    if (grass) {
        tileState = MapEditorConst::BrushID(grass->name);
        grassState = grass->edges;
        boolean("UpState", grassState[SideUp]);
        boolean("RightState", grassState[SideRight]);
        boolean("ButtomState", grassState[SideBottom]);
        boolean("LeftState", grassState[SideLeft]);
    }
    if (itemPicture) str("ItemState", itemState);
    str("GridGroupState", gridGroupState);
    str("TileState", tileState);
    itemWeight = itemPicture ? 1 : 0;
    num("ItemWeight", itemWeight);
    if (!gridGroupState.empty()) {
        if (auto id = StrictInt(gridGroupState)) {
            std::optional<GroupTypeTable> own;
            if (!groups) groups = &own.emplace();
            if (auto type = groups->Find(*id)) num("GridGroupType", *type);
        } else {
            Log::Error("Grid Group ToInt Fail" + gridGroupState);
        }
    }
    out += "\n";
    out.append(static_cast<size_t>(depth) * 4, ' ');
    out += "}";
}

void Grid::InitJson(const nlohmann::json& json) {
    ID = MapJson::GetInt(json, "ID");
    // "MPosX", "MPosY", "GPosX", "GPosY" are not used: the cell keeps its place.
    tileState = MapJson::GetString(json, "TileState");
    // Filled by position as up, right, bottom, left, so the Side constants used by the writers
    // must follow that order. "ButtomState" is the key the writers use and must keep its spelling.
    grassState = {MapJson::GetBool(json, "UpState"), MapJson::GetBool(json, "RightState"),
                  MapJson::GetBool(json, "ButtomState"), MapJson::GetBool(json, "LeftState")};
    gridGroupState = MapJson::GetString(json, "GridGroupState");
    itemState = MapJson::GetString(json, "ItemState");
    itemWeight = MapJson::GetInt(json, "ItemWeight");
    name = NameFor(MPos);
}

void Grid::InitRecord(const CellRecord& r) {
    ID = static_cast<int32_t>(r.id);
    tileState = r.tileState;
    grassState = r.edges;
    gridGroupState = r.gridGroupState;
    itemState = r.itemState;
    itemWeight = r.itemWeight;
    name = NameFor(MPos);
}

// Copies loaded edges onto a tile. It has to happen before the next write once that tile is the
// cell's ground, because the writers overwrite grassState with the tile's edges.
void Grid::CheckGrassState(GroundTile& tile) const { tile.edges = grassState; }

}  // namespace Tarvo::Tools::MapEditor
