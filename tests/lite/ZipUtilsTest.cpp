#include <gtest/gtest.h>

#include <functional>

#include "ErrorKind.h"
#include "ToolFixtures.h"
#include "lite/Exception.h"
#include "lite/ZipReader.h"
#include "lite/ZipUtils.h"
#include "support/LogCapture.h"

using namespace VantorTest;
using Vantor::Sys::Exception;
using Vantor::Sys::LogType;
using Vantor::Tools::Zip::ZipReader;
using Vantor::Utils::ZipArchive;
using Vantor::Utils::ZipUtils;

namespace {

// The entries of an archive as Python's zipfile reads them: "name=contents" lines,
// after its own CRC test.
std::string PythonListing(const TempDir& dir, const std::string& archive) {
    auto r = RunPython(dir, R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in z.infolist():
        sys.stdout.write(i.filename + '=' + z.read(i).decode('utf-8') + '\n')
)PY", Quote(archive));
    EXPECT_EQ(r.code, 0) << r.out;
    return r.out;
}

class ZipUtilsTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;
};

}  // namespace

TEST_F(ZipUtilsTest, EmptyArchiveIsItsEndRecord) {
    auto bytes = ZipUtils::Create(nullptr);
    EXPECT_EQ(bytes, ZipUtils::EmptyArchive());
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(ZipReader(bytes, "empty").numFiles(), 0);
    WriteBytes(dir / "empty.zip", bytes);
    EXPECT_EQ(PythonListing(dir, dir / "empty.zip"), "");
    // Reopening and leaving it unchanged, or deleting every entry, gives the same bytes.
    EXPECT_EQ(ZipUtils::Create(bytes, nullptr), bytes);
    auto one = ZipUtils::Create([](ZipArchive* z) { ZipUtils::Add(z, "a", std::string_view("x")); });
    EXPECT_EQ(ZipUtils::Create(one, [](ZipArchive* z) { ZipUtils::Delete(z, "a"); }), bytes);
    EXPECT_EQ(log.Messages(LogType::Debug).front(), "[Zip] Create new zip data");
}

TEST_F(ZipUtilsTest, WrittenArchivesPassUnzipAndPython) {
    std::string big;
    for (int i = 0; i < 5000; ++i) big += "row " + std::to_string(i) + "\n";
    auto bytes = ZipUtils::Create([&](ZipArchive* z) {
        ZipUtils::Add(z, "0", std::string_view("assembly"));
        ZipUtils::Add(z, "1", std::vector<uint8_t>{'p', 'd', 'b'});
        ZipUtils::Add(z, "dir/Größe.txt", std::string_view("größe"));
        ZipUtils::Add(z, "big.txt", std::string_view(big));
        ZipUtils::AddStored(z, "stored.txt", std::span<const uint8_t>(AsBytes(big)));
        // Entries written in this session read back before the archive is closed.
        EXPECT_EQ(ZipUtils::ReadText(z, "dir/Größe.txt"), "größe");
    });
    const std::string path = dir / "out.zip";
    WriteBytes(path, bytes);
    auto t = RunShell("unzip -t " + Quote(path));
    EXPECT_EQ(t.code, 0) << t.out;
    EXPECT_NE(t.out.find("No errors detected"), std::string::npos) << t.out;
    EXPECT_EQ(PythonListing(dir, path),
              "0=assembly\n1=pdb\ndir/Größe.txt=größe\nbig.txt=" + big + "\nstored.txt=" + big + "\n");
    // Deflated at the best level (or stored), and read by our own reader as well.
    ZipReader r(bytes, "out");
    EXPECT_EQ(r.getFileRecord(3).compressionMethod, 8);
    EXPECT_EQ(AsString(r.loadFile("big.txt")), big);
    EXPECT_EQ(r.getFileRecord(4).compressionMethod, 0);
    EXPECT_EQ(r.getFileRecord(4).compressedSize, big.size());

    // Start-up's reading of a package: entries "0" and "1" inside the callback.
    std::optional<std::vector<uint8_t>> assembly, symbols;
    auto same = ZipUtils::Create(bytes, [&](ZipArchive* z) {
        assembly = ZipUtils::ReadBin(z, "0");
        symbols = ZipUtils::ReadBin(z, "1");
    });
    EXPECT_EQ(same, bytes);  // unchanged archives are returned as they came
    EXPECT_EQ(assembly, AsBytes("assembly"));
    EXPECT_EQ(symbols, AsBytes("pdb"));
}

