// Helpers shared by the map editor: the game tables (three header rows), lookups in
// them, the floating toast and the grid-group labels over the cells.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/MathTypes.h"
#include "lite/CSVData.h"
#include "script/IntVectors.h"

namespace MapEditor::Sys {

using Vector2Int = Vantor::Kandu::IL::Vector2Int;

// One grid-group label over a cell: its key (grid x, "_", grid y), the text it shows,
// the cell's world point and its place in the label panel.
struct GridgroupLabel {
    std::string key;
    std::string text;
    Engine::Vector2 worldPos;
    Engine::Vector2 panelPos;
};

// The group types of "12_block_groups", read once: what a save looks up for every
// grouped cell.
class GroupTypeTable {
public:
    // Reads the table now.
    GroupTypeTable();
    explicit GroupTypeTable(const Vantor::Data::CSVData& table);
    // Column 2 of the first row whose column 0, as an integer, equals id; none when
    // there is no such row.
    std::optional<int32_t> Find(int32_t id) const;

private:
    std::unordered_map<int32_t, int32_t> types_;
};

class MapEditorUtils {
public:
    // A game table: the text resource of that name through GameConst::Res, with the
    // column names from row 0 and data from row 3. A missing resource gives an empty
    // table; a text the CSV reader refuses is logged and gives an empty table.
    // A whole number in decimal, optionally signed, nothing else around it, within 32 bits.
    static std::optional<int32_t> StrictInt(std::string_view s);
    static Vantor::Data::CSVData GetData(std::string_view name);

    // The first data row of ItemsData / GridsData whose column 0, as an integer, is id.
    static std::optional<std::vector<std::string>> GetItemByID(int32_t id);
    static std::optional<std::vector<std::string>> GetGridByID(int32_t id);
    // The first data row of the table whose column 0, as an integer, is id.
    static std::optional<std::vector<std::string>> FindRowByID(const Vantor::Data::CSVData& table, int32_t id);
    // Index of "SizeX" in the names row of ItemsData; 0 when it has none.
    static int32_t GetSizeXIndex();
    // The footprint (sizeX, sizeY) of an item row: the "SizeX" column and the one after
    // it. None, with an error line, when the table has no "SizeX" column or a size is
    // below 1 or not a number.
    static std::optional<Vector2Int> GetItemSize(const std::vector<std::string>& row);

    // Names without extension of every file below EditorDataFolder() + "/res_map/picture",
    // sub-folders included, ".meta" files left out, in listing order.
    static std::vector<std::string> GetPictures();

    // The floating toast: handed to ToastHandler when one is set (the window shows it);
    // the last contents are kept in Toasts either way.
    static void ShowScrollMsg(std::string_view content);
    static inline std::function<void(std::string_view)> ToastHandler;
    static inline std::vector<std::string> Toasts;

    // Grid-group labels, keyed "x_y".
    static void CreateGridgroupUI(std::string_view id, Vector2Int GPos, Engine::Vector2 MPos);
    static void ClearGridgroupUI(Vector2Int GPos);
    static void RemoveAllGridgroupUI();
    static std::string LabelKey(Vector2Int GPos);
    // The text a label shows for a group id: its characters 5 and 6; an id shorter
    // than six characters is shown whole.
    static std::string LabelText(std::string_view id);
    // The labels on screen, by key (MapEditorConst's GUITable).
    static inline std::unordered_map<std::string, GridgroupLabel> GUITable;
    // Whether the labels are shown (the toolbar's label toggle).
    static inline bool GUIPanelVisible = true;
    // Maps a cell's world point to the label panel (the window sets it; by default the
    // world point itself).
    static inline std::function<Engine::Vector2(Engine::Vector2)> LabelPlacer;
    // Told when a label is made, changed or removed (key; null label: removed).
    static inline std::function<void(const std::string&, const GridgroupLabel*)> LabelChanged;
};

}  // namespace MapEditor::Sys
