/*
 * Forwards game calls to attribution, customer-support and crash-report SDK objects. Each object
 * sits in a locked slot that builds a simulated SDK on first use if none was set, so a real one
 * has to be set before the first call that needs it. Attribution stores its first configuration,
 * which also marks it as started, and support keeps an atomic flag that turns true once
 * initialisation reports back. AIHelpInitiator puts a time limit on that report by polling. In the
 * editor, support initialisation and its screens are imitated without touching the SDK.
 */
#include "sdk/SupportModules.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/MainThreadCallback.h"
#include "core/VantorEngine.h"
#include "lite/Log.h"
#include "lite/TimeUtils.h"
#include "sdk/FirebaseModule.h"

using Vantor::Kandu::Core::MainThreadCallback;
using Vantor::Kandu::Core::Platform;
using Vantor::Kandu::Core::VantorEngine;
using Vantor::Sys::Log;

namespace {

// Holds one SDK instance behind interface T, with Sim as the type built when the slot is empty.
// Get therefore never returns null.
template <class T, class Sim>
struct Slot {
    std::mutex lock;
    std::shared_ptr<T> sdk;
    std::shared_ptr<T> Get() {
        // Creation happens under the lock, so two threads arriving first get the same object. The
        // returned copy keeps that object alive even if Set replaces it during a call.
        std::lock_guard<std::mutex> g(lock);
        if (!sdk) sdk = std::make_shared<Sim>();
        return sdk;
    }
    // Null empties the slot, and the next Get builds a fresh Sim.
    void Set(std::shared_ptr<T> s) {
        std::lock_guard<std::mutex> g(lock);
        sdk = std::move(s);
    }
};

// ---------------------------------------------------------------- attribution state

struct AdjustState {
    // The slot has its own mutex; the one below guards only config.
    Slot<Sdks::IAttributionSdk, Sdks::SimAttributionSdk> sdk;
    std::mutex lock;
    // Empty until Init has run. Its presence is what makes a second Init return early.
    std::optional<Sdks::AttributionConfig> config;
};
AdjustState& Adjust() {
    static AdjustState s;
    return s;
}

// On the SDK's thread: the line and the message follow on the main thread.
Sdks::AttributionCallback Relay(const char* callbackName, const char* msgName) {
    // The two names are kept as bare pointers, so they must outlive the SDK; string literals and
    // the Msg_ constants do. The data is copied into the task because the SDK's reference need not
    // last until the main thread gets to it.
    return [callbackName, msgName](const std::string& data) {
        MainThreadCallback::Add([callbackName, msgName, data] {
            Log::Debug(fmt::format("[Adjust] {}() {}", callbackName, data));
            AdjustModule::Msg().SendMsg(msgName, "data", data);
        });
    };
}

}  // namespace

Vantor::Msg::MsgDispatcher& AdjustModule::Msg() {
    static Vantor::Msg::MsgDispatcher m;
    return m;
}

std::shared_ptr<Sdks::IAttributionSdk> AdjustModule::Sdk() { return Adjust().sdk.Get(); }
void AdjustModule::SetSdk(std::shared_ptr<Sdks::IAttributionSdk> sdk) { Adjust().sdk.Set(std::move(sdk)); }
// Empties both the slot and the stored configuration; without the second step the next Init would
// be refused.
void AdjustModule::ResetForTests() {
    Adjust().sdk.Set(nullptr);
    std::lock_guard<std::mutex> g(Adjust().lock);
    Adjust().config.reset();
}

