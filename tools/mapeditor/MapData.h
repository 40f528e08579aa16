// The header of a map: id, name, size, the camera's start position and range.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace Tarvo::Tools::MapEditor {

class MapData {
public:
    int32_t mapID = 0;
    std::string mapName;
    int32_t mapHeight = 0;  // cells in grid y
    int32_t mapWidth = 0;   // cells in grid x
    float CenterX = 0, CenterY = 0;
    float CameraMaxX = 0, CameraMaxY = 0, CameraMinX = 0, CameraMinY = 0;

    // Reads "Name", "MapWidth", "MapHeight", "CenterX", "CenterY" and the four camera
    // keys (not "ID"); a missing or mistyped key reads as "" or 0.
    void InitJson(const nlohmann::json& json);
};

}  // namespace Tarvo::Tools::MapEditor
