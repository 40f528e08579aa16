// Reading a map's save file in one pass: the cells of "Grids" become plain records, the
// rest of the file a JSON object, so a map of a quarter million cells opens without
// building a document node for every value of every cell.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Tarvo::Tools::MapEditor {

// One entry of "Grids", read as the cell reader reads it (missing or mistyped values as
// "", 0 or false).
struct CellRecord {
    bool isObject = true;  // false: the entry is not a JSON object
    bool idIsInt = false;  // "ID" is a whole number
    int64_t id = 0;
    std::string tileState, gridGroupState, itemState;
    std::array<bool, 4> edges{false, false, false, false};  // Up, Right, Buttom, Left
    int32_t itemWeight = 0;
};

struct MapFileContent {
    // The root object without the cells: "Grids" is an empty array when the file has one.
    nlohmann::json root;
    bool hasGrids = false;  // "Grids" is an array
    std::vector<CellRecord> cells;

    // The records of a parsed root object's "Grids".
    static MapFileContent FromJson(const nlohmann::json& json);
    // The save file's text; none when it is not a JSON object (or nests deeper than 64).
    // Without cells only the header is read: `cells` stays empty, `hasGrids` as in the file.
    static std::optional<MapFileContent> FromText(std::string_view text, bool withCells = true);
};

}  // namespace Tarvo::Tools::MapEditor
