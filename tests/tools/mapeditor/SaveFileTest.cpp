// The map's save file: its exact text, the round trip, the store's listing, failed
// writes and untrusted files.
#include <gtest/gtest.h>

#include <filesystem>

#include "EditorFixture.h"
#include "engine/Debug.h"
#include "entity/GameEntity.h"
#include "lite/MsgData.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "game/GameUtils.h"
#include "tools/mapeditor/MapJson.h"

using namespace Tarvo::Tools::MapEditor;
using MapEditor::Sys::MapEditorConst;
using VantorTest::EditorFixture;
using VantorTest::LogCapture;
using VantorTest::ReadFile;
using VantorTest::WriteFile;
namespace fs = std::filesystem;

namespace {

// Joins the console's lines into one text for searching and drops the severity. The handler points
// at this object and is cleared at its end, so one capture at a time may live.
struct ConsoleCapture {
    ConsoleCapture() {
        Engine::Debug::SetHandler([this](Engine::LogSeverity, std::string_view t) { text += std::string(t) + "\n"; });
    }
    ~ConsoleCapture() { Engine::Debug::SetHandler(nullptr); }
    std::string text;
};

// Key order, indentation and number form are all part of the check. Floats are widened to double
// and written with 15 significant digits, so 1.92f becomes 1.91999995708466 and 1e20 becomes
// 1.00000002004088E+20. Some keys depend on content: the four edge flags appear with a tile,
// ItemState with an item and GridGroupType with a known group.
const char* kGolden = R"({
    "Grids": [
        {
            "ID": 0,
            "MPosX": 0,
            "MPosY": 0,
            "GPosX": 0,
            "GPosY": 0,
            "ItemState": "1001",
            "GridGroupState": "100101",
            "TileState": "",
            "ItemWeight": 1,
            "GridGroupType": 2
        },
        {
            "ID": 1,
            "MPosX": 1.91999995708466,
            "MPosY": 0.419999986886978,
            "GPosX": 1,
            "GPosY": 0,
            "UpState": true,
            "RightState": true,
            "ButtomState": true,
            "LeftState": true,
            "GridGroupState": "",
            "TileState": "5",
            "ItemWeight": 0
        }
    ],
    "ID": 7,
    "Name": "小 \"map\"",
    "MapHeight": 1,
    "MapWidth": 2,
    "CenterX": 2.5,
    "CenterY": -0.829999983310699,
    "CameraMaxX": 10,
    "CameraMaxY": 10,
    "CameraMinX": -10,
    "CameraMinY": -10,
    "Pictures": [
        {
            "Name": "bg",
            "PicturePosX": 2.5,
            "PicturePosY": -1,
            "PictureWidth": 100,
            "PictureHeight": 1.00000002004088E+20
        }
    ]
})";

}  // namespace

class SaveFile : public EditorFixture {
protected:
    // The folder ends with its separator, so file names are appended directly.
    std::string SaveDir() { return MapEditorConst::SaveFolder(); }
    // A map with every kind of content: grounds side by side, a 2 x 2 item, groups
    // (one unknown to the table, one "0"), a picture.
    void RichMap() {
        // The map is 4 x 3 with id 3, hence the file 3.save. The 2 x 2 item at (2, 1) reaches (3,
        // 2), so it just fits and shares that cell with a ground tile.
        ASSERT_TRUE(map().CreateMap(4, 3, 3, "rich"));
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {3, 2}}) Brush("grid_5", x, y);
        Brush("grid_6", 2, 0);
        Brush("item_1002", 2, 1);
        Brush("item_1001", 0, 2);
        Brush("gridgroup_100102", 1, 1);
        Brush("gridgroup_999", 3, 0);
        Brush("gridgroup_0", 0, 1);
        // The picture record uses the same keys as the save file, so it enters the map as a loaded
        // picture would.
        nlohmann::json pic = {{"Name", "cloud"}, {"PicturePosX", 1.25}, {"PicturePosY", 3}, {"PictureWidth", 64}, {"PictureHeight", 32}};
        map().CreatePicture("cloud", &pic);
    }
};

