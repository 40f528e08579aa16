#include <gtest/gtest.h>

#include "engine/Device.h"
#include "game/GameConfig.h"
#include "game/SysMsg.h"
#include "game/VerInfo.h"

using namespace Zelk::Tarvo;

TEST(RegistryTest, VersionAndInitRecordsMapFromJson) {
    auto ver = nlohmann::json::parse(R"({"Name":"merge","GameID":"g1","InitURL":"http://127.0.0.1:1/init",
        "BuildVersion":12,"IsRelease":true,"Extra":1})").get<Data::VerInfo>();
    EXPECT_EQ(ver.Name, "merge");
    EXPECT_EQ(ver.GameID, "g1");
    EXPECT_EQ(ver.BuildVersion, 12);
    EXPECT_TRUE(ver.IsRelease);
    EXPECT_EQ(ver.TimeStamp, 0);  // missing member keeps its default
    nlohmann::ordered_json back = ver;
    EXPECT_EQ(back.begin().key(), "Name");  // written in field order
    auto init = nlohmann::json::parse(R"({"ResURL":"http://x/res","Time":1700000000123})").get<Data::InitInfo>();
    EXPECT_EQ(init.Time, 1700000000123);
    EXPECT_EQ(init.Error, "");
}

TEST(RegistryTest, FrameRateActsOnChangeOnly) {
    auto& app = Engine::AppInfo::Current();
    app.targetFrameRate = -1;
    Game::GameConfig::SetFrameRate(0);  // same as the initial value: nothing
    EXPECT_EQ(app.targetFrameRate, -1);
    Game::GameConfig::SetFrameRate(30);
    EXPECT_EQ(app.targetFrameRate, 30);
    Game::GameConfig::SetFrameRate(-5);
    EXPECT_EQ(app.targetFrameRate, 0);
    EXPECT_EQ(Game::GameConfig::FrameRate(), -5);
}

TEST(RegistryTest, NetworkErrorTextByLanguage) {
    auto& app = Engine::AppInfo::Current();
    app.systemLanguage = Engine::SystemLanguage::English;
    EXPECT_EQ(Data::SysMsg::NetworkError("init"), "Network error, please check your network. Code:init");
    EXPECT_EQ(Data::SysMsg::NetworkError(""), "Network error, please check your network.");
    EXPECT_EQ(Data::SysMsg::NetworkError(), "Network error, please check your network.");
    app.systemLanguage = Engine::SystemLanguage::ChineseTraditional;
    EXPECT_EQ(Data::SysMsg::NetworkError(), "网络错误，请检查您的网络。");
    app.systemLanguage = Engine::SystemLanguage::English;
}
