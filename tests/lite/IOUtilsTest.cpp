// File helpers, in a scratch folder: debug lines, results and which failures pass on.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "StoreTestSupport.h"
#include "lite/Exception.h"
#include "lite/IOUtils.h"
#include "support/LogCapture.h"

using Vantor::Sys::LogType;
using Vantor::Utils::IOUtils;
using namespace StoreTest;

namespace {

// The capture holds lines from its construction or the last Clear, so each comparison with a whole
// list also proves that no extra line was written in between.
std::vector<std::string> Debug(VantorTest::LogCapture& log) { return log.Messages(LogType::Debug); }

// Works on its own copy, since folder listings come in no fixed order. The caller's list keeps the
// order it was returned in, which FindFilesAndFolders still checks through all.back() after
// sorting.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Makes the parent folders first, so tests can name deep paths directly. An existing file is
// replaced, which CopyAndMoveFiles uses to give a target text that differs from its source.
void Touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    WriteBytes(p, std::vector<uint8_t>(text.begin(), text.end()));
}

// Returns the raw bytes with nothing decoded, so a byte order mark at the front shows up in
// comparisons.
std::string Text(const fs::path& p) {
    auto b = ReadBytes(p);
    return std::string(b.begin(), b.end());
}

}  // namespace

TEST(IOUtilsTest, PathsJoinAndNormaliseSeparators) {
    EXPECT_EQ(IOUtils::Paths("a", "b", "c.txt"), "a/b/c.txt");
    EXPECT_EQ(IOUtils::Paths("a/", "b"), "a/b");
    EXPECT_EQ(IOUtils::Paths("a", "/abs", "c"), "/abs/c");  // an absolute component starts afresh
    EXPECT_EQ(IOUtils::Paths("a\\b", "c"), "a/b/c");
    EXPECT_EQ(IOUtils::Paths("", "x", ""), "x");
    // "." is dropped and ".." removes the component before it: /a/./b/../c loses "b" and ends as
    // /a/c.
    EXPECT_EQ(IOUtils::FullName("/a/./b/../c"), "/a/c");
}

TEST(IOUtilsTest, WhatIsAlreadyInPlaceNeedsNoWorkAndNoDebugLine) {
    TempDir dir;
    VantorTest::LogCapture log;
    // True means that the wanted state holds afterwards, not that something was done. Deleting
    // what is missing and creating what exists therefore both succeed.
    EXPECT_TRUE(IOUtils::DeleteFile(dir / "missing"));
    EXPECT_TRUE(IOUtils::DeleteDir(dir / "missing"));
    EXPECT_TRUE(IOUtils::CreateDir(dir.str()));
    EXPECT_TRUE(Debug(log).empty());

    // Both levels are made by one call, and the list below expects a single [Create] line naming
    // the deepest folder, not one per level.
    EXPECT_TRUE(IOUtils::CreateDir(dir / "new/deep"));
    Touch(dir.path() / "f");
    EXPECT_TRUE(IOUtils::DeleteFile(dir / "f"));
    EXPECT_TRUE(IOUtils::DeleteDir(dir / "new"));
    EXPECT_FALSE(fs::exists(dir.path() / "new"));
    EXPECT_FALSE(IOUtils::ExistFile(dir / "f"));
    EXPECT_TRUE(IOUtils::ExistDir(dir.str()));
    EXPECT_FALSE(IOUtils::ExistFile(dir.str()));  // a folder is no file
    // Deletions and creations log only when there is work to do, but the Exist calls log whatever
    // they answer: f is already gone and dir is not a file, yet both have their line. The
    // fs::exists check above goes round IOUtils and adds none.
    EXPECT_EQ(Debug(log), (std::vector<std::string>{"[Create] " + (dir / "new/deep"), "[Delete] " + (dir / "f"),
                                                    "[Delete] " + (dir / "new"), "[Exist] " + (dir / "f"),
                                                    "[Exist] " + dir.str(), "[Exist] " + dir.str()}));
    // A file in the way of a folder.
    Touch(dir.path() / "file");
    // Here the path exists but is not a folder, so "already in place" does not apply: the call
    // returns false and logs an error instead of raising.
    EXPECT_FALSE(IOUtils::CreateDir(dir / "file"));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Create dir error"});
}

