#include <gtest/gtest.h>

#include "engine/Application.h"
#include "net/ClientUtils.h"
#include "support/WebFixture.h"

using Vantor::Kandu::Utils::ClientUtils;
namespace fs = std::filesystem;

namespace {
struct Record {
    int a = 0;
    std::string s;
    bool operator==(const Record&) const = default;
};
void to_json(nlohmann::json& j, const Record& r) { j = nlohmann::json{{"a", r.a}, {"s", r.s}}; }
void from_json(const nlohmann::json& j, Record& r) {
    j.at("a").get_to(r.a);
    j.at("s").get_to(r.s);
}
}  // namespace

class ClientUtilsTest : public VantorTest::WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        ClientUtils::ResetForTests();
    }
    // As a new run of the app sees the store.
    static void NewProcess() {
        ClientUtils::ResetForTests();
        Engine::Preferences::Reload();
    }
    fs::path Data(const std::string& name) const { return tmp / "data" / name; }
};

TEST_F(ClientUtilsTest, FilesUnderTheDataFolder) {
    EXPECT_EQ(ClientUtils::ClientDataPath("res/a.txt"), Data("res/a.txt").string());
    EXPECT_EQ(ClientUtils::ReadTextFile("res/a.txt"), std::nullopt);
    ASSERT_TRUE(ClientUtils::WriteTextFile("res/sub/a.txt", "Zoë 😀"));
    EXPECT_EQ(ReadText(Data("res/sub/a.txt")), "Zoë 😀");  // no byte-order mark
    EXPECT_TRUE(log.Contains("[Write]" + Data("res/sub/a.txt").string() + " size : 6"));  // UTF-16 units
    EXPECT_EQ(ClientUtils::ReadTextFile("res/sub/a.txt"), "Zoë 😀");
    EXPECT_TRUE(ClientUtils::ExistFile("res/sub/a.txt"));
    EXPECT_TRUE(ClientUtils::ExistDirectory("res/sub"));
    EXPECT_FALSE(ClientUtils::ExistFile("res/sub"));

    const std::vector<uint8_t> bytes{0, 1, 0xFF, 0xEF, 0xBB, 0xBF};
    ASSERT_TRUE(ClientUtils::WriteFile("b.bin", bytes));
    EXPECT_EQ(ClientUtils::ReadFile("b.bin"), bytes);
    WriteText(Data("bom.txt"), "\xEF\xBB\xBFtext");
    EXPECT_EQ(ClientUtils::ReadTextFile("bom.txt"), "text");
    EXPECT_THROW(ClientUtils::ReadFile("res"), Vantor::Sys::IOException);

    EXPECT_TRUE(ClientUtils::Delete("b.bin"));
    EXPECT_FALSE(fs::exists(Data("b.bin")));
    EXPECT_TRUE(ClientUtils::Delete("b.bin"));  // absent: nothing to do
    EXPECT_TRUE(ClientUtils::CreateDirectory("x/y"));
    EXPECT_TRUE(fs::is_directory(Data("x/y")));
    EXPECT_TRUE(ClientUtils::DeleteDirectory("res"));
    EXPECT_FALSE(fs::exists(Data("res")));
    for (auto& e : fs::recursive_directory_iterator(tmp / "data"))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

// A link in place of a data file is never written through: the write fails with an
// error line and the file the link points at keeps its content.
TEST_F(ClientUtilsTest, WritesRefuseALinkInPlaceOfTheFile) {
    fs::create_directories(Data(""));
    WriteText(tmp / "outside.txt", "kept");
    fs::create_symlink(tmp / "outside.txt", Data("a.txt"));
    log.Clear();
    EXPECT_FALSE(ClientUtils::WriteTextFile("a.txt", "new"));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Write text file error : " + Data("a.txt").string()});
    const auto records = log.Records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const auto& r) {
        return r.exMessage.starts_with("Refusing symbolic link");
    }));
    EXPECT_EQ(ReadText(tmp / "outside.txt"), "kept");
    EXPECT_TRUE(fs::is_symlink(Data("a.txt")));
}

TEST_F(ClientUtilsTest, PreferencesAndModuleObjectsSurviveANewRun) {
    EXPECT_EQ(ClientUtils::GetString("game", "level"), std::nullopt);
    EXPECT_FALSE(fs::exists(Data(Engine::Preferences::FileName)));  // reading writes nothing

    ClientUtils::WritePrefs("plain", "v1");
    ClientUtils::SetString("game", "level", "12");
    ClientUtils::SetString("game", "none", std::nullopt);
    ClientUtils::SetValue("game", "rec", Record{3, "x\"y"});
    NewProcess();
    EXPECT_EQ(ClientUtils::ReadPrefs("plain"), "v1");
    EXPECT_EQ(ClientUtils::ReadPrefs("data_game"), R"({"level":"12","none":null,"rec":"{\"a\":3,\"s\":\"x\\\"y\"}"})");
    EXPECT_EQ(ClientUtils::GetString("game", "level"), "12");
    EXPECT_EQ(ClientUtils::GetString("game", "none"), std::nullopt);
    EXPECT_EQ(ClientUtils::GetValue<Record>("game", "rec"), (Record{3, "x\"y"}));
    EXPECT_EQ(ClientUtils::GetValue<Record>("game", "level"), std::nullopt);  // 12 is no Record
    EXPECT_EQ(ClientUtils::GetValue<int>("game", "level"), 12);

    // A module loaded once is not read again in this run.
    ClientUtils::WritePrefs("data_game", R"({"level":"99"})");
    EXPECT_EQ(ClientUtils::GetString("game", "level"), "12");

    // A preference that is not an object is logged and replaced on the next write.
    ClientUtils::WritePrefs("data_bad", "[1,");
    EXPECT_EQ(ClientUtils::GetString("bad", "k"), std::nullopt);
    EXPECT_TRUE(log.Contains("Preference data_bad is not a JSON object"));
    ClientUtils::SetString("bad", "k", "v");
    EXPECT_EQ(ClientUtils::ReadPrefs("data_bad"), R"({"k":"v"})");
}

