/*
 * Copies the header keys of a map's JSON object into the fields, one by one through MapJson's
 * getters. mapID is not touched, so it keeps whatever value it had before the call.
 */
#include "tools/mapeditor/MapData.h"

#include "tools/mapeditor/MapJson.h"

namespace Tarvo::Tools::MapEditor {

void MapData::InitJson(const nlohmann::json& json) {
    mapName = MapJson::GetString(json, "Name");
    mapWidth = MapJson::GetInt(json, "MapWidth");
    mapHeight = MapJson::GetInt(json, "MapHeight");
    CenterX = MapJson::GetFloat(json, "CenterX");
    CenterY = MapJson::GetFloat(json, "CenterY");
    CameraMaxX = MapJson::GetFloat(json, "CameraMaxX");
    CameraMaxY = MapJson::GetFloat(json, "CameraMaxY");
    CameraMinX = MapJson::GetFloat(json, "CameraMinX");
    CameraMinY = MapJson::GetFloat(json, "CameraMinY");
}

}  // namespace Tarvo::Tools::MapEditor
