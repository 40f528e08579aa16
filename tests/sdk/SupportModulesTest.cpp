/*
 * Checks the attribution, crash report and support modules, and the restart call to the host
 * activity, against simulated SDKs. The fixture gives the static modules fresh simulators, a test
 * starts the engine for a platform and calls a module, and the simulator's recorded calls show
 * what got through and in which order. Reports fired on an SDK's own thread become visible after a
 * frame, so the tests look both before and after Frames. The support time limit is tested with a
 * fixed clock instead of waiting.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/MainThreadCallback.h"
#include "core/VantorEngine.h"
#include "lite/SystemClock.h"
#include "sdk/FirebaseModule.h"
#include "sdk/SupportModules.h"
#include "support/EngineFixture.h"
#include "support/LogCapture.h"

using namespace HelvoSDK;
using Vantor::Kandu::Core::Platform;
using Vantor::Kandu::Core::VantorEngine;
using Vantor::Sys::LogType;

namespace {

// The three simulators are the test's view of the SDKs; the modules are handed the same objects,
// so setting FailTrack or reading Calls here concerns what the module uses.
class SupportModulesTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Vantor::Kandu::Core::MainThreadCallback::ResetForTests();
        Reset();
    }
    void TearDown() override {
        AdjustModule::ResetForTests();
        // Listeners are cleared on their own because those of the callback test hold references to
        // its local vectors, which are gone once the test returns.
        AdjustModule::Msg().ClearAllListener();
        AIHelpModule::ResetForTests();
        BuglyModule::SetSdk(nullptr);
        Java::SetDefaultBridge(nullptr);
        EngineFixture::TearDown();
    }
    // SetUp and the looped tests both use this. It replaces the simulators too, so counts read
    // from them afterwards cover only what happened since. Without the module reset, the second
    // pass of a loop would find AdjustModule already started and its Init refused.
    void Reset() {
        AdjustModule::ResetForTests();
        AIHelpModule::ResetForTests();
        attribution = std::make_shared<Sdks::SimAttributionSdk>();
        support = std::make_shared<Sdks::SimSupportSdk>();
        crash = std::make_shared<Sdks::SimCrashReportSdk>();
        AdjustModule::SetSdk(attribution);
        AIHelpModule::SetSdk(support);
        BuglyModule::SetSdk(crash);
    }
    void StartAs(Platform p, bool develop = false) {
        // The engine is reset first, so a test can switch platform or development flag as often as
        // it needs.
        VantorEngine::ResetForTests();
        VantorEngine::Start(p, develop);
    }
    std::shared_ptr<Sdks::SimAttributionSdk> attribution;
    std::shared_ptr<Sdks::SimSupportSdk> support;
    std::shared_ptr<Sdks::SimCrashReportSdk> crash;
};

}  // namespace

// The first Init fixes the token and environment and starts the SDK once; a later one is
// refused with a warning instead of restarting the SDK.
TEST_F(SupportModulesTest, AttributionStartsOnceWithTheFirstTokenAndEnvironment) {
    struct Case {
        bool sandbox;
        Sdks::AttributionEnvironment env;
        const char* line;
    };
    const Case cases[] = {
        {false, Sdks::AttributionEnvironment::Production, "[Adjust] Config Adjust with production mode"},
        {true, Sdks::AttributionEnvironment::Sandbox, "[Adjust] Config Adjust with sandbox mode"},
    };
    // Both cases run on the same platform, so the engine starts once and only the modules are
    // renewed in the loop.
    StartAs(Platform::Android);
    for (const auto& c : cases) {
        Reset();
        VantorTest::LogCapture caught;
        AdjustModule::Init("token-1", c.sandbox);
        // The second call differs in both arguments, so if either value replaced the first one,
        // the checks below would show it.
        AdjustModule::Init("token-2", !c.sandbox);
        auto starts = attribution->Starts();
        ASSERT_EQ(starts.size(), 1u) << "a second Init does not restart the SDK";
        EXPECT_EQ(starts[0].appToken, "token-1");
        EXPECT_EQ(starts[0].environment, c.env);
        // The scene name is the same in both cases and does not come from the arguments of Init.
        EXPECT_EQ(starts[0].sceneName, "Adjust");
        EXPECT_TRUE(caught.Contains(c.line));
        EXPECT_TRUE(caught.Contains("[Adjust] Start Adjust"));
        // The whole list is compared: one refused Init gives one line, at Error level, and the
        // first Init gives none.
        EXPECT_EQ(caught.Messages(LogType::Error),
                  std::vector<std::string>{"[Adjust] Already started; Init again is ignored and the first app token is kept"});
    }
}

// The attribution SDK's verbose log and the crash reporter's debug mode follow the
// development flag; the crash reporter is set up in its order.
TEST_F(SupportModulesTest, SdkDiagnosticsOnlyInDevelopmentBuilds) {
    for (bool develop : {true, false}) {
        Reset();
        // The engine must have its development flag before the two Init calls, which pick the log
        // level and the debug mode from it.
        StartAs(Platform::Android, develop);
        AdjustModule::Init("t");
        BuglyModule::Init("bugly-app");
        ASSERT_EQ(attribution->Starts().size(), 1u);
        EXPECT_EQ(attribution->Starts()[0].logLevel,
                  develop ? Sdks::AttributionLogLevel::Verbose : Sdks::AttributionLogLevel::Info);
        // The order counts: debug mode is chosen before the SDK starts, and the exception handler
        // is enabled after it.
        EXPECT_EQ(crash->Calls(), (std::vector<std::string>{develop ? "SetDebugMode on" : "SetDebugMode off",
                                                            "Init bugly-app", "EnableExceptionHandler"}));
    }
}

// Each callback that the SDK fires on its own thread becomes its message, with the record
// as "data", on the main thread, after its Debug line.
TEST_F(SupportModulesTest, AttributionCallbacksBecomeMessagesOnTheMainThread) {
    using C = Sdks::SimAttributionSdk::Callback;
    struct Case {
        C which;
        const char* msg;
        const char* cb;
    };
    // The message name is the callback name followed by "@AjustCom". Listeners are found by this
    // exact text, so the spelling has to match the module's.
    const Case cases[] = {
        {C::EventSuccess, "EventSuccessCallback@AjustCom", "EventSuccessCallback"},
        {C::EventFailure, "EventFailureCallback@AjustCom", "EventFailureCallback"},
        {C::SessionSuccess, "SessionSuccessCallback@AjustCom", "SessionSuccessCallback"},
        {C::SessionFailure, "SessionFailureCallback@AjustCom", "SessionFailureCallback"},
        {C::DeferredDeeplink, "DeferredDeeplinkCallback@AjustCom", "DeferredDeeplinkCallback"},
        {C::AttributionChanged, "AttributionChangedCallback@AjustCom", "AttributionChangedCallback"},
    };
    StartAs(Platform::Android);
    AdjustModule::Init("t");
    std::vector<std::string> got;
    std::vector<std::thread::id> threads;
    // The six listeners are in place before the first callback fires, so a callback wired to the
    // wrong message would still be caught and show up under the wrong name.
    for (const auto& c : cases)
        AdjustModule::Msg().AddListener(c.msg, [&got, &threads](const Vantor::Msg::MsgDataPtr& m) {
            got.push_back(m->Name() + " " + m->GetString("data"));
            threads.push_back(std::this_thread::get_id());
        });
    for (const auto& c : cases) {
        VantorTest::LogCapture caught;
        // The record names its own callback, as in {"cb":"EventSuccessCallback"}, so an entry left
        // by an earlier case cannot pass for this one.
        const std::string data = std::string(R"({"cb":")") + c.cb + "\"}";
        attribution->Fire(c.which, data);
        // The list already holds the earlier cases from the second pass on, so the last entry is
        // compared instead of expecting an empty list.
        EXPECT_TRUE(got.empty() || got.back() != std::string(c.msg) + " " + data) << "nothing on the SDK's thread";
        Frames(1);
        // Stops the test if nothing arrived, as back() on an empty vector is undefined.
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), std::string(c.msg) + " " + data);
        EXPECT_EQ(threads.back(), std::this_thread::get_id());
        EXPECT_TRUE(caught.Contains(std::string("[Adjust] ") + c.cb + "() " + data));
    }
    // Six callbacks, six entries: no message was sent twice.
    EXPECT_EQ(got.size(), std::size(cases));
}

TEST_F(SupportModulesTest, TrackingFailuresAreLogged) {
    StartAs(Platform::Android);
    AdjustModule::Track("ev-1");
    // A failure is caught inside Track and logged with the SDK's reason. The caller sees nothing
    // of it, and "ev-2" is missing from the tracked events.
    attribution->FailTrack = true;
    AdjustModule::Track("ev-2");
    EXPECT_EQ(attribution->Tracked(), std::vector<std::string>{"ev-1"});
    EXPECT_EQ(log.Messages(LogType::Error), std::vector<std::string>{"Adjust track error : tracking is off"});
}

// Off the editor the support SDK is set up in order and reports on its own thread; the
// flag and the script's callback follow on the main thread.
TEST_F(SupportModulesTest, SupportStartsAndReportsOnTheMainThread) {
    Vantor::Sys::SystemClock::SetFixedMs(5'000'000);
    StartAs(Platform::Android);
    AIHelpInitiator init("key", "help.example.com", "app-1", "de");
    init.Start();
    // Start makes both SDK calls before it returns, and the callback is registered after Init.
    EXPECT_EQ(support->Calls(), (std::vector<std::string>{"Init key help.example.com app-1 de", "SetOnInitializedCallback"}));
    support->ReportInitialized();
    EXPECT_FALSE(AIHelpModule::IsInited()) << "nothing on the SDK's thread";
    EXPECT_FALSE(init.IsEnd());
    // Flag, log line and the end of the initiator all depend on this frame; the SDK's report by
    // itself changes none of them.
    Frames(1);
    EXPECT_TRUE(AIHelpModule::IsInited());
    EXPECT_TRUE(init.IsEnd());
    EXPECT_TRUE(log.Contains("Init AIHelp OK"));

    // A silent SDK: the initiator gives up just after its limit, once.
    AIHelpModule::ResetForTests();
    // This simulator gets no ReportInitialized, so only the clock can end the second initiator.
    AIHelpModule::SetSdk(std::make_shared<Sdks::SimSupportSdk>());
    AIHelpInitiator silent("key", "d", "id");
    silent.Start();
    Vantor::Sys::SystemClock::SetFixedMs(5'010'000);
    // 5,010,000 - 5,000,000 = 10,000 ms is still inside the limit; at 10,001 ms it ends. The
    // repeated IsEnd shows that the state stays and the error is not logged again.
    EXPECT_FALSE(silent.IsEnd());
    Vantor::Sys::SystemClock::SetFixedMs(5'010'001);
    EXPECT_TRUE(silent.IsEnd());
    EXPECT_TRUE(silent.IsEnd());
    EXPECT_EQ(log.Messages(LogType::Error), std::vector<std::string>{"Init AIHelp Timeout"});
    // A timeout ends the waiting only; the module does not count as initialized.
    EXPECT_FALSE(AIHelpModule::IsInited());
}

TEST_F(SupportModulesTest, InTheEditorSupportIsSimulatedWithoutTheSdk) {
    StartCore(false);
    AIHelpInitiator init("key", "d", "id");
    init.Start();
    // 50 frames are too few and 65 are enough for the simulated start; the exact frame is not
    // fixed.
    Frames(50);
    EXPECT_FALSE(init.IsEnd());
    Frames(15);
    EXPECT_TRUE(init.IsEnd());
    EXPECT_TRUE(AIHelpModule::IsInited());
    AIHelpModule::ShowConversation();
    AIHelpModule::ShowAllFAQ();
    // A simulator is installed, yet in the editor neither the start nor the two screens touch it:
    // they only leave log lines.
    EXPECT_TRUE(support->Calls().empty());
    EXPECT_TRUE(log.Contains("[AIHelp] Show Conversation"));
    EXPECT_TRUE(log.Contains("[AIHelp] Show FAQ"));
}

TEST_F(SupportModulesTest, SupportScreensLanguageAndPlayerDetailsReachTheSdk) {
    StartAs(Platform::Android);
    AIHelpModule::ShowConversation();
    AIHelpModule::ShowAllFAQ();
    AIHelpModule::SetLang("fr");
    // The client id is the fourth argument and the level the fifth, but in the JSON the level
    // comes first, and as text.
    AIHelpModule::SetUserInfo("u1", "Ann", "vip", "c1", "3");
    // Quotes are escaped only inside the JSON: the client id turns into c\"2 while the name stays
    // B"o. The empty third argument is passed on as it is, hence the two spaces in the expected
    // text.
    AIHelpModule::SetUserInfo("u2", "B\"o", "", "c\"2", "10");
    EXPECT_EQ(support->Calls(), (std::vector<std::string>{"ShowConversation always", "ShowAllFAQSections 1004",
                                                          "UpdateSDKLanguage fr",
                                                          R"(UpdateUserInfo u1 Ann vip {"level":"3","clientId":"c1"})",
                                                          R"(UpdateUserInfo u2 B"o  {"level":"10","clientId":"c\"2"})"}));
}

TEST_F(SupportModulesTest, RestartAsksTheHostActivityOnAndroidOnly) {
    auto bridge = std::make_shared<Java::FakeJavaBridge>();
    auto activity = std::make_shared<Java::FakeJavaBridge::FakeObject>();
    int restarts = 0;
    activity->methods["restartGame"] = [&] {
        ++restarts;
        return std::optional<std::string>();
    };
    bridge->Define(AndroidPlayer::ClassName).objects[AndroidPlayer::ActivityField] = activity;
    Java::SetDefaultBridge(bridge);
    StartCore(false);
    AndroidSystemAPI::RestartGame();
    EXPECT_EQ(restarts, 0) << "the editor has no activity";
    StartAs(Platform::Android);
    AndroidSystemAPI::RestartGame();
    EXPECT_EQ(restarts, 1);
    // The activity is still there but lacks the method, so the call fails, and this is the case
    // that logs an error.
    activity->methods.clear();
    AndroidSystemAPI::RestartGame();
    EXPECT_EQ(log.Messages(LogType::Error), std::vector<std::string>{"Restart game failed"});
    bridge->Define(AndroidPlayer::ClassName).objects.clear();
    // A bridge without the player class, and then no bridge at all: the call is dropped without a
    // second error line.
    Java::SetDefaultBridge(std::make_shared<Java::FakeJavaBridge>());
    AndroidSystemAPI::RestartGame();
    Java::SetDefaultBridge(nullptr);
    AndroidSystemAPI::RestartGame();
    EXPECT_EQ(log.Messages(LogType::Error).size(), 1u) << "a missing class or activity is no error";
}

#ifndef VANTOR_NO_JVM
TEST_F(SupportModulesTest, TheRealBridgeRestartsThroughTheJavaActivity) {
    auto jvm = Java::JniBridge::Start(VANTOR_JAVA_CLASSES);
    ASSERT_TRUE(jvm);
    Java::SetDefaultBridge(jvm);
    StartAs(Platform::Android);
    auto cls = jvm->FindClass("vantor/player/HostActivity");
    ASSERT_TRUE(cls);
    // The counter is a static field of the Java class and may have been raised before, so only the
    // difference is checked. If the field were missing, before would be -1 and the empty result
    // read later would not equal 0, so the test would fail.
    auto before = jvm->GetStaticInt(cls, "restarts").value_or(-1);
    AndroidSystemAPI::RestartGame();
    EXPECT_EQ(jvm->GetStaticInt(cls, "restarts"), before + 1);
}
#endif
