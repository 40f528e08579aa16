/*
 * Loads the game tables, searches them by id, lists the picture files and keeps the toasts and
 * grid-group labels. Tables go from the resource manager through GetData into CSVData, and the
 * item and ground lookups then scan the copies held in MapEditorConst. Toasts and labels live in
 * static containers and are passed on to optional callbacks, so the code also works with no window
 * attached.
 */
#include "tools/mapeditor/MapEditorUtils.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "game/GameConst.h"
#include "lite/Log.h"
#include "lite/StringUtils.h"
#include "res/ResManager.h"
#include "tools/mapeditor/MapEditorConst.h"

namespace MapEditor::Sys {

using Vantor::Data::CSVData;
using Vantor::Sys::Log;
using Vantor::Utils::StringUtils;
using Zelk::Tarvo::Game::GameConst;

namespace {

// Column 0 of a row as a whole number, as the tables' lookups read it.
bool RowHasID(const Vantor::Data::CsvRowView& row, int32_t id) {
    // A row without columns counts as id 0, the same number the fallback below stands for, so a
    // search for 0 can match it.
    if (row.empty()) return id == 0;
    return StringUtils::ToInt(row[0], 0) == id;
}

}  // namespace

GroupTypeTable::GroupTypeTable() : GroupTypeTable(MapEditorUtils::GetData("12_block_groups")) {}

GroupTypeTable::GroupTypeTable(const CSVData& table) {
    for (int32_t i = 0; i < table.Length(); ++i) {
        int32_t id = table.GetInt(i, 0);
        // The first row of an id wins, as a search from the top finds it.
        types_.try_emplace(id, table.GetInt(i, 2));
    }
}

// An empty result means the id has no row, which differs from a row whose type is 0.
std::optional<int32_t> GroupTypeTable::Find(int32_t id) const {
    auto it = types_.find(id);
    if (it == types_.end()) return std::nullopt;
    return it->second;
}

// Collects the digits in 64 bits and applies the sign at the end. A lone sign, a blank or any
// other character makes the whole text invalid.
std::optional<int32_t> MapEditorUtils::StrictInt(std::string_view s) {
    if (s.empty()) return std::nullopt;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
        // Checked after each digit, so v cannot overflow however long the text is. 2147483648
        // itself must pass here because "-2147483648" is valid; without the minus sign it is
        // refused by the check after the loop.
        if (v > 2147483648LL) return std::nullopt;
    }
    if (s[0] == '-') v = -v;
    if (v > 2147483647LL) return std::nullopt;
    return static_cast<int32_t>(v);
}

CSVData MapEditorUtils::GetData(std::string_view name) {
    std::optional<std::string> text;
    if (GameConst::Res) text = GameConst::Res->LoadText(name);
    CSVData data;
    if (text) {
        try {
            data = CSVData(std::string_view(*text));
        } catch (const std::exception& e) {
            Log::Error("Bad table " + std::string(name) + " : " + e.what());
            data = CSVData();
        }
    }
    // Set after parsing, because the assignments above replace the whole object and would drop the
    // value. A missing or refused table gets the same settings.
    data.StartLine = 3;
    data.ParseColumnName(0);
    return data;
}

