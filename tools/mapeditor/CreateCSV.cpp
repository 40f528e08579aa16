#include "tools/mapeditor/CreateCSV.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "lite/FileIO.h"
#include "lite/JsonText.h"
#include "lite/Log.h"

namespace fs = std::filesystem;
using Vantor::Data::CSVData;
using Vantor::Sys::Log;
using json = nlohmann::json;

std::string CreateCSV::sceneCSVSavePath;
std::string CreateCSV::mapCSVSavePath;
std::string CreateCSV::jsonPath;
std::string CreateCSV::ExportFilePath;
bool CreateCSV::pathsSet = false;

namespace {

// A map file larger than this is not a map the editor wrote (a 256 x 256 map with every
// cell painted is about 20 MiB).
constexpr uint64_t kMaxMapFile = 512ull << 20;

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

// The general format of a real with `digits` significant digits: fixed notation for
// exponents from -5 up to below the digit count, else "1.5E+20"/"1E-05" (at least two
// exponent digits); no trailing zeros; "NaN", "Infinity", "-Infinity"; negative zero "0".
std::string GeneralText(double v, int digits) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return "0";
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    std::string s(buf, n > 0 ? static_cast<size_t>(n) : 0);
    auto e = s.find('e');
    if (e != std::string::npos) s[e] = 'E';
    return s;
}

const json* Member(const json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// A header value as the editor's header reads it: a number, else 0.
double HeaderNumber(const json& root, const char* key) {
    const json* v = Member(root, key);
    return v && v->is_number() ? v->get<double>() : 0.0;
}
int32_t HeaderInt(const json& root, const char* key) {
    const json* v = Member(root, key);
    if (!v || !v->is_number()) return 0;
    if (v->is_number_integer()) {
        const int64_t i = v->get<int64_t>();
        return i < INT32_MIN || i > INT32_MAX ? 0 : static_cast<int32_t>(i);
    }
    const double d = v->get<double>();
    return std::isfinite(d) && std::fabs(d) < 2147483647.0 ? static_cast<int32_t>(d) : 0;
}

// The id of a map file: its name up to the first "." as a whole number.
std::optional<int32_t> MapIdOf(std::string_view fileName) {
    std::string_view stem = fileName.substr(0, fileName.find('.'));
    int32_t id = 0;
    auto r = std::from_chars(stem.data(), stem.data() + stem.size(), id);
    if (stem.empty() || r.ec != std::errc() || r.ptr != stem.data() + stem.size()) return std::nullopt;
    return id;
}

bool IsDirNoFollow(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

}  // namespace

// ---- Paths

void CreateCSV::SetAssetFolder(std::string_view assets) {
    std::string a(assets);
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    sceneCSVSavePath = a + "/Tools/MapEditor/Export/data_scene.csv";
    mapCSVSavePath = a + "/Tools/MapEditor/Export/";
    jsonPath = a + "/Tools/MapEditor/Save/";
    ExportFilePath = a + "/Tools/MapEditor/Export";
    pathsSet = true;
}

void CreateCSV::SetFolders(std::string_view saveFolder, std::string_view exportFolder) {
    std::string e(exportFolder);
    while (e.size() > 1 && e.back() == '/') e.pop_back();
    ExportFilePath = e;
    mapCSVSavePath = e + "/";
    sceneCSVSavePath = e + "/data_scene.csv";
    jsonPath = std::string(saveFolder);
    if (!jsonPath.empty() && jsonPath.back() != '/') jsonPath += '/';
    pathsSet = true;
}

void CreateCSV::EnsurePaths() {
    if (!pathsSet) SetAssetFolder(Engine::Application::dataFolder());
}

bool CreateCSV::CheckFileIsExist() {
    EnsurePaths();
    std::error_code ec;
    if (IsDirNoFollow(ExportFilePath)) return true;
    fs::create_directories(ExportFilePath, ec);
    if (ec) {
        Log::Error("Create dir error : " + ExportFilePath + " : " + ec.message());
        return false;
    }
    return true;
}

// ---- Reading the save folder

std::optional<std::vector<CreateCSV::MapFile>> CreateCSV::ReadMaps(std::string_view saveFolder) {
    const fs::path folder{std::string(saveFolder)};
    if (!IsDirNoFollow(folder)) {
        Engine::Debug::LogError("File is Not Exist :" + std::string(saveFolder));
        return std::nullopt;
    }
    struct Entry {
        int32_t id;
        fs::path path;
    };
    std::vector<Entry> entries;
    bool anyFile = false;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!it->is_regular_file(sec)) continue;
        anyFile = true;
        const std::string name = it->path().filename().string();
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".save") != 0) continue;
        auto id = MapIdOf(name);
        if (!id) {
            Engine::Debug::LogError("Map file name is not a map id : " + it->path().string());
            continue;
        }
        entries.push_back({*id, it->path()});
    }
    if (ec) {
        Log::Error("Cannot list the save folder : " + std::string(saveFolder) + " : " + ec.message());
        return std::nullopt;
    }
    if (!anyFile) {
        Engine::Debug::LogError("No Data in File ! " + std::string(saveFolder));
        return std::nullopt;
    }
    // By id: the folder's own order differs from one file system to the next.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.id != b.id ? a.id < b.id : a.path.filename() < b.path.filename();
    });
    std::vector<MapFile> maps;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (i > 0 && entries[i - 1].id == e.id) {
            Engine::Debug::LogError("Two map files for map " + std::to_string(e.id) + ", left out : " + e.path.string());
            continue;
        }
        std::optional<std::string> text;
        try {
            text = Vantor::Utils::FileIO::ReadText(e.path.string(), {.maxSize = kMaxMapFile, .followLink = false});
        } catch (const std::exception&) {
            text.reset();
        }
        if (!text || text->empty()) {
            Engine::Debug::Log("Read save record error : " + e.path.string());
            continue;
        }
        json root = Vantor::Json::Parse(*text);
        if (root.is_discarded() || !root.is_object()) {
            Engine::Debug::Log("Json format error : " + e.path.string());
            continue;
        }
        maps.push_back({e.id, std::move(root)});
    }
    return maps;
}

