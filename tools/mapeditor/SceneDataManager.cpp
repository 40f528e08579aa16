/*
 * Reads map files by id from the save folder and hands them to the open map document. Both ways of
 * reading go through one text reader that turns a failed read into none, so callers need only test
 * an optional. Opening has a fixed order: read, validate, find the document, drop the labels,
 * load, then publish the new id. A file that fails validation therefore changes nothing in the
 * open map. Saving is passed on to the document, reached through MapManager::instance.
 */
#include "tools/mapeditor/SceneDataManager.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "engine/Debug.h"
#include "entity/GameEntity.h"
#include "lite/FileIO.h"
#include "lite/Log.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapEditorUtils.h"
#include "tools/mapeditor/MapJson.h"
#include "tools/mapeditor/MapManager.h"

namespace Tarvo::Tools::MapEditor {

using ::MapEditor::Sys::MapEditorConst;
using ::MapEditor::Sys::MapEditorUtils;
using Vantor::Sys::Log;
namespace fs = std::filesystem;

SceneDataManager::SceneDataManager() { instance = this; }

SceneDataManager::~SceneDataManager() {
    // When a newer manager has already registered itself, destroying the older one must not clear
    // the newer one's pointer.
    if (instance == this) instance = nullptr;
}

// Id 12 gives SaveFolder() followed directly by "12.save", so the folder text has to end with its
// own separator.
std::string SceneDataManager::MapPath(int32_t id) { return MapEditorConst::SaveFolder() + std::to_string(id) + ".save"; }

namespace {

std::optional<std::string> ReadMapText(const std::string& path) {
    std::optional<std::string> text;
    try {
        Vantor::Utils::FileIO::ReadOptions options;
        options.maxSize = MapEditorConst::MaxMapFileSize;
        text = Vantor::Utils::FileIO::ReadText(path, options);
    } catch (const std::exception& e) {
        Log::Error("Read text file error : " + path + " : " + e.what());
    }
    // After an exception the text is still unset, so that case ends here too and logs a second
    // line. An empty file counts as unreadable, which spares the parsers empty input.
    if (!text || text->empty()) {
        Engine::Debug::Log("Read save record error : " + path);
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::optional<nlohmann::json> SceneDataManager::GetJsonDataByID(int32_t id) {
    auto path = MapPath(id);
    auto text = ReadMapText(path);
    if (!text) return std::nullopt;
    auto j = MapJson::Parse(*text);
    // Valid JSON whose root is an array or a number is refused like broken text, so a returned
    // value is always an object.
    if (j.is_discarded() || !j.is_object()) {
        Engine::Debug::Log("Json format error : " + path);
        return std::nullopt;
    }
    return j;
}

std::optional<MapFileContent> SceneDataManager::ReadMapFile(int32_t id, bool withCells) {
    auto path = MapPath(id);
    auto text = ReadMapText(path);
    if (!text) return std::nullopt;
    auto content = MapFileContent::FromText(*text, withCells);
    if (!content) Engine::Debug::Log("Json format error : " + path);
    return content;
}

std::optional<MapData> SceneDataManager::ReadMapDataByJson(int32_t id) {
    // The one-pass reader, passing the cells over.
    auto content = ReadMapFile(id, false);
    if (!content) return std::nullopt;
    MapData data;
    data.InitJson(content->root);
    // Set after InitJson so that the id asked for, which names the file, wins over anything the
    // header put there.
    data.mapID = id;
    return data;
}

std::optional<int32_t> SceneDataManager::ParseMapID(std::string_view s) { return MapEditorUtils::StrictInt(s); }

std::vector<int32_t> SceneDataManager::GetAllJsonDataNameNOExtension(const std::vector<std::string>& names) {
    std::vector<int32_t> ids;
    for (auto& n : names) {
        // "maps/12.bak.save" becomes "12.bak.save" and then the stem "12"; a name without a dot is
        // taken whole. The local string must stay, because the stem is a view into it.
        std::string file = fs::path(n).filename().string();
        auto stem = std::string_view(file).substr(0, file.find('.'));
        if (auto id = ParseMapID(stem)) ids.push_back(*id);
        else Log::Error("Map file name is not a map id : " + n);
    }
    return ids;
}

std::optional<std::vector<int32_t>> SceneDataManager::GetAllMaps(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        Engine::Debug::LogError("File is Not Exist :" + folder);
        return std::nullopt;
    }
    std::vector<std::string> files;
    // The error-code forms end the loop on a failure instead of throwing, and the names gathered
    // so far are kept.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate code, so that one entry whose type cannot be read is passed over without
        // ending the listing.
        std::error_code fe;
        if (it->is_regular_file(fe)) files.push_back(it->path().filename().string());
    }
    // Files of any extension count here: a folder holding none that ends in ".save" gives an empty
    // list, not none.
    if (files.empty()) {
        Engine::Debug::LogError("No Data in File ! " + folder);
        return std::nullopt;
    }
    // The listing in name order, the same on every machine.
    std::sort(files.begin(), files.end());
    // The order is by text, so "10.save" comes before "2.save", and the ids keep it. A bare
    // ".save" has five characters and fails the length test.
    std::vector<std::string> saves;
    for (auto& f : files)
        if (f.size() > 5 && f.compare(f.size() - 5, 5, ".save") == 0) saves.push_back(f);
    return GetAllJsonDataNameNOExtension(saves);
}

bool SceneDataManager::OpenMap(int32_t id) {
    auto content = ReadMapFile(id);
    return content && OpenMap(id, *content);
}

bool SceneDataManager::OpenMap(int32_t id, const MapFileContent& content) {
    std::string why;
    if (!MapManager::ValidateContent(content, &why)) {
        Log::Error("Bad map file " + MapPath(id) + ", the open map is kept : " + why);
        return false;
    }
    auto* map = MapManager::instance;
    if (!map) {
        Log::Error("There is no map document to open map " + std::to_string(id) + " in");
        return false;
    }
    // The first change made; both checks above return before it, so a refusal there leaves the
    // labels in place.
    MapEditorUtils::RemoveAllGridgroupUI();
    if (!map->JsonInit(content)) return false;
    // Set once the load has succeeded and before the message goes out, so a receiver that reads it
    // finds the new id. Without a message target the map still counts as opened.
    MapEditorConst::CurrentMapID = id;
    if (MapEditorConst::MEGE)
        MapEditorConst::MEGE->SendMsg(MapEditorConst::Msg_OpenMapChange, "id", id, "name",
                                      MapJson::GetString(content.root, "Name"));
    return true;
}

bool SceneDataManager::Save() {
    if (!MapManager::instance) {
        Log::Error("There is no map document to save");
        return false;
    }
    return MapManager::instance->Save();
}

bool SceneDataManager::IsExistMap(std::string_view id) {
    auto folder = MapEditorConst::SaveFolder();
    // Only a map id names a file of the folder (no other path is looked at).
    auto parsed = ParseMapID(id);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        Engine::Debug::LogError("File is Not Exist :" + folder);
        return false;
    }
    // The name is built from the text as given: "007", if it parses, looks for "007.save", whereas
    // MapPath(7) names "7.save".
    return parsed && fs::is_regular_file(folder + std::string(id) + ".save", ec);
}

}  // namespace Tarvo::Tools::MapEditor