std::optional<std::vector<std::string>> MapEditorUtils::FindRowByID(const CSVData& table, int32_t id) {
    for (int32_t i = 0; i < table.Length(); ++i) {
        auto row = table.GetLine(i);
        if (row && RowHasID(*row, id)) return row->ToRow();
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> MapEditorUtils::GetItemByID(int32_t id) {
    return FindRowByID(MapEditorConst::ItemsData, id);
}

std::optional<std::vector<std::string>> MapEditorUtils::GetGridByID(int32_t id) {
    return FindRowByID(MapEditorConst::GridsData, id);
}

// The result 0 is ambiguous: the column may be first or may be missing. A caller that has to tell
// the two apart must look for the name itself, as GetItemSize does.
int32_t MapEditorUtils::GetSizeXIndex() {
    auto names = MapEditorConst::ItemsData.GetDataLine(0);
    if (!names) return 0;
    for (size_t i = 0; i < names->size(); ++i)
        if ((*names)[i] == "SizeX") return static_cast<int32_t>(i);
    return 0;
}

std::optional<Vector2Int> MapEditorUtils::GetItemSize(const std::vector<std::string>& row) {
    std::string id = row.empty() ? std::string() : row[0];
    auto names = MapEditorConst::ItemsData.GetDataLine(0);
    bool hasColumn = false;
    if (names)
        for (size_t i = 0; i < names->size() && !hasColumn; ++i) hasColumn = (*names)[i] == "SizeX";
    if (!hasColumn) {
        Log::Error("Item table has no SizeX column, cannot place item : " + id);
        return std::nullopt;
    }
    auto index = static_cast<size_t>(GetSizeXIndex());
    // A row too short to hold a size reads as 0 and is then refused by the check below.
    int32_t sx = index < row.size() ? StringUtils::ToInt(row[index], 0) : 0;
    int32_t sy = index + 1 < row.size() ? StringUtils::ToInt(row[index + 1], 0) : 0;
    if (sx < 1 || sy < 1) {
        Log::Error("Bad item size " + std::to_string(sx) + " x " + std::to_string(sy) + " of item : " + id);
        return std::nullopt;
    }
    return Vector2Int{sx, sy};
}

std::vector<std::string> MapEditorUtils::GetPictures() {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::string folder = MapEditorConst::EditorDataFolder() + "/res_map/picture";
    // With an error code passed in, a missing or unreadable folder gives an empty list instead of
    // an exception.
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return names;
    // Each folder's own files first, then its sub-folders, depth first; within a folder
    // in name order, the same on every machine.
    std::function<void(const fs::path&)> walk = [&](const fs::path& dir) {
        std::vector<fs::path> files, subdirs;
        std::error_code e;
        // A listing error ends this folder only, and the names gathered so far are kept. The entry
        // check uses an error code of its own, so one entry that cannot be queried does not stop
        // the loop; it is treated as a file.
        for (fs::directory_iterator it(dir, e), end; !e && it != end; it.increment(e)) {
            std::error_code te;
            if (it->is_directory(te)) subdirs.push_back(it->path());
            else if (it->path().extension() != ".meta") files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        std::sort(subdirs.begin(), subdirs.end());
        for (auto& f : files) names.push_back(f.stem().string());
        for (auto& d : subdirs) walk(d);
    };
    walk(folder);
    return names;
}

void MapEditorUtils::ShowScrollMsg(std::string_view content) {
    Toasts.emplace_back(content);
    // Keeps the newest 64: the 65th toast pushes out the oldest.
    if (Toasts.size() > 64) Toasts.erase(Toasts.begin());
    if (ToastHandler) ToastHandler(content);
}

std::string MapEditorUtils::LabelKey(Vector2Int GPos) { return std::to_string(GPos.x) + "_" + std::to_string(GPos.y); }

std::string MapEditorUtils::LabelText(std::string_view id) {
    if (id.size() < 6) return std::string(id);
    // "120305" gives "05": two characters starting at index 4.
    return std::string(id.substr(4, 2));
}

// A cell that already has a label only gets a new text; its world and panel positions stay as they
// were when the label was made.
void MapEditorUtils::CreateGridgroupUI(std::string_view id, Vector2Int GPos, Engine::Vector2 MPos) {
    auto key = LabelKey(GPos);
    auto it = GUITable.find(key);
    if (it == GUITable.end()) {
        GridgroupLabel label;
        label.key = key;
        label.worldPos = MPos;
        label.panelPos = LabelPlacer ? LabelPlacer(MPos) : MPos;
        it = GUITable.emplace(key, std::move(label)).first;
    }
    it->second.text = LabelText(id);
    // The pointer leads into GUITable and is valid only until that label is removed.
    if (LabelChanged) LabelChanged(key, &it->second);
}

void MapEditorUtils::ClearGridgroupUI(Vector2Int GPos) {
    auto key = LabelKey(GPos);
    // The callback runs only if a label was really there, so clearing an unlabelled cell is
    // silent.
    if (GUITable.erase(key) && LabelChanged) LabelChanged(key, nullptr);
}

void MapEditorUtils::RemoveAllGridgroupUI() {
    // The callbacks run while the table is being walked, so a handler must not add or remove
    // labels here.
    if (LabelChanged)
        for (auto& [key, label] : GUITable) LabelChanged(key, nullptr);
    GUITable.clear();
}

}  // namespace MapEditor::Sys
