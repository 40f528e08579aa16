// The map table exporter: every map file of the editor's save folder becomes the game's
// CSV tables: one scene table listing all maps, and per map a cell table and a picture
// table, each with three header rows (names, descriptions, types) and written as UTF-8
// with a byte-order mark.
//
// The export is built in a temporary folder beside the export folder and swapped in
// whole once every table is written: an export that cannot be made (no save folder, no
// map files, a table that cannot be written) leaves the previous export as it was.
// Maps are read and their tables written a few at a time on worker threads, each touching
// only its own file and tables; their log and console lines are said on the caller's
// thread, in map order.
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
    // (MapEditorConst::AssetsPath, and its save folder, until they are set here).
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

    // One map file's tables, read from its text in one pass (the file is never held
    // as a document): the header values, the cell table (none without a "Grids" array)
    // and the picture table (none without a "Pictures" array).
    struct MapTables {
        nlohmann::json header;  // the root's plain values ("Name", "MapWidth", ...)
        std::optional<Vantor::Data::CSVData> map;
        std::optional<Vantor::Data::CSVData> pictures;
    };
    // None when the text is not a JSON object (or nests deeper than the JSON limit).
    static std::optional<MapTables> ReadMap(std::string_view text);
    // The scene table's header rows, and the row of one map.
    static Vantor::Data::CSVData SceneTable();
    static Vantor::Data::CSVData::Row SceneRow(int32_t id, const nlohmann::json& header);

    // A float as the general text with up to 7 significant digits ("-10", "2.5", "1.92",
    // "1E-05").
    static std::string FloatText(float v);

private:
    static void EnsurePaths();
    static bool WriteTable(const std::string& path, const Vantor::Data::CSVData& table);
    // Builds every table into a folder; false when any could not be written.
    static bool WriteAll(const std::string& folder, const std::vector<int32_t>& ids);
    static bool pathsSet;
};
