// The mapedit program run as a user runs it: a scripted session with what each command
// printed, bad input that ends the run without touching the saved map, and a map made
// with it whose export the game reads back into its records and its merge board.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/GameScriptEnv.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/ScriptAssembly.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const char* kSteps = R"(# a small forest
new 1 "Forest, north" 4 3
paint 0 0 5 --to 1 1
paint 3 0 6
item 0 1 20001
group 0 0 100101 --to 1 0
group 3 0 100102
paint 0 0 6
undo
undo 2
redo
clear 3 0 ground
undo
picture bg_01 1.5 -2.25 120 64
save
list
export
)";

class MapeditTest : public ::testing::Test {
protected:
    void SetUp() override {
        VantorTest::WriteFileText(tmp.path() / "tables" / "10_item.csv",
              "ID,Icon,Name,Type,SizeX,SizeY\nid,icon,name,type,w,h\nint,string,string,int,int,int\n"
              "20001,tree_a,Tree,110006,2,1\n20002,rock,Rock,110008,1,1\n");
        VantorTest::WriteFileText(tmp.path() / "tables" / "13_block.csv", "ID,Res\nid,res\nint,string\n5,grass\n6,sand\n");
        VantorTest::WriteFileText(tmp.path() / "tables" / "12_block_groups.csv",
              "ID,Map,Type\nid,map,type\nint,int,int\n100101,1,1\n100102,1,2\n");
        VantorTest::WriteFileText(tmp.path() / "steps.txt", kSteps);
    }
    // Runs mapedit with the folders of the fixture; standard error goes to `err`.
    VantorTest::CommandResult Mapedit(const std::string& args) {
        auto r = VantorTest::RunCommand(std::string("cd '") + tmp.str() + "' && '" + MAPEDIT_PROGRAM +
                                        "' --tables tables --saves saves --export out " + args + " 2>err.txt");
        err = VantorTest::ReadFileText(tmp.path() / "err.txt");
        return r;
    }

    VantorTest::TempDir tmp;
    std::string err;
};

TEST_F(MapeditTest, ScriptedSessionPrintsWhatChanged) {
    auto r = Mapedit("--script steps.txt");
    ASSERT_EQ(r.exitCode, 0) << err;
    EXPECT_EQ(r.out,
              "map 1 \"Forest, north\" 4x3\n"
              "(0,0) ground: none -> 5\n(0,0) side: none -> 3\n(0,1) ground: none -> 5\n(0,1) side: none -> 9\n"
              "(1,0) ground: none -> 5\n(1,0) side: none -> 6\n(1,1) ground: none -> 5\n(1,1) side: none -> 12\n"
              "(3,0) ground: none -> 6\n(3,0) side: none -> 15\n"
              "(0,1) item: none -> 20001\n(1,1) item: none -> 20001\n"
              "(0,0) group: none -> 100101\n(1,0) group: none -> 100101\n"
              "(3,0) group: none -> 100102\n"
              "(0,0) ground: 5 -> 6\n"
              "undone: 1\n(0,0) ground: 6 -> 5\n"
              "undone: 2\n(1,0) group: 100101 -> none\n(3,0) group: 100102 -> none\n"
              "redone: 1\n(1,0) group: none -> 100101\n"
              "(3,0) ground: 6 -> none\n(3,0) side: 15 -> none\n"
              "undone: 1\n(3,0) ground: none -> 6\n(3,0) side: none -> 15\n"
              "picture 0 added: \"bg_01\"\n"
              "saved saves/1.save\n"
              "1 \"Forest, north\" 4x3\n"
              "exported to out: data_map_1.csv data_picture_1.csv data_scene.csv\n");
    EXPECT_EQ(VantorTest::ReadFileText(tmp.path() / "out" / "data_map_1.csv"),
              "\xEF\xBB\xBF"
              "ID,X,Y,Side,BlockID,GroupID,ItemID,GroupType\n"
              "模板ID,X坐标,Y坐标,边缘显示,地表ID,组ID,物品ID,组类型\n"
              "int,int,int,int,int,int,int,int\n"
              "0,0,0,3,5,100101,,1\n1,0,1,9,5,,20001,\n3,1,0,6,5,100101,,1\n4,1,1,12,5,,,\n9,3,0,15,6,,,\n");

    // The same map opened again (commands on the command line, ';' between them) and grown:
    // the cells keep their contents, the ids follow the new height.
    r = Mapedit("open 1 \\; expand 5 4 \\; list --cells \\; undo");
    ASSERT_EQ(r.exitCode, 0) << err;
    EXPECT_EQ(r.out,
              "map 1 \"Forest, north\" 4x3\nmap 1 \"Forest, north\" 5x4\n"
              "(0,0) ground 5, side 3, group 100101, item none\n(0,1) ground 5, side 9, group none, item 20001\n"
              "(1,0) ground 5, side 6, group 100101, item none\n(1,1) ground 5, side 12, group none, item 20001\n"
              "(3,0) ground 6, side 15, group none, item none\n"
              "nothing to undo\n");
    // The run ended with the grown map unsaved: said so, and the file is as it was.
    EXPECT_NE(err.find("mapedit: note: the edits of map 1 were not saved (the run ended without a save)"),
              std::string::npos)
        << err;
    EXPECT_NE(VantorTest::ReadFileText(tmp.path() / "saves" / "1.save").find("\"MapHeight\": 3"), std::string::npos);
}