TEST(IOUtilsTest, FindFilesAndFolders) {
    TempDir dir;
    const fs::path a = dir.path() / "a";
    for (const char* f : {"x.txt", "y.log", "ab.txt", "sub/z.txt", "sub/q.log", "sub/deeper/w.txt"}) Touch(a / f);
    fs::create_directories(a / "other.txt");  // a folder matching the pattern is not a file

    // For a missing start folder the two searches differ: files come back as an empty list,
    // folders as a result that tests false. Callers of FindDirs must check it before
    // dereferencing.
    EXPECT_TRUE(IOUtils::FindFiles(dir / "none").empty());
    EXPECT_FALSE(IOUtils::FindDirs(dir / "none"));

    EXPECT_EQ(Sorted(IOUtils::FindFiles(a.string(), false, "*.txt")),
              (std::vector<std::string>{(a / "ab.txt").string(), (a / "x.txt").string()}));
    // "?" stands for exactly one character, so x.txt fits and ab.txt does not. With a single hit
    // no sorting is needed.
    EXPECT_EQ(IOUtils::FindFiles(a.string(), false, "?.txt"), std::vector<std::string>{(a / "x.txt").string()});
    auto all = IOUtils::FindFiles(a.string(), true, "*.txt");
    EXPECT_EQ(Sorted(all), Sorted({(a / "ab.txt").string(), (a / "x.txt").string(), (a / "sub/z.txt").string(),
                                   (a / "sub/deeper/w.txt").string()}));
    // A folder's own files come before those of its sub-folders, depth first.
    EXPECT_EQ(all.back(), (a / "sub/deeper/w.txt").string());
    // The six files made above all count at any depth; the folder other.txt matches the pattern
    // too but is left out.
    EXPECT_EQ(IOUtils::FindFiles(a.string(), true, "*.*").size(), 6u);
    // This overload adds to the caller's list and leaves the entries already there in front.
    std::vector<std::string> appended{"kept"};
    IOUtils::FindFiles(appended, a.string(), false, "*.log");
    EXPECT_EQ(appended, (std::vector<std::string>{"kept", (a / "y.log").string()}));

    EXPECT_EQ(Sorted(*IOUtils::FindDirs(a.string())), Sorted({(a / "sub").string(), (a / "other.txt").string()}));
    EXPECT_EQ(Sorted(*IOUtils::FindDirs(a.string(), true)),
              Sorted({(a / "sub").string(), (a / "other.txt").string(), (a / "sub/deeper").string()}));
    // The pattern filters what is reported, not where the search goes: "sub" does not match "d*",
    // yet the search enters it and finds "deeper".
    EXPECT_EQ(*IOUtils::FindDirs(a.string(), true, "d*"), std::vector<std::string>{(a / "sub/deeper").string()});

    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    // A pattern must cover the whole name, so "a?" fails on "abc". "*.*" also accepts a name
    // without a dot, as "noext" shows, and "*" may run across dots, as in "a.b.c". The name
    // \xE4\xB8\xAD.txt starts with three UTF-8 bytes that form one character, so a single "?"
    // covers them.
    const Case cases[] = {{"abc", "*", true},     {"abc", "a?c", true},  {"abc", "a?", false},
                          {"abc", "*c", true},    {"abc", "*b", false},  {"noext", "*.*", true},
                          {"a.b.c", "*.c", true}, {"\xE4\xB8\xAD.txt", "?.txt", true}, {"", "?", false}};
    for (const auto& c : cases) EXPECT_EQ(IOUtils::MatchPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST(IOUtilsTest, TextFiles) {
    TempDir dir;
    VantorTest::LogCapture log;
    const std::string f = dir / "new/t.txt";
    // The units are 1 for "a", 2 for the emoji's surrogate pair, 1 for the blank, 4 for "line" and
    // 1 for the newline. The log reports these 9, although the text takes 11 bytes in UTF-8 and
    // the mark adds 3 more.
    const std::string text = "a\xF0\x9F\x98\x80 line\n";  // 9 UTF-16 units
    IOUtils::WriteTextFile(f, text, true);
    EXPECT_EQ(Debug(log), (std::vector<std::string>{"[mkdir] " + (dir / "new"), "[write] " + f + " size : 9"}));
    EXPECT_EQ(Text(f), "\xEF\xBB\xBF" + text);
    EXPECT_EQ(IOUtils::ReadTextFile(f), std::optional<std::string>(text));  // the mark is skipped either way
    EXPECT_EQ(IOUtils::ReadTextFile(f, true), std::optional<std::string>(text));

    log.Clear();
    // A missing text still empties the file, which held 14 bytes until now, and the log tells it
    // from an empty text by writing <null> for the size.
    IOUtils::WriteTextFile(f, std::nullopt);
    EXPECT_EQ(Debug(log), std::vector<std::string>{"[write] " + f + " size : <null>"});
    EXPECT_EQ(fs::file_size(f), 0u);

    // UTF-16 and UTF-32 marks select their encodings when asked to.
    const std::pair<std::vector<uint8_t>, const char*> marked[] = {
        {{0xFF, 0xFE, 'h', 0, 'i', 0, 0x3D, 0xD8, 0x00, 0xDE}, "utf-16le"},
        {{0xFE, 0xFF, 0, 'h', 0, 'i', 0xD8, 0x3D, 0xDE, 0x00}, "utf-16be"},
        {{0xFF, 0xFE, 0, 0, 'h', 0, 0, 0, 'i', 0, 0, 0, 0x00, 0xF6, 0x01, 0}, "utf-32le"},
        {{0, 0, 0xFE, 0xFF, 0, 0, 0, 'h', 0, 0, 0, 'i', 0, 0x01, 0xF6, 0x00}, "utf-32be"},
    };
    // Each row spells "hi" and U+1F600, which is the pair D83D DE00 in UTF-16 and the single value
    // 0001F600 in UTF-32. The marks FF FE and FF FE 00 00 begin alike, so the four-byte one has to
    // be tried first; otherwise the UTF-32 file would be read as UTF-16 text starting with a zero
    // character.
    for (const auto& [bytes, what] : marked) {
        WriteBytes(f, bytes);
        EXPECT_EQ(IOUtils::ReadTextFile(f, true), std::optional<std::string>("hi\xF0\x9F\x98\x80")) << what;
    }

    log.Clear();
    // A missing text file gives an empty result and an error line, while ReadFile in the next test
    // stays silent about it at error level.
    EXPECT_FALSE(IOUtils::ReadTextFile(dir / "missing.txt"));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Read text file error : " + (dir / "missing.txt")});
    // Writing onto a folder fails with the error line, without raising.
    IOUtils::WriteTextFile(dir / "new", "x");
    // Only the last error is compared, because the line from the failed read above is still in the
    // capture.
    EXPECT_EQ(log.Errors().back(), "Write text file error : " + (dir / "new"));
}

TEST(IOUtilsTest, ByteFilesPassFailuresOn) {
    TempDir dir;
    VantorTest::LogCapture log;
    // Absence is an ordinary answer here: an empty result, the usual [read] line and no error.
    // Only a path that exists but cannot be read as a file raises, as the folder at the end of
    // this test does.
    EXPECT_FALSE(IOUtils::ReadFile(dir / "missing"));
    EXPECT_EQ(Debug(log), std::vector<std::string>{"[read] " + (dir / "missing")});
    EXPECT_TRUE(log.Errors().empty());
    log.Clear();
    const std::vector<uint8_t> data{0, 1, 2, 255};
    IOUtils::WriteFile(dir / "d/e/bin", data);  // the folders are created without a line
    EXPECT_EQ(Debug(log), std::vector<std::string>{"[write] " + (dir / "d/e/bin") + " size : 4"});
    EXPECT_EQ(*IOUtils::ReadFile(dir / "d/e/bin"), data);
    // Unlike the text writer, which counts UTF-16 units, the byte writer logs the number of bytes,
    // and FileSize agrees with it. For a missing file both FileSize and FileModifyTime answer -1
    // rather than raising.
    EXPECT_EQ(IOUtils::FileSize(dir / "d/e/bin"), 4);
    EXPECT_EQ(IOUtils::FileSize(dir / "missing"), -1);
    EXPECT_EQ(IOUtils::FileModifyTime(dir / "missing"), -1);
    const std::string bin = dir / "d/e/bin";
    // The first entry sets the access time, the second the modification time. The latter lies
    // 0.999 s past the full second, so a result of 1000000000 shows that fractions are cut off,
    // not rounded up.
    timespec times[2] = {{1000000000, 0}, {1000000000, 999000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, bin.c_str(), times, 0), 0);
    EXPECT_EQ(IOUtils::FileModifyTime(bin), 1000000000);

    EXPECT_THROW(IOUtils::ReadFile(dir / "d"), Vantor::Sys::IOException);                // a folder
    EXPECT_THROW(IOUtils::WriteFile(dir / "d/e/bin/x", data), Vantor::Sys::IOException);  // a file in the way
}

TEST(IOUtilsTest, LzmaFilesReadBackAndDecodeElsewhere) {
    TempDir dir;
    std::string text;
    // Lines have 7 or 8 bytes and repeat every 37, which gives 15,458 bytes in all: highly
    // compressible, and just short of the 16,384 at which the dictionary would begin to grow.
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 37) + "\n";
    const std::vector<uint8_t> data(text.begin(), text.end());
    IOUtils::WriteLZMAFile(dir / "z.lzma", data);
    auto raw = ReadBytes(dir.path() / "z.lzma");
    // The checks below index the 13 header bytes directly, so a shorter file has to stop the test
    // here.
    ASSERT_GT(raw.size(), 13u);
    // Properties 0x5D, dictionary 4096 (the input is below 16 KB), the exact size.
    EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.begin() + 5), (std::vector<uint8_t>{0x5D, 0x00, 0x10, 0, 0}));
    uint64_t size = 0;
    // Bytes 5 to 12 hold the size with the lowest byte first: for 15,458, which is 0x3C62, raw[5]
    // is 0x62 and raw[6] is 0x3C.
    for (int i = 0; i < 8; ++i) size |= static_cast<uint64_t>(raw[5 + i]) << (8 * i);
    EXPECT_EQ(size, data.size());
    EXPECT_EQ(IOUtils::ReadLZMAFile(dir / "z.lzma"), data);
    int status = 0;
    // Reading back with our own decoder could hide an error made alike on both sides, so Python's
    // lzma module decodes the file as well. FORMAT_ALONE selects the old .lzma container with this
    // 13-byte header.
    std::string out = RunCommand("python3 -c \"import lzma,sys; sys.stdout.buffer.write(lzma.decompress(open('" +
                                     (dir / "z.lzma") + "','rb').read(), format=lzma.FORMAT_ALONE))\"",
                                 "", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, text);
    // Empty input: the 13-byte header and the coder's closing bytes.
    IOUtils::WriteLZMAFile(dir / "empty.lzma", {});
    EXPECT_TRUE(IOUtils::ReadLZMAFile(dir / "empty.lzma").empty());
    // Here a missing file raises, unlike ReadFile, which answers with an empty result.
    EXPECT_THROW(IOUtils::ReadLZMAFile(dir / "missing"), Vantor::Sys::ArgumentException);
    // The header survives and still promises the full size, so the decoder runs out of input
    // halfway through the data.
    raw.resize(raw.size() / 2);
    WriteBytes(dir.path() / "cut.lzma", raw);
    // A plain try block is used because the exception's inner cause is examined too; the failure
    // line is reached only when nothing was thrown.
    try {
        IOUtils::ReadLZMAFile(dir / "cut.lzma");
        ADD_FAILURE() << "a cut stream read back";
    } catch (const Vantor::Sys::IOException& e) {
        EXPECT_EQ(e.GetBaseException().Kind(), "DataErrorException");  // the uncompressor's error, kept inside
    }
}