TEST_F(ZipUtilsTest, EntryOperations) {
    auto bytes = ZipUtils::Create([&](ZipArchive* z) {
        ZipUtils::Add(z, "Same.txt", std::string_view("first"));
        ZipUtils::Add(z, "Same.txt", std::string_view("second"));  // replaces
        EXPECT_TRUE(ZipUtils::HasEntry(z, "Same.txt"));
        EXPECT_FALSE(ZipUtils::HasEntry(z, "same.txt"));
        EXPECT_EQ(ZipUtils::ReadBin(z, "same.txt"), std::nullopt);  // names match exactly
        EXPECT_EQ(ZipUtils::ReadText(z, "missing"), std::nullopt);
        // Text with a byte-order mark is decoded by it.
        ZipUtils::Add(z, "utf16.txt", std::vector<uint8_t>{0xFF, 0xFE, 'h', 0, 'i', 0});
        EXPECT_EQ(ZipUtils::ReadText(z, "utf16.txt"), "hi");
        // A null archive or an empty name does nothing.
        EXPECT_FALSE(ZipUtils::HasEntry(nullptr, "Same.txt"));
        EXPECT_FALSE(ZipUtils::HasEntry(z, ""));
        ZipUtils::Add(z, "", std::string_view("x"));
        ZipUtils::Add(nullptr, "x", std::string_view("x"));
        ZipUtils::Delete(z, "utf16.txt");
        ZipUtils::Delete(z, "never there");
    });
    WriteBytes(dir / "ops.zip", bytes);
    EXPECT_EQ(PythonListing(dir, dir / "ops.zip"), "Same.txt=second\n");
    EXPECT_EQ(log.Messages(LogType::Debug),
              (std::vector<std::string>{"[Zip] Create new zip data", "[Zip] Add entity Same.txt 5 bytes",
                                        "[Zip] Delete entity Same.txt", "[Zip] Add entity Same.txt 6 bytes",
                                        "[Zip] Read bin entity same.txt", "[Zip] Read text entity missing",
                                        "[Zip] Add entity utf16.txt 6 bytes", "[Zip] Read text entity utf16.txt",
                                        "[Zip] Delete entity utf16.txt", "[Zip] Close zip data"}));
    // Debug lines are built only when debug logging is on.
    log.Clear();
    Vantor::Sys::Log::LogLevel = LogType::Info;
    ZipUtils::Create(bytes, [](ZipArchive* z) { ZipUtils::Add(z, "b", std::string_view("b")); });
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(ZipUtilsTest, MoveReplacesAnExistingName) {
    auto bytes = ZipUtils::Create([&](ZipArchive* z) {
        ZipUtils::Add(z, "src", std::string_view("moved"));
        ZipUtils::Add(z, "dst", std::string_view("old"));
        log.Clear();
        ZipUtils::Move(z, "src", "dst");
        ZipUtils::Move(z, "nothing", "dst");
        ZipUtils::Move(z, "dst", "dst");  // onto itself: kept
        ZipUtils::Move(z, "", "dst");
    });
    EXPECT_EQ(log.Messages(LogType::Debug),
              (std::vector<std::string>{"[Zip] Copy entity src to dst", "[Zip] Delete entity src", "[Zip] Close zip data"}));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot find filename in zip data : nothing"}));
    // One entry of that name, which our reader opens.
    ZipReader r(bytes, "moved");
    EXPECT_EQ(r.getFiles(), (std::vector<std::string>{"dst"}));
    EXPECT_EQ(AsString(r.loadFile("dst")), "moved");
}

TEST_F(ZipUtilsTest, AddFileAndAddDir) {
    WriteString(dir / "tree/a/b.txt", "b");
    WriteString(dir / "tree/c.txt", "c");
    WriteString(dir / "single.bin", "single");
    const std::string tree = dir / "tree";
    for (const std::string& given : {tree, tree + "/", tree + "//"}) {
        SCOPED_TRACE(given);
        log.Clear();
        auto bytes = ZipUtils::Create([&](ZipArchive* z) {
            ZipUtils::Add(z, "pre/c.txt", std::string_view("old"));
            ZipUtils::AddDir(z, given, "pre/");
            ZipUtils::AddFile(z, "file", dir / "single.bin");
            ZipUtils::AddFile(z, "gone", dir / "missing.bin");
            ZipUtils::AddDir(z, dir / "no-such-dir");
        });
        // The trailing separator costs no letter, and names already there are replaced.
        ZipReader r(bytes, "tree");
        EXPECT_EQ(r.getFiles(), (std::vector<std::string>{"pre/c.txt", "pre/a/b.txt", "file"}));
        EXPECT_EQ(AsString(r.loadFile("pre/c.txt")), "c");
        EXPECT_EQ(AsString(r.loadFile("file")), "single");
        EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot find filename : " + (dir / "missing.bin"),
                                                          "Cannot find dir : " + (dir / "no-such-dir")}));
        EXPECT_TRUE(log.Contains("[Zip] Add entity file from " + (dir / "single.bin")));
    }
}

