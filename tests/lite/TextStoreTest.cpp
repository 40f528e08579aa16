// The text store files and TextFilesSource: layout, checks, damaged files, unsafe names,
// and files exchanged with an independent implementation of the format.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "StoreTestSupport.h"
#include "lite/FileIO.h"
#include "lite/PersistUtils.h"
#include "lite/StringUtils.h"
#include "lite/TextFilesSource.h"
#include "support/LogCapture.h"

using Vantor::Persist::Source::TextFilesSource;
using Vantor::Utils::PersistUtils;
using Vantor::Utils::StringUtils;
using namespace StoreTest;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(static_cast<uint8_t>(b));
    return out;
}

bool HasPrefix(const std::vector<std::string>& msgs, const std::string& prefix) {
    for (auto& m : msgs)
        if (m.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

TEST(PersistUtilsTest, FileImageLayout) {
    const std::vector<uint8_t> key5 = Bytes({1, 2, 3, 4, 5});
    struct Case {
        const char* name;
        const char* text;
        std::vector<uint8_t> key;
        std::vector<uint8_t> image;
    };
    const Case cases[] = {
        // The empty text is its hash, 0, and nothing else, with or without a key.
        {"e", "", {}, Bytes({0, 0, 0, 0})},
        {"e", "", TestKey(), Bytes({0, 0, 0, 0})},
        // No key: hash (1677554 = 0x001998F2) then the plain UTF-8 text.
        {"k", "abc", {}, Bytes({0xF2, 0x98, 0x19, 0x00, 'a', 'b', 'c'})},
        // |IntHash("abc")| mod 5 = 4: the text bytes take key[4], key[0], ...
        {"abc", "hi", key5, Bytes({0xA1, 0x35, 0x00, 0x00, 'h' ^ 5, 'i' ^ 1})},
    };
    for (const auto& c : cases) {
        auto image = PersistUtils::WriteData(c.name, c.text, c.key);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(*image, c.image) << c.name << " / " << c.text;
        EXPECT_EQ(PersistUtils::ReadData(*image, c.name, c.key), std::optional<std::string>(c.text));
    }
    // A null text is the empty text.
    EXPECT_EQ(*PersistUtils::WriteData("e", std::nullopt, {}), Bytes({0, 0, 0, 0}));
    // The hash counts UTF-16 units: a supplementary character is two of them.
    auto emoji = PersistUtils::WriteData("k", "\xF0\x9F\x98\x80", {});
    EXPECT_EQ(std::vector<uint8_t>(emoji->begin(), emoji->begin() + 4), Bytes({0x37, 0x85, 0x6F, 0x00}));  // 7308599 = 0x6F8537
}

TEST(PersistUtilsTest, ScrambleStartDependsOnTheFileName) {
    const auto key = TestKey();
    // IntHash("data_a") is negative; its absolute value picks the start.
    EXPECT_EQ(StringUtils::IntHash("data_a"), -167489728);
    EXPECT_EQ(PersistUtils::ScrambleStart("data_a", 5), 167489728u % 5);
    ASSERT_NE(PersistUtils::ScrambleStart("a1", key.size()), PersistUtils::ScrambleStart("b1", key.size()));
    auto a = *PersistUtils::WriteData("a1", "same text", key);
    auto b = *PersistUtils::WriteData("b1", "same text", key);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 4, b.begin()));
    EXPECT_NE(std::vector<uint8_t>(a.begin() + 4, a.end()), std::vector<uint8_t>(b.begin() + 4, b.end()));
}

TEST(PersistUtilsTest, ReadDataReportsBadImages) {
    VantorTest::LogCapture log;
    auto image = *PersistUtils::WriteData("k", "hello", TestKey());
    image.back() ^= 0x20;  // one changed letter
    EXPECT_FALSE(PersistUtils::ReadData(image, "k", TestKey()));
    const std::string expect = "Data check error " + std::to_string(StringUtils::IntHash("hellO")) + " != " +
                               std::to_string(StringUtils::IntHash("hello"));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{expect});
    log.Clear();
    // Read under the wrong name, the text unscrambles to garbage and fails its check.
    EXPECT_FALSE(PersistUtils::ReadData(*PersistUtils::WriteData("k", "hello", TestKey()), "other", TestKey()));
    EXPECT_TRUE(HasPrefix(log.Errors(), "Data check error "));
    log.Clear();
    EXPECT_FALSE(PersistUtils::ReadData(Bytes({1, 2}), "k", {}));
    EXPECT_TRUE(HasPrefix(log.Errors(), "ReadData() error : "));
}

