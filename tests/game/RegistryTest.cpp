/*
 * Checks how JSON records become typed structs, which numbers and server times are refused, and
 * how the frame rate and the network error text are chosen. The record tests parse literals and
 * need no set-up, while the last two tests write to the shared Engine::AppInfo, so they set the
 * fields they depend on first.
 */
#include <gtest/gtest.h>

#include "engine/Device.h"
#include "game/GameConfig.h"
#include "game/SysMsg.h"
#include "game/VerInfo.h"

using namespace Zelk::Tarvo;

TEST(RegistryTest, VersionAndInitRecordsMapFromJson) {
    // The record has no field for "Extra"; unknown members are ignored rather than refused.
    auto ver = nlohmann::json::parse(R"({"Name":"merge","GameID":"g1","InitURL":"http://127.0.0.1:1/init",
        "BuildVersion":12,"IsRelease":true,"Extra":1})").get<Data::VerInfo>();
    EXPECT_EQ(ver.Name, "merge");
    EXPECT_EQ(ver.GameID, "g1");
    EXPECT_EQ(ver.BuildVersion, 12);
    EXPECT_TRUE(ver.IsRelease);
    EXPECT_EQ(ver.TimeStamp, 0);  // missing member keeps its default
    nlohmann::ordered_json back = ver;
    // ordered_json keeps insertion order. A plain json object sorts its keys and would put
    // "BuildVersion" first.
    EXPECT_EQ(back.begin().key(), "Name");  // written in field order
    auto init = nlohmann::json::parse(R"({"ResURL":"http://x/res","Time":1700000000123})").get<Data::InitInfo>();
    EXPECT_EQ(init.Time, 1700000000123);
    EXPECT_EQ(init.Error, "");
}

// Numbers the record types cannot hold are refused by name, never converted blindly
// (1e300 into an int64_t is undefined; 2^31 into an int32_t wraps).
TEST(RegistryTest, RecordNumbersOutOfRangeAreRefused) {
    // 9223372036854775808 is INT64_MAX + 1 and arrives as an unsigned integer, while 9.3e18
    // arrives as a double, so both number forms need their own range check.
    for (const char* bad : {R"({"Time":1e300})", R"({"Time":-1e300})", R"({"Time":9223372036854775808})",
                            R"({"Time":9.3e18})", R"({"Time":"1"})", "[]"})
        EXPECT_THROW(nlohmann::json::parse(bad).get<Data::InitInfo>(), std::exception) << bad;
    for (const char* bad : {R"({"BuildVersion":2147483648})", R"({"TimeStamp":-2147483649})", R"({"BuildVersion":3e9})"})
        EXPECT_THROW(nlohmann::json::parse(bad).get<Data::VerInfo>(), std::exception) << bad;
    // The largest value must survive exactly; going through a double would round it up to 2^63,
    // which no longer fits.
    EXPECT_EQ(nlohmann::json::parse(R"({"Time":9223372036854775807})").get<Data::InitInfo>().Time, INT64_MAX);
    EXPECT_EQ(nlohmann::json::parse(R"({"Time":-9.2e18})").get<Data::InitInfo>().Time, -9200000000000000000);
    // A fraction within range is accepted and cut towards zero.
    EXPECT_EQ(nlohmann::json::parse(R"({"BuildVersion":12.9})").get<Data::VerInfo>().BuildVersion, 12);

    // The clock takes only a server time within a century of the device's.
    const int64_t now = 1700000000123;
    // Both edges of the window count as inside. Zero passes too, as now is only about 54 years
    // after the epoch.
    for (int64_t t : {now, int64_t{0}, now + Data::ServerTimeWindowMs, now - Data::ServerTimeWindowMs})
        EXPECT_TRUE(Data::IsSaneServerTime(t, now)) << t;
    // The last value lies now + ServerTimeWindowMs away from now, and the distance from INT64_MIN
    // does not fit an int64_t at all.
    for (int64_t t : {INT64_MAX, INT64_MIN, now + Data::ServerTimeWindowMs + 1, int64_t{-1} * Data::ServerTimeWindowMs})
        EXPECT_FALSE(Data::IsSaneServerTime(t, now)) << t;
}

TEST(RegistryTest, FrameRateActsOnChangeOnly) {
    auto& app = Engine::AppInfo::Current();
    // The -1 is a marker: if the next call wrote anything, it would be overwritten. This relies on
    // the configured rate still being its initial 0, so no earlier code in the process may have
    // set one.
    app.targetFrameRate = -1;
    Game::GameConfig::SetFrameRate(0);  // same as the initial value: nothing
    EXPECT_EQ(app.targetFrameRate, -1);
    Game::GameConfig::SetFrameRate(30);
    EXPECT_EQ(app.targetFrameRate, 30);
    Game::GameConfig::SetFrameRate(-5);
    // A negative rate reaches the engine as 0, but FrameRate() still returns the value as given.
    EXPECT_EQ(app.targetFrameRate, 0);
    EXPECT_EQ(Game::GameConfig::FrameRate(), -5);
}

TEST(RegistryTest, NetworkErrorTextByLanguage) {
    auto& app = Engine::AppInfo::Current();
    app.systemLanguage = Engine::SystemLanguage::English;
    EXPECT_EQ(Data::SysMsg::NetworkError("init"), "Network error, please check your network. Code:init");
    // An empty code and no code give the same text, without the "Code:" ending.
    EXPECT_EQ(Data::SysMsg::NetworkError(""), "Network error, please check your network.");
    EXPECT_EQ(Data::SysMsg::NetworkError(), "Network error, please check your network.");
    app.systemLanguage = Engine::SystemLanguage::ChineseTraditional;
    EXPECT_EQ(Data::SysMsg::NetworkError(), "网络错误，请检查您的网络。");
    // The language is shared by the whole process, so English is put back for the tests that
    // follow.
    app.systemLanguage = Engine::SystemLanguage::English;
}
