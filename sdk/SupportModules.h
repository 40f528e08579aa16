// Thin wrappers over the attribution, customer-support and crash-report SDKs and the host
// activity's restart. What the SDKs deliver on their own threads reaches the dispatcher,
// the handlers and the scripts on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/AsyncActionSet.h"
#include "lite/MsgDispatcher.h"
#include "platform/SupportSdks.h"

// Attribution tracking; the SDK's callbacks are relayed as messages with the value "data".
class AdjustModule {
public:
    static constexpr const char* Msg_EventSuccessCallback = "EventSuccessCallback@AjustCom";
    static constexpr const char* Msg_EventFailureCallback = "EventFailureCallback@AjustCom";
    static constexpr const char* Msg_SessionSuccessCallback = "SessionSuccessCallback@AjustCom";
    static constexpr const char* Msg_SessionFailureCallback = "SessionFailureCallback@AjustCom";
    static constexpr const char* Msg_DeferredDeeplinkCallback = "DeferredDeeplinkCallback@AjustCom";
    static constexpr const char* Msg_AttributionChangedCallback = "AttributionChangedCallback@AjustCom";

    static Vantor::Msg::MsgDispatcher& Msg();
    // Starts the SDK once; a later call keeps the first token and environment and does not restart.
    static void Init(const std::string& appToken, bool isSandBox = false);
    static void Track(const std::string& token);

    static std::shared_ptr<Sdks::IAttributionSdk> Sdk();
    static void SetSdk(std::shared_ptr<Sdks::IAttributionSdk> sdk);
    static void ResetForTests();
};

namespace HelvoSDK {

class AIHelpModule {
public:
    static void Init(std::function<void()> callback, const std::string& appKey, const std::string& appDomain,
                     const std::string& appId, const std::string& lang = "en");
    static bool IsInited() noexcept;
    static void ShowConversation();
    static void ShowAllFAQ();
    static void SetLang(const std::string& lang);
    static void SetUserInfo(const std::string& userId, const std::string& username, const std::string& tags,
                            const std::string& clientId, const std::string& level);
    // The conversation moment of the FAQ: after the player marks an answer unhelpful.
    static constexpr int kConversationMomentUnhelpful = 1004;

    static std::shared_ptr<Sdks::ISupportSdk> Sdk();
    static void SetSdk(std::shared_ptr<Sdks::ISupportSdk> sdk);
    static void ResetForTests();
};

// Waits for AIHelpModule.Init for at most 10 seconds.
class AIHelpInitiator : public Vantor::Kandu::Core::IAsyncAction {
public:
    static constexpr int64_t kTimeoutMs = 10000;
    AIHelpInitiator(std::string appKey, std::string appDomain, std::string appId, std::string lang = "en");
    void Start() override;
    bool IsEnd() override;

private:
    std::string appKey_, appDomain_, appId_, lang_;
    int64_t timeout_ = 0;
    std::shared_ptr<bool> isEnd_ = std::make_shared<bool>(false);
};

class BuglyModule {
public:
    // Debug mode only in development builds.
    static void Init(const std::string& appId);
    static std::shared_ptr<Sdks::ICrashReportSdk> Sdk();
    static void SetSdk(std::shared_ptr<Sdks::ICrashReportSdk> sdk);
};

}  // namespace HelvoSDK

class AndroidSystemAPI {
public:
    // Asks the host activity to restart the game (Android only).
    static void RestartGame();
};