// ---- Texts

std::string CreateCSV::FloatText(float v) { return GeneralText(static_cast<double>(v), 7); }

std::string CreateCSV::ValueText(const json* v) {
    if (!v || v->is_null()) return {};
    switch (v->type()) {
        case json::value_t::string: return v->get_ref<const std::string&>();
        case json::value_t::number_integer: return std::to_string(v->get<int64_t>());
        case json::value_t::number_unsigned: return std::to_string(v->get<uint64_t>());
        case json::value_t::number_float: return GeneralText(v->get<double>(), 15);
        default: return v->dump();
    }
}

int32_t CreateCSV::SideOf(const json& cell) {
    auto flag = [&](const char* key) {
        const json* v = Member(cell, key);
        return v && v->is_boolean() && v->get<bool>() ? 1 : 0;
    };
    return flag("UpState") * 8 + flag("RightState") * 4 + flag("ButtomState") * 2 + flag("LeftState");
}

// ---- Tables

CSVData CreateCSV::SceneTable(const std::vector<MapFile>& maps) {
    CSVData t = WithHeader(kSceneNames, kSceneDescs, kSceneTypes);
    for (const MapFile& m : maps) {
        const json* name = Member(m.root, "Name");
        auto f = [&](const char* key) { return FloatText(static_cast<float>(HeaderNumber(m.root, key))); };
        t.AddLine({std::to_string(m.id), name && name->is_string() ? name->get<std::string>() : std::string(),
                   std::to_string(HeaderInt(m.root, "MapWidth")), std::to_string(HeaderInt(m.root, "MapHeight")),
                   f("CameraMinX"), f("CameraMinY"), f("CameraMaxX"), f("CameraMaxY"), f("CenterX"), f("CenterY")});
    }
    return t;
}

