// The editor's map store: finds, lists, reads and opens the map files of the save folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/mapeditor/MapData.h"
#include "tools/mapeditor/MapFileReader.h"

namespace Tarvo::Tools::MapEditor {

class SceneDataManager {
public:
    static inline SceneDataManager* instance = nullptr;

    SceneDataManager();
    ~SceneDataManager();
    SceneDataManager(const SceneDataManager&) = delete;
    SceneDataManager& operator=(const SceneDataManager&) = delete;

    // The map file of an id in the save folder.
    static std::string MapPath(int32_t id);
    // The parsed root object of a map's file, or none (a missing or empty file, or text
    // that is not a JSON object, is written to the engine console).
    static std::optional<nlohmann::json> GetJsonDataByID(int32_t id);
    // The same file read for opening: the cells as records (see MapFileReader.h); without
    // cells, the header only.
    static std::optional<MapFileContent> ReadMapFile(int32_t id, bool withCells = true);
    // The header read from the map's file with mapID = id, or none.
    static std::optional<MapData> ReadMapDataByJson(int32_t id);
    // The ids of the ".save" files of a folder, in listing order; none for a missing
    // folder or one without files (written to the engine console). A stem that is not a
    // whole number is left out with an error line.
    static std::optional<std::vector<int32_t>> GetAllMaps(const std::string& folder);
    // File names (or paths) to ids: the name up to its first "." as a whole number;
    // names that are not numbers are left out with an error line.
    static std::vector<int32_t> GetAllJsonDataNameNOExtension(const std::vector<std::string>& names);
    // Parses a file stem as a map id (decimal digits, optionally signed, in range).
    static std::optional<int32_t> ParseMapID(std::string_view stem);

    // Removes the labels, checks and loads the map's file into the document, sets
    // CurrentMapID and sends "OpenMapChange@MapEditor". A bad file leaves the open map
    // as it was; false then.
    bool OpenMap(int32_t id);
    // The same with the map file already read (ReadMapFile).
    bool OpenMap(int32_t id, const MapFileContent& content);
    // Saves the open map (MapManager::Save).
    bool Save();
    // Whether the file of a map id (as text) is in the save folder.
    static bool IsExistMap(std::string_view id);
};

}  // namespace Tarvo::Tools::MapEditor