void AdjustModule::Init(const std::string& appToken, bool isSandBox) {
    auto env = isSandBox ? Sdks::AttributionEnvironment::Sandbox : Sdks::AttributionEnvironment::Production;
    Log::Debug(fmt::format("[Adjust] Config Adjust with {0} mode", Sdks::EnvironmentName(env)));
    Sdks::AttributionConfig config;
    {
        // One lock covers the test and the store, so of two simultaneous calls only one goes on to
        // start the SDK.
        std::lock_guard<std::mutex> g(Adjust().lock);
        if (Adjust().config) {
            // The SDK runs with its first token and environment; starting it again would not change them.
            Log::Error("[Adjust] Already started; Init again is ignored and the first app token is kept");
            return;
        }
        config.appToken = appToken;
        config.environment = env;
        // The SDK's own chatter only in development builds.
        config.logLevel = VantorEngine::Develop() ? Sdks::AttributionLogLevel::Verbose : Sdks::AttributionLogLevel::Info;
        // Log lines are written on whichever thread the SDK uses, unlike the callbacks below,
        // which wait for the main thread.
        config.logDelegate = [](const std::string& line) { Log::Debug(line); };
        config.eventSuccess = Relay("EventSuccessCallback", Msg_EventSuccessCallback);
        config.eventFailure = Relay("EventFailureCallback", Msg_EventFailureCallback);
        config.sessionSuccess = Relay("SessionSuccessCallback", Msg_SessionSuccessCallback);
        config.sessionFailure = Relay("SessionFailureCallback", Msg_SessionFailureCallback);
        config.deferredDeeplink = Relay("DeferredDeeplinkCallback", Msg_DeferredDeeplinkCallback);
        config.attributionChanged = Relay("AttributionChangedCallback", Msg_AttributionChangedCallback);
        config.sceneName = "Adjust";
        Adjust().config = config;
    }
    Log::Debug("[Adjust] Start Adjust");
    // Runs after the lock is released. The mutex is not recursive, so an SDK that called back into
    // Init from Start would otherwise block itself.
    Sdk()->Start(config);
}

// Standard exceptions from the SDK end here as a log entry, so a failed event does not interrupt
// the caller.
void AdjustModule::Track(const std::string& token) {
    try {
        Sdk()->TrackEvent(token);
    } catch (const std::exception& e) {
        Log::ErrorCurrent(std::string("Adjust track error : ") + e.what());
    }
}

