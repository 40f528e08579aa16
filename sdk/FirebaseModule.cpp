/*
 * Starts the analytics and messaging SDK, keeps what it delivers, and forwards script events to
 * it. Shared state sits in one process-wide object: a mutex covers the SDK, app, token and
 * handler, while the active flag is atomic. Init subscribes to SDK events first, then ends in a
 * completion chosen by platform; token and message events are queued to the main thread. The
 * logging calls go straight to the current SDK and turn its standard exceptions into debug log
 * lines. FirebaseInitiator polls a flag that the completion sets, or gives up at its deadline.
 */
#include "sdk/FirebaseModule.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>

#include "core/MainThreadCallback.h"
#include "core/VantorEngine.h"
#include "engine/Debug.h"
#include "lite/Log.h"
#include "lite/TimeUtils.h"

namespace HelvoSDK {

using Vantor::Kandu::Core::MainThreadCallback;
using Vantor::Kandu::Core::Platform;
using Vantor::Kandu::Core::VantorEngine;
using Vantor::Sys::Log;

namespace {

// The mutex is not recursive, so code holding it must not call Sdk(), Token() or another accessor
// that locks it. The active flag is outside the lock so that IsActive() can read it without
// waiting.
struct State {
    std::mutex lock;
    std::shared_ptr<Sdks::IAnalyticsSdk> sdk;
    std::shared_ptr<void> app;
    std::optional<std::string> token;
    FirebaseModule::TokenHandlerFn handler;
    std::atomic<bool> active{false};
};
State& S() {
    static State s;
    return s;
}

// Booleans need their own branch because fmt would write "true", while this gives "True". None
// becomes the empty string, and numbers take fmt's default form, so 7 gives "7".
std::string TextOf(const EventDatum& d) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) return std::string();
            else if constexpr (std::is_same_v<T, std::string>) return x;
            else if constexpr (std::is_same_v<T, bool>) return x ? "True" : "False";
            else if constexpr (std::is_same_v<T, OtherText>) return x.text;
            else return fmt::format("{}", x);
        },
        d);
}

// On the SDK's thread: the token is kept, the script's handler is called on the main thread.
void OnToken(const std::string& token) {
    Log::Info("Received Registration Token: ");
    {
        std::lock_guard<std::mutex> g(S().lock);
        S().token = token;
    }
    // The handler is looked up when the task runs, not when the token arrives, so the one set by
    // then is called. No lock is held during the call, which lets the handler use FirebaseModule
    // itself.
    MainThreadCallback::Add([token] {
        auto h = FirebaseModule::TokenHandler();
        if (h) h(token);
    });
}

void OnMessage(const std::string& from) {
    MainThreadCallback::Add([from] { Log::Info("Received a new message from: " + from); });
}

}  // namespace

// Elements are read in pairs: {"level", 3, "extra"} gives one parameter, level = 3, and "extra"
// has no partner. A name that is not text is converted by TextOf, so names may be numbers too.
std::vector<Sdks::AnalyticsParameter> EventParameters(const std::vector<EventDatum>& data) {
    std::vector<Sdks::AnalyticsParameter> out;
    if (data.size() < 2) return out;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        Sdks::AnalyticsParameter p;
        p.name = TextOf(data[i]);
        const EventDatum& v = data[i + 1];
        // Integers widen to 64 bits and floats to double, so 0.5f arrives as 0.5. Booleans,
        // strings and other objects fall to the last branch and are sent as text.
        if (auto* a = std::get_if<int32_t>(&v)) p.value = int64_t(*a);
        else if (auto* b = std::get_if<int64_t>(&v)) p.value = *b;
        else if (auto* c = std::get_if<float>(&v)) p.value = double(*c);
        else if (auto* d = std::get_if<double>(&v)) p.value = *d;
        else if (std::holds_alternative<std::monostate>(v)) p.value = std::monostate{};
        else p.value = TextOf(v);
        out.push_back(std::move(p));
    }
    return out;
}

// Creation happens under the lock, so two threads asking first get the same simulated SDK. The
// returned pointer keeps that SDK alive even if SetSdk replaces it meanwhile.
std::shared_ptr<Sdks::IAnalyticsSdk> FirebaseModule::Sdk() {
    std::lock_guard<std::mutex> g(S().lock);
    if (!S().sdk) S().sdk = std::make_shared<Sdks::SimAnalyticsSdk>();
    return S().sdk;
}

// Subscriptions made by Init stay with the SDK it fetched, so a replacement has to be set before
// Init. Setting null makes the next Sdk() call create a simulated one.
void FirebaseModule::SetSdk(std::shared_ptr<Sdks::IAnalyticsSdk> sdk) {
    std::lock_guard<std::mutex> g(S().lock);
    S().sdk = std::move(sdk);
}

void FirebaseModule::ResetForTests() {
    std::lock_guard<std::mutex> g(S().lock);
    S().sdk.reset();
    S().app.reset();
    S().token.reset();
    S().handler = nullptr;
    S().active = false;
}

bool FirebaseModule::IsActive() noexcept { return S().active.load(); }

std::shared_ptr<void> FirebaseModule::App() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().app;
}

std::optional<std::string> FirebaseModule::Token() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().token;
}

FirebaseModule::TokenHandlerFn FirebaseModule::TokenHandler() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().handler;
}

