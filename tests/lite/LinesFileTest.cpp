/*
 * Checks how a text file is held as a list of lines, searched by regular expression, edited and
 * written back, together with the exact log text each step leaves. The fixture puts a text on
 * disk, loads it and captures the log from the start, so a test clears the capture before the
 * calls whose messages it compares. Edits change the lines in memory, and the disk changes on
 * Write(). Line numbers passed in and returned count from zero. Some failures are logged as
 * errors, others thrown, and the tests pin which is which.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ErrorKind.h"
#include "ToolFixtures.h"
#include "lite/Exception.h"
#include "lite/LinesFile.h"
#include "support/LogCapture.h"

using namespace VantorTest;
using Vantor::Data::LinesFile;
using Vantor::Sys::LogType;
using Lines = std::vector<std::string>;

namespace {

class LinesFileTest : public ::testing::Test {
protected:
    // The text must be on disk before the constructor runs, because loading happens there. The
    // file name is fixed, so a second call in one test overwrites the file, while a LinesFile made
    // earlier keeps the lines it has in memory.
    LinesFile Make(const std::string& text) {
        WriteString(dir / "f.txt", text);
        return LinesFile(dir / "f.txt");
    }
    TempDir dir;
    LogCapture log;
};

}  // namespace

// Reading and writing go through the file helpers, with their debug and error lines.
TEST_F(LinesFileTest, ReadsAndWritesBackByteForByte) {
    auto f = Make("one\ntwo\n");
    // The text after the last newline counts as a line, here an empty one. That is what lets
    // Write() join the lines with newlines and give back the same 8 bytes.
    EXPECT_EQ(f.Lines, (Lines{"one", "two", ""}));
    EXPECT_EQ(f.Count(), 3);
    EXPECT_EQ(log.Messages(LogType::Debug), (Lines{"[read] " + (dir / "f.txt"), "Read 3 lines from " + (dir / "f.txt")}));
    log.Clear();
    f.Write();
    EXPECT_EQ(ReadString(dir / "f.txt"), "one\ntwo\n");
    EXPECT_EQ(log.Messages(LogType::Debug), (Lines{"[write] " + (dir / "f.txt") + " size : 8"}));
    EXPECT_EQ(f.ToString(), "one\ntwo\n");
    // The copy has its own file name, so aiming it at a folder leaves f usable. Writing to a
    // folder fails with a logged error and no exception.
    LinesFile onFolder = f;
    onFolder.filename = dir.str();
    onFolder.Write();
    EXPECT_EQ(log.Errors(), (Lines{"Write text file error : " + dir.str()}));
    log.Clear();

    // A byte-order mark is dropped; a carriage return stays part of its line.
    WriteString(dir / "bom.txt", "\xEF\xBB\xBFx\r\ny");
    EXPECT_EQ(LinesFile(dir / "bom.txt").Lines, (Lines{"x\r", "y"}));

    LinesFile missing(dir / "none.txt");
    LinesFile empty = Make("");
    EXPECT_EQ(missing.Count(), 0);
    EXPECT_EQ(empty.Count(), 0);
    // The missing file gives two errors, one for the failed read and one for having no lines. The
    // empty file reads well and gives only the second.
    EXPECT_EQ(log.Errors(), (Lines{"Read text file error : " + (dir / "none.txt"), "Bad lines file : " + (dir / "none.txt"),
                                   "Bad lines file : " + (dir / "f.txt")}));
    EXPECT_EQ(LinesFile().ToString(), "");
    // f still holds its three lines although Make("") emptied the file, so 3 is the first index
    // past the end.
    EXPECT_EQ(Kind([&] { f.Get(3); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(Kind([&] { f.Get(-1); }), "ArgumentOutOfRangeException");
}

TEST_F(LinesFileTest, MatchesLines) {
    auto f = Make("alpha\n  beta 1\n\u3000gamma\nbeta 2");
    log.Clear();
    EXPECT_EQ(f.MatchLine("beta"), 1);
    EXPECT_EQ(f.MatchLine("beta", 2), 3);
    EXPECT_EQ(f.MatchLine("^\\s*gamma$"), 2);  // \s takes the ideographic space
    EXPECT_EQ(f.MatchLine("delta"), -1);
    EXPECT_EQ(f.MatchLastLine("beta"), 3);
    EXPECT_EQ(f.MatchLastLine("beta", 2), 1);
    EXPECT_EQ(f.MatchLastLine("beta", 99), 3);
    EXPECT_EQ(f.MatchLastLine("delta"), -1);
    const std::string name = dir / "f.txt";
    // One message per call, in call order. The failed backward search has a shorter text, without
    // the file name.
    EXPECT_EQ(log.Messages(LogType::Debug),
              (Lines{"Match /beta/ at " + name + ":1", "Match /beta/ at " + name + ":3",
                     "Match /^\\s*gamma$/ at " + name + ":2", "Cannot match /delta/ at " + name,
                     "Match /beta/ at " + name + ":3", "Match /beta/ at " + name + ":1",
                     "Match /beta/ at " + name + ":3", "Cannot match /delta/"}));
    EXPECT_EQ(f.GetIndent(1), "  ");
    EXPECT_EQ(f.GetIndent(2), "\u3000");
    EXPECT_EQ(f.GetIndent(0), "");
    // The search reaches a line past the end only when nothing matched before it.
    EXPECT_EQ(f.MatchLine("alpha", 0, 10), 0);
    EXPECT_EQ(Kind([&] { f.MatchLine("delta", 0, 10); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(Kind([&] { f.MatchLine("(unclosed"); }), "ArgumentException");
}

TEST_F(LinesFileTest, InsertsWithIndentAndDeletes) {
    auto f = Make("root\n    item 1\n    item 2\nend");
    log.Clear();
    // The inserted text is split at "\r\n" with the carriage return dropped, unlike loading, which
    // keeps it. Each new line takes the four-space indent of the matched line.
    f.InsertAfter("item 2", "item 3\r\nitem 4");
    EXPECT_EQ(f.Lines, (Lines{"root", "    item 1", "    item 2", "    item 3", "    item 4", "end"}));
    f.InsertBefore("root", "top");  // at line 0: the indent of line 0
    // An index equal to Count() is valid and appends.
    f.InsertLine(f.Count(), Lines{"tail"}, false);
    f.InsertBefore("nothing", "never");
    EXPECT_EQ(f.Lines, (Lines{"top", "root", "    item 1", "    item 2", "    item 3", "    item 4", "end", "tail"}));
    const std::string name = dir / "f.txt";
    auto debug = log.Messages(LogType::Debug);
    EXPECT_NE(std::find(debug.begin(), debug.end(), "Insert lines at " + name + ":4\n[+]     item 3\n[+]     item 4"),
              debug.end());

    // Eight lines are held now, so 0 to 8 can be inserted at, and -1 and 9 lie just outside. Both
    // are logged and leave the lines alone.
    f.InsertLine(-1, Lines{"x"});
    f.InsertLine(9, Lines{"x"});
    EXPECT_EQ(log.Errors(), (Lines{"Bad line number -1 at " + name + ":0-7", "Bad line number 9 at " + name + ":0-7"}));

    log.Clear();
    f.DeleteLine(4, 3);
    EXPECT_EQ(f.Lines, (Lines{"top", "root", "    item 1", "    item 2", "tail"}));
    EXPECT_EQ(log.Messages(LogType::Debug),
              (Lines{"Remove lines at " + name + ":4-6\n[-]     item 3\n[-]     item 4\n[-] end"}));
    // Five lines are left and 3 + 3 reaches past them. The range is checked before anything is
    // erased.
    EXPECT_EQ(Kind([&] { f.DeleteLine(3, 3); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(f.Count(), 5);  // nothing removed

    LinesFile none;
    none.InsertLine(0, Lines{"first"});
    EXPECT_EQ(none.Lines, (Lines{"first"}));
}

TEST_F(LinesFileTest, ReplacesInLinesAndBlocks) {
    auto f = Make("int a = 1; // a a\nint b = 2;\n  // BEGIN\n  old 1\n  old 2\n  // END\nx");
    log.Clear();
    // Every occurrence of the matched text in a matching line, as plain text.
    EXPECT_EQ(f.Replace("a(?= =)", "z"), 1);
    EXPECT_EQ(f.Get(0), "int z = 1; // z z");
    EXPECT_EQ(log.Messages(LogType::Debug), (Lines{"Line 1 : \n[-] int a = 1; // a a\n[+] int z = 1; // z z"}));
    EXPECT_EQ(f.Replace("nothing", "y"), 0);
    // "^" matches an empty text, which cannot be replaced as plain text.
    EXPECT_EQ(Kind([&] { f.Replace("^", "y"); }), "ArgumentException");

    log.Clear();
    // Only the lines between the markers are exchanged. New lines get the block's two-space
    // indent, except the empty one, which stays empty.
    EXPECT_TRUE(f.Replace("BEGIN", "END", Lines{"new 1", "", "new 2"}));
    EXPECT_EQ(f.Lines, (Lines{"int z = 1; // z z", "int b = 2;", "  // BEGIN", "  new 1", "", "  new 2", "  // END", "x"}));
    const std::string name = dir / "f.txt";
    auto debug = log.Messages(LogType::Debug);
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.back(), "Replace lines 2 - 5 at " + name +
                                "\n[*]   // BEGIN\n[-]   old 1\n[-]   old 2\n[+]   new 1\n[+] \n[+]   new 2\n[*]   // END");
    // With false the new line goes in as given, without the indent.
    EXPECT_TRUE(f.Replace("BEGIN", "END", "only", false));
    EXPECT_EQ(f.Lines, (Lines{"int z = 1; // z z", "int b = 2;", "  // BEGIN", "only", "  // END", "x"}));

    EXPECT_FALSE(f.Replace("END", "BEGIN", Lines{"x"}));  // end before start
    EXPECT_FALSE(f.Replace("BEGIN", "MISSING", Lines{"x"}));
    EXPECT_EQ(log.Errors(), (Lines{"Cannot find replace range /END/ - /BEGIN/ in " + name,
                                   "Cannot find replace range /BEGIN/ - /MISSING/ in " + name}));
    // Markers on one line: nothing lies between them.
    EXPECT_EQ(Kind([&] { f.Replace("BEGIN", "BEGIN", Lines{"x"}); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(f.Count(), 6);
}
