/*
 * Drives the static FirebaseModule against a simulated analytics SDK and checks start-up, event
 * logging, token delivery and the push token read from the host activity. The fixture installs a
 * fresh simulator before a test, which then picks its platform with StartAs or StartCore and calls
 * the module. Answers that arrive on the simulator's thread are queued, so the tests first check
 * that nothing has run and then call Frames to let the main thread catch up. Module, engine and
 * callback queue are process-wide, so they are reset between tests and between the passes of a
 * looped test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/MainThreadCallback.h"
#include "core/VantorEngine.h"
#include "lite/SystemClock.h"
#include "sdk/FirebaseModule.h"
#include "support/EngineFixture.h"
#include "support/LogCapture.h"

using namespace HelvoSDK;
using Vantor::Kandu::Core::Platform;
using Vantor::Kandu::Core::VantorEngine;
using Vantor::Sys::LogType;

namespace {

// The test and FirebaseModule share one simulator: the test sets its failure flags and reads back
// its calls through sdk while the module talks to the same object.
class FirebaseModuleTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The queue and the module are cleared before the new simulator goes in, so this test does
        // not begin with callbacks or state of an earlier one.
        Vantor::Kandu::Core::MainThreadCallback::ResetForTests();
        FirebaseModule::ResetForTests();
        sdk = std::make_shared<Sdks::SimAnalyticsSdk>();
        FirebaseModule::SetSdk(sdk);
    }
    void TearDown() override {
        // Join comes first: the simulator's thread must be finished before the module and the
        // engine it reports to are taken down.
        sdk->Join();
        FirebaseModule::ResetForTests();
        Java::SetDefaultBridge(nullptr);
        EngineFixture::TearDown();
    }
    // The development flag is off. The engine is not reset here, so a test that changes platform
    // midway calls VantorEngine::ResetForTests itself.
    void StartAs(Platform p) { VantorEngine::Start(p, false); }
    std::shared_ptr<Sdks::SimAnalyticsSdk> sdk;
};

using Param = Sdks::AnalyticsParameter;

}  // namespace

TEST_F(FirebaseModuleTest, EventDataBecomesTypedParameters) {
    struct Case {
        // A flat list: names at even positions, their values at odd ones.
        std::vector<EventDatum> data;
        std::vector<Param> want;
    };
    // Integers widen to int64, floats to double, booleans become text, and an empty value stays
    // empty. A name left without a value is dropped: {a, 1, b} gives only a=1, and {alone} gives
    // nothing. 1 << 40 does not fit in 32 bits, so it shows that nothing is narrowed on the way.
    // Names need not be text: 7 becomes "7" and an empty name becomes "".
    const Case cases[] = {
        {{std::string("a"), int32_t(1), std::string("b")}, {{"a", int64_t(1)}}},
        {{std::string("f"), 2.5f, std::string("d"), 0.25}, {{"f", 2.5}, {"d", 0.25}}},
        {{std::string("big"), int64_t(1) << 40}, {{"big", int64_t(1) << 40}}},
        {{std::string("ok"), true, std::string("no"), false}, {{"ok", std::string("True")}, {"no", std::string("False")}}},
        {{std::string("s"), std::string("text"), std::string("n"), std::monostate{}},
         {{"s", std::string("text")}, {"n", std::monostate{}}}},
        {{std::monostate{}, OtherText{"Vector3(1, 2)"}}, {{"", std::string("Vector3(1, 2)")}}},
        {{int32_t(7), int32_t(8)}, {{"7", int64_t(8)}}},
        {{std::string("alone")}, {}},
        {{}, {}},
    };
    StartAs(Platform::Windows);
    for (const auto& c : cases) FirebaseModule::LogEvent("ev", c.data);
    auto events = sdk->Events();
    // Even the cases that end without parameters log an event, so event i belongs to case i. A
    // different count stops the test here, before cases[i] could run past the array.
    ASSERT_EQ(events.size(), std::size(cases));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].name, "ev");
        EXPECT_EQ(events[i].params, cases[i].want) << "case " << i;
    }
}

TEST_F(FirebaseModuleTest, AnalyticsFailuresAreDebugLinesOnly) {
    StartAs(Platform::Windows);
    // With the flag set the three calls still return normally; the SDK's reason ends up in one
    // Debug line per call.
    sdk->FailAnalytics = true;
    FirebaseModule::LogEvent("ev", {std::string("a"), int32_t(1)});
    FirebaseModule::SetUserId("u1");
    FirebaseModule::SetUserProperty("tier", "gold");
    EXPECT_EQ(log.Messages(LogType::Debug),
              (std::vector<std::string>{"Firebase log event error : analytics failed",
                                        "Firebase set user id error : analytics failed",
                                        "Firebase set user property error : analytics failed"}));
    EXPECT_TRUE(log.Messages(LogType::Error).empty());
    sdk->FailAnalytics = false;
    FirebaseModule::SetUserId("u1");
    FirebaseModule::SetUserProperty("tier", "gold");
    auto calls = sdk->Calls();
    // Only the last two calls are compared, so whatever the simulator recorded before them does
    // not matter.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"SetUserId u1", "SetUserProperty tier=gold"}));
}

// On Android the dependency check answers on the SDK's thread; the completion runs on the
// main thread and sees the final state. A failed start says so instead of "OK".
TEST_F(FirebaseModuleTest, AndroidStartCompletesOnTheMainThreadWithTheFinalState) {
    struct Case {
        Sdks::DependencyStatus status;
        bool failCheck;
        bool active;
        const char* line;
        // The one engine error expected, or null when engineErrors is not checked.
        const char* console;
    };
    // The third case keeps the status Available but fails the check itself: the module must stay
    // inactive, so a failed check outweighs the status.
    const Case cases[] = {
        {Sdks::DependencyStatus::Available, false, true, "Init Firebase OK", nullptr},
        {Sdks::DependencyStatus::UnavailableMissing, false, false, "Init Firebase failed : the SDK is not active",
         "Could not resolve all Firebase dependencies: UnavailableMissing"},
        {Sdks::DependencyStatus::Available, true, false, "Cannot init firebase : play services are missing", nullptr},
    };
    const auto main = std::this_thread::get_id();
    for (const auto& c : cases) {
        // The first case leaves the module active and the second expects it inactive, so module,
        // simulator and engine start anew in each pass. Status and FailCheck are set before Init,
        // which triggers the check.
        FirebaseModule::ResetForTests();
        sdk = std::make_shared<Sdks::SimAnalyticsSdk>();
        sdk->Status = c.status;
        sdk->FailCheck = c.failCheck;
        FirebaseModule::SetSdk(sdk);
        VantorEngine::ResetForTests();
        StartAs(Platform::Android);
        // One capture per case: a shared one would still hold "Init Firebase OK" from the first
        // case and break the check that the later cases lack it.
        VantorTest::LogCapture caught;
        engineErrors.clear();
        std::vector<bool> activeSeen;
        std::vector<std::thread::id> threads;
        FirebaseModule::Init([&] {
            activeSeen.push_back(FirebaseModule::IsActive());
            threads.push_back(std::this_thread::get_id());
        });
        // Once Join returns, the SDK's thread has given its answer, so the empty list below is a
        // firm result and not a matter of timing.
        sdk->Join();
        // After a failed check the completion may run before the frame or in it; both are
        // accepted.
        if (!c.failCheck) {
            EXPECT_TRUE(activeSeen.empty()) << "the completion waits for the main thread";
        }
        Frames(1);
        // One entry means the completion ran once, and its value is what IsActive returned inside
        // it.
        ASSERT_EQ(activeSeen, std::vector<bool>{c.active});
        EXPECT_EQ(threads[0], main);
        EXPECT_EQ(FirebaseModule::IsActive(), c.active);
        EXPECT_EQ(bool(FirebaseModule::App()), c.active);
        EXPECT_TRUE(caught.Contains(c.line)) << c.line;
        EXPECT_EQ(caught.Contains("Init Firebase OK"), c.active);
        // A failed check leaves two lines: its cause, taken from the table, and this general one.
        if (c.failCheck) {
            EXPECT_TRUE(caught.Contains("Init Firebase failed : the SDK is not active"));
        }
        if (c.console) {
            ASSERT_EQ(engineErrors.size(), 1u);
            EXPECT_EQ(engineErrors[0], c.console);
        }
    }
}

TEST_F(FirebaseModuleTest, EditorIsActiveAtOnceAndCompletesOneSecondLater) {
    StartCore(false);
    int done = 0;
    FirebaseModule::Init([&] { ++done; });
    EXPECT_TRUE(FirebaseModule::IsActive());
    // After 50 frames the completion is still pending, after 65 it has run; the exact frame is
    // left open.
    Frames(50);
    EXPECT_EQ(done, 0);
    Frames(15);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(log.Contains("Init Firebase OK"));
    EXPECT_TRUE(sdk->Events().empty());
}

TEST_F(FirebaseModuleTest, AMessagingFailureIsLoggedAndTheStartGoesOn) {
    StartAs(Platform::Windows);
    sdk->FailSubscribe = true;
    int done = 0;
    FirebaseModule::Init([&] { ++done; });
    // No frame has run: on Windows the completion is called before Init returns, even though
    // subscribing failed.
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(log.Contains("Cannot init firebase messaging : messaging is not available"));
    EXPECT_TRUE(FirebaseModule::IsActive());
}

// The token arrives on the SDK's thread: it is kept at once, the script's handler runs on
// the main thread, and its value never reaches the log.
TEST_F(FirebaseModuleTest, TokensReachTheHandlerOnTheMainThreadAndStayOutOfTheLog) {
    StartAs(Platform::Windows);
    FirebaseModule::Init(nullptr);
    std::vector<std::string> got;
    std::vector<std::thread::id> threads;
    FirebaseModule::SetTokenHandler([&](const std::string& t) {
        got.push_back(t);
        threads.push_back(std::this_thread::get_id());
    });
    EXPECT_TRUE(got.empty()) << "no token yet";
    sdk->DeliverToken("TOKEN-VALUE-1");
    sdk->DeliverMessage("sender-9");
    // Token() already returns the new value, while the handler and the log line of the message
    // wait for the next frame.
    EXPECT_EQ(FirebaseModule::Token(), "TOKEN-VALUE-1");
    EXPECT_TRUE(got.empty()) << "nothing runs on the SDK's thread";
    EXPECT_FALSE(log.Contains("Received a new message from: "));
    Frames(1);
    EXPECT_EQ(got, std::vector<std::string>{"TOKEN-VALUE-1"});
    EXPECT_EQ(threads.at(0), std::this_thread::get_id());
    EXPECT_TRUE(log.Contains("Received a new message from: sender-9"));
    EXPECT_TRUE(log.Contains("Received Registration Token: "));

    // A handler set later gets the known token at once.
    std::vector<std::string> late;
    // There is one handler slot: this call replaces the first handler and, being on the main
    // thread, passes on the stored token without a frame.
    FirebaseModule::SetTokenHandler([&](const std::string& t) { late.push_back(t); });
    EXPECT_EQ(late, std::vector<std::string>{"TOKEN-VALUE-1"});
    sdk->DeliverToken("TOKEN-VALUE-2");
    Frames(1);
    EXPECT_EQ(late, (std::vector<std::string>{"TOKEN-VALUE-1", "TOKEN-VALUE-2"}));
    EXPECT_EQ(got.size(), 1u) << "the replaced handler is not called";
    // The shared prefix covers both delivered tokens with one check.
    EXPECT_FALSE(log.Contains("TOKEN-VALUE")) << "no log line holds the token";
}

TEST_F(FirebaseModuleTest, InitiatorEndsWithTheStartOrAtItsTimeLimit) {
    Vantor::Sys::SystemClock::SetFixedMs(1'000'000);
    StartAs(Platform::Android);
    sdk->AnswerCheck = false;  // the SDK never answers
    FirebaseInitiator silent;
    silent.Start();
    // The clock moves only when the test sets it: 1,010,000 - 1,000,000 = 10,000 ms still counts
    // as waiting, and one millisecond more ends it.
    Vantor::Sys::SystemClock::SetFixedMs(1'010'000);
    EXPECT_FALSE(silent.IsEnd()) << "exactly at the limit it still waits";
    EXPECT_FALSE(log.Contains("Init Firebase Timeout"));
    Vantor::Sys::SystemClock::SetFixedMs(1'010'001);
    EXPECT_TRUE(silent.IsEnd());
    EXPECT_TRUE(silent.IsEnd());
    EXPECT_EQ(log.Messages(LogType::Error), std::vector<std::string>{"Init Firebase Timeout"}) << "logged once";

    // This initiator starts at 1,010,001 and measures its limit from there, so it is not already
    // out of time. The SDK's answer alone does not end it; the queued completion has to run first.
    sdk->AnswerCheck = true;
    FirebaseInitiator answered;
    answered.Start();
    sdk->Join();
    EXPECT_FALSE(answered.IsEnd());
    Frames(1);
    EXPECT_TRUE(answered.IsEnd());
}

// The push token from the host activity, through the bridge; "" wherever there is none.
TEST_F(FirebaseModuleTest, TheTokenComesFromTheHostActivity) {
    auto bridge = std::make_shared<Java::FakeJavaBridge>();
    auto activity = std::make_shared<Java::FakeJavaBridge::FakeObject>();
    std::optional<std::string> answer = "push-1";
    // The lambda reads answer by reference, so resetting it later changes what the activity
    // returns without defining the method again.
    activity->methods["getFirebaseToken"] = [&] { return answer; };
    bridge->Define(AndroidPlayer::ClassName).objects[AndroidPlayer::ActivityField] = activity;
    Java::SetDefaultBridge(bridge);
    StartCore(false);
    EXPECT_EQ(GoogleServicesAPI::GetFirebaseToken(), "") << "the editor has no activity";
    VantorEngine::ResetForTests();
    StartAs(Platform::Android);
    EXPECT_EQ(GoogleServicesAPI::GetFirebaseToken(), "push-1");
    // From here one link after another is taken away: the answer, the activity, the player class
    // and the bridge. The result is "" each time.
    answer.reset();
    EXPECT_EQ(GoogleServicesAPI::GetFirebaseToken(), "");
    bridge->Define(AndroidPlayer::ClassName).objects.clear();
    EXPECT_EQ(GoogleServicesAPI::GetFirebaseToken(), "");
    Java::SetDefaultBridge(std::make_shared<Java::FakeJavaBridge>());
    EXPECT_EQ(GoogleServicesAPI::GetFirebaseToken(), "") << "no player class";
    Java::SetDefaultBridge(nullptr);
    EXPECT_EQ(GoogleServicesAPI::GetFirebaseToken(), "");
}

#ifndef VANTOR_NO_JVM
TEST_F(FirebaseModuleTest, TheRealBridgeAsksTheJavaActivityForTheToken) {
    auto jvm = Java::JniBridge::Start(VANTOR_JAVA_CLASSES);
    ASSERT_TRUE(jvm);
    // GetFirebaseToken takes no bridge argument, so the real one has to be installed as the
    // default; TearDown removes it again.
    Java::SetDefaultBridge(jvm);
    StartAs(Platform::Android);
    auto cls = jvm->FindClass("vantor/player/HostActivity");
    ASSERT_TRUE(cls);
    jvm->SetStaticString(cls, "firebaseToken", std::string("jvm-token"));
    EXPECT_EQ(GoogleServicesAPI::GetFirebaseToken(), "jvm-token");
    jvm->SetStaticString(cls, "firebaseToken", std::nullopt);
    EXPECT_EQ(GoogleServicesAPI::GetFirebaseToken(), "");
}
#endif