TEST(IOUtilsTest, CopyAndMoveFiles) {
    TempDir dir;
    Touch(dir.path() / "src", "one");
    VantorTest::LogCapture log;
    EXPECT_FALSE(IOUtils::CopyFile(dir / "nope", dir / "x"));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cannot find src file : " + (dir / "nope")});
    log.Clear();
    // CopyFile makes the target's folder and logs it with a [Create] line, whereas WriteFile
    // creates folders silently.
    EXPECT_TRUE(IOUtils::CopyFile(dir / "src", dir / "to/copy"));
    EXPECT_EQ(Debug(log), (std::vector<std::string>{"[Create] " + (dir / "to"), "[Copy] " + (dir / "src") + " => " + (dir / "to/copy")}));
    Touch(dir.path() / "to/copy", "other");
    // With false as the last argument an existing target is left alone and the call fails. Leaving
    // the argument out means overwrite, as the next copy shows.
    EXPECT_FALSE(IOUtils::CopyFile(dir / "src", dir / "to/copy", false));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Copy file error"});
    EXPECT_EQ(Text(dir.path() / "to/copy"), "other");
    EXPECT_TRUE(IOUtils::CopyFile(dir / "src", dir / "to/copy"));
    EXPECT_EQ(Text(dir.path() / "to/copy"), "one");

    log.Clear();
    // The refused move must leave the source where it is, since the next call moves the same file.
    EXPECT_FALSE(IOUtils::MoveFile(dir / "src", dir / "to/copy", false));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Move file error"});
    EXPECT_TRUE(IOUtils::MoveFile(dir / "src", dir / "to/copy"));
    EXPECT_FALSE(fs::exists(dir.path() / "src"));
    EXPECT_EQ(Text(dir.path() / "to/copy"), "one");
    // Moving a file onto itself must not delete it first.
    EXPECT_FALSE(IOUtils::MoveFile(dir / "to/copy", dir / "to/../to/copy"));
    EXPECT_EQ(Text(dir.path() / "to/copy"), "one");
    EXPECT_FALSE(IOUtils::CopyFile(dir / "to/copy", dir / "to/copy"));
    EXPECT_EQ(Text(dir.path() / "to/copy"), "one");
    log.Clear();
    EXPECT_FALSE(IOUtils::MoveFile(dir / "nope", dir / "x"));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cannot find src file : " + (dir / "nope")});
}