// Covers the cases where text output tends to differ: a non-ASCII name with quotes in it, floats
// without an exact decimal form, a negative value and one large enough to need an exponent.
TEST_F(SaveFile, GoldenTextOfASmallMap) {
    ASSERT_TRUE(map().CreateMap(2, 1, 7, "小 \"map\""));
    map().mapData.CenterX = 2.5f;
    map().mapData.CenterY = -0.83f;
    Brush("item_1001", 0, 0);
    Brush("gridgroup_100101", 0, 0);
    Brush("grid_5", 1, 0);
    nlohmann::json pic = {{"Name", "bg"}, {"PicturePosX", 2.5}, {"PicturePosY", -1}, {"PictureWidth", 100}, {"PictureHeight", 1e20}};
    map().CreatePicture("bg", &pic);
    ASSERT_TRUE(map().Save());
    auto bytes = ReadFile(SaveDir() + "7.save");
    EXPECT_EQ(bytes, kGolden);
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // Python's strict reader takes it (it refuses a byte-order mark), its values narrow back
    // to the floats, and its own indented form of the same values is the same text.
    if (!VantorTest::HasTool("python3")) GTEST_SKIP() << "python3 is missing";
    // The pack and unpack pair narrows the value to 32 bits, which shows that 15 digits are enough
    // to get the same float back. ensure_ascii=False keeps the name's letters unescaped, and E+ is
    // replaced because Python writes exponents with a small e.
    auto r = VantorTest::RunCommand(
        "python3 -c \"import json,struct,sys\n"
        "t=open(sys.argv[1],encoding='utf-8').read()\n"
        "d=json.loads(t)\n"
        "f=struct.unpack('f',struct.pack('f',d['Grids'][1]['MPosX']))[0]\n"
        "print(repr(f)==repr(struct.unpack('f',struct.pack('f',1.92))[0]))\n"
        "print(json.dumps(d,indent=4,ensure_ascii=False)==t.replace('E+','e+'))\" " +
        SaveDir() + "7.save");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "True\nTrue\n");
}

// None of the nine cells has content, so none is written. The Pictures key is left out entirely,
// while Grids stays as an empty array on one line.
TEST_F(SaveFile, NewMapWithoutPaintingHasEmptyGridsAndNoPictures) {
    ASSERT_TRUE(map().CreateMap(3, 3, 4, "empty"));
    auto j = nlohmann::json::parse(map().ToText());
    EXPECT_EQ(j["Grids"], nlohmann::json::array());
    EXPECT_FALSE(j.contains("Pictures"));
    EXPECT_NE(map().ToText().find("\"Grids\": [],\n"), std::string::npos);
}

// Any difference between what is written and what is read back shows up as a changed byte in the
// second save. The detour through map 8 makes sure that nothing of map 3 survives in memory.
TEST_F(SaveFile, SaveLoadSaveIsByteIdentical) {
    RichMap();
    ASSERT_TRUE(map().Save());
    auto first = ReadFile(SaveDir() + "3.save");
    // The file's fast writer and the document give the same text.
    EXPECT_EQ(MapJson::Dump(map().ToJson()), first);
    ASSERT_TRUE(map().CreateMap(2, 2, 8, "other"));
    ASSERT_TRUE(scene->Store().OpenMap(3));
    EXPECT_EQ(map().mapData.mapName, "rich");
    EXPECT_EQ(cell(3, 1).itemState, "1002");  // covered cell: its id again through the anchor
    EXPECT_TRUE(cell(2, 1).itemPicture);
    // The right neighbour has ground 6 and the upper and left ones ground 5, so just the bottom
    // edge, at the map's border, is shown.
    EXPECT_EQ(cell(1, 0).grass->edges, (std::array<bool, 4>{false, false, true, false}));
    ASSERT_TRUE(map().Save());
    EXPECT_EQ(ReadFile(SaveDir() + "3.save"), first);
    // Opening through the document reader gives the same map.
    ASSERT_TRUE(map().JsonInit(*SceneDataManager::GetJsonDataByID(3)));
    EXPECT_EQ(map().ToText(), first);
    auto j = nlohmann::json::parse(first);
    for (auto& g : j["Grids"]) {
        // The table has no row for group 999, so its type is left out; the id itself is kept and
        // survives the round trip.
        if (g["GridGroupState"] == "999") {
            EXPECT_FALSE(g.contains("GridGroupType"));
        }
        // (3, 1) is covered by the item anchored at (2, 1). The item's id is stored at the anchor
        // alone, and loading fills the covered cells from there.
        if (g["GPosX"] == 3 && g["GPosY"] == 1) {
            EXPECT_FALSE(g.contains("ItemState"));
            EXPECT_EQ(g["ItemWeight"], 0);
        }
    }
}