TEST(PersistUtilsTest, ReadDataFileMessages) {
    VantorTest::LogCapture log;
    TempDir dir;
    EXPECT_FALSE(PersistUtils::ReadDataFile(dir.str(), "missing", {}));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cannot find data : " + (dir / "missing")});
    log.Clear();
    WriteBytes(dir / "short", Bytes({1, 2, 3}));
    EXPECT_FALSE(PersistUtils::ReadDataFile(dir.str(), "short", {}));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Bad data size 3 : " + (dir / "short")});
    log.Clear();
    PersistUtils::WriteDataFile(dir.str(), "ok", "text", TestKey());
    EXPECT_EQ(PersistUtils::ReadDataFile(dir.str(), "ok", TestKey()), std::optional<std::string>("text"));
    auto debug = log.Messages(Vantor::Sys::LogType::Debug);
    EXPECT_EQ(debug, (std::vector<std::string>{"(8 bytes) -> " + (dir / "ok"), "(8 bytes) <- " + (dir / "ok")}));
    EXPECT_TRUE(log.Errors().empty());
}

TEST(TextFilesSourceTest, CacheOperations) {
    VantorTest::LogCapture log;
    TempDir dir;
    const std::string path = dir / "sub/store";  // does not exist yet
    {
        TextFilesSource store(path, TestKey());
        EXPECT_TRUE(fs::is_directory(path));
        EXPECT_TRUE(store.Keys().empty());
        EXPECT_EQ(store.SavePath(), path);

        // Update of a key the store does not hold does nothing and says nothing.
        store.Update("u", "text");
        EXPECT_FALSE(store.Has("u"));
        for (const char* k : {"data_a", "data_b", "a_data", "u"}) store.Create(k, std::string("v:") + k);
        store.Update("u", "updated");
        // The cache changes at once.
        EXPECT_EQ(store.Get("u"), std::optional<std::string>("updated"));
        EXPECT_FALSE(store.Get(""));
        EXPECT_FALSE(store.Has(""));
        EXPECT_FALSE(store.Get("nope"));
        EXPECT_EQ(store.Has(std::vector<std::string>{"data_a", "x", ""}), (std::vector<bool>{true, false, false}));
        auto pre = store.FindWithPrefix("data_");
        EXPECT_EQ(pre.size(), 2u);
        EXPECT_TRUE(pre.count("data_a") && pre.count("data_b"));
        EXPECT_EQ(store.FindWithPrefix("").size(), 4u);
        EXPECT_EQ(store.Keys(), (std::vector<std::string>{"a_data", "data_a", "data_b", "u"}));

        store.Create("n", std::nullopt);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Save data is null :\u3000n"});
        EXPECT_FALSE(store.Has("n"));

        store.Create("empty", "");
        store.Delete("data_b");
        EXPECT_FALSE(store.Has("data_b"));
        ASSERT_TRUE(WaitSaves());
    }
    EXPECT_EQ(ReadBytes(fs::path(path) / "empty"), Bytes({0, 0, 0, 0}));
    // The store's files, and the (empty) folder in which files are written before they replace the old ones.
    EXPECT_EQ(Entries(path), (std::vector<std::string>{".vantor-tmp", "a_data", "data_a", "empty", "u"}));
    EXPECT_TRUE(fs::is_empty(fs::path(path) / ".vantor-tmp"));
    // A file that the cache does not hold is still deleted.
    WriteBytes(fs::path(path) / "stray", Bytes({0, 0, 0, 0}));
    TextFilesSource again(path, TestKey());
    EXPECT_EQ(again.Get("u"), std::optional<std::string>("updated"));
    EXPECT_EQ(again.Get("empty"), std::optional<std::string>(""));
    EXPECT_EQ(again.Get("stray"), std::optional<std::string>(""));  // no key needed for the empty text
    fs::remove(fs::path(path) / "stray");
    WriteBytes(fs::path(path) / "stray2", Bytes({9}));
    again.Delete("stray2");
    ASSERT_TRUE(WaitSaves());
    EXPECT_FALSE(fs::exists(fs::path(path) / "stray2"));
}