TEST(IOUtilsTest, MoveFolders) {
    TempDir dir;
    Touch(dir.path() / "a/f", "a");
    Touch(dir.path() / "b/g", "b");
    VantorTest::LogCapture log;
    EXPECT_FALSE(IOUtils::MoveDir(dir / "nope", dir / "x"));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cannot find src path : " + (dir / "nope")});
    log.Clear();
    EXPECT_FALSE(IOUtils::MoveDir(dir / "a", dir / "b", false));
    ASSERT_EQ(log.Errors().size(), 1u);
    // The text after "error : " comes from the failure itself and is not fixed, so only the
    // beginning is compared; rfind with position 0 returns 0 exactly when the line starts with it.
    EXPECT_EQ(log.Errors()[0].rfind("Move path error, " + (dir / "a") + " => " + (dir / "b") + ", error : ", 0), 0u);
    EXPECT_TRUE(IOUtils::MoveDir(dir / "a", dir / "b"));
    // The target is replaced, not merged: g, which was in b before, is gone.
    EXPECT_EQ(Entries(dir.path() / "b"), std::vector<std::string>{"f"});
    EXPECT_FALSE(IOUtils::MoveDir(dir / "b", dir / "b/inner"));  // into itself
    EXPECT_FALSE(IOUtils::MoveDir(dir / "b", dir / "b"));        // onto itself: not deleted
    EXPECT_TRUE(fs::exists(dir.path() / "b/f"));
    // MoveDir differs from CopyFile here: it expects the folder above the target to exist and
    // fails otherwise.
    EXPECT_FALSE(IOUtils::MoveDir(dir / "b", dir / "no/parent"));  // the target's parent is not created
}