// Each bad command ends the run with a message and a non-zero code; what was saved stays.
TEST_F(MapeditTest, BadInputEndsTheRunAndKeepsTheMap) {
    ASSERT_EQ(Mapedit("--script steps.txt").exitCode, 0) << err;
    const std::string saved = VantorTest::ReadFileText(tmp.path() / "saves" / "1.save");
    struct Case {
        std::string args;
        int code;
        std::string message;
    };
    const std::vector<Case> cases{
        {"frob", 2, "frob: "},
        {"open 1 \\; paint 1 1", 2, "GROUND is required"},
        {"open 1 \\; paint x 1 5", 2, "paint x 1 5: "},
        {"paint 0 0 5", 1, "no map is open"},
        {"open 7", 1, "map 7 is not in saves/"},
        {"open 1 \\; paint 9 0 5 \\; save", 1, "cell (9,0) is outside the 4x3 map"},
        {"open 1 \\; paint 0 0 77 \\; save", 1, "ground 77 is not in the table 13_block"},
        {"open 1 \\; group 0 0 abc", 1, "group must be a whole number"},
        {"open 1 \\; item 3 2 20001 \\; save", 1, "item 20001 cannot be placed at (3,2)"},
        {"open 1 \\; item 0 0 99 \\; save", 1, "item 99 is not in the table 10_item"},
        {"open 1 \\; clear 0 0 sky", 1, "clear takes ground, group or item"},
        {"open 1 \\; expand 3 3", 1, "a map only grows"},
        {"open 1 \\; expand 5000 3", 1, "is refused"},
        {"new 1 Again 2 2 \\; save", 1, "map 1 exists already"},
        {"new 2 Flat 0 3", 1, "the size 0x3 is refused"},
        {"new 2 Huge 99999 99999", 1, "the size 99999x99999 is refused"},
        {"open 1 \\; picture bg 0 0 0 10", 1, "a size above 0"},
        {"open 1 \\; picture --remove 3", 1, "there is no picture 3"},
        {"--script missing.txt", 1, "cannot read the script missing.txt"},
        {"--tables nope open 1", 1, "table folder not found: nope"},
    };
    for (const Case& c : cases) {
        auto r = Mapedit(c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.args << "\n" << err;
        EXPECT_NE(err.find("mapedit: "), std::string::npos) << c.args << "\n" << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << "\n" << err;
        EXPECT_EQ(VantorTest::ReadFileText(tmp.path() / "saves" / "1.save"), saved) << c.args;
    }
    VantorTest::WriteFileText(tmp.path() / "bad.txt", "open 1\npaint 0 0 \"5\n");
    auto r = Mapedit("--script bad.txt");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(err.find("bad.txt:2: unclosed \""), std::string::npos) << err;

    // No save folder: nothing to list or export, and the old export stays.
    const std::string exported = VantorTest::ReadFileText(tmp.path() / "out" / "data_map_1.csv");
    fs::rename(tmp.path() / "saves", tmp.path() / "elsewhere");
    r = Mapedit("export");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(err.find("nothing exported; out is as it was"), std::string::npos) << err;
    EXPECT_EQ(VantorTest::ReadFileText(tmp.path() / "out" / "data_map_1.csv"), exported);
}

// The game reads the export of a map made with mapedit: records through MakeScriptData,
// the board from them; the board's own border bits agree with the exported sides.
TEST_F(MapeditTest, GameReadsTheExportBack) {
    ASSERT_EQ(Mapedit("--script steps.txt").exitCode, 0) << err;
    VantorTest::LogCapture log;
    auto env = Zelk::Tarvo::Game::GameScriptEnv::Create();
    ASSERT_TRUE(VantorTest::LoadTestScripts(*env, VANTOR_TEST_SCRIPTS));
    std::vector<Vantor::Kandu::IL::ScriptValue> args{(tmp.path() / "out").string(), int32_t{1}};
    auto v = env->Scv()->ExecuteStaticMethod("Zelk.Tarvo.MapEditTest.ReadBack", "Board", &args);
    ASSERT_TRUE(std::holds_alternative<std::string>(v)) << (log.Errors().empty() ? "" : log.Errors().front());
    const std::string board = std::get<std::string>(v);
    EXPECT_EQ(board,
              "Forest, north 4x3 range -10,-10 10,10\n"
              "(0,0) id 0 block 5 side 3 board 3 item 0 group 100101 type 1\n"
              "(1,0) id 1 block 5 side 6 board 6 item 0 group 100101 type 1\n"
              "(3,0) id 3 block 6 side 15 board 15 item 0\n"
              "(0,1) id 4 block 5 side 9 board 9 item 20001\n"
              "(1,1) id 5 block 5 side 12 board 12 item 0\n"
              "picture 0 bg_01 at 1.5,-2.25 size 120x64\n");
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
}

}  // namespace
