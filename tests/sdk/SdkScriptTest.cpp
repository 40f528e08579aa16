#include <gtest/gtest.h>

#include "EntityBindingsGen.h"
#include "SdkBindingsGen.h"
#include "engine/Application.h"
#include "script/BindingHits.h"
#include "script/ScrivoEnv.h"
#include "core/MainThreadCallback.h"
#include "core/VantorEngine.h"
#include "engine/Player.h"
#include "engine/Screen.h"
#include "entity/GameEntity.h"
#include "lite/SystemClock.h"
#include "sdk/MaxSDKCom.h"
#include "sdk/FirebaseModule.h"
#include "sdk/SupportModules.h"
#include "sdk/ZelkSdk.h"
#include "support/EngineFixture.h"
#include "support/ScriptAssembly.h"

namespace IL = Vantor::Kandu::IL;

namespace {
IL::ScrivoEnv& SdkScripts() {
    static std::shared_ptr<IL::ScrivoEnv> env = [] {
        auto e = IL::ScrivoEnv::New();
        IL::Bind::RegisterSdkBindings();
        IL::Bind::RegisterEntityBindings();
        EXPECT_TRUE(VantorTest::LoadTestScripts(*e, VANTOR_TEST_SCRIPTS));
        return e;
    }();
    return *env;
}
std::string Run(const char* cls, const char* method) {
    std::vector<IL::ScriptValue> args;
    auto r = SdkScripts().ExecuteStaticMethod(cls, method, &args);
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string("<no text>");
}

// A script plays a rewarded ad end to end on the simulated SDK, which answers from its own
// thread; the answers reach the script on the main thread.
void PlayARewardedAdFromAScript() {
    using Vantor::Kandu::Core::MainThreadCallback;
    using Vantor::Kandu::Core::VantorEngine;
    namespace Ads = Zelk::Tarvo::Com::AppLovin;
    Engine::Player::Reset();
    VantorEngine::ResetForTests();
    VantorEngine::Start(Vantor::Kandu::Core::Platform::Android, true);
    Vantor::Sys::SystemClock::SetFixedMs(1'700'000'000'000);
    Engine::Screen::SetResolution(720, 1280);
    Engine::Screen::SetDpi(240);
    Ads::MaxSDKCom::ResetForTests();
    auto sdk = Sdks::SimAdSdk::Make([](std::function<void()> t) { MainThreadCallback::Add(std::move(t)); });
    sdk->AutoLoad[int(Sdks::AdFormat::Rewarded)] = Sdks::SimAdSdk::LoadAnswer::Loaded;
    sdk->AutoLoad[int(Sdks::AdFormat::Interstitial)] = Sdks::SimAdSdk::LoadAnswer::Failed;
    sdk->LoadFailCode = -5;
    sdk->AfterShow[int(Sdks::AdFormat::Rewarded)] = {Sdks::SimAdSdk::Event::Displayed, Sdks::SimAdSdk::Event::Rewarded,
                                                      Sdks::SimAdSdk::Event::Hidden};
    Ads::MaxSDKCom::SetSdk(sdk);
    auto settle = [&] {
        for (;;) {
            sdk->WaitIdle();
            if (!MainThreadCallback::HasPending()) break;
            MainThreadCallback::Drain();
        }
    };

    EXPECT_EQ(Run("Zelk.Tarvo.SdkTest.AdScripts", "Begin"), "script-key False banner-s True 0");
    settle();
    // 50 dp of a 480 dp wide screen at 240 dpi: 75 pixels.
    EXPECT_EQ(Run("Zelk.Tarvo.SdkTest.AdScripts", "Play"), "True reward-s True 0 inter-s False -5 75");
    settle();
    EXPECT_EQ(Run("Zelk.Tarvo.SdkTest.AdScripts", "State"),
              "InitOK@MaxSDKCom,ShowBanner@BannerADCom,LoadFail@InterADCom c-5,LoadOK@RewardADCom,"
              "PlayStart@RewardADCom t1700000000,inter False,reward True,Reward@RewardADCom t1700000000,"
              "PlayEnd@RewardADCom t1700000000,LoadOK@RewardADCom / playing False");
    EXPECT_GE(sdk->ThreadAnswers(), 6);
    auto calls = sdk->Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              (std::vector<std::string>{"SetAdvertiserTracking on", "SetUserId player-9", "SetDataProcessingOptions []"}));
    EXPECT_EQ(sdk->CountCalls("ShowMediationDebugger"), 1u);
    EXPECT_EQ(sdk->CountCalls("ShowAd rewarded reward-s"), 1u);
    Run("Zelk.Tarvo.SdkTest.AdScripts", "End");
    EXPECT_EQ(sdk->Subscriptions(), 0u);
    Ads::MaxSDKCom::ResetForTests();
    Vantor::Kandu::Entity::GameEntity::ResetForTests();
    Engine::Screen::ResetForTests();
    Vantor::Sys::SystemClock::SetFixedMs(std::nullopt);
    VantorEngine::ResetForTests();
    Engine::Player::Reset();
}
}  // namespace

