#include "tools/mapeditor/CreateCSV.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>
#include <future>
#include <thread>
#include <filesystem>
#include <system_error>

#include "engine/Debug.h"
#include "lite/FileIO.h"
#include "lite/JsonText.h"
#include "lite/Log.h"
#include "tools/mapeditor/MapData.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapJson.h"
#include "tools/mapeditor/SceneDataManager.h"

namespace fs = std::filesystem;
using Vantor::Data::CSVData;
using Vantor::Sys::Log;
using json = nlohmann::json;
namespace MapJson = Tarvo::Tools::MapEditor::MapJson;
using MapEditor::Sys::MapEditorConst;

std::string CreateCSV::sceneCSVSavePath;
std::string CreateCSV::mapCSVSavePath;
std::string CreateCSV::jsonPath;
std::string CreateCSV::ExportFilePath;
bool CreateCSV::pathsSet = false;

namespace {

const CSVData::Row kSceneNames{"ID", "Name", "GridWidth", "GridHeight", "RangeMinX",
                               "RangeMinY", "RangeMaxX", "RangeMaxY", "CenterX", "CenterY"};
const CSVData::Row kSceneDescs{"场景", "场景名称", "场景宽度", "场景高度", "视野最小值X",
                               "视野最小值Y", "视野最大值X", "视野最大值Y", "中心点X值", "中心点Y值"};
const CSVData::Row kSceneTypes{"int", "string", "int", "int", "float", "float", "float", "float", "float", "float"};

const CSVData::Row kMapNames{"ID", "X", "Y", "Side", "BlockID", "GroupID", "ItemID", "GroupType"};
const CSVData::Row kMapDescs{"模板ID", "X坐标", "Y坐标", "边缘显示", "地表ID", "组ID", "物品ID", "组类型"};
const CSVData::Row kMapTypes{"int", "int", "int", "int", "int", "int", "int", "int"};

const CSVData::Row kPictureNames{"ID", "X", "Y", "Width", "Height", "Resource"};
const CSVData::Row kPictureDescs{"模板ID", "X坐标", "Y坐标", "宽度", "高度", "图片资源"};
const CSVData::Row kPictureTypes{"int", "float", "float", "float", "float", "string"};

CSVData WithHeader(const CSVData::Row& names, const CSVData::Row& descs, const CSVData::Row& types) {
    CSVData t;
    t.AddLine(names);
    t.AddLine(descs);
    t.AddLine(types);
    t.ParseColumnName(0);
    t.StartLine = 3;
    return t;
}

// The keys a cell or a picture object gives the tables.
constexpr std::array<std::string_view, 11> kCellKeys{"ID",        "GPosX",    "GPosY",          "UpState",
                                                     "RightState", "ButtomState", "LeftState", "TileState",
                                                     "GridGroupState", "ItemState", "GridGroupType"};
constexpr std::array<std::string_view, 5> kPictureKeys{"Name", "PicturePosX", "PicturePosY", "PictureWidth",
                                                       "PictureHeight"};

// Reads a map file's text in one pass into its tables: the root's plain values, one row
// per element of "Grids" and one per element of "Pictures". Each element's wanted keys
// are gathered into a small object read by the editor's own value readers, so the
// tables say what the editor reads from the same file.
class MapReader {
public:
    using string_t = json::string_t;

    CreateCSV::MapTables tables;
    bool notObject = false;