TEST_F(ClientUtilsTest, AStoreFileThatCannotBeReadIsKeptAside) {
    WriteText(Data(Engine::Preferences::FileName), "{not json");
    Engine::Preferences::Reload();
    EXPECT_EQ(ClientUtils::ReadPrefs("k"), std::nullopt);
    ASSERT_EQ(engineErrors.size(), 1u);
    EXPECT_EQ(ReadText(Data(std::string(Engine::Preferences::FileName) + ".bad")), "{not json");
    ClientUtils::WritePrefs("k", "v");
    EXPECT_EQ(ReadText(Data(Engine::Preferences::FileName)), R"({"k":"v"})");
}

// Preferences lie in a file a user may edit: a value nested past any the game writes
// (the library copies and writes it level by level) makes the file or the module's
// object unreadable, reported as such, never a crash on the next read or write.
TEST_F(ClientUtilsTest, PreferencesNestedTooDeepAreUnreadable) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    WriteText(Data(Engine::Preferences::FileName), R"({"k":)" + deep + "}");
    Engine::Preferences::Reload();
    EXPECT_EQ(ClientUtils::ReadPrefs("k"), std::nullopt);
    ASSERT_EQ(engineErrors.size(), 1u);
    ClientUtils::WritePrefs("k", "v");
    EXPECT_EQ(ReadText(Data(Engine::Preferences::FileName)), R"({"k":"v"})");

    ClientUtils::WritePrefs("data_m", R"({"a":)" + deep + "}");
    EXPECT_EQ(ClientUtils::GetString("m", "a"), std::nullopt);
    EXPECT_TRUE(log.Contains("Preference data_m is not a JSON object"));
    ClientUtils::SetString("m", "b", deep);
    EXPECT_EQ(ClientUtils::GetValue<std::vector<int>>("m", "b"), std::nullopt);
    EXPECT_TRUE(log.Contains("Cannot read value b of m: JSON nests deeper than 128 levels"));
}

// Numbers in the preference file or a module value that the asked type cannot hold
// read as missing, never as an undefined conversion.
TEST_F(ClientUtilsTest, PreferenceNumbersOutOfRangeReadAsMissing) {
    WriteText(Data(Engine::Preferences::FileName), R"({"f":1e300,"g":0.5})");
    Engine::Preferences::Reload();
    EXPECT_EQ(Engine::Preferences::GetFloat("f", 7.0f), 7.0f);
    EXPECT_EQ(Engine::Preferences::GetFloat("g", 7.0f), 0.5f);
    ClientUtils::SetString("m", "i", "1e300");
    ClientUtils::SetString("m", "v", "[1,4294967296]");
    EXPECT_EQ(ClientUtils::GetValue<int32_t>("m", "i"), std::nullopt);
    EXPECT_EQ(ClientUtils::GetValue<std::vector<int32_t>>("m", "v"), std::nullopt);
    EXPECT_EQ(ClientUtils::GetValue<std::vector<int64_t>>("m", "v"), (std::vector<int64_t>{1, 4294967296}));
    EXPECT_TRUE(log.Contains("Cannot read value i of m: i is out of range"));
}

TEST_F(ClientUtilsTest, AsynchronousLoadsOfDataFolderFiles) {
    WriteText(Data("a.txt"), "alpha");
    std::vector<std::string> got;
    auto record = [&](std::optional<std::string> t) { got.push_back(t.value_or("<null>")); };
    ClientUtils::LoadText("a.txt", record);
    ClientUtils::LoadBytes("a.txt", [&](auto b) { got.push_back(b ? std::string(b->begin(), b->end()) : "<null>"); });
    ClientUtils::LoadText("missing.txt", record);
    ClientUtils::LoadText("a.txt", [](auto) { throw std::runtime_error("boom"); });
    ASSERT_TRUE(RunUntil([&] { return got.size() == 3 && log.Contains("GetText Callback Error : a.txt"); }));
    EXPECT_EQ(got, (std::vector<std::string>{"alpha", "alpha", "<null>"}));
    auto errors = log.Errors();
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(), [](auto& e) { return e.starts_with("Miss resource : file://"); }), 1);

    // A data folder given as an address is used as it is.
    Engine::Application::SetDataFolder("file://" + (tmp / "data").string());
    EXPECT_EQ(ClientUtils::ClientDataPath("a.txt"), "file://" + Data("a.txt").string());
    got.clear();
    ClientUtils::LoadBytes("a.txt", [&](auto b) { got.push_back(b ? std::string(b->begin(), b->end()) : "<null>"); });
    ASSERT_TRUE(RunUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0], "alpha");
}
