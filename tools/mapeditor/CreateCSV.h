// The map table exporter: every map file of the editor's save folder becomes the game's
// CSV tables: one scene table listing all maps, and per map a cell table and a picture
// table, each with three header rows (names, descriptions, types) and written as UTF-8
// with a byte-order mark.
//
// The export is built in a temporary folder beside the export folder and swapped in
// whole once every table is written: an export that cannot be made (no save folder, no
// map files, a table that cannot be written) leaves the previous export as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lite/CSVData.h"

class CreateCSV {
public:
    // The folders, set from the editor's asset folder when the class is first used
    // (the engine's data folder until SetAssetFolder names another).
    static std::string sceneCSVSavePath;  // <assets>/Tools/MapEditor/Export/data_scene.csv
    static std::string mapCSVSavePath;    // <assets>/Tools/MapEditor/Export/
    static std::string jsonPath;          // <assets>/Tools/MapEditor/Save/ (the save folder)
    static std::string ExportFilePath;    // <assets>/Tools/MapEditor/Export

    // Sets the four paths below an asset folder.
    static void SetAssetFolder(std::string_view assets);
    // Sets the save folder and the export folder apart (a command line names them).
    static void SetFolders(std::string_view saveFolder, std::string_view exportFolder);

    // The whole export; false (the old export kept whole) when it could not be made.
    static bool CreateCSVFiles();
    // Creates the export folder when it does not exist.
    static bool CheckFileIsExist();

    // One map file as the exporter reads it: the id from the file name and the parsed root.
    struct MapFile {
        int32_t id = 0;
        nlohmann::json root;
    };
    // The map files of the save folder in listing order; files that cannot be read or
    // parsed are left out (with their console line). None when the folder is missing or
    // holds no file at all.
    static std::optional<std::vector<MapFile>> ReadMaps(std::string_view saveFolder);

    // The tables, from plain data.
    static Vantor::Data::CSVData SceneTable(const std::vector<MapFile>& maps);
    // None when the map has no "Grids" array (no picture table: no "Pictures" array).
    static std::optional<Vantor::Data::CSVData> MapTable(const nlohmann::json& root);
    static std::optional<Vantor::Data::CSVData> PictureTable(const nlohmann::json& root);

    // The three tables written into a folder: data_scene.csv, data_map_<id>.csv and
    // data_picture_<id>.csv. False when any table could not be written (each failure is
    // logged; the others are still written).
    static bool SaveSceneToCSV(std::string_view folder, const std::vector<MapFile>& maps);
    static bool SaveMapToCSV(std::string_view folder, const std::vector<MapFile>& maps);
    static bool SavePictureToCSV(std::string_view folder, const std::vector<MapFile>& maps);

    // A float as the general text with up to 7 significant digits ("-10", "2.5", "1.92",
    // "1E-05"); a JSON value as the document model gives its text (strings as they are,
    // whole numbers in decimal, other numbers with up to 15 significant digits, null and
    // a missing value empty).
    static std::string FloatText(float v);
    static std::string ValueText(const nlohmann::json* v);
    // Up * 8 + Right * 4 + Buttom * 2 + Left, each flag true = 1, anything else 0.
    static int32_t SideOf(const nlohmann::json& cell);

private:
    static void EnsurePaths();
    static bool WriteTable(const std::string& path, const Vantor::Data::CSVData& table);
    static bool pathsSet;
};
