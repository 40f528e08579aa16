/*
 * Opens real archives with ZipReader, over files and over byte arrays, and checks names, contents,
 * records and errors. The suite first builds its archives with the zip command and Python's
 * zipfile in one temporary folder; the tests then read them by path or load a private copy of the
 * bytes. Damage is made by patching header fields in such a copy, so the shared files stay as
 * built. Kind turns a thrown exception into its name, which lets a test compare type and message
 * together.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ErrorKind.h"
#include "lite/Exception.h"
#include "lite/ZipReader.h"
#include "ToolFixtures.h"

using namespace VantorTest;
using Vantor::Sys::Exception;
using Vantor::Tools::Zip::ZipReader;

namespace {

// Archives made by the zip command and by Python's zipfile, once for all tests.
class ZipReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir();
        const std::string d = dir->path().string();
        WriteString(*dir / "a.txt", "hello world\n");
        std::string big;
        // The numbers repeat enough to compress but vary from line to line, and they are the same
        // on each run. The file's mixed-case name also serves the checks of name lookup.
        for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i * 7919 % 10007) + "\n";
        WriteString(*dir / "Big.TXT", big);
        auto zip = [&](const std::string& cmd) {
            auto r = RunShell("cd " + Quote(d) + " && " + cmd);
            // Reports a failed command with its output. The assertion leaves only this lambda, so
            // the commands after it are still tried.
            ASSERT_EQ(r.code, 0) << cmd << "\n" << r.out;
        };
        zip("zip -q -0 stored.zip a.txt");
        zip("zip -q -9 deflated.zip a.txt Big.TXT");
        // With -z, zip reads the archive comment from standard input, here from echo.
        zip("echo 'the comment' | zip -q -z comment.zip a.txt");
        // From standard input to a pipe: the sizes follow the data in a descriptor.
        zip("cat Big.TXT | zip -q -fz- - - | cat > streamed.zip");
        // Python makes what is awkward to get from the zip command: non-ASCII names, names that
        // differ only in case, another method for one entry, and comments with chosen bytes. The
        // sizes of data.bin, 50000, 17 and 20971520 bytes, recur in the expected messages of the
        // damage test, so both must change together.
        auto py = RunPython(*dir, R"PY(
import sys, zipfile
d = sys.argv[1]
with zipfile.ZipFile(d + '/utf8.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('Daten/Größe.TXT', 'groß' * 100)
    z.writestr('中文/文件.txt', '内容')
with zipfile.ZipFile(d + '/case.zip', 'w') as z:
    z.writestr('Readme.txt', '1')
    z.writestr('README.TXT', '2')
with zipfile.ZipFile(d + '/bzip2.zip', 'w') as z:
    z.writestr('plain.txt', 'x')
    z.writestr('packed.txt', 'y' * 100, compress_type=zipfile.ZIP_BZIP2)
# A comment holding an end record that passes the search, and one whose comment length does not fit.
with zipfile.ZipFile(d + '/fake_eocd.zip', 'w') as z:
    z.writestr('a.txt', 'a')
    z.comment = b'PK\x05\x06' + b'\x00' * 18 + b'tail'
with zipfile.ZipFile(d + '/bad_eocd_in_comment.zip', 'w') as z:
    z.writestr('a.txt', 'a')
    z.comment = b'xx' + b'PK\x05\x06' + b'\x00' * 16 + b'\xff\xff'
with zipfile.ZipFile(d + '/one_deflated.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('data.bin', bytes((i * 31 + i // 7) % 251 for i in range(50000)))
with zipfile.ZipFile(d + '/one_stored.zip', 'w') as z:
    z.writestr('data.bin', b'stored bytes here')
with zipfile.ZipFile(d + '/zeros.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('data.bin', bytes(20 * 1024 * 1024))
)PY", Quote(d));
        ASSERT_EQ(py.code, 0) << py.out;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // Gives a fresh copy on each call, which a test may patch freely.
    static std::vector<uint8_t> Bytes(const std::string& name) { return ReadBytes(*dir / name); }
    static std::string Path(const std::string& name) { return *dir / name; }

    // Owned by the suite and valid only between its set-up and tear-down; the helpers above depend
    // on it.
    static TempDir* dir;
};
TempDir* ZipReaderTest::dir = nullptr;

}  // namespace

TEST_F(ZipReaderTest, ReadsArchivesOfTheZipCommand) {
    const std::string hello = ReadString(Path("a.txt"));
    const std::string big = ReadString(Path("Big.TXT"));
    struct Case {
        const char* archive;
        std::vector<std::pair<std::string, std::string>> entries;  // lower-cased name, contents
    };
    const Case cases[] = {
        {"stored.zip", {{"a.txt", hello}}},
        {"deflated.zip", {{"a.txt", hello}, {"big.txt", big}}},
        {"comment.zip", {{"a.txt", hello}}},
        {"streamed.zip", {{"-", big}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        // The array has to outlive the reader built over it, which can hand out views into it.
        auto bytes = Bytes(c.archive);
        ZipReader fromFile(Path(c.archive));
        ZipReader fromBytes(bytes, c.archive);
        // Both ways of opening must give the same count, contents and names.
        for (ZipReader* r : {&fromFile, &fromBytes}) {
            ASSERT_EQ(r->numFiles(), static_cast<int32_t>(c.entries.size()));
            std::vector<std::string> names;
            for (const auto& e : c.entries) {
                names.push_back(e.first);
                EXPECT_EQ(AsString(r->loadFile(e.first)), e.second) << e.first;
            }
            // The listed names are the lower-cased lookup names, not the stored spelling.
            EXPECT_EQ(r->getFiles(), names);
        }
    }
    // zip -0 stores; the stored entry comes back as exactly compressedSize bytes.
    ZipReader stored(Path("stored.zip"));
    EXPECT_EQ(stored.getFileRecord(0).compressionMethod, 0);
    EXPECT_EQ(stored.getFileRecord(0).compressedSize, hello.size());
    // The comment is read into the end record.
    EXPECT_EQ(ZipReader(Path("comment.zip")).Eocd().comment, "the comment");
    // The streamed entry has its sizes in a data descriptor (flag bit 3).
    ZipReader streamed(Path("streamed.zip"));
    EXPECT_TRUE(streamed.getFileRecord(0).bitFlag & 8);
    EXPECT_EQ(streamed.getFileRecord(0).compressionMethod, 8);
}

TEST_F(ZipReaderTest, DataStartsAfterTheLocalHeadersOwnExtraField) {
    // Info-ZIP writes a longer extra field in the local header than in the central record.
    auto bytes = Bytes("deflated.zip");
    ZipReader r(bytes, "deflated.zip");
    auto rec = r.getFileRecord(1);
    // The length of the local extra field is at offset 28 of the local header. Data starts at 30 +
    // name length + this length; with the central record's length the reader would start at the
    // wrong byte.
    uint16_t localExtra = Le16(bytes, rec.fileHeaderOffset + 28);
    // Makes sure the archive really has the two lengths differ; if they were equal, the read below
    // would prove nothing.
    EXPECT_NE(localExtra, rec.extraFieldLength);
    EXPECT_EQ(AsString(r.loadFile("BIG.txt")), ReadString(Path("Big.TXT")));
}

// A stored entry over a byte array is viewed where it lies, after the same checks as a
// read; compressed entries and archives over files are not viewed.
TEST_F(ZipReaderTest, StoredEntriesOfAByteArrayAreViewedInPlace) {
    auto bytes = Bytes("stored.zip");
    ZipReader r(bytes, "stored.zip");
    const auto view = r.viewFile(r.getFileRecord(0));
    ASSERT_EQ(AsString(std::vector<uint8_t>(view.begin(), view.end())), ReadString(Path("a.txt")));
    // The view has to lie inside the caller's array, which shows that nothing was copied.
    EXPECT_TRUE(view.data() > bytes.data() && view.data() + view.size() <= bytes.data() + bytes.size());

    // The record comes from the other reader, but both describe the same archive, so only the
    // source, file or array, makes the difference.
    EXPECT_TRUE(ZipReader(Path("stored.zip")).viewFile(r.getFileRecord(0)).empty());
    auto deflated = Bytes("deflated.zip");
    ZipReader d(deflated, "deflated.zip");
    // Entry 1 is the big file, which is sure to be compressed; zip may simply store one as short
    // as a.txt.
    EXPECT_TRUE(d.viewFile(d.getFileRecord(1)).empty());

    // The view's distance from the start of the array is the position of the entry's first byte.
    // Flipping one bit there leaves the headers intact, so opening still works and only the
    // checksum fails.
    bytes[static_cast<size_t>(view.data() - bytes.data())] ^= 1;
    ZipReader damaged(bytes, "t");
    std::string msg;
    EXPECT_EQ(Kind([&] { damaged.viewFile(damaged.getFileRecord(0)); }, &msg), "ArgumentException");
    EXPECT_EQ(msg, "CRC-32 mismatch in file \"a.txt\" of archive \"t\"");
}

TEST_F(ZipReaderTest, NamesMatchWithoutRegardToCase) {
    ZipReader r(Path("utf8.zip"));
    EXPECT_EQ(r.getFiles(), (std::vector<std::string>{"daten/größe.txt", "中文/文件.txt"}));
    // Ö and ö must match as well as the ASCII letters, while ß is the same in all three spellings.
    for (const char* name : {"Daten/Größe.TXT", "DATEN/GRÖßE.txt", "daten/größe.txt"}) {
        EXPECT_TRUE(r.hasFile(name)) << name;
        std::string text;
        for (int i = 0; i < 100; ++i) text += "groß";
        EXPECT_EQ(AsString(r.loadFile(name)), text);
    }
    EXPECT_EQ(r.getFileRecord(0).filename, "Daten/Größe.TXT");  // the record keeps the stored name
    EXPECT_EQ(AsString(r.loadFile("中文/文件.txt")), "内容");
    // Lower-casing is the only folding: ö does not match o, and ß does not match ss.
    EXPECT_FALSE(r.hasFile("Daten/Grosse.txt"));

    std::string msg;
    EXPECT_EQ(Kind([&] { r.loadFile("Nope.txt"); }, &msg), "ArgumentException");
    // The message shows the name as the caller wrote it, not its lower-cased form.
    EXPECT_EQ(msg, "Filename \"Nope.txt\" not found in archive \"" + Path("utf8.zip") + "\"");

    // Two names that differ only in letter case cannot both be entered.
    EXPECT_EQ(Kind([&] { ZipReader(Path("case.zip")); }, &msg), "ArgumentException");
    EXPECT_EQ(msg, "An item with the same key has already been added. Key: readme.txt");
}

TEST_F(ZipReaderTest, EndRecordSearch) {
    // An archive of nothing but its end record.
    const std::vector<uint8_t> empty = {0x50, 0x4b, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ZipReader r(empty, "empty");
    EXPECT_EQ(r.numFiles(), 0);
    EXPECT_TRUE(r.getFiles().empty());
    // 101010256 is 0x06054b50, the four signature bytes read in little-endian order.
    EXPECT_EQ(r.Eocd().ToString(),
              "[EndOfCentralDirectoryRecord]: signature: 101010256; diskNumber: 0; startDisk: 0; diskNumDirectories: 0; "
              "totalDirectories: 0; directorySize: 0; directoryOffset: 0; commentLength: 0; comment: \"\"");
    // The search can be run again after opening and still finds the record.
    EXPECT_TRUE(r.seekEocd());

    std::string msg;
    // Without its first byte the array has 21 bytes, one less than the fixed part of an end
    // record.
    std::vector<uint8_t> short21(empty.begin() + 1, empty.end());
    EXPECT_EQ(Kind([&] { ZipReader(short21, "short"); }, &msg), "ArgumentException");
    EXPECT_EQ(msg, "Could not locate eocd in \"short\"");

    // The candidate nearest the end wins: here the one inside the comment, which
    // describes an empty directory.
    ZipReader fake(Path("fake_eocd.zip"));
    // The comment holds a whole 22-byte record with comment length 0, followed by four more bytes.
    // It is accepted all the same: the length has to fit in what is left, not reach the end
    // exactly.
    EXPECT_EQ(fake.numFiles(), 0);
    // A signature in the comment whose comment length cannot fit is passed over.
    ZipReader real(Path("bad_eocd_in_comment.zip"));
    // Here the inner record claims a comment of 65535 bytes with none left after it, so the search
    // goes on back to the real record.
    EXPECT_EQ(real.numFiles(), 1);
    EXPECT_EQ(AsString(real.loadFile("A.TXT")), "a");

    // A big archive cut short loses its end record.
    auto cut = Bytes("deflated.zip");
    // The end record is the last 22 bytes, so cutting 10 leaves only its first 12.
    cut.resize(cut.size() - 10);
    EXPECT_EQ(Kind([&] { ZipReader(cut, "cut"); }, &msg), "ArgumentException");
    EXPECT_EQ(msg, "Could not locate eocd in \"cut\"");
}

TEST_F(ZipReaderTest, DamagedArchivesGetTheirErrors) {
    const auto deflated = Bytes("one_deflated.zip");
    const auto stored = Bytes("one_stored.zip");
    const auto zeros = Bytes("zeros.zip");
    // Offsets in a one-entry archive without comment.
    auto eocdAt = [](const std::vector<uint8_t>& b) { return b.size() - 22; };
    // The end record has the directory's size at 12 and its offset at 16. In the central record
    // found there, the cases patch the method at 10, CRC at 16, compressed size at 20,
    // uncompressed size at 24, name length at 28 and local header offset at 42.
    auto cdAt = [&](const std::vector<uint8_t>& b) { return static_cast<size_t>(Le32(b, eocdAt(b) + 16)); };
    // The local header has 30 fixed bytes, then the name and the extra field, whose lengths are at
    // 26 and 28.
    auto dataAt = [&](const std::vector<uint8_t>& b) { return static_cast<size_t>(30 + Le16(b, 26) + Le16(b, 28)); };

    struct Case {
        const char* name;
        const std::vector<uint8_t>* base;
        // Works on a copy of base, so the cases are independent of each other and of their order.
        std::function<void(std::vector<uint8_t>&)> damage;
        bool onOpen;  // fails when opening rather than when reading
        std::string kind;
        std::string message;  // "" = any
    };
    const std::string in = " in file \"data.bin\" of archive \"t\"";
    // Most cases change one field, so that one check answers. For data of 50000 bytes, a declared
    // 49999 is reported as too large data and a declared 50001 as too little. The checksum cases
    // leave the sizes right, so the CRC is what fails.
    const std::vector<Case> cases = {
        {"crc", &deflated, [&](auto& b) { Put32(b, cdAt(b) + 16, Le32(b, cdAt(b) + 16) ^ 1); }, false,
         "ArgumentException", "CRC-32 mismatch" + in},
        {"stored crc", &stored, [&](auto& b) { b[dataAt(b)] ^= 0x20; }, false, "ArgumentException", "CRC-32 mismatch" + in},
        {"declared smaller", &deflated, [&](auto& b) { Put32(b, cdAt(b) + 24, 49999); }, false, "ArgumentException",
         "Data larger than the declared 49999 bytes" + in},
        {"declared larger", &deflated, [&](auto& b) { Put32(b, cdAt(b) + 24, 50001); }, false, "ArgumentException",
         "Data of 50000 bytes instead of the declared 50001" + in},
        {"stream cut", &deflated, [&](auto& b) { Put32(b, cdAt(b) + 20, Le32(b, cdAt(b) + 20) / 2); }, false,
         "ArgumentException", "Unexpected end of data" + in},
        {"stored cut", &stored, [&](auto& b) { Put32(b, cdAt(b) + 20, 5); }, false, "ArgumentException",
         "Size of file \"data.bin\" in archive \"t\" is 5 bytes, 17 declared"},
        {"bomb declared 4 GiB", &zeros, [&](auto& b) { Put32(b, cdAt(b) + 24, 0xFFFFFFFFu); }, false,
         "ArgumentException", "Data of 20971520 bytes instead of the declared 4294967295" + in},
        {"sizes beyond the archive", &deflated,
         [&](auto& b) {
             // A compressed size far beyond the archive is not refused by itself: the deflate
             // stream ends on its own after 50000 bytes, and the error is about the declared
             // 0xBFFFFFFF = 3221225471.
             Put32(b, cdAt(b) + 20, 0xFFFFFFF0u);
             Put32(b, cdAt(b) + 24, 0xBFFFFFFFu);
         },
         false, "ArgumentException", "Data of 50000 bytes instead of the declared 3221225471" + in},
        {"corrupt deflate", &deflated, [&](auto& b) { b[dataAt(b)] = 0xFF; }, false, "InvalidDataException", ""},
        {"method 12", &deflated, [&](auto& b) { Put16(b, cdAt(b) + 10, 12); }, false, "ArgumentException",
         "Unsupported compression method 12 in file \"data.bin\" of archive \"t\""},
        {"local header past the end", &deflated, [&](auto& b) { Put32(b, cdAt(b) + 42, static_cast<uint32_t>(b.size() - 4)); },
         false, "EndOfStreamException", "Unable to read beyond the end of the stream."},
        {"directory past the end", &deflated, [&](auto& b) { Put32(b, eocdAt(b) + 16, static_cast<uint32_t>(b.size())); },
         true, "ArgumentException", "Invalid directory size in  \"t\""},
        {"record signature", &deflated, [&](auto& b) { b[cdAt(b)] = 'Q'; }, true, "ArgumentException",
         "Invalid signature in record 0, file \"t\""},
        {"record too big", &deflated, [&](auto& b) { Put16(b, cdAt(b) + 28, 5000); }, true, "ArgumentException",
         "Record 0 too big in file \"t\""},
        {"fixed part past the end", &deflated,
         [&](auto& b) {
             // The directory of 10 bytes ends just where the end record starts, so its size passes
             // the check. From there only 10 + 22 = 32 bytes remain, less than the 46 of a central
             // record's fixed part, and the read runs off the end before the signature is judged.
             Put32(b, eocdAt(b) + 16, static_cast<uint32_t>(eocdAt(b) - 10));
             Put32(b, eocdAt(b) + 12, 10);
         },
         true, "EndOfStreamException", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = *c.base;
        c.damage(bytes);
        std::string msg;
        std::string kind = Kind(
            [&] {
                ZipReader r(bytes, "t");
                // A case marked onOpen must have thrown by now. Returning without a read keeps a
                // later error from passing for the expected one.
                if (c.onOpen) return;
                r.loadFile("data.bin");
            },
            &msg);
        EXPECT_EQ(kind, c.kind) << msg;
        // An empty message means that only the kind of the exception is compared.
        if (!c.message.empty()) { EXPECT_EQ(msg, c.message); }
        // Opening never fails for a damage that only shows when reading.
        if (!c.onOpen) { EXPECT_NO_THROW(ZipReader(bytes, "t")); }
    }
}

TEST_F(ZipReaderTest, UnknownMethodFailsOnlyWhenRead) {
    ZipReader r(Path("bzip2.zip"));
    EXPECT_EQ(r.numFiles(), 2);
    // An entry with a known method stays readable next to one that is not.
    EXPECT_EQ(AsString(r.loadFile("plain.txt")), "x");
    std::string msg;
    EXPECT_EQ(Kind([&] { r.loadFile("packed.txt"); }, &msg), "ArgumentException");
    // 12 is the method number of bzip2 in the ZIP format. The archive is named by the path it was
    // opened with.
    EXPECT_EQ(msg, "Unsupported compression method 12 in file \"packed.txt\" of archive \"" + Path("bzip2.zip") + "\"");
}

TEST_F(ZipReaderTest, RecordsIndexesAndDisposal) {
    ZipReader r(Path("deflated.zip"));
    // The archive has two entries, so 0 and 1 are the valid indexes.
    EXPECT_EQ(Kind([&] { r.getFileRecord(2); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(Kind([&] { r.getFileRecord(-1); }), "ArgumentOutOfRangeException");
    auto rec = r.getFileRecord(0);
    EXPECT_EQ(rec.filename, "a.txt");
    // rfind from position 0 tests for a prefix only, which leaves the host-dependent value of
    // versionMadeBy out of the comparison.
    EXPECT_EQ(rec.ToString().rfind("[CentralDirectoryFileHeader]signature: 33639248; versionMadeBy: ", 0), 0u);
    // The extra field is printed as the name of its array type, not as its bytes.
    EXPECT_NE(rec.ToString().find("; filename: a.txt; extraField: System.Byte[]; comment: ; "), std::string::npos);
    // A record can be decompressed directly, without a lookup by name.
    EXPECT_EQ(AsString(r.decompressFile(rec)), "hello world\n");
    r.Dispose();
    // The reader cannot be used for reading after Dispose, even for a name it found before.
    EXPECT_EQ(Kind([&] { r.loadFile("a.txt"); }), "InvalidOperationException");

    // A missing file is reported by the constructor with its own kind of error, not as an archive
    // without an end record.
    EXPECT_EQ(Kind([&] { ZipReader(Path("missing.zip")); }), "FileNotFoundException");
}
