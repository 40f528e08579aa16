/*
 * Runs map editor commands given as words against one editor scene and prints what each of them
 * changed. The constructor sets up the editor's global settings, the consoles and the game tables;
 * after that, Run parses one command, checks its input and drives the scene's map or store. Cell
 * edits are reported by comparing a Snapshot from before the command with one from after it. A
 * refused command throws CommandError, and dirty_ carries the unsaved state from one command to
 * the next. The editor settings and log handlers are process-wide, so two sessions at once would
 * share them.
 */
#include "tools/mapedit/Session.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include <nlohmann/json.hpp>

#include "engine/Debug.h"
#include "game/GameConst.h"
#include "lite/Log.h"
#include "lite/FileIO.h"
#include "lite/JsonText.h"
#include "res/DevelopAssetSource.h"
#include "res/ResManager.h"
#include "tools/mapeditor/CreateCSV.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapEditorScene.h"
#include "tools/mapeditor/MapEditorUtils.h"
#include "tools/mapeditor/MapManager.h"
#include "tools/mapeditor/SceneDataManager.h"

namespace fs = std::filesystem;
using MapEditor::Sys::MapEditorConst;
using MapEditor::Sys::MapEditorUtils;
using Tarvo::Tools::MapEditor::Grid;
using Tarvo::Tools::MapEditor::MapManager;
using Tarvo::Tools::MapEditor::SceneDataManager;