std::optional<CSVData> CreateCSV::MapTable(const json& root) {
    const json* grids = Member(root, "Grids");
    if (!grids || !grids->is_array()) return std::nullopt;
    CSVData t = WithHeader(kMapNames, kMapDescs, kMapTypes);
    CSVData::Row row(kMapNames.size());
    for (const json& cell : *grids) {
        row[0] = ValueText(Member(cell, "ID"));
        row[1] = ValueText(Member(cell, "GPosX"));
        row[2] = ValueText(Member(cell, "GPosY"));
        row[3] = std::to_string(SideOf(cell));
        row[4] = ValueText(Member(cell, "TileState"));
        row[5] = ValueText(Member(cell, "GridGroupState"));
        row[6] = ValueText(Member(cell, "ItemState"));
        row[7] = ValueText(Member(cell, "GridGroupType"));
        t.AddLine(row);
    }
    return t;
}

std::optional<CSVData> CreateCSV::PictureTable(const json& root) {
    const json* pictures = Member(root, "Pictures");
    if (!pictures || !pictures->is_array()) return std::nullopt;
    CSVData t = WithHeader(kPictureNames, kPictureDescs, kPictureTypes);
    int32_t index = 0;
    for (const json& p : *pictures) {
        t.AddLine({std::to_string(index++), ValueText(Member(p, "PicturePosX")), ValueText(Member(p, "PicturePosY")),
                   ValueText(Member(p, "PictureWidth")), ValueText(Member(p, "PictureHeight")),
                   ValueText(Member(p, "Name"))});
    }
    return t;
}

// ---- Writing

bool CreateCSV::WriteTable(const std::string& path, const CSVData& table) {
    std::string text = "\xEF\xBB\xBF";
    text += table.ToCSVData();
    if (Log::DebugEnabled()) Log::Debug("[write] " + path + " size : " + std::to_string(text.size()));
    try {
        // The whole folder is swapped in at the end and flushed then; the files need no
        // flush of their own.
        Vantor::Utils::FileIO::WriteText(path, text, {.sync = false, .createFolders = true});
        return true;
    } catch (const std::exception& e) {
        Log::Error("Write text file error : " + path + " : " + e.what());
        return false;
    }
}

bool CreateCSV::SaveSceneToCSV(std::string_view folder, const std::vector<MapFile>& maps) {
    return WriteTable(Vantor::Utils::FileIO::Combine(folder, "data_scene.csv"), SceneTable(maps));
}

bool CreateCSV::SaveMapToCSV(std::string_view folder, const std::vector<MapFile>& maps) {
    bool ok = true;
    for (const MapFile& m : maps) {
        auto t = MapTable(m.root);
        if (!t) continue;
        ok &= WriteTable(Vantor::Utils::FileIO::Combine(folder, "data_map_" + std::to_string(m.id) + ".csv"), *t);
    }
    return ok;
}

bool CreateCSV::SavePictureToCSV(std::string_view folder, const std::vector<MapFile>& maps) {
    bool ok = true;
    for (const MapFile& m : maps) {
        auto t = PictureTable(m.root);
        if (!t) continue;
        ok &= WriteTable(Vantor::Utils::FileIO::Combine(folder, "data_picture_" + std::to_string(m.id) + ".csv"), *t);
    }
    return ok;
}

// ---- The whole export

namespace {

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
    int fd = ::open(p.parent_path().empty() ? "." : p.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool CreateCSV::CreateCSVFiles() {
    EnsurePaths();
    auto maps = ReadMaps(jsonPath);
    if (!maps) {
        Log::Error("Export not made, the previous export is kept : " + ExportFilePath);
        return false;
    }
    const fs::path target = fs::path(ExportFilePath).lexically_normal();
    fs::path name = target.filename();
    if (name.empty()) name = target.parent_path().filename();
    const fs::path parent = target.parent_path();
    std::error_code ec;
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
    bool ok = SaveSceneToCSV(temp.string(), *maps);
    ok &= SaveMapToCSV(temp.string(), *maps);
    ok &= SavePictureToCSV(temp.string(), *maps);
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
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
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
        } else {
            fs::remove_all(temp, ec);  // now the old export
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