// Handler and token are exchanged under one lock, but the call comes after it is released; a
// handler that reads Token() would otherwise deadlock. An empty token is not delivered, and a null
// handler just clears the old one.
void FirebaseModule::SetTokenHandler(TokenHandlerFn handler) {
    std::optional<std::string> token;
    {
        std::lock_guard<std::mutex> g(S().lock);
        S().handler = handler;
        token = S().token;
    }
    if (handler && token && !token->empty()) handler(*token);
}

void FirebaseModule::Init(std::function<void()> callback) {
    Log::Info("Init Firebase ...");
    auto sdk = Sdk();
    // A messaging failure is logged and the start goes on, so analytics can still become active
    // without push messages.
    try {
        sdk->SubscribeTokenReceived(OnToken);
        sdk->SubscribeMessageReceived(OnMessage);
    } catch (const std::exception& e) {
        Log::ErrorCurrent(std::string("Cannot init firebase messaging : ") + e.what());
    }
    // The active flag is read when this runs, not when it is created. The callback is called after
    // a failed start too, so it means "finished", and success has to be read from IsActive().
    auto completion = [callback] {
        if (IsActive()) Log::Info("Init Firebase OK");
        else Log::Error("Init Firebase failed : the SDK is not active");
        if (callback) callback();
    };
    switch (VantorEngine::Platform()) {
        case Platform::Editor:
            S().active = true;
            VantorEngine::DelayInvoke(1.0f, completion);
            break;
        case Platform::Android:
            try {
                // The callback holds the SDK weakly, so a pending dependency check does not keep a
                // replaced SDK alive.
                std::weak_ptr<Sdks::IAnalyticsSdk> weak = sdk;
                sdk->CheckAndFixDependenciesAsync([weak, completion](Sdks::DependencyStatus status) {
                    if (status != Sdks::DependencyStatus::Available) {
                        Engine::Debug::LogError(fmt::format("Could not resolve all Firebase dependencies: {0}",
                                                            Sdks::DependencyStatusName(status)));
                    } else if (auto s = weak.lock()) {
                        auto app = s->DefaultApp();
                        {
                            // The app is stored before the active flag is raised, so on Android a
                            // thread that sees the flag set by this start also finds the app. A
                            // null app leaves the flag down.
                            std::lock_guard<std::mutex> g(S().lock);
                            S().app = app;
                        }
                        if (app) S().active = true;
                    }
                    // Failed and successful checks both come here, so the caller hears of the end
                    // either way, on the main thread.
                    MainThreadCallback::Add(completion);
                });
            } catch (const std::exception& e) {
                Log::ErrorCurrent(std::string("Cannot init firebase : ") + e.what());
                completion();
            }
            break;
        default:
            // No check is needed on other platforms: the callback runs before Init returns,
            // whereas the editor delays it by one second.
            S().active = true;
            completion();
            break;
    }
}

void FirebaseModule::LogEvent(const std::string& name, const std::vector<EventDatum>& data) {
    try {
        Sdk()->LogEvent(name, EventParameters(data));
    } catch (const std::exception& e) {
        Log::Debug(std::string("Firebase log event error : ") + e.what());
    }
}

void FirebaseModule::SetUserId(const std::string& userId) {
    try {
        Sdk()->SetUserId(userId);
    } catch (const std::exception& e) {
        Log::Debug(std::string("Firebase set user id error : ") + e.what());
    }
}

void FirebaseModule::SetUserProperty(const std::string& name, const std::string& value) {
    try {
        Sdk()->SetUserProperty(name, value);
    } catch (const std::exception& e) {
        Log::Debug(std::string("Firebase set user property error : ") + e.what());
    }
}

// ---------------------------------------------------------------- initiator

void FirebaseInitiator::Start() {
    timeout_ = Vantor::Utils::TimeUtils::GetMSTimeStamp() + kTimeoutMs;
    // The callback holds the flag itself rather than this object, so it may run after the
    // initiator is gone.
    auto isEnd = isEnd_;
    FirebaseModule::Init([isEnd] { *isEnd = true; });
}

bool FirebaseInitiator::IsEnd() {
    if (*isEnd_) return true;
    // The deadline itself still counts as waiting: started at 5000 ms, the limit is 15000, and
    // 15001 is the first time that ends it. Setting the flag then keeps the error from being
    // logged on each later poll.
    if (timeout_ >= Vantor::Utils::TimeUtils::GetMSTimeStamp()) return false;
    *isEnd_ = true;
    Log::Error("Init Firebase Timeout");
    return true;
}

// ---------------------------------------------------------------- host activity

std::shared_ptr<Java::Handle> AndroidPlayer::CurrentActivity() {
    auto bridge = Java::DefaultBridge();
    if (!bridge) return nullptr;
    auto cls = bridge->FindClass(ClassName);
    if (!cls) return nullptr;
    return bridge->GetStaticObject(cls, ActivityField, ActivitySignature);
}

std::string GoogleServicesAPI::GetFirebaseToken() {
    if (VantorEngine::Platform() != Platform::Android) return std::string();
    try {
        auto activity = AndroidPlayer::CurrentActivity();
        if (!activity) return std::string();
        // A missing answer becomes the empty string, the same result as for another platform, no
        // activity or an exception.
        return Java::DefaultBridge()->CallString(activity, "getFirebaseToken").value_or(std::string());
    } catch (...) {
        Log::ErrorCurrent("Get Firebase Token Error");
        return std::string();
    }
}

}  // namespace HelvoSDK