// The flags must come from the tiles and not from what is visible, or saving with the grids hidden
// would lose them.
TEST_F(SaveFile, HiddenCellsKeepTheirEdgeFlags) {
    RichMap();
    auto shown = map().ToText();
    map().ShowOrHideGrids(false);
    EXPECT_EQ(map().ToText(), shown);
    EXPECT_NE(shown.find("\"UpState\": true"), std::string::npos);
}

// Two failures at different stages: first the folder cannot be written to, then the finished file
// cannot take its name. After either one the undo stack must remain, since it is cleared by a
// successful save alone.
TEST_F(SaveFile, AFailedWriteReportsFailureAndKeepsTheStacksAndTheOldFile) {
    RichMap();
    ASSERT_TRUE(map().Save());
    auto old = ReadFile(SaveDir() + "3.save");
    Brush("grid_6", 3, 2);
    // RichMap records several commands, but the save above cleared them, so the one counted here
    // is the last brush.
    ASSERT_EQ(map().commandMsg.UndoCount(), 1u);
    // The save folder turned into a file: nothing can be written below it.
    fs::rename(SaveDir(), dir / "moved");
    WriteFile(dir / "Tools/MapEditor/Save", "x");
    {
        LogCapture log;
        EXPECT_FALSE(map().Save());
        EXPECT_TRUE(log.Contains("Write text file error : "));
    }
    EXPECT_EQ(map().commandMsg.UndoCount(), 1u);
    // The plain file must go before the folder can take its name back.
    fs::remove(dir / "Tools/MapEditor/Save");
    fs::rename(dir / "moved", SaveDir());
    // The target is a folder: the rename fails, and no temporary file is left behind.
    fs::create_directories(SaveDir() + "9.save");
    // The map id decides the file name, so id 9 aims the save at the folder 9.save.
    map().mapData.mapID = 9;
    EXPECT_FALSE(map().Save());
    EXPECT_EQ(map().commandMsg.UndoCount(), 1u);
    // Lists the folder instead of testing one name, so a leftover under any other name fails the
    // test.
    for (auto& e : fs::directory_iterator(SaveDir()))
        EXPECT_TRUE(e.path().filename() == "3.save" || e.path().filename() == "9.save") << e.path();
    EXPECT_EQ(ReadFile(SaveDir() + "3.save"), old);
    // Back on a writable name the same map saves, and now the stack is emptied.
    map().mapData.mapID = 3;
    EXPECT_TRUE(map().Save());
    EXPECT_EQ(map().commandMsg.UndoCount(), 0u);
}