TEST(TextFilesSourceTest, SkipsDamagedFilesAndOpensTheRest) {
    TempDir dir;
    {
        TextFilesSource store(dir.str(), TestKey());
        for (const char* k : {"good1", "good2", "flipped", "cut", "zero"}) store.Create(k, std::string(200, 'x') + k);
        ASSERT_TRUE(WaitSaves());
    }
    auto flipped = ReadBytes(dir.path() / "flipped");
    flipped[50] ^= 0x01;
    WriteBytes(dir.path() / "flipped", flipped);
    fs::resize_file(dir.path() / "cut", 2);
    fs::resize_file(dir.path() / "zero", 0);
    fs::create_directory(dir.path() / "a_folder");  // not a file: not read

    VantorTest::LogCapture log;
    TextFilesSource store(dir.str(), TestKey());
    EXPECT_EQ(store.Keys(), (std::vector<std::string>{"good1", "good2"}));
    auto errors = log.Errors();
    EXPECT_EQ(errors.size(), 3u);
    EXPECT_TRUE(HasPrefix(errors, "Data check error "));
    EXPECT_TRUE(std::count(errors.begin(), errors.end(), "Bad data size 2 : " + (dir / "cut")));
    EXPECT_TRUE(std::count(errors.begin(), errors.end(), "Bad data size 0 : " + (dir / "zero")));
    // Damaged files stay on disk; Update leaves them alone, Create overwrites them.
    store.Update("flipped", "new");
    ASSERT_TRUE(WaitSaves());
    EXPECT_EQ(ReadBytes(dir.path() / "flipped"), flipped);
    store.Create("flipped", "new");
    ASSERT_TRUE(WaitSaves());
    EXPECT_EQ(PersistUtils::ReadDataFile(dir.str(), "flipped", TestKey()), std::optional<std::string>("new"));
}

TEST(TextFilesSourceTest, RefusesNamesThatAreNotPlainFileNames) {
    TempDir dir;
    const std::string storePath = dir / "store";
    TextFilesSource store(storePath, {});
    const std::string bad[] = {"", ".", "..", "../escape", "a/b", "/tmp/vantor_abs_escape", "a\\b",
                               std::string("nul\0x", 5), ".vantor-tmp"};
    for (const auto& name : bad) {
        VantorTest::LogCapture log;
        store.Create(name, "x");
        store.Delete(name);
        EXPECT_FALSE(store.Has(name));
        auto errors = log.Errors();
        ASSERT_EQ(errors.size(), 2u) << PersistUtils::NameForLog(name);
        EXPECT_EQ(errors[0].rfind("Invalid data name : ", 0), 0u) << errors[0];
    }
    ASSERT_TRUE(WaitSaves());
    EXPECT_TRUE(Entries(storePath).empty());
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"store"});
    EXPECT_FALSE(fs::exists("/tmp/vantor_abs_escape"));
    // The codec refuses them too.
    VantorTest::LogCapture log;
    PersistUtils::WriteDataFile(storePath, "../escape", "x", {});
    EXPECT_FALSE(PersistUtils::ReadDataFile(storePath, "../escape", {}));
    EXPECT_EQ(log.Errors().size(), 2u);
    EXPECT_FALSE(fs::exists(dir.path() / "escape"));
    EXPECT_TRUE(PersistUtils::IsValidName("ok name.txt"));
    EXPECT_TRUE(PersistUtils::IsValidName("..."));
}

TEST(TextFilesSourceTest, OpeningRemovesWhatAKilledSaveLeft) {
    TempDir dir;
    fs::create_directory(dir.path() / ".vantor-tmp");
    WriteBytes(dir.path() / ".vantor-tmp" / "k", Bytes({1, 2, 3, 4, 5, 6}));
    VantorTest::LogCapture log;
    TextFilesSource store(dir.str(), {});
    EXPECT_TRUE(store.Keys().empty());
    EXPECT_TRUE(Entries(dir.path()).empty());
    EXPECT_TRUE(log.Errors().empty());
}

