// The map table exporter over map files written by hand: golden bytes of every table,
// the number texts, a second export, and an export that cannot be made.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "engine/Debug.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/mapeditor/CreateCSV.h"
#include "tools/mapeditor/MapEditorConst.h"

namespace fs = std::filesystem;

namespace {

// Every file of a folder, by name.
std::map<std::string, std::string> Files(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = VantorTest::ReadFileText(e.path());
    return out;
}

// Map 1 (4 x 2): ground 5 on (0,0), (1,0) and (1,1), ground 6 alone on (3,0); a 2 x 1
// item anchored on (0,1) that also covers (1,1); the group 100101 (type 1) on (0,0) and
// the group 999999, not in the group table, on (2,1); one picture. Map 2 has no cells
// key and an empty picture list. 3.save is no map object, abc.save has no id for a name.
const char* kMap1 = R"({"Grids":[
 {"ID":0,"MPosX":0,"MPosY":0,"GPosX":0,"GPosY":0,"UpState":true,"RightState":false,"ButtomState":true,"LeftState":true,
  "GridGroupState":"100101","TileState":"5","ItemWeight":0,"GridGroupType":"1"},
 {"ID":1,"MPosX":-0.829999983310699,"MPosY":0.980000019073486,"GPosX":0,"GPosY":1,"ItemState":"20001",
  "GridGroupState":"","TileState":"","ItemWeight":1},
 {"ID":2,"MPosX":1.91999995708466,"MPosY":0.419999986886978,"GPosX":1,"GPosY":0,"UpState":false,"RightState":true,
  "ButtomState":true,"LeftState":false,"GridGroupState":"","TileState":"5","ItemWeight":0},
 {"ID":3,"MPosX":1.08999991416931,"MPosY":1.39999997615814,"GPosX":1,"GPosY":1,"UpState":true,"RightState":true,
  "ButtomState":false,"LeftState":true,"GridGroupState":"","TileState":"5","ItemWeight":0},
 {"ID":5,"MPosX":3.00999999046326,"MPosY":1.82000005245209,"GPosX":2,"GPosY":1,"GridGroupState":"999999",
  "TileState":"","ItemWeight":0},
 {"ID":6,"MPosX":5.75999975204468,"MPosY":1.25999999046326,"GPosX":3,"GPosY":0,"UpState":true,"RightState":true,
  "ButtomState":true,"LeftState":true,"GridGroupState":"","TileState":"6","ItemWeight":0}],
 "ID":1,"Name":"Forest, \"north\"","MapHeight":2,"MapWidth":4,"CenterX":1.91999995708466,"CenterY":0.419999986886978,
 "CameraMaxX":2.5,"CameraMaxY":12345678,"CameraMinX":-10,"CameraMinY":1.23450000569574e-05,
 "Pictures":[{"Name":"bg_01","PicturePosX":1.5,"PicturePosY":-2.25,"PictureWidth":123.456001281738,"PictureHeight":64}]})";
const char* kMap2 = R"({"ID":2,"Name":"Empty","MapHeight":1,"MapWidth":1,"CenterX":0,"CenterY":0,
 "CameraMaxX":0,"CameraMaxY":0,"CameraMinX":0,"CameraMinY":0,"Pictures":[]})";

const std::string kBom = "\xEF\xBB\xBF";
const std::map<std::string, std::string> kGolden{
    {"data_scene.csv",
     kBom +
         "ID,Name,GridWidth,GridHeight,RangeMinX,RangeMinY,RangeMaxX,RangeMaxY,CenterX,CenterY\n"
         "场景,场景名称,场景宽度,场景高度,视野最小值X,视野最小值Y,视野最大值X,视野最大值Y,中心点X值,中心点Y值\n"
         "int,string,int,int,float,float,float,float,float,float\n"
         "1,\"Forest, \"\"north\"\"\",4,2,-10,1.2345E-05,2.5,1.234568E+07,1.92,0.42\n"
         "2,Empty,1,1,0,0,0,0,0,0\n"},
    {"data_map_1.csv",
     kBom +
         "ID,X,Y,Side,BlockID,GroupID,ItemID,GroupType\n"
         "模板ID,X坐标,Y坐标,边缘显示,地表ID,组ID,物品ID,组类型\n"
         "int,int,int,int,int,int,int,int\n"
         "0,0,0,11,5,100101,,1\n"
         "1,0,1,0,,,20001,\n"
         "2,1,0,6,5,,,\n"
         "3,1,1,13,5,,,\n"
         "5,2,1,0,,999999,,\n"
         "6,3,0,15,6,,,\n"},
    {"data_picture_1.csv",
     kBom +
         "ID,X,Y,Width,Height,Resource\n"
         "模板ID,X坐标,Y坐标,宽度,高度,图片资源\n"
         "int,float,float,float,float,string\n"
         "0,1.5,-2.25,123.456001281738,64,bg_01\n"},
    {"data_picture_2.csv",
     kBom +
         "ID,X,Y,Width,Height,Resource\n"
         "模板ID,X坐标,Y坐标,宽度,高度,图片资源\n"
         "int,float,float,float,float,string\n"},
};

class CreateCSVTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Debug::SetHandler([this](Engine::LogSeverity s, std::string_view t) {
            console.push_back((s == Engine::LogSeverity::Error ? "E " : "I ") + std::string(t));
        });
        saves = tmp.path() / "Save";
        out = tmp.path() / "Export";
        VantorTest::WriteFileText(saves / "1.save", kMap1);
        VantorTest::WriteFileText(saves / "2.save", kMap2);
        VantorTest::WriteFileText(saves / "3.save", "[]");
        VantorTest::WriteFileText(saves / "abc.save", kMap2);
        VantorTest::WriteFileText(saves / "readme.txt", "not a map");
        for (int id = 5; id <= 9; ++id) VantorTest::WriteFileText(saves / (std::to_string(id) + ".save"), id % 2 ? "" : "{\"Grids\":[");
        CreateCSV::SetFolders(saves.string(), out.string());
    }
    void TearDown() override { Engine::Debug::SetHandler(nullptr); }
    bool ConsoleHas(const std::string& part) const {
        for (auto& l : console)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    // Nothing but the export folder (and the save folder) beside it: no temporary folder left.
    void ExpectNoLeftovers() {
        for (auto& e : fs::directory_iterator(tmp.path()))
            EXPECT_TRUE(e.path() == saves || e.path() == out) << "left behind: " << e.path();
    }

    VantorTest::TempDir tmp;
    VantorTest::LogCapture log;
    std::vector<std::string> console;
    fs::path saves, out;
};

TEST_F(CreateCSVTest, GoldenTablesOfTheSaveFolder) {
    ASSERT_TRUE(CreateCSV::CreateCSVFiles());
    auto files = Files(out);
    EXPECT_EQ(files.size(), kGolden.size());
    for (auto& [name, bytes] : kGolden) EXPECT_EQ(files[name], bytes) << name;
    // The bad files are left out of every table, each with its console line.
    // Said in map order, whichever map's work ended first.
    std::vector<std::string> expected{"I Json format error : " + (saves / "3.save").string()};
    for (int id = 5; id <= 9; ++id)
        expected.push_back((id % 2 ? "I Read save record error : " : "I Json format error : ") +
                           (saves / (std::to_string(id) + ".save")).string());
    EXPECT_EQ(console, expected);
    EXPECT_TRUE(log.Contains("abc.save"));
    ExpectNoLeftovers();

    // Python's CSV reader sees the same cells (BOM dropped, the quoted name whole).
    auto r = VantorTest::RunCommand(
        "python3 -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')));"
        " print(len(rows), rows[3][1], rows[0][0])\" '" + (out / "data_scene.csv").string() + "'");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "5 Forest, \"north\" ID\n");
}

TEST_F(CreateCSVTest, NumberTextsAndOddValues) {
    struct Case {
        float v;
        const char* text;
    };
    for (auto [v, text] : std::initializer_list<Case>{{-10.f, "-10"},
                                                      {2.5f, "2.5"},
                                                      {1.92f, "1.92"},
                                                      {0.0001f, "0.0001"},
                                                      {0.00001f, "1E-05"},
                                                      {1234567.f, "1234567"},
                                                      {12345678.f, "1.234568E+07"},
                                                      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
                                                      {-std::numeric_limits<float>::infinity(), "-Infinity"}})
        EXPECT_EQ(CreateCSV::FloatText(v), text) << v;

    // Values as the editor reads them from the same file: flags true, 1 or "true"; a
    // number as its text; nested or missing values empty; an element that is no object
    // an empty row; a key given twice its last value.
    auto t = CreateCSV::ReadMap(R"({"Name":"n","Grids":[
        {"ID":7,"GPosX":1,"GPosY":2,"UpState":true,"RightState":1,"ButtomState":"true","LeftState":"yes",
         "TileState":5,"GridGroupState":{"x":[1]},"ItemState":1e-7,"GridGroupType":false,"Other":[[[]]]},
        3,
        {"ID":8,"ID":9,"TileState":"a,\"b\""}],
        "Pictures":{"not":"a list"},"Deep":[{"a":[1,2,{"b":3}]}]})");
    ASSERT_TRUE(t && t->map);
    EXPECT_FALSE(t->pictures);
    EXPECT_EQ(t->header, nlohmann::json::parse(R"({"Name":"n"})"));
    EXPECT_EQ(t->map->ToCSVData().substr(t->map->ToCSVData().find("int,int,int,int,int,int,int,int\n") + 32),
              "7,1,2,14,5,,1E-07,False\n"
              ",,,0,,,,\n"
              "9,,,0,\"a,\"\"b\"\"\",,,\n");
    // No map: text that is not a JSON object, or nests too deep.
    for (const std::string& bad : std::vector<std::string>{"[]", "7", "{\"Grids\":[", "", std::string(200, '[') + std::string(200, ']')})
        EXPECT_FALSE(CreateCSV::ReadMap(bad)) << bad;
    std::string deep = "{\"Grids\":[{\"ID\":" + std::string(200, '[') + std::string(200, ']') + "}]}";
    EXPECT_FALSE(CreateCSV::ReadMap(deep));
    // More rows than the largest map has cells: refused before they are all built.
    std::string many = "{\"Grids\":[{}";
    for (size_t i = 0; i < ::MapEditor::Sys::MapEditorConst::MaxMapCells; ++i) many += ",{}";
    EXPECT_FALSE(CreateCSV::ReadMap(many + "]}"));
    EXPECT_TRUE(CreateCSV::ReadMap("{\"Grids\":[{},{}]}"));
}