TEST_F(SaveFile, OpenMapSendsItsMessageAndSetsTheId) {
    RichMap();
    ASSERT_TRUE(map().Save());
    std::vector<std::pair<int, std::string>> opened;
    MapEditorConst::MEGE->AddListener(MapEditorConst::Msg_OpenMapChange, [&](const Vantor::Msg::MsgDataPtr& m) {
        opened.emplace_back(m->GetInt("id"), m->GetString("name"));
    });
    // A label left by some other map: opening must drop "9_9" and build "1_1" from the group that
    // RichMap put on (1, 1).
    MapEditor::Sys::MapEditorUtils::CreateGridgroupUI("100999", {9, 9}, {0, 0});
    ASSERT_TRUE(scene->Store().OpenMap(3));
    EXPECT_EQ(MapEditorConst::CurrentMapID, 3);
    EXPECT_EQ(opened, (std::vector<std::pair<int, std::string>>{{3, "rich"}}));
    EXPECT_FALSE(MapEditor::Sys::MapEditorUtils::GUITable.count("9_9"));
    EXPECT_TRUE(MapEditor::Sys::MapEditorUtils::GUITable.count("1_1"));
    auto data = SceneDataManager::ReadMapDataByJson(3);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->mapID, 3);
    EXPECT_EQ(data->mapWidth, 4);
    EXPECT_TRUE(SceneDataManager::IsExistMap("3"));
    EXPECT_FALSE(SceneDataManager::IsExistMap("4"));
    // As a path this would lead to the existing 3.save, but it is not a map id and has to be
    // refused.
    EXPECT_FALSE(SceneDataManager::IsExistMap("../Save/3"));
}

// The id alone places a cell: in a map of height 2, id 3 is x = 3 / 2 = 1 and y = 3 % 2 = 1. The
// record's GPosX and GPosY of 7 and its MPosX of 99 contradict that on purpose and must be
// ignored.
TEST_F(SaveFile, CellsLoadByIdAndAFileWithoutGridsSetsOnlyTheHeader) {
    WriteFile(SaveDir() + "5.save", R"({"Grids":[{"ID":3,"MPosX":99,"GPosX":7,"GPosY":7,"TileState":"5",
        "UpState":true,"RightState":false,"ButtomState":true,"LeftState":true}],
        "ID":5,"Name":"by id","MapHeight":2,"MapWidth":2,"CameraMinX":-3,"CameraMaxX":4})");
    ASSERT_TRUE(scene->Store().OpenMap(5));
    EXPECT_EQ(cell(1, 1).tileState, "5");
    // The header alone (the map list's names): the same root, no cell records.
    auto whole = SceneDataManager::ReadMapFile(5), header = SceneDataManager::ReadMapFile(5, false);
    ASSERT_TRUE(whole && header);
    EXPECT_EQ(header->root, whole->root);
    EXPECT_TRUE(header->hasGrids);
    EXPECT_EQ(whole->cells.size(), 1u);
    EXPECT_TRUE(header->cells.empty());
    // The position is computed from the cell's place in the lattice, not taken from the file.
    EXPECT_EQ(cell(1, 1).MPos, Zelk::Tarvo::Utils::GameUtils::GPosToMPos(1, 1).xy());
    EXPECT_EQ(map().cameraRange.minX, -3);
    EXPECT_EQ(map().cameraRange.maxX, 4);
    WriteFile(SaveDir() + "6.save", R"({"ID":6,"Name":"header","MapHeight":2,"MapWidth":2})");
    ASSERT_TRUE(scene->Store().OpenMap(6));
    EXPECT_EQ(map().mapData.mapName, "header");
    // No cells are built although the header says 2 x 2, so code that walks gridList must not rely
    // on mapWidth and mapHeight alone.
    EXPECT_TRUE(map().gridList.empty());
}