namespace MapEdit {

namespace {

// A text as a JSON string; bytes that are no UTF-8 show as U+FFFD.
std::string Quoted(const std::string& s) {
    // The library's default handler throws on invalid UTF-8, which would turn printing a name into
    // a failure. The indent of -1 keeps the text on one line.
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Or(const std::string& s) { return s.empty() ? "none" : s; }

// A side of 0 is a real value, grass with no edge set, and prints as "0"; only negative numbers
// read as none.
std::string SideText(int32_t side) { return side < 0 ? "none" : std::to_string(side); }

void RequireWholeNumber(const std::string& what, const std::string& s) {
    if (!MapEditorUtils::StrictInt(s)) throw CommandError(what + " must be a whole number, not " + Quoted(s));
}

// An id of a game table, when that table was found (tables that are not there refuse nothing).
void RequireRow(const Vantor::Data::CSVData& table, const std::string& tableName, const std::string& what,
                const std::string& id) {
    // Comes before std::stoi, which would throw its own exception on "abc" and read "12ab" as 12.
    RequireWholeNumber(what, id);
    if (table.Length() <= 0) return;
    if (!MapEditorUtils::FindRowByID(table, std::stoi(id)))
        throw CommandError(what + " " + id + " is not in the table " + tableName);
}

// Keeps a reference to the stream, so the stream must live as long as this appender is installed.
class StreamAppender : public Vantor::Sys::ILogAppender {
public:
    explicit StreamAppender(std::ostream& err) : err_(err) {}
    void Record(Vantor::Sys::LogType type, std::string_view msg, const Vantor::Sys::Exception* ex) override {
        // Every type other than Error is marked as Info. Both marks are eight characters wide, so
        // the messages line up.
        err_ << (type == Vantor::Sys::LogType::Error ? "[Error] " : "[Info]  ") << msg;
        if (ex) err_ << "\n" << ex->Message();
        err_ << "\n";
    }

private:
    std::ostream& err_;
};

// Sends both the script-side log and the engine console to one stream, or silences both when err
// is null. Each call replaces the handlers set by the one before, for the whole process.
void ConsoleTo(std::ostream* err) {
    if (!err) {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        Engine::Debug::SetHandler([](Engine::LogSeverity, std::string_view) {});
        return;
    }
    Vantor::Sys::Log::SetAppender(std::make_shared<StreamAppender>(*err));
    Engine::Debug::SetHandler([err](Engine::LogSeverity s, std::string_view t) {
        *err << (s == Engine::LogSeverity::Error ? "[Error] " : "[Info]  ") << t << "\n";
    });
}

// Whether a map file has an item anchor (a cell with an item and "ItemWeight" 1).
bool HasItems(const Tarvo::Tools::MapEditor::MapFileContent& content) {
    return std::any_of(content.cells.begin(), content.cells.end(),
                       [](const auto& c) { return c.itemWeight == 1 && !c.itemState.empty(); });
}

}  // namespace

Session::Session(const Folders& folders, std::ostream& out, std::ostream& err) : out_(out), err_(err) {
    Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::Info;
    // Reset goes first, so that the paths set after it are kept.
    MapEditorConst::Reset();
    MapEditorConst::AssetsPath = folders.assets;
    MapEditorScene::Options options;
    options.assetsPath = folders.assets;
    options.startEngine = false;
    scene_ = std::make_unique<MapEditorScene>(options);
    // The asset folder's tables are looked for only when no table folder replaces them.
    const bool assetTables = folders.tables.empty() && fs::is_directory(folders.assets);
    // Start is muted unless the asset folder is meant to supply the tables; otherwise its messages
    // about missing tables would mislead. The console comes back right after it.
    ConsoleTo(assetTables ? &err_ : nullptr);
    scene_->Start();
    ConsoleTo(&err_);
    if (!folders.tables.empty()) {
        // All the folders are checked before the resource manager is replaced.
        for (auto& t : folders.tables)
            if (!fs::is_directory(t)) throw CommandError("table folder not found: " + t);
        auto source = std::make_shared<Vantor::Kandu::Res::Source::DevelopAssetSource>(folders.tables);
        Zelk::Tarvo::Game::GameConst::Res = std::make_shared<Vantor::Kandu::Res::ResManager>(source);
        // Read after Start, so these tables replace whatever Start left in the shared settings.
        MapEditorConst::ItemsData = MapEditorUtils::GetData("10_item");
        MapEditorConst::GridsData = MapEditorUtils::GetData("13_block");
    }
    if (MapEditorConst::ItemsData.Length() <= 0 && MapEditorConst::GridsData.Length() <= 0)
        err_ << "mapedit: note: no game tables (10_item, 13_block) found; items cannot be placed (give --tables DIR)\n";
    if (!folders.saves.empty()) MapEditorConst::SaveFolderPath = folders.saves;
    // Read back after the override above, so the session's own checks look in the same folder as
    // the editor's file code.
    saveFolder_ = MapEditorConst::SaveFolder();
    exportFolder_ = !folders.exportFolder.empty() ? folders.exportFolder : folders.assets + "/Tools/MapEditor/Export";
}

// Defined here, where MapEditorScene is a complete type, which deleting scene_ requires.
Session::~Session() = default;

std::string Session::CommandHelp() {
    return "Commands (several may follow each other, separated by a ';' word, or one per line of --script):\n"
           "  new ID NAME WIDTH HEIGHT     a new map (not yet saved)\n"
           "  open ID                      opens a saved map\n"
           "  expand WIDTH HEIGHT          grows the open map (rows on top, columns on the right)\n"
           "  paint X Y GROUND [--to X2 Y2]  paints ground on a cell or a rectangle of cells\n"
           "  group X Y GROUP [--to X2 Y2]   assigns a grid group\n"
           "  item X Y ITEM                places an item with (X, Y) as its anchor\n"
           "  clear X Y ground|group|item [--to X2 Y2]  clears one layer\n"
           "  picture NAME X Y WIDTH HEIGHT  adds a picture overlay (or: picture --remove INDEX)\n"
           "  undo [N], redo [N]           undoes or redoes the last N edits (1)\n"
           "  save                         writes the open map's file\n"
           "  list [--cells]               the maps of the save folder, or the open map's cells\n"
           "  export [--out DIR]           writes the game's tables of every saved map\n";
}

// Prints only when there is both an unsaved change and an open map. It takes the id from the
// current map data and leaves dirty_ as it is.
void Session::NoteUnsaved(const char* what) {
    if (!dirty_ || !scene_->Map().HasMap()) return;
    err_ << "mapedit: note: the edits of map " << scene_->Map().mapData.mapID << " were not saved (" << what << ")\n";
}

void Session::RequireMap() const {
    if (!scene_->Map().HasMap()) throw CommandError("no map is open (use new or open first)");
}

// Cells count from 0, so on a 10x8 map (9,7) is the last cell and (10,0) is refused. Call
// RequireMap first, as the size comes from the open map.
void Session::RequireCell(int32_t x, int32_t y) const {
    const auto& d = scene_->Map().mapData;
    if (x < 0 || y < 0 || x >= d.mapWidth || y >= d.mapHeight)
        throw CommandError("cell (" + std::to_string(x) + "," + std::to_string(y) + ") is outside the " +
                           std::to_string(d.mapWidth) + "x" + std::to_string(d.mapHeight) + " map");
}

// Copies the visible state of every cell, so later edits cannot alter it. Without an open map the
// snapshot stays as constructed, and pictures are not part of it.
Session::Snapshot Session::Take() const {
    Snapshot s;
    const MapManager& map = scene_->Map();
    if (!map.HasMap()) return s;
    s.width = map.mapData.mapWidth;
    s.height = map.mapData.mapHeight;
    // Both sides are widened before the multiplication, so the product is not computed in 32 bits.
    s.cells.resize(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
    for (int32_t x = 0; x < s.width; ++x)
        for (int32_t y = 0; y < s.height; ++y) {
            const Grid* g = map.GetGrid(x, y);
            if (!g) continue;
            // Cells are stored column by column: with a height of 8, cell (2,3) is at 2 * 8 + 3 =
            // 19. Every reader of a snapshot must use the same formula with that snapshot's own
            // height.
            CellView& c = s.cells[static_cast<size_t>(x) * s.height + y];
            c.ground = g->tileState;
            c.group = g->gridGroupState;
            c.item = g->itemState;
            if (g->grass) {
                const auto& e = g->grass->edges;
                // Packs the four edges into one number, edge 0 as the highest bit: edges 0 and 2
                // give 8 + 2 = 10. A cell without grass keeps the default side.
                c.side = (e[0] ? 8 : 0) + (e[1] ? 4 : 0) + (e[2] ? 2 : 0) + (e[3] ? 1 : 0);
            }
        }
    return s;
}

// Prints one line for each changed layer but counts cells, so a cell whose ground and side both
// change gives two lines and adds 1. It walks the size of the later snapshot.
size_t Session::PrintChanges(const Snapshot& before, const Snapshot& after) {
    size_t changed = 0;
    const CellView none;
    for (int32_t x = 0; x < after.width; ++x)
        for (int32_t y = 0; y < after.height; ++y) {
            // A cell beyond the earlier size is compared with a blank one. The heights may differ,
            // so each side has its own index: growing from 4x4 to 4x6 moves cell (1,2) from 6 to
            // 8.
            const CellView& b = x < before.width && y < before.height
                                    ? before.cells[static_cast<size_t>(x) * before.height + y]
                                    : none;
            const CellView& a = after.cells[static_cast<size_t>(x) * after.height + y];
            if (a == b) continue;
            ++changed;
            const std::string at = "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
            if (a.ground != b.ground) out_ << at << "ground: " << Or(b.ground) << " -> " << Or(a.ground) << "\n";
            if (a.side != b.side) out_ << at << "side: " << SideText(b.side) << " -> " << SideText(a.side) << "\n";
            if (a.group != b.group) out_ << at << "group: " << Or(b.group) << " -> " << Or(a.group) << "\n";
            if (a.item != b.item) out_ << at << "item: " << Or(b.item) << " -> " << Or(a.item) << "\n";
        }
    return changed;
}

void Session::PrintHeader() {
    const auto& d = scene_->Map().mapData;
    out_ << "map " << d.mapID << " " << Quoted(d.mapName) << " " << d.mapWidth << "x" << d.mapHeight << "\n";
}

// Clicks one brush over a cell or a rectangle. Both corners are checked before the first click, so
// every cell between them is on the map and a refusal changes nothing.
void Session::Brush(const std::string& brush, int32_t x, int32_t y, std::optional<std::pair<int32_t, int32_t>> to) {
    RequireMap();
    RequireCell(x, y);
    int32_t x2 = x, y2 = y;
    if (to) {
        std::tie(x2, y2) = *to;
        RequireCell(x2, y2);
    }
    MapManager& map = scene_->Map();
    MapEditorConst::SetCurrentBrush(brush);
    // The corners may come in any order: (5,2) with --to 3 4 covers x 3 to 5 and y 2 to 4, nine
    // cells.
    for (int32_t i = std::min(x, x2); i <= std::max(x, x2); ++i)
        for (int32_t j = std::min(y, y2); j <= std::max(y, y2); ++j) map.ClickGrid(*map.GetGrid(i, j), true, true);
    // The brush is a shared editor setting, so it is put back to empty for whatever clicks next.
    MapEditorConst::SetCurrentBrush(MapEditorConst::Brush_Type_Empty);
}

// Runs one command. False means "quit"; true means go on, also for an empty word list. Refusals
// leave as CommandError, and words that do not fit the grammar as the parser's own exceptions, so
// the caller has to catch both.
bool Session::Run(const std::vector<std::string>& words) {
    if (words.empty()) return true;
    MapManager& map = scene_->Map();

    CLI::App app("mapedit command", "mapedit");
    // Exactly one command per call.
    app.require_subcommand(1, 1);
    // Removed before the subcommands are added, because they take over their parent's help flag.
    app.set_help_flag();  // "help" is a command of its own

    // The commands share these variables, which works because only one command is parsed per call.
    // They are locals, so a count or a corner from an earlier command never carries over.
    int32_t id = 0, width = 0, height = 0, x = 0, y = 0, count = 1, removeIndex = -1;
    float px = 0, py = 0, pw = 0, ph = 0;
    std::string name, value, layer, outDir;
    std::vector<int32_t> to;
    bool cells = false;

    auto* cNew = app.add_subcommand("new", "a new map");
    cNew->add_option("ID", id)->required();
    cNew->add_option("NAME", name)->required();
    cNew->add_option("WIDTH", width)->required();
    cNew->add_option("HEIGHT", height)->required();
    auto* cOpen = app.add_subcommand("open", "opens a saved map");
    cOpen->add_option("ID", id)->required();
    auto* cExpand = app.add_subcommand("expand", "grows the open map");
    cExpand->add_option("WIDTH", width)->required();
    cExpand->add_option("HEIGHT", height)->required();
    // The last operand stays text: it is an id for paint and item, a number for group and a layer
    // name for clear, and each branch checks it in its own way.
    auto cell = [&](CLI::App* c, const char* what) {
        c->add_option("X", x)->required();
        c->add_option("Y", y)->required();
        c->add_option(what, value)->required();
    };
    auto* cPaint = app.add_subcommand("paint", "paints ground");
    cell(cPaint, "GROUND");
    // With exactly two values expected, the vector ends up either empty or with both coordinates.
    cPaint->add_option("--to", to, "the opposite corner of a rectangle")->expected(2);
    auto* cGroup = app.add_subcommand("group", "assigns a grid group");
    cell(cGroup, "GROUP");
    cGroup->add_option("--to", to, "the opposite corner of a rectangle")->expected(2);
    auto* cItem = app.add_subcommand("item", "places an item");
    cell(cItem, "ITEM");
    auto* cClear = app.add_subcommand("clear", "clears one layer");
    cell(cClear, "LAYER");
    cClear->add_option("--to", to, "the opposite corner of a rectangle")->expected(2);
    auto* cPicture = app.add_subcommand("picture", "adds or removes a picture overlay");
    // Not required here, because --remove is used without them; the branch below checks them when
    // a picture is added.
    cPicture->add_option("NAME", name);
    cPicture->add_option("X", px);
    cPicture->add_option("Y", py);
    cPicture->add_option("WIDTH", pw);
    cPicture->add_option("HEIGHT", ph);
    cPicture->add_option("--remove", removeIndex, "removes the picture of that index");
    auto* cUndo = app.add_subcommand("undo", "undoes edits");
    cUndo->add_option("N", count)->check(CLI::PositiveNumber);
    auto* cRedo = app.add_subcommand("redo", "redoes edits");
    cRedo->add_option("N", count)->check(CLI::PositiveNumber);
    auto* cSave = app.add_subcommand("save", "writes the open map's file");
    auto* cList = app.add_subcommand("list", "lists the saved maps");
    cList->add_flag("--cells", cells, "the open map's cells instead");
    auto* cExport = app.add_subcommand("export", "writes the game's tables");
    cExport->add_option("--out", outDir, "the export folder");
    auto* cQuit = app.add_subcommand("quit", "ends a script");
    auto* cHelp = app.add_subcommand("help", "the command list");

    // This overload of parse takes its arguments from the back of the vector, so the words go in
    // reversed.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    app.parse(reversed);

    if (cHelp->parsed()) {
        out_ << CommandHelp();
        return true;
    }
    if (cQuit->parsed()) return false;

    // Taken before any branch touches the map. Help and quit have already returned, so they do
    // without it.
    const Snapshot before = Take();
    // For edits that show in cells: reports them and raises dirty_ only when at least one cell
    // differs. It never lowers the flag, so earlier unsaved edits still count.
    auto changes = [&] {
        if (PrintChanges(before, Take()) == 0) out_ << "no change\n";
        else dirty_ = true;
    };

    if (cNew->parsed()) {
        // The save folder need not exist yet; then no id is taken. All these checks come before
        // CreateMap, so a refusal leaves the open map alone.
        if (fs::is_directory(saveFolder_) && SceneDataManager::IsExistMap(std::to_string(id)))
            throw CommandError("map " + std::to_string(id) + " exists already in " + saveFolder_ +
                               " (open it, or choose another id)");
        if (name.empty()) throw CommandError("the map needs a name");
        if (width < 1 || height < 1 || width > MapEditorConst::MaxMapSide || height > MapEditorConst::MaxMapSide)
            throw CommandError("the size " + std::to_string(width) + "x" + std::to_string(height) +
                               " is refused (each side from 1 to " + std::to_string(MapEditorConst::MaxMapSide) + ")");
        // Has to run before CreateMap, which replaces the map data that the note takes its id
        // from.
        NoteUnsaved("replaced by the new map");
        if (!map.CreateMap(width, height, id, name)) throw CommandError("the map could not be made (see the line above)");
        MapEditorConst::CurrentMapID = id;
        dirty_ = true;  // a new map is not saved yet
        PrintHeader();
    } else if (cOpen->parsed()) {
        if (!fs::is_directory(saveFolder_) || !SceneDataManager::IsExistMap(std::to_string(id)))
            throw CommandError("map " + std::to_string(id) + " is not in " + saveFolder_);
        // Items are placed again from the item table: without it they would be lost.
        auto content = SceneDataManager::ReadMapFile(id);
        // Refused before OpenMap runs, so the current map stays open. Unreadable content passes
        // here and is refused below.
        if (content && HasItems(*content) && MapEditorConst::ItemsData.Length() <= 0)
            throw CommandError("map " + std::to_string(id) +
                               " has items and there is no item table to place them with (give --tables DIR)");
        const bool wasDirty = dirty_;
        if (!content || !scene_->Store().OpenMap(id, *content))
            throw CommandError("map " + std::to_string(id) + " cannot be opened (see the lines above)");
        dirty_ = wasDirty;
        NoteUnsaved("replaced by the opened map");
        dirty_ = false;
        PrintHeader();
    } else if (cExpand->parsed()) {
        RequireMap();
        // Neither side may shrink: from 20x10, 25x8 is refused although the width grows. An equal
        // size passes on to ExpandMap.
        if (width < map.mapData.mapWidth || height < map.mapData.mapHeight)
            throw CommandError("a map only grows: " + std::to_string(width) + "x" + std::to_string(height) +
                               " is smaller than " + std::to_string(map.mapData.mapWidth) + "x" +
                               std::to_string(map.mapData.mapHeight));
        if (!map.ExpandMap(width, height))
            throw CommandError("the size " + std::to_string(width) + "x" + std::to_string(height) + " is refused");
        // Set directly, as changes() would see no difference in new cells that are still blank.
        dirty_ = true;
        PrintHeader();
    } else if (cPaint->parsed() || cGroup->parsed() || cClear->parsed()) {
        std::optional<std::pair<int32_t, int32_t>> corner;
        if (to.size() == 2) corner = std::make_pair(to[0], to[1]);
        std::string brush;
        if (cPaint->parsed()) {
            // The brush name carries the id, so ground 3 becomes "grid_3". A group has no table
            // here and only has to be a whole number.
            RequireRow(MapEditorConst::GridsData, "13_block", "ground", value);
            brush = "grid_" + value;
        } else if (cGroup->parsed()) {
            RequireWholeNumber("group", value);
            brush = "gridgroup_" + value;
        } else {
            // The position is the number in the brush name, so "item" gives "clear_2"; reordering
            // the array would clear the wrong layer.
            static const char* layers[] = {"ground", "group", "item"};
            auto it = std::find(std::begin(layers), std::end(layers), value);
            if (it == std::end(layers)) throw CommandError("clear takes ground, group or item, not " + Quoted(value));
            brush = "clear_" + std::to_string(it - std::begin(layers));
        }
        Brush(brush, x, y, corner);
        changes();
    } else if (cItem->parsed()) {
        RequireMap();
        RequireCell(x, y);
        RequireRow(MapEditorConst::ItemsData, "10_item", "item", value);
        Brush("item_" + value, x, y, std::nullopt);
        // Clicking returns no result that Brush passes on, so success is read back from the anchor
        // cell. An item that already stood there passes too.
        if (map.GetGrid(x, y)->itemState != value)
            throw CommandError("item " + value + " cannot be placed at (" + std::to_string(x) + "," +
                               std::to_string(y) + ") (see the line above)");
        changes();
    } else if (cPicture->parsed()) {
        RequireMap();
        if (removeIndex >= 0) {
            auto& pics = map.pictures;
            if (static_cast<size_t>(removeIndex) >= pics.size())
                throw CommandError("there is no picture " + std::to_string(removeIndex) + " (the map has " +
                                   std::to_string(pics.size()) + ")");
            // The name is printed before the erase destroys the picture. Later pictures move down
            // by one, so after removing 1 the old picture 2 is reached as 1.
            out_ << "picture " << removeIndex << " removed: " << Quoted(pics[removeIndex]->Name()) << "\n";
            pics.erase(pics.begin() + removeIndex);
            // Pictures are not in the snapshot, so the flag is set here instead of through
            // changes().
            dirty_ = true;
        } else {
            if (name.empty()) throw CommandError("picture needs NAME X Y WIDTH HEIGHT (or --remove INDEX)");
            // The finite test is needed beside the size test, because NaN <= 0 is false and NaN
            // would slip through.
            if (!(std::isfinite(px) && std::isfinite(py) && std::isfinite(pw) && std::isfinite(ph)) || pw <= 0 || ph <= 0)
                throw CommandError("a picture needs a finite position and a size above 0");
            nlohmann::json j{{"Name", name}, {"PicturePosX", px}, {"PicturePosY", py}, {"PictureWidth", pw},
                             {"PictureHeight", ph}};
            map.CreatePicture(name, &j);
            out_ << "picture " << map.pictures.size() - 1 << " added: " << Quoted(name) << "\n";
            dirty_ = true;
        }
    } else if (cUndo->parsed() || cRedo->parsed()) {
        RequireMap();
        const bool undo = cUndo->parsed();
        int32_t done = 0;
        // Stops early when the history runs out: "undo 5" with two edits prints "undone: 2". The
        // cell report then shows the net difference of all the steps.
        for (; done < count; ++done) {
            const size_t n = undo ? map.commandMsg.UndoCount() : map.commandMsg.RedoCount();
            if (n == 0) break;
            undo ? map.Undo() : map.Redo();
        }
        if (done == 0) {
            out_ << (undo ? "nothing to undo\n" : "nothing to redo\n");
        } else {
            out_ << (undo ? "undone: " : "redone: ") << done << "\n";
            changes();
        }
    } else if (cSave->parsed()) {
        RequireMap();
        if (!map.Save()) throw CommandError("map " + std::to_string(map.mapData.mapID) + " was not saved (see the line above)");
        // Reached only after a successful save; a failed one leaves the edits marked as unsaved.
        dirty_ = false;
        out_ << "saved " << map.SavePath() << "\n";
    } else if (cList->parsed()) {
        if (cells) {
            RequireMap();
            const Snapshot s = Take();
            for (int32_t i = 0; i < s.width; ++i)
                for (int32_t j = 0; j < s.height; ++j) {
                    const CellView& c = s.cells[static_cast<size_t>(i) * s.height + j];
                    // Blank cells are left out, so an untouched map prints nothing.
                    if (c == CellView{}) continue;
                    out_ << "(" << i << "," << j << ") ground " << Or(c.ground) << ", side " << SideText(c.side)
                         << ", group " << Or(c.group) << ", item " << Or(c.item) << "\n";
                }
        } else {
            auto ids = SceneDataManager::GetAllMaps(saveFolder_);
            if (!ids) throw CommandError("no maps in " + saveFolder_ + " (see the line above)");
            // Sorted by number, so 9 comes before 10.
            std::sort(ids->begin(), ids->end());
            for (int32_t m : *ids) {
                auto header = SceneDataManager::ReadMapDataByJson(m);
                // A map that cannot be read gets its own line and the listing goes on.
                if (!header) {
                    out_ << m << " (unreadable)\n";
                    continue;
                }
                out_ << m << " " << Quoted(header->mapName) << " " << header->mapWidth << "x" << header->mapHeight << "\n";
            }
        }
    } else if (cExport->parsed()) {
        // --out holds for this command only; exportFolder_ stays as it is. The source is the save
        // folder, not the open map.
        const std::string folder = outDir.empty() ? exportFolder_ : outDir;
        CreateCSV::SetFolders(saveFolder_, folder);
        if (!CreateCSV::CreateCSVFiles())
            throw CommandError("nothing exported; " + folder + " is as it was (see the lines above)");
        std::vector<std::string> files;
        for (auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to keep the output
        // steady.
        std::sort(files.begin(), files.end());
        out_ << "exported to " << folder << ":";
        for (auto& f : files) out_ << " " << f;
        out_ << "\n";
    }
    return true;
}

// Splits a line into words as a shell roughly would: quotes group, a backslash takes the next
// character literally, and # at the start of a word ends the line. So new 3 "Iron Gate" 20 10 #
// draft gives new, 3, Iron Gate, 20 and 10.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string cur;
    // Kept apart from cur being empty, so that "" still yields an empty word.
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            // Inside double quotes a backslash escapes the next character; inside single quotes it
            // is an ordinary one. The closing quote does not end the word, so "a b"c is one word.
            if (c == quote) quote = 0;
            else if (c == '\\' && quote == '"' && i + 1 < line.size()) cur += line[++i];
            else cur += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            cur += line[++i];
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord) words.push_back(std::move(cur));
            // Needed after the move, which leaves the string valid but with unspecified content.
            cur.clear();
            inWord = false;
        } else if (c == '#' && !inWord) {
            break;
        } else {
            cur += c;
            inWord = true;
        }
    }
    if (quote) throw CommandError(std::string("unclosed ") + quote + " in: " + line);
    // The last word has no blank after it to push it.
    if (inWord) words.push_back(std::move(cur));
    return words;
}

}  // namespace MapEdit