// What is left in the temporary folder that is not a regular file of the writer's naming
// stays, and a link never leads the clean-up outside the store.
TEST(TextFilesSourceTest, OpeningRemovesOnlyTheWritersOwnFiles) {
    TempDir dir, outside;
    const fs::path tmp = dir.path() / ".vantor-tmp";
    fs::create_directory(tmp);
    WriteBytes(tmp / Vantor::Utils::FileIO::TemporaryName("k"), Bytes({1, 2, 3, 4, 5}));
    WriteBytes(tmp / "legacy", Bytes({1, 2, 3, 4, 5}));  // the bare key name of earlier writers
    WriteBytes(outside.path() / "victim", Bytes({7}));
    fs::create_symlink(outside.path() / "victim", tmp / "link");
    fs::create_directory(tmp / "sub");
    VantorTest::LogCapture log;
    TextFilesSource store(dir.str(), {});
    EXPECT_EQ(Entries(tmp), (std::vector<std::string>{"link", "sub"}));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Refusing symbolic link '" + (tmp / "link").string() + "'; it is left alone"});
    EXPECT_EQ(ReadBytes(outside.path() / "victim"), Bytes({7}));
}

// A link in place of the store's temporary folder, to a folder outside holding a file: the
// clean-up on opening and every later save refuse it, log it, and touch nothing outside.
TEST(TextFilesSourceTest, ALinkInPlaceOfTheTemporaryFolderIsRefused) {
    TempDir dir, outside;
    WriteBytes(outside.path() / "k", Bytes({1, 2, 3, 4, 5, 6}));  // a name the clean-up would take as its own
    fs::create_directory_symlink(outside.path(), dir.path() / ".vantor-tmp");
    VantorTest::LogCapture log;
    TextFilesSource store(dir.str(), {});
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Refusing symbolic link '" + (dir.path() / ".vantor-tmp").string() +
                                                     "' in place of the store's temporary folder; it is left alone"});
    log.Clear();
    store.Create("k", "text");
    ASSERT_TRUE(WaitSaves());
    PersistUtils::WriteDataFile(dir.str(), "k", "text", {});
    const auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors)
        EXPECT_EQ(e, "Save data file error : Refusing symbolic link '" + (dir.path() / ".vantor-tmp").string() + "'");
    EXPECT_EQ(Entries(outside.path()), std::vector<std::string>{"k"});
    EXPECT_EQ(ReadBytes(outside.path() / "k"), Bytes({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{".vantor-tmp"});
    EXPECT_TRUE(fs::is_symlink(dir.path() / ".vantor-tmp"));
}

// ---- files exchanged with the Python implementation in fixtures/textstore.py

class TextStoreFormatTest : public ::testing::TestWithParam<bool> {
protected:
    std::vector<uint8_t> Key() const { return GetParam() ? TestKey() : std::vector<uint8_t>{}; }
    // Texts that exercise the hash (negative, wrapped, two-unit characters) and the scramble.
    static nlohmann::json Texts() {
        return {{"abc", "hello"},
                {"data_a", "\xE4\xB8\xAD\xE6\x96\x87 text \xF0\x9F\x98\x80"},
                {"empty", ""},
                {"ucid", "0123456789abcdef0123456789abcdef"},
                {"long", std::string(3000, 'z') + "end"},
                {"\xE9\x94\xAE", "{\"json\": [1, 2.5, true]}\nline2\r\n"}};
    }
};

TEST_P(TextStoreFormatTest, OpensAStoreWrittenByPython) {
    TempDir dir;
    int status = 0;
    RunCommand("python3 '" + FixtureScript() + "' write '" + dir.str() + "' " + Hex(Key()), Texts().dump(), &status);
    ASSERT_EQ(status, 0);
    VantorTest::LogCapture log;
    TextFilesSource store(dir.str(), Key());
    EXPECT_TRUE(log.Errors().empty());
    nlohmann::json got = nlohmann::json::object();
    for (const auto& [k, v] : store.Cache()) got[k] = v;
    EXPECT_EQ(got, Texts());
}

TEST_P(TextStoreFormatTest, PythonReadsAStoreWeWrote) {
    TempDir dir;
    {
        TextFilesSource store(dir.str(), Key());
        const nlohmann::json texts = Texts();
        for (const auto& [k, v] : texts.items()) store.Create(k, v.get<std::string>());
        ASSERT_TRUE(WaitSaves());
    }
    int status = 0;
    std::string out = RunCommand("python3 '" + FixtureScript() + "' read '" + dir.str() + "' " + Hex(Key()), "", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(nlohmann::json::parse(out), Texts());
}

INSTANTIATE_TEST_SUITE_P(KeyOrNone, TextStoreFormatTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Scrambled" : "Plain"; });