// A file has to be checked in full before the open map is changed; a failure halfway through
// loading would otherwise leave a mix of both.
TEST_F(SaveFile, BadFilesLeaveTheOpenMapAsItWas) {
    RichMap();
    ASSERT_TRUE(map().Save());
    MapEditorConst::CurrentMapID = 3;
    auto before = map().ToText();
    std::string many = "{\"Grids\":[{}";  // one more empty cell than the largest map has
    // One cell stands in the opening text and the loop adds MaxMapCells more, which makes the
    // limit plus one.
    for (size_t i = 0; i < MapEditorConst::MaxMapCells; ++i) many += ",{}";
    many += "]}";
    // The cases go from unreadable text through wrong structure to well-formed files with
    // impossible values. 4294967296 is 2 to the power of 32, which would become 0 if it were cut
    // to 32 bits instead of refused.
    struct Case {
        const char* what;
        std::string text;
        const char* line;  // on the engine console or in the log
    } cases[] = {
        {"empty", "", "Read save record error : "},
        {"an array", "[]", "Json format error : "},
        {"not JSON", "{\"Grids\": [", "Json format error : "},
        {"too deep", std::string(100, '[') + std::string(100, ']'), "Json format error : "},
        {"height 0", R"({"Grids":[{"ID":0}],"ID":9,"MapHeight":0,"MapWidth":3})", "bad map size"},
        {"huge", R"({"Grids":[],"ID":9,"MapHeight":99999,"MapWidth":99999})", "bad map size"},
        {"size as text", R"({"Grids":[],"ID":9,"MapHeight":"2","MapWidth":2})", "bad map size"},
        {"id out of range", R"({"Grids":[{"ID":999}],"ID":9,"MapHeight":2,"MapWidth":2})", "id out of the map"},
        {"negative id", R"({"Grids":[{"ID":-1}],"ID":9,"MapHeight":2,"MapWidth":2})", "id out of the map"},
        {"cell not an object", R"({"Grids":[7],"ID":9,"MapHeight":2,"MapWidth":2})", "is not an object"},
        {"map id as text", R"({"Grids":[],"ID":"x","MapHeight":2,"MapWidth":2})", "map id"},
        {"map id over 32 bits", R"({"Grids":[],"ID":4294967296,"MapHeight":2,"MapWidth":2})", "map id is out of range"},
        {"more cells than any map", many, "Json format error : "},
    };
    // Each case overwrites the same 9.save and runs against the same open map, which is never
    // restored in between.
    for (auto& c : cases) {
        WriteFile(SaveDir() + "9.save", c.text);
        ConsoleCapture console;
        LogCapture log;
        EXPECT_FALSE(scene->Store().OpenMap(9)) << c.what;
        // Parse and read errors may arrive on the console or in the log, so either place counts.
        EXPECT_TRUE(console.text.find(c.line) != std::string::npos || log.Contains(c.line)) << c.what;
        // The saved text stands for the whole map: a change to any saved cell, picture or header
        // value would show here.
        EXPECT_EQ(map().ToText(), before) << c.what;
        EXPECT_EQ(MapEditorConst::CurrentMapID, 3) << c.what;
    }
    ConsoleCapture console;
    EXPECT_FALSE(scene->Store().OpenMap(404));
    EXPECT_NE(console.text.find("Read save record error : " + SaveDir() + "404.save"), std::string::npos);
}

// A missing folder and an empty one both give no result and a console line. A folder that has
// files but no saves gives a result that is an empty list, so callers must tell the two apart.
TEST_F(SaveFile, ListingTheSaveFolder) {
    {
        ConsoleCapture console;
        EXPECT_FALSE(SceneDataManager::GetAllMaps((dir / "none")));
        EXPECT_NE(console.text.find("File is Not Exist :"), std::string::npos);
    }
    fs::create_directories(dir / "list");
    {
        ConsoleCapture console;
        EXPECT_FALSE(SceneDataManager::GetAllMaps(dir / "list"));
        EXPECT_NE(console.text.find("No Data in File ! "), std::string::npos);
    }
    WriteFile(dir / "list/readme.txt", "x");
    EXPECT_EQ(SceneDataManager::GetAllMaps(dir / "list"), std::vector<int32_t>{});
    for (auto n : {"10.save", "2.save", "abc.save", "1.5.save", "7.save.bak"}) WriteFile(dir / ("list/" + std::string(n)), "{}");
    LogCapture log;
    // The order is that of the file names as text, where "1.5.save" comes before "10.save" and
    // that before "2.save"; it is not numeric. "1.5.save" counts as map 1, "7.save.bak" is passed
    // over for its ending, and "abc.save" is logged and skipped without spoiling the rest.
    EXPECT_EQ(SceneDataManager::GetAllMaps(dir / "list"), (std::vector<int32_t>{1, 10, 2}));
    EXPECT_TRUE(log.Contains("Map file name is not a map id : abc.save"));
}
