// The map editor's global state: the open map, the brush, the editor entity that carries
// the editor's messages, the item and ground tables, and the shape of a cell.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MathTypes.h"
#include "lite/CSVData.h"

namespace Vantor::Kandu::Entity {
class GameEntity;
}

namespace MapEditor::UI {
class UIManager;
}

namespace MapEditor::Sys {

class MapEditorConst {
public:
    static constexpr std::string_view Msg_BrushChange = "BrushChange@MapEditor";
    static constexpr std::string_view Msg_OpenMapChange = "OpenMapChange@MapEditor";
    static constexpr std::string_view Msg_OnClickGrid = "OnClickGrid@MapEditor";

    // The editor's dialog manager; null until the scene starts it.
    static inline std::shared_ptr<MapEditor::UI::UIManager> UIM;
    // The editor entity "MapEditor"; its dispatcher carries the editor's messages.
    static inline std::shared_ptr<Vantor::Kandu::Entity::GameEntity> MEGE;
    // Id of the open map; -1: no map is open.
    static inline int32_t CurrentMapID = -1;

    static constexpr std::string_view Brush_Type_Empty = "empty";
    static constexpr std::string_view Brush_Type_Clear = "clear";
    static constexpr std::string_view Brush_Type_Grid = "grid";
    static constexpr std::string_view Brush_Type_Gridgroup = "gridgroup";
    static constexpr std::string_view Brush_Type_Picture = "picture";
    static constexpr std::string_view Brush_Type_Item = "item";

    static inline std::string currentBrush;
    static const std::string& CurrentBrush() noexcept { return currentBrush; }
    // Logs "current brush is " + value (debug), stores it and sends
    // "BrushChange@MapEditor" with "value" on the editor entity, also when unchanged.
    static void SetCurrentBrush(std::string_view value);

    // Table "10_item", the row last chosen in the item dialog, and table "13_block".
    static inline Vantor::Data::CSVData ItemsData;
    static inline std::vector<std::string> ItemData;
    static inline Vantor::Data::CSVData GridsData;

    // The engine's asset folder ("Assets"): the tables, pictures, save and export folders
    // lie below it. A setting; tests and the command line point it elsewhere.
    static inline std::string AssetsPath = "Assets";
    // AssetsPath + "/Tools/MapEditor/Save/", or SaveFolderPath when that is set.
    static std::string SaveFolder();
    // A save folder of its own choosing (the command line's --saves); empty: below AssetsPath.
    static inline std::string SaveFolderPath;
    // AssetsPath + "/Tools/MapEditor/Data": the editor's own asset folder.
    static std::string EditorDataFolder();

    // The largest map side a new or grown map may have (a map of 1024 x 1024 cells
    // holds about a million cells); 0 is refused as well.
    static constexpr int32_t MaxMapSide = 1024;
    // What a map file may hold: a record per cell of the largest map at most, and a file of
    // at most this size (a 256 x 256 map with every cell painted and grouped is about
    // 28 MiB); readers refuse more before they build it.
    static constexpr size_t MaxMapCells = static_cast<size_t>(MaxMapSide) * MaxMapSide;
    static constexpr uint64_t MaxMapFileSize = uint64_t{512} << 20;

    // The four corners of a cell around its centre: bottom, left, top, right.
    static std::array<Engine::Vector2, 4> AngleInterval() noexcept {
        return {Engine::Vector2(-0.54f, -0.71f), Engine::Vector2(-1.38f, 0.28f), Engine::Vector2(0.54f, 0.71f),
                Engine::Vector2(1.38f, -0.28f)};
    }

    // The kind of a brush: the text before its first "_" (the whole brush without one).
    static std::string BrushKind(std::string_view brush);
    // The id of a brush: the text between its first and its second "_" (the whole rest
    // when there is only one; empty without any).
    static std::string BrushID(std::string_view brush);
    // Whether the brush means no brush ("" or "empty").
    static bool IsEmptyBrush(std::string_view brush) noexcept { return brush.empty() || brush == Brush_Type_Empty; }

    // Back to the state before the scene started (tests).
    static void Reset();
};

}  // namespace MapEditor::Sys
