/*
 * Checks the account SDK wrapper in its Android and editor forms. For Android, a fake Java bridge
 * records the calls and keeps the callback object, the test answers it from another thread, and a
 * frame then carries the answer to the handlers, which write down what they saw in a Seen. The
 * editor form is driven by stored preferences and calls its handlers directly. The last tests
 * repeat the main paths with a real JVM, where the answer comes at an unknown moment and has to be
 * polled for.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/MainThreadCallback.h"
#include "core/VantorEngine.h"
#include "engine/Application.h"
#include "sdk/ZelkSdk.h"
#include "support/EngineFixture.h"
#include "support/LogCapture.h"

using namespace HelvoSDK;

namespace {

// A complete user record in the SDK's JSON form. The ticket is a marker text that the log checks
// search for, so it must not occur in any expected log line.
const char* kUser =
    R"({"userId":"u42","ticket":"SECRET-TICKET","sdkmemberType":"google","userName":"Ann","facebookName":"",)"
    R"("facebookId":"","facebookPortrait":"","facebookEmail":"","bindEmail":"ann@example.com"})";

// What the handlers of one call saw, and on which thread.
struct Seen {
    // One text per handler call, such as "ok Ann", "done" or "fail 5 offline", so a single
    // comparison covers kind, content, number and order of the calls.
    std::vector<std::string> calls;
    std::shared_ptr<APIUser> user;
    std::vector<std::thread::id> threads;
    // The handlers keep a pointer to this Seen, so it has to live until the frame that runs them.
    // A null user is a valid success and is recorded as "ok none"; the name is read before the
    // pointer is moved away.
    UserHandler Ok() {
        return [this](std::shared_ptr<APIUser> u) {
            calls.push_back(u ? "ok " + u->Username : "ok none");
            user = std::move(u);
            threads.push_back(std::this_thread::get_id());
        };
    }
    DoneHandler Done() {
        return [this] {
            calls.push_back("done");
            threads.push_back(std::this_thread::get_id());
        };
    }
    FailHandler Fail() {
        return [this](int code, std::string msg) {
            calls.push_back("fail " + std::to_string(code) + " " + msg);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

class ZelkSdkTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Vantor::Kandu::Core::MainThreadCallback::ResetForTests();
        // The engine has to run so that Frames can deliver the queued answers.
        StartCore(false);
        bridge = std::make_shared<Java::FakeJavaBridge>();
        auto& sdk = bridge->Define(ZelkSdkAndroid::ClassName);
        sdk.fields = {{"zelkId", std::string("z1")}, {"lang", std::string("de")}, {"isDebug", false},
                      {"uiVersion", int32_t(3)},     {"showAgreement", false}};
        // The four operations are faked alike: note the method name and the Java interface of the
        // callback, then keep the callback in pending without answering. The test decides later
        // which answer comes, and on which thread.
        for (const char* m : {"zelkInit", "zelkLogin", "zelkRelogin", "zelkLogout"})
            sdk.methods[m] = [this, m](const std::vector<Java::ObjectHandle>& args) {
                called.push_back(std::string(m) + " " + Java::FakeJavaBridge::InterfaceOf(args.at(0)));
                pending = args.at(0);
            };
    }
    void TearDown() override {
        // Self is static and would otherwise keep the editor account of this test for the next
        // one.
        ZelkSdk::SetSelf(nullptr);
        EngineFixture::TearDown();
    }
    // The SDK answers on a thread of its own.
    void AnswerFromSdkThread(const std::string& method, std::vector<Java::Value> args = {}) {
        // The thread works with its own copies. Because it is joined before the method returns,
        // the answer has been given by then and only the frame is still needed.
        auto p = pending;
        std::thread([p, method, args] { Java::FakeJavaBridge::Answer(p, method, args); }).join();
    }
    std::shared_ptr<Java::FakeJavaBridge> bridge;
    std::vector<std::string> called;
    Java::ObjectHandle pending;
};

}  // namespace

TEST_F(ZelkSdkTest, PropertiesMirrorTheSdkFields) {
    ZelkSdkAndroid sdk(bridge);
    // The version text is the wrapper's own; the other values come from the fake fields filled in
    // SetUp.
    EXPECT_EQ(sdk.Ver(), "Android SDK");
    EXPECT_EQ(sdk.ZelkId(), "z1");
    EXPECT_EQ(sdk.Lang(), "de");
    EXPECT_FALSE(sdk.IsDebug());
    EXPECT_EQ(sdk.UIVersion(), 3);
    EXPECT_FALSE(sdk.ShowAgreement());
    sdk.SetZelkId("z2");
    sdk.SetUIVersion(7);
    sdk.SetIsDebug(true);
    // Reading again returns the values just set.
    EXPECT_EQ(sdk.ZelkId(), "z2");
    EXPECT_EQ(sdk.UIVersion(), 7);
    EXPECT_TRUE(sdk.IsDebug());
}

// Each answer of the SDK, given on its own thread, reaches the right handler on the main
// thread in the next frame, after its log line.
TEST_F(ZelkSdkTest, AnswersReachTheHandlersOnTheMainThread) {
    struct Case {
        const char* op;
        const char* method;
        std::vector<Java::Value> args;
        // The entry that Seen must hold, in its own text form.
        const char* want;
        const char* line;
    };
    // A success answer can still end as a failure: text that cannot be parsed gives code -3, while
    // empty text means success without a user. Cancelling has no code in the SDK and becomes -1;
    // the SDK's own codes, such as 5 and 7, pass through unchanged.
    const Case cases[] = {
        {"Init", "onSuccess", {std::string(kUser)}, "ok Ann", "ZelkInitCallback.OnSuccess() : "},
        {"Init", "onSuccess", {std::string("")}, "ok none", "ZelkInitCallback.OnSuccess() : "},
        {"Init", "onSuccess", {std::string("not json")}, "fail -3 Bad zelk user data", "Bad zelk user data : not json"},
        {"Init", "onFail", {int32_t(5), std::string("offline")}, "fail 5 offline", "ZelkInitCallback.OnFailure() : offline"},
        {"Login", "onSuccess", {std::string(kUser)}, "ok Ann", "ZelkCallback.OnSuccess() : "},
        {"Login", "onCancel", {}, "fail -1 User canceled", "ZelkCallback.OnCancel()"},
        {"Login", "onFail", {int32_t(7), std::string("boom")}, "fail 7 boom", "ZelkCallback.OnFailure() : 7, boom"},
        {"Relogin", "onCancel", {}, "fail -1 User canceled", "ZelkCallback.OnCancel()"},
        {"Logout", "onSuccess", {}, "done", "ZelkCallback.OnSuccess()"},
        {"Logout", "onFail", {int32_t(2), std::string("no")}, "fail 2 no", "ZelkCallback.OnFailure() : no"},
    };
    ZelkSdkAndroid sdk(bridge);
    const auto main = std::this_thread::get_id();
    for (const auto& c : cases) {
        // Log and Seen are new for each case, so a line or an entry of an earlier case cannot
        // satisfy this one.
        VantorTest::LogCapture log;
        Seen seen;
        std::string op = c.op;
        if (op == "Init") sdk.Init(seen.Ok(), seen.Fail());
        else if (op == "Login") sdk.Login(seen.Ok(), seen.Fail());
        else if (op == "Relogin") sdk.Relogin(seen.Ok(), seen.Fail());
        else sdk.Logout(seen.Done(), seen.Fail());
        // The fake fills pending during the call, so an empty value here means that the operation
        // did not reach the SDK.
        ASSERT_TRUE(pending) << op;
        AnswerFromSdkThread(c.method, c.args);
        EXPECT_TRUE(seen.calls.empty()) << "nothing runs on the SDK's thread";
        Frames(1);
        ASSERT_EQ(seen.calls, std::vector<std::string>{c.want}) << op << " " << c.method;
        EXPECT_EQ(seen.threads.at(0), main);
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        EXPECT_FALSE(log.Contains("SECRET-TICKET")) << "no log line holds the ticket";
        // Only these cases carry a user; in the others seen.user is null and must not be read.
        if (std::string(c.want) == "ok Ann") {
            EXPECT_EQ(seen.user->UserId, "u42");
            EXPECT_EQ(seen.user->UserType, "google");
            EXPECT_EQ(seen.user->Mail, "ann@example.com");
            EXPECT_EQ(seen.user->Data->ticket, "SECRET-TICKET") << "the handler gets the text unchanged";
            // The logged record keeps its other fields: the name is there while the ticket,
            // checked above, is not.
            EXPECT_TRUE(log.Contains("\"userName\":\"Ann\""));
        }
        // Otherwise the check on pending in the next pass could succeed with the callback of this
        // one.
        pending.reset();
    }
    // Init hands over a different callback interface from Logout. The table begins with Init and
    // ends with Logout, so the first and last entries show both.
    EXPECT_EQ(called.front(), "zelkInit zelk/sdk/IZelkResultCallback");
    EXPECT_EQ(called.back(), "zelkLogout zelk/sdk/IZelkCallback");
}

TEST_F(ZelkSdkTest, WithoutTheSdkClassOperationsFailAtOnceAndPropertiesKeepTheirDefaults) {
    VantorTest::LogCapture log;
    // This bridge knows no classes, so the wrapper reports the missing class in its constructor
    // and works without an SDK from then on.
    ZelkSdkAndroid sdk(std::make_shared<Java::FakeJavaBridge>());
    EXPECT_TRUE(log.Contains("Cannot find ZelkSDK"));
    // These are the wrapper's own defaults. Lang is empty and not "", so a caller can tell an
    // unknown language from a blank one.
    EXPECT_EQ(sdk.ZelkId(), "");
    EXPECT_EQ(sdk.Lang(), std::nullopt);
    EXPECT_TRUE(sdk.IsDebug());
    EXPECT_EQ(sdk.UIVersion(), -1);
    EXPECT_TRUE(sdk.ShowAgreement());
    // Setting a property without the class has no effect and must not fail.
    sdk.SetZelkId("ignored");
    Seen seen;
    sdk.Init(seen.Ok(), seen.Fail());
    sdk.Logout(seen.Done(), seen.Fail());
    Frames(1);
    // Both operations report to the same Seen: one failure each, with code -2 for the missing SDK.
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"fail -2 ZelkSDK is not available", "fail -2 ZelkSDK is not available"}));
}

TEST_F(ZelkSdkTest, BadUserTextIsLoggedWithoutItsTicket) {
    VantorTest::LogCapture log;
    EXPECT_EQ(APIUser::FromZelkUser(std::nullopt), nullptr);
    EXPECT_EQ(APIUser::FromZelkUser(std::string("")), nullptr);
    // Valid JSON is not enough: an array is no user record, so it gives null and a log line just
    // as broken text does.
    EXPECT_EQ(APIUser::FromZelkUser(std::string("[1,2]")), nullptr);
    EXPECT_TRUE(log.Contains("Bad zelk user data : [1,2]"));
    // 100,000 open brackets nest so deeply that a parser recursing without a limit could run out
    // of stack; the expected result is a plain null.
    std::string deep(100000, '[');
    EXPECT_EQ(APIUser::FromZelkUser(deep), nullptr);
    EXPECT_EQ(WithoutTicket(kUser).find("SECRET"), std::string::npos);
    // The key stays and only its value is emptied, so the record keeps its shape in the log.
    EXPECT_NE(WithoutTicket(kUser).find("\"ticket\":\"\""), std::string::npos);
}

TEST_F(ZelkSdkTest, EditorAccountFollowsItsPreferences) {
    // Values left by other tests would change the numbers below, so the preferences start empty.
    Engine::Preferences::DeleteAll();
    Engine::Preferences::SetInt("userName", 7);
    Engine::Preferences::SetInt("userId", 100);
    auto editor = std::make_shared<ZelkSdkEditor>();
    ZelkSdk::SetSelf(editor);
    EXPECT_EQ(ZelkSdk::Self()->Ver(), "Editor SDK");
    {
        VantorTest::LogCapture log;
        Seen seen;
        // Before there is a user, Relogin calls neither handler and only writes a log line, so a
        // caller must not wait for an answer.
        editor->Relogin(seen.Ok(), seen.Fail());
        EXPECT_TRUE(seen.calls.empty());
        EXPECT_TRUE(log.Contains("Login ------> Relogin Fail.User is Null."));
    }
    Seen first;
    // The first Init succeeds without a user and sets userCheck to 1. The second one returns a
    // user named 7 + 10 = 17, with the stored id 100.
    editor->Init(first.Ok(), first.Fail());
    EXPECT_EQ(first.calls, std::vector<std::string>{"ok none"});
    EXPECT_EQ(Engine::Preferences::GetInt("userCheck"), 1);
    Seen second;
    editor->Init(second.Ok(), second.Fail());
    EXPECT_EQ(second.calls, std::vector<std::string>{"ok 17"});
    EXPECT_EQ(second.user->UserId, "100");
    EXPECT_EQ(second.user->UserType, "A");
    Seen login;
    // Login keeps the current user and writes its name back, so userName changes from 7 to 17.
    editor->Login(login.Ok(), login.Fail());
    EXPECT_EQ(login.calls, std::vector<std::string>{"ok 17"});
    EXPECT_EQ(Engine::Preferences::GetInt("userName"), 17);
    Seen re;
    // Relogin makes a new user from the stored numbers plus one: 17 becomes 18 and 100 becomes
    // 101.
    editor->Relogin(re.Ok(), re.Fail());
    EXPECT_EQ(re.calls, std::vector<std::string>{"ok 18"});
    EXPECT_EQ(re.user->UserId, "101");
    Seen out;
    editor->Logout(out.Done(), out.Fail());
    EXPECT_EQ(out.calls, std::vector<std::string>{"done"});
    EXPECT_EQ(Engine::Preferences::GetInt("userCheck"), 0);
}

#ifndef VANTOR_NO_JVM
namespace {
std::shared_ptr<Java::JniBridge> Jvm() { return Java::JniBridge::Start(VANTOR_JAVA_CLASSES); }
}  // namespace

// The account SDK's stand-in in a real JVM answers on its own Java thread; the answer
// reaches the handler on the main thread.
TEST_F(ZelkSdkTest, TheRealBridgeSignsInThroughTheJavaSdk) {
    auto jvm = Jvm();
    ASSERT_TRUE(jvm);
    ZelkSdkAndroid sdk(jvm);
    // These values come from the Java class itself and differ from those of the fake bridge, so
    // they show that the real fields are read.
    EXPECT_EQ(sdk.Lang(), "en");
    EXPECT_EQ(sdk.UIVersion(), 2);
    EXPECT_FALSE(sdk.ShowAgreement());
    sdk.SetZelkId("zelk-7");
    EXPECT_EQ(sdk.ZelkId(), "zelk-7");
    auto cls = jvm->FindClass(ZelkSdkAndroid::ClassName);
    auto run = [&](auto op, const char* answer, const char* result) {
        // The Java side takes its answer from these static fields, so both are set before the
        // operation starts.
        jvm->SetStaticString(cls, "answer", std::string(answer));
        jvm->SetStaticString(cls, "result", std::string(result));
        Seen seen;
        op(seen);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The answer comes from a Java thread at some later time and its handler runs only in a
        // frame, so the loop sleeps 2 ms and runs a frame until something arrives. After ten
        // seconds it gives up and the checks below fail instead of hanging.
        while (seen.calls.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Frames(1);
        }
        EXPECT_EQ(seen.threads.size(), 1u);
        // After a timeout the list is empty, and reading its first entry would be out of range.
        if (!seen.threads.empty()) {
            EXPECT_EQ(seen.threads[0], std::this_thread::get_id());
        }
        return seen.calls;
    };
    EXPECT_EQ(run([&](Seen& s) { sdk.Init(s.Ok(), s.Fail()); }, "success", kUser), std::vector<std::string>{"ok Ann"});
    EXPECT_EQ(run([&](Seen& s) { sdk.Login(s.Ok(), s.Fail()); }, "cancel", ""),
              std::vector<std::string>{"fail -1 User canceled"});
    // The code in the expected failure is set here; the text "failed" comes from the Java side.
    jvm->SetStaticInt(cls, "failCode", 9);
    EXPECT_EQ(run([&](Seen& s) { sdk.Relogin(s.Ok(), s.Fail()); }, "fail", ""), std::vector<std::string>{"fail 9 failed"});
    EXPECT_EQ(run([&](Seen& s) { sdk.Logout(s.Done(), s.Fail()); }, "success", ""), std::vector<std::string>{"done"});
    EXPECT_EQ(jvm->GetStaticInt(cls, "calls"), 4);
    // A proxy holds an object on the C++ side for Java to call back. A count above zero would mean
    // that an answered callback still keeps its handlers alive.
    EXPECT_EQ(Java::JniBridge::LiveProxies(), 0u) << "each answered proxy let its host side go";
}

TEST_F(ZelkSdkTest, TheRealBridgeWithoutTheSdkClassGivesTheDefaults) {
    auto jvm = Jvm();
    ASSERT_TRUE(jvm);
    VantorTest::LogCapture log;
    // The second argument replaces the default class name, so the class is missing although the
    // JVM works.
    ZelkSdkAndroid sdk(jvm, "zelk/sdk/NoSuchSDK");
    EXPECT_TRUE(log.Contains("Cannot find ZelkSDK"));
    EXPECT_EQ(sdk.ZelkId(), "");
    EXPECT_EQ(sdk.Lang(), std::nullopt);
    EXPECT_TRUE(sdk.IsDebug());
    EXPECT_EQ(sdk.UIVersion(), -1);
    EXPECT_TRUE(sdk.ShowAgreement());
    // A proxy's Object methods are answered on the Java side; a field that is missing reads as none.
    auto proxy = jvm->NewProxy("zelk/sdk/IZelkMsgCallback", nullptr, false);
    EXPECT_TRUE(proxy);
    // The class used here does exist, so the empty result comes from the missing field and not
    // from a missing class.
    auto cls = jvm->FindClass(ZelkSdkAndroid::ClassName);
    EXPECT_EQ(jvm->GetStaticInt(cls, "noSuchField"), std::nullopt);
}
#endif
