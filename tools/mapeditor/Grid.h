// One cell of the editor's map: its place on the lattice, its id, what the brushes put
// on it (ground tile with its four edges, grid group, a share of an item footprint) and
// the state the click guard reads. The map document owns the cells.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/MathTypes.h"
#include "script/IntVectors.h"

namespace MapEditor::Sys {
class GroupTypeTable;
}

namespace Tarvo::Tools::MapEditor {

using Vector2Int = Vantor::Kandu::IL::Vector2Int;

// Edge order of a ground tile (its children 1 to 4) and of the save file's flags.
enum GrassSide : int32_t { SideUp = 0, SideRight = 1, SideBottom = 2, SideLeft = 3 };

// The ground tile of a cell, the child of its "Tile" holder.
struct GroundTile {
    std::string name;          // "tile_" + ground id
    std::string templateName;  // "tile_" + the ground's resource name ("tile_" alone without one)
    // Own active flags of the edges "tile_top", "tile_right", "tile_bottom", "tile_left";
    // shown in the scene only while the cells are shown as well.
    std::array<bool, 4> edges{true, true, true, true};
    bool darkened = false;  // the checkerboard tint: x + y odd
    Engine::Vector3 localPosition{0.02f, 0.07f, 0};
};

// The picture of an item, the child of its anchor's "Item" holder.
struct ItemPicture {
    std::string name;        // "item_" + item id
    std::string sprite;      // column 1 of the item's row
    std::string baseSprite;  // "base_fixed", "base_green" or "" by the item type
    Engine::Vector3 position;
};

// A removed item, as its anchor held it: placing the item again from it restores the
// item where it was.
struct RemovedItem {
    Vector2Int GPos;
    Engine::Vector2 MPos;
    std::string itemState;
    std::string state;
};

struct CellRecord;

class Grid {
public:
    Engine::Vector2 MPos;
    Vector2Int GPos;
    int32_t ID = 0;          // x * mapHeight + y
    std::string name;        // "Grid_" + world x + "|" + world y
    std::string state;       // what the last brush did (the click guard)
    std::string tileState;   // ground id; empty: no ground
    std::shared_ptr<GroundTile> grass;  // null: no ground tile
    std::array<bool, 4> grassState{false, false, false, false};  // edge flags as saved or loaded
    std::string gridGroupState;  // grid-group id; empty: none
    std::string itemState;       // id of the item covering the cell; empty: none
    int32_t itemWeight = 0;      // 1 on the cell holding the item's picture (set at save and load)
    // The cells of the footprint this cell belongs to; always starts with the cell itself.
    std::vector<Grid*> itemOwnGrid;
    std::shared_ptr<ItemPicture> itemPicture;  // on the anchor of an item only

    // Places the cell: records MPos and GPos, the id, the name and itself as its footprint.
    void Init(Engine::Vector2 mpos, Vector2Int gPos, int32_t mapHeight);
    bool IsEmpty() const noexcept { return tileState.empty() && gridGroupState.empty() && itemState.empty(); }
    bool HasTile() const noexcept { return static_cast<bool>(grass); }

    // The cell's object of the save file (key order of the file). groups: the group
    // table read once for the save (read afresh when null).
    nlohmann::ordered_json ToJson(const ::MapEditor::Sys::GroupTypeTable* groups = nullptr);
    // The same object appended as the file's text (MapJson::Dump of ToJson) at an indent
    // of `depth` levels.
    void AppendJson(std::string& out, const ::MapEditor::Sys::GroupTypeTable* groups, int depth);
    // Reads a cell object; positions are read and not used (the cell keeps its place).
    void InitJson(const nlohmann::json& json);
    // The same from a record of the file reader.
    void InitRecord(const CellRecord& record);
    // Sets the tile's edge flags from grassState.
    void CheckGrassState(GroundTile& tile) const;

    // The cell's name for a world position: "Grid_" + x + "|" + y, each as the float's
    // general text with up to 7 significant digits.
    static std::string NameFor(Engine::Vector2 mpos);
};

}  // namespace Tarvo::Tools::MapEditor
