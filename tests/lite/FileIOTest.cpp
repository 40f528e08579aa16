// The safe write and the whole-file read: what a failure leaves behind, links in place of
// the target or of the temporary folder, the size cap, and writers racing on one target.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "ErrorKind.h"
#include "lite/FileIO.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
namespace FileIO = Vantor::Utils::FileIO;
using VantorTest::Kind;
using VantorTest::TempDir;

namespace {

void Put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::string Get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every name in the folder and its sub-folders, relative to it, sorted.
std::vector<std::string> Tree(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Files may grow to `limit` bytes while the object lives; a longer write fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved_;
        l.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, old_);
    }

private:
    rlimit saved_{};
    sighandler_t old_;
};

}  // namespace

TEST(FileIOTest, WritesReplaceTheTargetAndLeaveNothingElse) {
    TempDir dir;
    struct Mode {
        const char* what;
        FileIO::WriteOptions options;
        std::vector<std::string> tree;  // besides the target
    };
    const Mode modes[] = {
        {"flushed", {}, {}},
        {"not flushed", {.sync = false}, {}},
        {"temporary sub-folder", {.tempFolder = ".tmp"}, {".tmp"}},
    };
    for (const auto& m : modes) {
        TempDir d;
        const std::string target = d / "a/b/file";  // missing folders are made
        FileIO::WriteText(target, "first", m.options);
        FileIO::WriteFile(target, Bytes("second"), m.options);
        EXPECT_EQ(Get(target), "second") << m.what;
        auto expected = m.tree;
        for (auto& t : expected) t = "a/b/" + t;
        expected.insert(expected.end(), {"a", "a/b", "a/b/file"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Tree(d.path()), expected) << m.what;
    }
    // In pieces, through a move; nothing is visible under the target's name before the commit.
    const std::string target = dir / "streamed";
    FileIO::SafeWriter w(target);
    w.Write("abc");
    FileIO::SafeWriter moved = std::move(w);
    EXPECT_FALSE(w.IsOpen());
    moved.Write(Bytes(std::string(100000, 'x')));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(moved.Size(), 100003u);
    moved.Commit();
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_EQ(Get(target), "abc" + std::string(100000, 'x'));
    EXPECT_EQ(Tree(dir.path()), std::vector<std::string>{"streamed"});
    EXPECT_EQ(Kind([&] { moved.Write("more"); }), "InvalidOperationException");
}

TEST(FileIOTest, FailuresLeaveTheTargetAndNoTemporary) {
    struct Case {
        const char* what;
        std::function<void(const std::string& target)> run;
        const char* kind;
        const char* message;  // part of the error's text
    };
    const Case cases[] = {
        {"the device is full",
         [](const std::string& t) {
             FileSizeLimit limit(1000);
             FileIO::WriteFile(t, Bytes(std::string(5000, 'n')));
         },
         "IOException", "Cannot write"},
        {"a later chunk fails",
         [](const std::string& t) {
             FileIO::SafeWriter w(t);
             w.Write("new");
             FileSizeLimit limit(1000);
             w.Write(Bytes(std::string(5000, 'n')));
         },
         "IOException", "Cannot write"},
        {"the writer is dropped without a commit",
         [](const std::string& t) {
             FileIO::SafeWriter w(t);
             w.Write("new");
         },
         "none", ""},
        {"the writer is aborted",
         [](const std::string& t) {
             FileIO::SafeWriter w(t);
             w.Write("new");
             w.Abort();
             w.Commit();
         },
         "InvalidOperationException", "no longer open"},
        {"a link takes the target's place before the commit",
         [](const std::string& t) {
             FileIO::SafeWriter w(t);
             w.Write("new");
             fs::rename(t, t + ".moved");
             fs::create_symlink(t + ".moved", t);
             w.Commit();
         },
         "IOException", "Refusing symbolic link"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string target = dir / "file";
        Put(target, "old");
        std::string message;
        EXPECT_EQ(Kind([&] { c.run(target); }, &message), c.kind) << c.what;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        const bool moved = fs::is_symlink(target);
        EXPECT_EQ(Get(moved ? target + ".moved" : target), "old") << c.what;
        EXPECT_EQ(Tree(dir.path()).size(), moved ? 2u : 1u) << c.what;  // no temporary left
    }
    // A folder in the target's place, a missing folder not to be made.
    TempDir dir;
    fs::create_directory(dir / "folder");
    EXPECT_EQ(Kind([&] { FileIO::WriteText(dir / "folder", "x"); }), "IOException");
    EXPECT_EQ(Kind([&] { FileIO::WriteText(dir / "missing/file", "x", {.createFolders = false}); }),
              "FileNotFoundException");
    EXPECT_EQ(Kind([&] { FileIO::WriteText(dir.str() + "/", "x"); }), "IOException");
    EXPECT_EQ(Tree(dir.path()), std::vector<std::string>{"folder"});
}

// A link in place of the target or of the temporary folder is refused, and nothing is
// written, created or removed where it points.
TEST(FileIOTest, LinksInPlaceOfTargetOrTemporaryFolderAreRefused) {
    TempDir dir, outside;
    Put(outside / "kept", "outside");
    fs::create_symlink(outside / "kept", dir / "file");
    std::string message;
    EXPECT_EQ(Kind([&] { FileIO::WriteText(dir / "file", "new"); }, &message), "IOException");
    EXPECT_EQ(message, "Refusing symbolic link '" + (dir / "file") + "'");
    EXPECT_TRUE(fs::is_symlink(dir / "file"));

    fs::create_directory_symlink(outside.path(), dir / ".tmp");
    EXPECT_EQ(Kind([&] { FileIO::WriteText(dir / "other", "new", {.tempFolder = ".tmp"}); }, &message), "IOException");
    EXPECT_EQ(message, "Refusing symbolic link '" + (dir / ".tmp") + "'");
    EXPECT_FALSE(fs::exists(dir / "other"));
    EXPECT_EQ(Tree(outside.path()), std::vector<std::string>{"kept"});
    EXPECT_EQ(Get(outside / "kept"), "outside");

    // A file (not a folder) in the temporary folder's place.
    fs::remove(dir / ".tmp");
    Put(dir / ".tmp", "x");
    EXPECT_EQ(Kind([&] { FileIO::WriteText(dir / "other", "new", {.tempFolder = ".tmp"}); }), "IOException");
    EXPECT_FALSE(fs::exists(dir / "other"));
}

TEST(FileIOTest, ReadsWholeFilesWithinTheCap) {
    TempDir dir;
    Put(dir / "ten", "0123456789");
    EXPECT_EQ(FileIO::ReadText(dir / "ten"), std::optional<std::string>("0123456789"));
    EXPECT_EQ(FileIO::ReadText(dir / "ten", {.maxSize = 10}), std::optional<std::string>("0123456789"));
    // Read into a buffer of exactly its size: never grown (and copied) to see the end.
    auto ten = FileIO::ReadFile(dir / "ten");
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->capacity(), 10u);
    std::string message;
    EXPECT_EQ(Kind([&] { FileIO::ReadFile(dir / "ten", {.maxSize = 9}); }, &message), "IOException");
    EXPECT_NE(message.find("10 bytes, more than the 9 allowed"), std::string::npos) << message;
    Put(dir / "empty", "");
    EXPECT_EQ(FileIO::ReadFile(dir / "empty", {.maxSize = 0}), std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{}));
    EXPECT_EQ(FileIO::ReadFile(dir / "missing"), std::nullopt);

    // A link is followed unless the caller says not to.
    fs::create_symlink(dir / "ten", dir / "link");
    EXPECT_EQ(FileIO::ReadText(dir / "link"), std::optional<std::string>("0123456789"));
    EXPECT_EQ(Kind([&] { FileIO::ReadFile(dir / "link", {.followLink = false}); }, &message), "IOException");
    EXPECT_EQ(message, "Refusing symbolic link '" + (dir / "link") + "'");

    // What is not a regular file is refused at once (a pipe with no writer would block a reader).
    fs::create_directory(dir / "folder");
    EXPECT_EQ(Kind([&] { FileIO::ReadFile(dir / "folder"); }), "IOException");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(Kind([&] { FileIO::ReadFile(dir / "pipe"); }, &message), "IOException");
    EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
    EXPECT_EQ(Kind([&] { FileIO::ReadFile("/dev/zero", {.maxSize = 4096}); }), "IOException");
}