    bool null() { return Passed() || Value(json(nullptr)); }
    bool boolean(bool v) { return Passed() || Value(json(v)); }
    bool number_integer(json::number_integer_t v) { return Passed() || Value(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return Passed() || Value(json(v)); }
    bool number_float(json::number_float_t v, const string_t&) { return Passed() || Value(json(v)); }
    bool string(string_t& v) { return Passed() || Value(json(std::move(v))); }
    bool binary(json::binary_t&) { return Passed() || Value(json()); }

    bool start_object(size_t) {
        if (!Open()) return false;
        if (depth_ == 1) return true;  // the root
        if (depth_ == 3 && list_ != List::None && skipFrom_ == 0) {
            element_ = json::object();
            inElement_ = true;
            return true;
        }
        if (skipFrom_ == 0) skipFrom_ = depth_;
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(size_t) {
        if (!Open()) return false;
        if (depth_ == 1) {
            notObject = true;
            return false;
        }
        if (depth_ == 2 && skipFrom_ == 0 && (rootKey_ == "Grids" || rootKey_ == "Pictures")) {
            list_ = rootKey_ == "Grids" ? List::Grids : List::Pictures;
            auto& t = list_ == List::Grids ? tables.map : tables.pictures;
            t = list_ == List::Grids ? WithHeader(kMapNames, kMapDescs, kMapTypes)
                                     : WithHeader(kPictureNames, kPictureDescs, kPictureTypes);
            tables.header.erase(rootKey_);
            return true;
        }
        if (skipFrom_ == 0) skipFrom_ = depth_;
        return true;
    }
    bool end_array() { return Close(); }
    bool key(string_t& k) {
        if (depth_ == 1) {
            rootKey_ = k;
        } else if (inElement_ && depth_ == 3 && skipFrom_ == 0) {
            elementKey_ = Wanted(k) ? std::move(k) : std::string();
        }
        return true;
    }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    enum class List { None, Grids, Pictures };

    bool Open() {
        if (++depth_ > static_cast<int>(MapJson::MaxDepth)) return false;
        return true;
    }
    bool Close() {
        if (skipFrom_ == depth_) {
            skipFrom_ = 0;
            // A nested value in place of a plain one: as if it were not there.
            if (depth_ == 2) Replaced(rootKey_);
            else if (depth_ == 3 && list_ != List::None) Row(json::object());
            else if (depth_ == 4 && inElement_ && !elementKey_.empty()) element_.erase(elementKey_);
        } else if (skipFrom_ == 0) {
            if (depth_ == 3 && inElement_) {
                Row(element_);
                inElement_ = false;
            } else if (depth_ == 2 && list_ != List::None) {
                list_ = List::None;
            }
        }
        --depth_;
        return !tooMany_;
    }
    // A value nothing reads: inside a nested value passed over, or under a key of an
    // element that the tables do not use.
    bool Passed() const noexcept {
        return depth_ > 0 && (skipFrom_ != 0 || (depth_ == 3 && inElement_ && elementKey_.empty()));
    }
    bool Value(json v) {
        if (depth_ == 0) {
            notObject = true;
            return false;
        }
        if (skipFrom_ != 0) return true;
        if (depth_ == 1) {
            Replaced(rootKey_);
            tables.header[rootKey_] = std::move(v);
        } else if (depth_ == 2 && list_ != List::None) {
            Row(json::object());  // an element that is no object gives an empty row
        } else if (depth_ == 3 && inElement_ && !elementKey_.empty()) {
            element_[elementKey_] = std::move(v);
        }
        return !tooMany_;
    }
    // A root key given again replaces what it gave before.
    void Replaced(const std::string& k) {
        if (k == "Grids") tables.map.reset();
        if (k == "Pictures") tables.pictures.reset();
        tables.header.erase(k);
    }
    bool Wanted(const std::string& k) const {
        if (list_ == List::Grids) return std::find(kCellKeys.begin(), kCellKeys.end(), k) != kCellKeys.end();
        return std::find(kPictureKeys.begin(), kPictureKeys.end(), k) != kPictureKeys.end();
    }
    void Row(const json& e) {
        if (++rows_ > MapEditorConst::MaxMapCells) {  // more than any map holds: refused
            tooMany_ = true;
            return;
        }
        if (list_ == List::Grids) {
            const int32_t side = (MapJson::GetBool(e, "UpState") ? 8 : 0) + (MapJson::GetBool(e, "RightState") ? 4 : 0) +
                                 (MapJson::GetBool(e, "ButtomState") ? 2 : 0) + (MapJson::GetBool(e, "LeftState") ? 1 : 0);
            row_.assign({MapJson::ValueText(e, "ID"), MapJson::ValueText(e, "GPosX"), MapJson::ValueText(e, "GPosY"),
                         std::to_string(side), MapJson::ValueText(e, "TileState"),
                         MapJson::ValueText(e, "GridGroupState"), MapJson::ValueText(e, "ItemState"),
                         MapJson::ValueText(e, "GridGroupType")});
            tables.map->AddLine(row_);
        } else if (list_ == List::Pictures) {
            row_.assign({std::to_string(pictureIndex_++), MapJson::ValueText(e, "PicturePosX"),
                         MapJson::ValueText(e, "PicturePosY"), MapJson::ValueText(e, "PictureWidth"),
                         MapJson::ValueText(e, "PictureHeight"), MapJson::ValueText(e, "Name")});
            tables.pictures->AddLine(row_);
        }
    }

    int depth_ = 0;
    int skipFrom_ = 0;  // the depth of a nested value being passed over; 0: none
    List list_ = List::None;
    std::string rootKey_, elementKey_;
    bool inElement_ = false;
    json element_;
    CSVData::Row row_;
    int32_t pictureIndex_ = 0;
    size_t rows_ = 0;
    bool tooMany_ = false;
};

bool IsDirNoFollow(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

// Flushes every file of the folder and the folder itself.
bool SyncFolder(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return false;
        const bool ok = ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) return false;
    }
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = !ec && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void SyncParent(const fs::path& p) {
    const fs::path parent = p.parent_path();
    int fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string WithSlash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

}  // namespace

// ---- Paths

void CreateCSV::SetAssetFolder(std::string_view assets) {
    std::string a(assets);
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    SetFolders(a + "/Tools/MapEditor/Save/", a + "/Tools/MapEditor/Export");
}

void CreateCSV::SetFolders(std::string_view saveFolder, std::string_view exportFolder) {
    std::string e(exportFolder);
    while (e.size() > 1 && e.back() == '/') e.pop_back();
    ExportFilePath = e;
    mapCSVSavePath = e + "/";
    sceneCSVSavePath = e + "/data_scene.csv";
    jsonPath = WithSlash(std::string(saveFolder));
    pathsSet = true;
}

void CreateCSV::EnsurePaths() {
    if (pathsSet) return;
    SetFolders(MapEditor::Sys::MapEditorConst::SaveFolder(),
               MapEditor::Sys::MapEditorConst::AssetsPath + "/Tools/MapEditor/Export");
}

bool CreateCSV::CheckFileIsExist() {
    EnsurePaths();
    if (IsDirNoFollow(ExportFilePath)) return true;
    std::error_code ec;
    fs::create_directories(ExportFilePath, ec);
    if (ec) {
        Log::Error("Create dir error : " + ExportFilePath + " : " + ec.message());
        return false;
    }
    return true;
}

// ---- Tables

std::string CreateCSV::FloatText(float v) { return MapJson::FloatText7(v); }

std::optional<CreateCSV::MapTables> CreateCSV::ReadMap(std::string_view text) {
    MapReader reader;
    reader.tables.header = json::object();
    const bool ok = json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, true, false);
    if (!ok || reader.notObject) return std::nullopt;
    return std::move(reader.tables);
}

CSVData CreateCSV::SceneTable() { return WithHeader(kSceneNames, kSceneDescs, kSceneTypes); }

CSVData::Row CreateCSV::SceneRow(int32_t id, const json& header) {
    Tarvo::Tools::MapEditor::MapData d;
    d.InitJson(header);
    return {std::to_string(id),     d.mapName,
            std::to_string(d.mapWidth), std::to_string(d.mapHeight),
            FloatText(d.CameraMinX), FloatText(d.CameraMinY),
            FloatText(d.CameraMaxX), FloatText(d.CameraMaxY),
            FloatText(d.CenterX),    FloatText(d.CenterY)};
}

// ---- Writing

namespace {

// What one map's work has to say; said on the caller's thread, in map order, once the
// work is done (the console and the log sinks are the caller's).
struct Said {
    enum Kind { Debug, Error, Console } kind;
    std::string text;
};

struct MapWork {
    std::optional<CSVData::Row> sceneRow;  // none: the file was left out
    bool ok = true;                        // every table written
    std::vector<Said> said;
};

// Writes one table with its byte-order mark; false (and what went wrong) when it could not.
bool WriteTableTo(const std::string& path, const CSVData& table, bool debug, std::vector<Said>& said) {
    std::string text = "\xEF\xBB\xBF";
    text += table.ToCSVData();
    if (debug) said.push_back({Said::Debug, "[write] " + path + " size : " + std::to_string(text.size())});
    try {
        // The whole folder is flushed once before it is swapped in.
        Vantor::Utils::FileIO::WriteText(path, text, {.sync = false, .createFolders = true});
        return true;
    } catch (const std::exception& e) {
        said.push_back({Said::Error, "Write text file error : " + path + " : " + e.what()});
        return false;
    }
}

// Reads one map file and writes its map and picture tables into the folder. Touches
// nothing but its own file, its own tables and the given folder: safe on a worker thread.
MapWork ExportMap(const std::string& saveFolder, const std::string& folder, int32_t id, bool debug) {
    using Vantor::Utils::FileIO::Combine;
    MapWork w;
    const std::string path = saveFolder + std::to_string(id) + ".save";
    std::optional<std::string> text;
    try {
        text = Vantor::Utils::FileIO::ReadText(path, {.maxSize = MapEditorConst::MaxMapFileSize, .followLink = false});
    } catch (const std::exception& e) {
        w.said.push_back({Said::Error, "Read text file error : " + path + " : " + e.what()});
    }
    if (!text || text->empty()) {
        w.said.push_back({Said::Console, "Read save record error : " + path});
        return w;
    }
    auto tables = CreateCSV::ReadMap(*text);
    text.reset();
    if (!tables) {
        w.said.push_back({Said::Console, "Json format error : " + path});
        return w;
    }
    w.sceneRow = CreateCSV::SceneRow(id, tables->header);
    if (tables->map)
        w.ok &= WriteTableTo(Combine(folder, "data_map_" + std::to_string(id) + ".csv"), *tables->map, debug, w.said);
    if (tables->pictures)
        w.ok &= WriteTableTo(Combine(folder, "data_picture_" + std::to_string(id) + ".csv"), *tables->pictures, debug,
                             w.said);
    return w;
}

void Say(const std::vector<Said>& said) {
    for (const Said& s : said) {
        switch (s.kind) {
            case Said::Debug: Log::Debug(s.text); break;
            case Said::Error: Log::Error(s.text); break;
            case Said::Console: Engine::Debug::Log(s.text); break;
        }
    }
}

}  // namespace

bool CreateCSV::WriteTable(const std::string& path, const CSVData& table) {
    std::vector<Said> said;
    const bool ok = WriteTableTo(path, table, Log::DebugEnabled(), said);
    Say(said);
    return ok;
}

bool CreateCSV::WriteAll(const std::string& folder, const std::vector<int32_t>& ids) {
    const bool debug = Log::DebugEnabled();
    const std::string saveFolder = jsonPath;
    // A few maps at a time on worker threads (a map of 256 x 256 cells takes about half a
    // second to read and about 60 MB while it is read); the results are taken in map order.
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::deque<std::future<MapWork>> running;
    size_t next = 0;
    bool ok = true;
    CSVData scene = SceneTable();
    auto take = [&] {
        MapWork w = running.front().get();
        running.pop_front();
        Say(w.said);
        ok &= w.ok;
        if (w.sceneRow) scene.AddLine(*w.sceneRow);
    };
    while (next < ids.size() || !running.empty()) {
        while (next < ids.size() && running.size() < workers) {
            const int32_t id = ids[next++];
            try {
                running.push_back(std::async(std::launch::async, ExportMap, saveFolder, folder, id, debug));
            } catch (const std::system_error&) {
                // No thread to be had: this map on the caller's thread.
                std::promise<MapWork> done;
                done.set_value(ExportMap(saveFolder, folder, id, debug));
                running.push_back(done.get_future());
            }
        }
        take();
    }
    ok &= WriteTable(Vantor::Utils::FileIO::Combine(folder, "data_scene.csv"), scene);
    return ok;
}

// ---- The whole export

bool CreateCSV::CreateCSVFiles() {
    EnsurePaths();
    auto ids = Tarvo::Tools::MapEditor::SceneDataManager::GetAllMaps(jsonPath);
    if (!ids) {
        Log::Error("Export not made, the previous export is kept : " + ExportFilePath);
        return false;
    }
    // Rows by map id; an id listed twice ("01.save" beside "1.save") once.
    std::sort(ids->begin(), ids->end());
    ids->erase(std::unique(ids->begin(), ids->end()), ids->end());

    const fs::path target = fs::path(ExportFilePath).lexically_normal();
    const fs::path name = target.filename();
    const fs::path parent = target.parent_path();
    std::error_code ec;
    if (name.empty() || name == "." || name == "..") {
        Log::Error("Export folder has no name of its own : " + ExportFilePath);
        return false;
    }
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (fs::exists(fs::symlink_status(target, ec)) && !IsDirNoFollow(target)) {
        Log::Error("Export folder is not a folder : " + ExportFilePath);
        return false;
    }
    const fs::path temp = parent / Vantor::Utils::FileIO::TemporaryName(name.string());
    ec.clear();
    fs::create_directory(temp, ec);
    if (ec) {
        Log::Error("Create dir error : " + temp.string() + " : " + ec.message());
        return false;
    }
    // Every table is written, and each failure logged, before anything is decided.
    bool ok = WriteAll(temp.string(), *ids);
    if (ok && !SyncFolder(temp)) {
        Log::Error("Cannot flush the export : " + temp.string());
        ok = false;
    }
    if (!ok) {
        fs::remove_all(temp, ec);
        Log::Error("Export not made, the previous export is kept : " + ExportFilePath);
        return false;
    }
    // The new folder takes the old one's place in one step; the old one is then removed.
    if (IsDirNoFollow(target)) {
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            fs::remove_all(temp, ec);  // now the old export
        } else {
            // A file system without the exchange: the old folder goes aside first.
            const fs::path aside = parent / Vantor::Utils::FileIO::TemporaryName(name.string());
            fs::rename(target, aside, ec);
            if (!ec) fs::rename(temp, target, ec);
            if (ec) {
                const std::string why = ec.message();
                if (!IsDirNoFollow(target) && IsDirNoFollow(aside)) fs::rename(aside, target, ec);
                fs::remove_all(temp, ec);
                Log::Error("Cannot replace the export : " + ExportFilePath + " : " + why);
                return false;
            }
            fs::remove_all(aside, ec);
        }
    } else {
        fs::rename(temp, target, ec);
        if (ec) {
            const std::string why = ec.message();
            fs::remove_all(temp, ec);
            Log::Error("Cannot place the export : " + ExportFilePath + " : " + why);
            return false;
        }
    }
    SyncParent(target);
    return true;
}