TEST(IOUtilsTest, CopyDirAppliesPatternAndRuleToTheTopLevelOnly) {
    TempDir dir;
    const fs::path s = dir.path() / "s";
    // Each file holds its own relative path as its text, so a copy that landed under the wrong
    // name would show in its content.
    for (const char* f : {"a.txt", "b.log", "skip.txt", "sub/c.log", "sub/d.txt", "sub/deep/e.bin"}) Touch(s / f, f);
    auto rule = [](const std::string& full) { return full.find("skip") == std::string::npos; };
    VantorTest::LogCapture log;
    // Of the top-level files, b.log fails the pattern and skip.txt fails the rule, leaving a.txt.
    // The folder sub is copied although its name does not match "*.txt", and everything below it
    // goes along unfiltered, c.log and e.bin included.
    EXPECT_TRUE(IOUtils::CopyDir(s.string(), dir / "t", true, "*.txt", rule));
    EXPECT_EQ(Entries(dir.path() / "t"), (std::vector<std::string>{"a.txt", "sub"}));
    EXPECT_EQ(Entries(dir.path() / "t/sub"), (std::vector<std::string>{"c.log", "d.txt", "deep"}));
    EXPECT_EQ(Text(dir.path() / "t/sub/deep/e.bin"), "sub/deep/e.bin");
    auto debug = Debug(log);
    // The four copies are a.txt, sub/c.log, sub/d.txt and sub/deep/e.bin. They are counted rather
    // than compared as a list, so the order of the folder listing does not matter.
    EXPECT_EQ(std::count_if(debug.begin(), debug.end(), [](auto& m) { return m.rfind("[Copy] ", 0) == 0; }), 4);
    EXPECT_TRUE(std::count(debug.begin(), debug.end(), "[Copy] " + (s / "a.txt").string() + " => " + (dir / "t/a.txt")));

    EXPECT_TRUE(IOUtils::CopyDir(s.string(), dir / "flat", false));
    EXPECT_EQ(Entries(dir.path() / "flat"), (std::vector<std::string>{"a.txt", "b.log", "skip.txt"}));

    log.Clear();
    // A missing source still returns true and shows only in the error log, unlike CopyFile and
    // MoveDir, which return false. Callers cannot rely on the result to notice it.
    EXPECT_TRUE(IOUtils::CopyDir(dir / "nope", dir / "x"));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cannot find source path : " + (dir / "nope")});
    // Into its own sub-folder: the copy ends.
    EXPECT_TRUE(IOUtils::CopyDir(s.string(), (s / "sub/copy").string()));
    EXPECT_TRUE(fs::exists(s / "sub/copy/a.txt"));
    EXPECT_TRUE(fs::exists(s / "sub/copy/sub/d.txt"));
    // The target lies inside the source, so copying it along would nest copies without end. Its
    // siblings such as sub/d.txt are copied, but the target folder itself is left out.
    EXPECT_FALSE(fs::exists(s / "sub/copy/sub/copy"));
}

TEST(IOUtilsTest, ObjectSerialisationIsNotOffered) {
    // Both directions raise rather than return something empty, so a caller cannot mistake the
    // missing feature for a stored null.
    EXPECT_THROW(IOUtils::SerializeMethod("x", std::any(1)), Vantor::Sys::NotSupportedException);
    EXPECT_THROW(IOUtils::ReserializeMethod("x"), Vantor::Sys::NotSupportedException);
}