TEST(SdkScriptTest, AScriptPlaysARewardedAd) { PlayARewardedAdFromAScript(); }

// A script signs in through the editor account; every member scripts reach is called.
TEST(SdkScriptTest, AScriptSignsInThroughTheEditorAccount) {
    Engine::Preferences::DeleteAll();
    Engine::Preferences::SetInt("userName", 5);
    Engine::Preferences::SetInt("userId", 30);
    auto editor = std::make_shared<HelvoSDK::ZelkSdkEditor>();
    HelvoSDK::ZelkSdk::SetSelf(editor);
    std::vector<IL::ScriptValue> args;
    auto r = SdkScripts().ExecuteStaticMethod("Zelk.Tarvo.SdkTest.LoginScripts", "SignIn", &args);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    // Init without a user, Init with user 5+10 (renamed by the script: the record is shared),
    // Login keeps the current user and stores its name and id as numbers ("Renamed" reads as
    // 0, "30!" as 30), Relogin makes a new one from them + 1, Logout.
    EXPECT_EQ(std::get<std::string>(r), "none,Renamed/30!/B,Renamed/30!/B,1/31/A,out");
    EXPECT_EQ(editor->ZelkId(), "script-id");
    HelvoSDK::ZelkSdk::SetSelf(nullptr);

    // Analytics: the start ends at once off the editor and Android; the token that the SDK
    // delivers on its own thread reaches the script's handler on the main thread.
    HelvoSDK::FirebaseModule::ResetForTests();
    auto analytics = std::make_shared<Sdks::SimAnalyticsSdk>();
    HelvoSDK::FirebaseModule::SetSdk(analytics);
    r = SdkScripts().ExecuteStaticMethod("Zelk.Tarvo.SdkTest.AnalyticsScripts", "Begin", &args);
    EXPECT_EQ(std::get<std::string>(r), "ended");
    analytics->DeliverToken("tok-7");
    Vantor::Kandu::Core::MainThreadCallback::Drain();
    r = SdkScripts().ExecuteStaticMethod("Zelk.Tarvo.SdkTest.AnalyticsScripts", "Token", &args);
    EXPECT_EQ(std::get<std::string>(r), "got tok-7");
    auto events = analytics->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "level_up");
    EXPECT_EQ(events[0].params, (std::vector<Sdks::AnalyticsParameter>{
                                    {"level", int64_t(3)}, {"ratio", 0.5}, {"ok", std::string("True")}}));
    EXPECT_EQ(analytics->Calls().back(), "SetUserId player-1");
    HelvoSDK::FirebaseModule::ResetForTests();

    // Attribution and support: the support SDK reports on its own thread, the script's
    // callback runs on the main thread.
    auto attribution = std::make_shared<Sdks::SimAttributionSdk>();
    auto support = std::make_shared<Sdks::SimSupportSdk>();
    AdjustModule::SetSdk(attribution);
    HelvoSDK::AIHelpModule::SetSdk(support);
    r = SdkScripts().ExecuteStaticMethod("Zelk.Tarvo.SdkTest.SupportScripts", "Begin", &args);
    EXPECT_EQ(std::get<std::string>(r), "no");
    support->ReportInitialized();
    Vantor::Kandu::Core::MainThreadCallback::Drain();
    r = SdkScripts().ExecuteStaticMethod("Zelk.Tarvo.SdkTest.SupportScripts", "State", &args);
    EXPECT_EQ(std::get<std::string>(r), "inited yes");
    ASSERT_EQ(attribution->Starts().size(), 1u);
    EXPECT_EQ(attribution->Starts()[0].appToken, "adj-token");
    EXPECT_EQ(attribution->Tracked(), std::vector<std::string>{"ev-7"});
    EXPECT_EQ(support->Calls(),
              (std::vector<std::string>{"Init key help.example.com app-1 en", "SetOnInitializedCallback",
                                        R"(UpdateUserInfo u1 Ann vip {"level":"3","clientId":"c1"})",
                                        "UpdateSDKLanguage de", "ShowConversation always", "ShowAllFAQSections 1004"}));
    AdjustModule::ResetForTests();
    HelvoSDK::AIHelpModule::ResetForTests();

    // Ads.
    PlayARewardedAdFromAScript();

    size_t lines = 0;
    auto uncalled = IL::BindingHits::Uncalled(VANTOR_API_MAP, {"sdk"}, &lines);
    EXPECT_EQ(lines, 54u);
    std::string all;
    for (auto& u : uncalled) all += "\n  " + u;
    EXPECT_TRUE(uncalled.empty()) << all;
}