TEST_F(CreateCSVTest, SecondExportAndDeletedMap) {
    ASSERT_TRUE(CreateCSV::CreateCSVFiles());
    auto first = Files(out);
    VantorTest::WriteFileText(out / "stale.csv", "old");  // something of an earlier export
    ASSERT_TRUE(CreateCSV::CreateCSVFiles());
    EXPECT_EQ(Files(out), first);
    // A map deleted from the save folder loses its tables.
    fs::remove(saves / "2.save");
    ASSERT_TRUE(CreateCSV::CreateCSVFiles());
    auto after = Files(out);
    EXPECT_EQ(after.count("data_picture_2.csv"), 0u);
    EXPECT_EQ(after["data_map_1.csv"], kGolden.at("data_map_1.csv"));
    EXPECT_EQ(after["data_scene.csv"].find("2,Empty"), std::string::npos);
    ExpectNoLeftovers();
}

// A missing save folder, or one without any file, makes no export and keeps the old one.
TEST_F(CreateCSVTest, NoSaveFolderKeepsThePreviousExport) {
    ASSERT_TRUE(CreateCSV::CreateCSVFiles());
    auto before = Files(out);
    fs::remove_all(saves);
    EXPECT_FALSE(CreateCSV::CreateCSVFiles());
    EXPECT_TRUE(ConsoleHas("E File is Not Exist :" + saves.string()));
    EXPECT_EQ(Files(out), before);
    fs::create_directories(saves);
    EXPECT_FALSE(CreateCSV::CreateCSVFiles());
    EXPECT_TRUE(ConsoleHas("E No Data in File ! " + saves.string()));
    EXPECT_EQ(Files(out), before);
    EXPECT_TRUE(log.Contains("the previous export is kept"));
    fs::remove_all(saves);
    ExpectNoLeftovers();
}

// A table that cannot be written (here: over the file-size limit) is logged, the other
// tables are still written, and the old export stays whole.
TEST_F(CreateCSVTest, TableThatCannotBeWrittenKeepsThePreviousExport) {
    ASSERT_TRUE(CreateCSV::CreateCSVFiles());
    auto before = Files(out);
    std::string cells;
    for (int i = 0; i < 200; ++i)
        cells += std::string(i ? "," : "") + R"({"ID":)" + std::to_string(i) + R"(,"GPosX":0,"GPosY":)" +
                 std::to_string(i) + R"(,"TileState":"5"})";
    VantorTest::WriteFileText(saves / "4.save", R"({"ID":4,"Name":"Long","MapHeight":200,"MapWidth":1,"Grids":[)" + cells + "]}");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 2000;  // the big map table (about 3 KB) cannot be written, the others can
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool made = CreateCSV::CreateCSVFiles();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(made);
    EXPECT_TRUE(log.Contains("Write text file error : "));
    EXPECT_TRUE(log.Contains("data_map_4.csv"));
    EXPECT_TRUE(log.Contains("the previous export is kept"));
    EXPECT_EQ(Files(out), before);
    ExpectNoLeftovers();
    // With room again the map has its tables.
    ASSERT_TRUE(CreateCSV::CreateCSVFiles());
    EXPECT_EQ(Files(out).count("data_map_4.csv"), 1u);
}

}  // namespace