namespace HelvoSDK {

namespace {
struct SupportState {
    Slot<Sdks::ISupportSdk, Sdks::SimSupportSdk> sdk;
    // Atomic because IsInited may be asked from a different thread than the one that reports
    // initialisation.
    std::atomic<bool> inited{false};
};
SupportState& Support() {
    static SupportState s;
    return s;
}
Slot<Sdks::ICrashReportSdk, Sdks::SimCrashReportSdk>& Crash() {
    static Slot<Sdks::ICrashReportSdk, Sdks::SimCrashReportSdk> s;
    return s;
}
bool InEditor() { return VantorEngine::Platform() == Platform::Editor; }
}  // namespace

// ---------------------------------------------------------------- support

std::shared_ptr<Sdks::ISupportSdk> AIHelpModule::Sdk() { return Support().sdk.Get(); }
void AIHelpModule::SetSdk(std::shared_ptr<Sdks::ISupportSdk> sdk) { Support().sdk.Set(std::move(sdk)); }
void AIHelpModule::ResetForTests() {
    Support().sdk.Set(nullptr);
    Support().inited = false;
}
bool AIHelpModule::IsInited() noexcept { return Support().inited.load(); }

void AIHelpModule::Init(std::function<void()> callback, const std::string& appKey, const std::string& appDomain,
                        const std::string& appId, const std::string& lang) {
    Log::Info("Init AIHelp ...");
    // Holds its own copy of the callback, since it runs after Init has returned. The flag is set
    // first, so a callback that asks IsInited() already gets true.
    auto initialised = [callback] {
        Support().inited = true;
        Log::Info("Init AIHelp OK");
        if (callback) callback();
    };
    // The editor reports success after a delay, so callers still see an asynchronous start. The
    // keys are not used on this path.
    if (InEditor()) {
        VantorEngine::DelayInvoke(1.0f, initialised);
        return;
    }
    auto sdk = Sdk();
    sdk->Init(appKey, appDomain, appId, lang);
    // The SDK reports on its own thread.
    sdk->SetOnInitializedCallback([initialised] { MainThreadCallback::Add(initialised); });
}

void AIHelpModule::ShowConversation() {
    if (InEditor()) {
        Log::Info("[AIHelp] Show Conversation");
        return;
    }
    Sdk()->ShowConversation(true);
}

void AIHelpModule::ShowAllFAQ() {
    if (InEditor()) {
        Log::Info("[AIHelp] Show FAQ");
        return;
    }
    Sdk()->ShowAllFAQSections(kConversationMomentUnhelpful);
}

// Has no editor branch: the call goes to whatever SDK the slot holds, a simulated one by default.
// SetUserInfo does the same.
void AIHelpModule::SetLang(const std::string& lang) { Sdk()->UpdateSDKLanguage(lang); }

void AIHelpModule::SetUserInfo(const std::string& userId, const std::string& username, const std::string& tags,
                               const std::string& clientId, const std::string& level) {
    // ordered_json keeps insertion order, so level "12" and client "c1" give
    // {"level":"12","clientId":"c1"}. Both values stay strings. The replace handler in dump
    // substitutes invalid UTF-8, which would otherwise throw.
    nlohmann::ordered_json custom;
    custom["level"] = level;
    custom["clientId"] = clientId;
    Sdk()->UpdateUserInfo(userId, username, tags,
                          custom.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

AIHelpInitiator::AIHelpInitiator(std::string appKey, std::string appDomain, std::string appId, std::string lang)
    : appKey_(std::move(appKey)), appDomain_(std::move(appDomain)), appId_(std::move(appId)), lang_(std::move(lang)) {}

void AIHelpInitiator::Start() {
    // The callback captures the shared flag and not this, so an answer that comes after the
    // initiator is destroyed still writes to live memory.
    auto isEnd = isEnd_;
    AIHelpModule::Init([isEnd] { *isEnd = true; }, appKey_, appDomain_, appId_, lang_);
    // An absolute deadline: started at 1,000,000 ms it is 1,010,000. It must be set before polling
    // begins, because with the initial 0 IsEnd would report a timeout at once.
    timeout_ = Vantor::Utils::TimeUtils::GetMSTimeStamp() + kTimeoutMs;
}

// True after success or timeout alike; AIHelpModule::IsInited() tells them apart. The flag is a
// plain bool, so poll on the main thread, where the SDK's answer is delivered.
bool AIHelpInitiator::IsEnd() {
    if (*isEnd_) return true;
    // The deadline itself still counts as waiting: with 1,010,000 the timeout comes at 1,010,001.
    // Setting the flag then makes later calls return early, so the error is logged once. A late
    // answer can still mark the module as initialised.
    if (timeout_ >= Vantor::Utils::TimeUtils::GetMSTimeStamp()) return false;
    *isEnd_ = true;
    Log::Error("Init AIHelp Timeout");
    return true;
}

// ---------------------------------------------------------------- crash reports

std::shared_ptr<Sdks::ICrashReportSdk> BuglyModule::Sdk() { return Crash().Get(); }
void BuglyModule::SetSdk(std::shared_ptr<Sdks::ICrashReportSdk> sdk) { Crash().Set(std::move(sdk)); }

void BuglyModule::Init(const std::string& appId) {
    // One pointer serves the three calls, so a concurrent SetSdk cannot spread them over two
    // instances.
    auto sdk = Sdk();
    sdk->SetDebugMode(VantorEngine::Develop());
    sdk->Init(appId);
    sdk->EnableExceptionHandler();
}

}  // namespace HelvoSDK

// ---------------------------------------------------------------- host activity

void AndroidSystemAPI::RestartGame() {
    // Elsewhere the call does nothing and logs nothing. A missing activity also returns silently;
    // only a failed call or an exception is logged.
    if (VantorEngine::Platform() != Platform::Android) return;
    try {
        auto activity = HelvoSDK::AndroidPlayer::CurrentActivity();
        if (!activity) return;
        if (!Java::DefaultBridge()->CallVoid(activity, "restartGame")) Log::Error("Restart game failed");
    } catch (...) {
        Log::ErrorCurrent("Restart game failed");
    }
}