TEST(FileIOTest, TemporaryNames) {
    const std::string a = FileIO::TemporaryName("save.json"), b = FileIO::TemporaryName("save.json");
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.starts_with(".save.json.")) << a;
    const std::string longName(300, 'n');
    const std::string utf8Long = std::string(199, 'n') + "\xC3\xA9" + std::string(100, 'n');
    for (const auto& n : {a, b, FileIO::TemporaryName(longName), FileIO::TemporaryName(utf8Long), FileIO::TemporaryName("x")}) {
        EXPECT_TRUE(FileIO::IsTemporaryName(n)) << n;
        EXPECT_LE(n.size(), 255u) << n;
    }
    EXPECT_TRUE(FileIO::TemporaryName(utf8Long).starts_with("." + std::string(199, 'n') + "."));
    for (const char* n : {"save.json", ".vantor-part", ".x.vantor-part", ".x.1.vantor-part", ".x.-1.vantor-part",
                          ".x.1-.vantor-part", "x.1-2.vantor-part", ".1-2.vantor-part", ".x.1-2.vantor-part.bak"})
        EXPECT_FALSE(FileIO::IsTemporaryName(n)) << n;
}

// Writers racing on one target: it always ends as one whole content, with no temporary left.
TEST(FileIOTest, RacingWritersLeaveOneWholeContent) {
    TempDir dir;
    const std::string target = dir / "file";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const std::string body(20000, static_cast<char>('a' + t));
            for (int i = 0; i < 25; ++i) FileIO::WriteText(target, body, {.sync = false});
        });
    for (auto& t : threads) t.join();
    const std::string text = Get(target);
    ASSERT_EQ(text.size(), 20000u);
    EXPECT_EQ(std::count(text.begin(), text.end(), text[0]), 20000);
    EXPECT_EQ(Tree(dir.path()), std::vector<std::string>{"file"});
}