TEST_F(ZipUtilsTest, CallbackFailuresAreLoggedAndTheArchiveKept) {
    auto bytes = ZipUtils::Create(ZipUtils::EmptyArchive(), [](ZipArchive* z) {
        ZipUtils::Add(z, "kept", std::string_view("yes"));
        throw Vantor::Sys::InvalidOperationException("script failed");
    });
    auto records = log.Records();
    ASSERT_FALSE(records.empty());
    bool found = false;
    for (auto& rec : records) {
        if (rec.msg == "An error occurred while processing the compressed data") {
            found = true;
            EXPECT_EQ(rec.exMessage, "script failed");
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(AsString(ZipReader(bytes, "kept").loadFile("kept")), "yes");
    EXPECT_EQ(log.Messages(LogType::Debug).front(), "[Zip] Create zip from byte[], 22 bytes");

    // Data that is no archive reaches the caller.
    EXPECT_EQ(Kind([] { ZipUtils::Create(AsBytes("not a zip archive at all"), nullptr); }), "InvalidDataException");
}

TEST_F(ZipUtilsTest, ArchiveFiles) {
    const std::string path = dir / "sub/folder/pkg.zip";
    ZipUtils::Create(path, nullptr);  // folders made, and an empty archive written
    EXPECT_EQ(ReadBytes(path), ZipUtils::EmptyArchive());
    ZipUtils::Create(path, [](ZipArchive* z) { ZipUtils::Add(z, "one", std::string_view("1")); });
    ZipUtils::Create(path, [](ZipArchive* z) {
        EXPECT_EQ(ZipUtils::ReadText(z, "one"), "1");
        ZipUtils::Add(z, "two", std::string_view("2"));
        throw std::runtime_error("late failure");
    });
    EXPECT_TRUE(log.Contains("An error occurred while processing the compressed file : " + path));
    EXPECT_EQ(PythonListing(dir, path), "one=1\ntwo=2\n");
    EXPECT_EQ(RunShell("unzip -tq " + Quote(path)).code, 0);
    EXPECT_TRUE(log.Contains("[Zip] Open zip file : " + path));
    EXPECT_TRUE(log.Contains("[Zip] Close zip file : " + path));
    // An existing empty file is a new archive.
    WriteString(dir / "zero.zip", "");
    ZipUtils::Create(dir / "zero.zip", [](ZipArchive* z) { ZipUtils::Add(z, "x", std::string_view("x")); });
    EXPECT_EQ(PythonListing(dir, dir / "zero.zip"), "x=x\n");
}

TEST_F(ZipUtilsTest, UnzipWritesEverythingBelowTheTarget) {
    auto bytes = ZipUtils::Create([](ZipArchive* z) {
        ZipUtils::Add(z, "a/b/c.txt", std::string_view("deep"));
        ZipUtils::Add(z, "top.txt", std::string_view("top"));
    });
    const std::string target = dir / "out";
    ZipUtils::Unzip(bytes, target);
    EXPECT_EQ(ReadString(dir / "out/a/b/c.txt"), "deep");
    EXPECT_EQ(ReadString(dir / "out/top.txt"), "top");
    EXPECT_TRUE(log.Contains("[Unzip] " + std::to_string(bytes.size()) + " bytes => " + target));

    // A file that already exists is an error, and nothing of the archive is written.
    fs::remove(dir / "out/a/b/c.txt");
    std::string msg;
    EXPECT_EQ(Kind([&] { ZipUtils::Unzip(bytes, target); }, &msg), "IOException");
    EXPECT_NE(msg.find("already exists"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out/a/b/c.txt"));

    // From a file, and the missing inputs.
    WriteBytes(dir / "pkg.zip", bytes);
    ZipUtils::Unzip(dir / "pkg.zip", dir / "out2");
    EXPECT_EQ(ReadString(dir / "out2/top.txt"), "top");
    ZipUtils::Unzip(dir / "nope.zip", dir / "out3");
    ZipUtils::Unzip(std::vector<uint8_t>{}, dir / "out3");
    EXPECT_FALSE(fs::exists(dir / "out3"));
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[0], "Cannot find zip file : " + (dir / "nope.zip"));
    EXPECT_EQ(log.Errors()[1].rfind("Bad zip data : ", 0), 0u);
}

TEST_F(ZipUtilsTest, UnzipRefusesEntriesThatLeaveTheTarget) {
    auto py = RunPython(dir, R"PY(
import sys, zipfile
d = sys.argv[1]
def make(name, entries):
    with zipfile.ZipFile(d + '/' + name, 'w') as z:
        for n, data, mode in entries:
            info = zipfile.ZipInfo(n)
            if mode:
                info.create_system = 3
                info.external_attr = mode << 16
            z.writestr(info, data)
make('dotdot.zip', [('ok.txt', 'fine', 0), ('../escape.txt', 'bad', 0)])
make('nested.zip', [('ok.txt', 'fine', 0), ('a/../../escape.txt', 'bad', 0)])
make('absolute.zip', [('ok.txt', 'fine', 0), (d + '/abs-escape.txt', 'bad', 0)])
make('backslash.zip', [('ok.txt', 'fine', 0), ('..\\escape.txt', 'bad', 0)])
make('linkout.zip', [('ok.txt', 'fine', 0), ('link', '../../etc', 0o120777)])
make('linkin.zip', [('sub/target.txt', 't', 0), ('sub/link', 'target.txt', 0o120777)])
)PY", Quote(dir.path().string()));
    ASSERT_EQ(py.code, 0) << py.out;
    for (const char* name : {"dotdot.zip", "nested.zip", "absolute.zip", "backslash.zip", "linkout.zip"}) {
        SCOPED_TRACE(name);
        const std::string target = dir / (std::string("t-") + name);
        std::string msg;
        EXPECT_EQ(Kind([&] { ZipUtils::Unzip(dir / name, target); }, &msg), "IOException");
        EXPECT_NE(msg.find("outside the specified destination directory"), std::string::npos) << msg;
        EXPECT_FALSE(fs::exists(target));  // not even the harmless entry
    }
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    EXPECT_FALSE(fs::exists(dir / "abs-escape.txt"));
    // A link that stays inside is written as a file holding its text; no link is made.
    ZipUtils::Unzip(dir / "linkin.zip", dir / "t-linkin");
    EXPECT_FALSE(fs::is_symlink(dir / "t-linkin/sub/link"));
    EXPECT_EQ(ReadString(dir / "t-linkin/sub/link"), "target.txt");

    // An existing link inside the target is never written through.
    fs::create_directories(dir / "t-through");
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "t-through/sub");
    std::string msg;
    EXPECT_EQ(Kind([&] { ZipUtils::Unzip(dir / "linkin.zip", dir / "t-through"); }, &msg), "IOException");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

namespace {

// An archive of one deflated entry whose headers (local and central) are rewritten to
// declare `declared` bytes: a bomb when the data holds more, a cut entry when less.
std::vector<uint8_t> Misdeclared(const std::string& name, size_t realSize, uint32_t declared) {
    std::vector<uint8_t> data(realSize, 'z');
    auto bytes = ZipUtils::Create([&](ZipArchive* z) { ZipUtils::Add(z, name, std::span<const uint8_t>(data)); });
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (bytes[i] != 0x50 || bytes[i + 1] != 0x4b) continue;
        if (bytes[i + 2] == 0x03 && bytes[i + 3] == 0x04) put32(i + 22, declared);  // local header
        if (bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02) put32(i + 24, declared);  // central header
    }
    return bytes;
}

}  // namespace

// Entries are held to their declared sizes and to the caller's limit, and the error
// names the entry and the cause.
TEST_F(ZipUtilsTest, EntriesAreCappedAtTheirDeclaredSizeAndTheCallersLimit) {
    const auto bomb = Misdeclared("0", 64u << 20, 1024);   // 64 MiB of data declaring 1 KiB
    const auto cut = Misdeclared("0", 1024, 2000000000u);  // 1 KiB of data declaring ~2 GB
    const auto good = ZipUtils::Create([](ZipArchive* z) { ZipUtils::Add(z, "0", std::string_view("0123456789")); });
    struct Case {
        const char* what;
        const std::vector<uint8_t>* archive;
        uint64_t limit;
        const char* cause;  // empty: reads fine
    } cases[] = {
        {"bomb", &bomb, ZipUtils::kNoLimit, "holds more than its declared 1024 bytes"},
        {"cut", &cut, ZipUtils::kNoLimit, "ends after 1024 of its declared 2000000000 bytes"},
        {"cut, limited", &cut, 1u << 20, "declares 2000000000 bytes, more than the 1048576 bytes allowed"},
        {"good, limit above", &good, 10, ""},
        {"good, limit below", &good, 9, "declares 10 bytes, more than the 9 bytes allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool text : {false, true}) {
            std::string msg;
            auto kind = Kind([&] {
                ZipUtils::Read(*c.archive, [&](ZipArchive* z) {
                    if (text) ZipUtils::ReadText(z, "0", c.limit);
                    else ZipUtils::ReadBin(z, "0", c.limit);
                });
            }, &msg);
            if (!*c.cause) {
                EXPECT_EQ(kind, "none") << msg;
                continue;
            }
            EXPECT_EQ(kind, "InvalidDataException");
            EXPECT_NE(msg.find("Zip entry 0 "), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.cause), std::string::npos) << msg;
        }
    }

    // Move copies no more than the declared size: the failure is logged inside Create,
    // with its cause.
    ZipUtils::Create(bomb, [](ZipArchive* z) { ZipUtils::Move(z, "0", "moved"); });
    ASSERT_FALSE(log.Errors().empty());
    EXPECT_EQ(log.Errors().back(), "An error occurred while processing the compressed data");
    bool causeLogged = false;
    for (const auto& r : log.Records())
        causeLogged |= r.type == LogType::Error && r.exMessage.find("holds more than its declared 1024") != std::string::npos;
    EXPECT_TRUE(causeLogged);

    // Unzip stops at the declared size and leaves no partial file behind.
    for (const auto* archive : {&bomb, &cut}) {
        const std::string target = dir / ("unzip" + std::to_string(archive == &bomb));
        std::string msg;
        EXPECT_EQ(Kind([&] { ZipUtils::Unzip(*archive, target); }, &msg), "InvalidDataException");
        EXPECT_NE(msg.find("Zip entry 0 "), std::string::npos) << msg;
        EXPECT_FALSE(fs::exists(target + "/0"));
    }
}

// Read opens the caller's bytes where they lie: entries read as from a copy, the bytes
// stay as they were, and data that is no archive raises the archive error.
TEST_F(ZipUtilsTest, ReadOpensBytesInPlace) {
    const auto bytes = ZipUtils::Create([](ZipArchive* z) {
        ZipUtils::Add(z, "0", std::string_view("assembly"));
        ZipUtils::Add(z, "1", std::string_view("symbols"));
    });
    const auto before = bytes;
    std::optional<std::vector<uint8_t>> a, b, missing;
    ZipUtils::Read(bytes, [&](ZipArchive* z) {
        a = ZipUtils::ReadBin(z, "0");
        b = ZipUtils::ReadBin(z, "1");
        missing = ZipUtils::ReadBin(z, "2");
        EXPECT_TRUE(ZipUtils::HasEntry(z, "1"));
    });
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::string(a->begin(), a->end()), "assembly");
    EXPECT_EQ(std::string(b->begin(), b->end()), "symbols");
    EXPECT_FALSE(missing);
    EXPECT_EQ(bytes, before);
    // What the callback throws reaches the caller.
    EXPECT_EQ(Kind([&] { ZipUtils::Read(bytes, [](ZipArchive*) { throw Vantor::Sys::IOException("boom"); }); }),
              "IOException");
    std::vector<uint8_t> junk(100, 7);
    EXPECT_EQ(Kind([&] { ZipUtils::Read(junk, nullptr); }), "InvalidDataException");
    EXPECT_EQ(Kind([&] { ZipUtils::Read(std::vector<uint8_t>{}, nullptr); }), "InvalidDataException");
}
