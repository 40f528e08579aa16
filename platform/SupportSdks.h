// The attribution, customer-support and crash-report SDKs as the host uses them, and
// simulated SDKs that record every call and answer on threads of their own, as the real
// ones do.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Sdks {

// ---------------------------------------------------------------- attribution

enum class AttributionEnvironment { Sandbox, Production };
const char* EnvironmentName(AttributionEnvironment e) noexcept;  // "sandbox", "production"
enum class AttributionLogLevel { Info, Verbose };

// Each callback gets the SDK's record written as JSON (the deep link as it is).
using AttributionCallback = std::function<void(const std::string& data)>;

struct AttributionConfig {
    std::string appToken;
    AttributionEnvironment environment = AttributionEnvironment::Production;
    AttributionLogLevel logLevel = AttributionLogLevel::Info;
    std::function<void(const std::string& line)> logDelegate;
    AttributionCallback eventSuccess, eventFailure, sessionSuccess, sessionFailure, deferredDeeplink,
        attributionChanged;
    std::string sceneName;
};

class IAttributionSdk {
public:
    virtual ~IAttributionSdk() = default;
    virtual void Start(const AttributionConfig& config) = 0;
    virtual void TrackEvent(const std::string& eventToken) = 0;  // may throw
};

class SimAttributionSdk : public IAttributionSdk {
public:
    enum class Callback { EventSuccess, EventFailure, SessionSuccess, SessionFailure, DeferredDeeplink, AttributionChanged };
    bool FailTrack = false;
    void Start(const AttributionConfig& config) override;
    void TrackEvent(const std::string& eventToken) override;
    // Calls the started configuration's callback on a thread of its own and waits for it.
    void Fire(Callback which, const std::string& data);
    std::vector<AttributionConfig> Starts();
    std::vector<std::string> Tracked();

private:
    std::mutex lock_;
    std::vector<AttributionConfig> starts_;
    std::vector<std::string> tracked_;
};

// ---------------------------------------------------------------- support

class ISupportSdk {
public:
    virtual ~ISupportSdk() = default;
    virtual void Init(const std::string& appKey, const std::string& domain, const std::string& appId,
                      const std::string& lang) = 0;
    // Called on the SDK's thread once it is ready.
    virtual void SetOnInitializedCallback(std::function<void()> cb) = 0;
    // The human-support button always shows on the bot page.
    virtual void ShowConversation(bool alwaysShowHumanSupport) = 0;
    // All FAQ sections; the conversation is offered at that moment (1004: an answer marked unhelpful).
    virtual void ShowAllFAQSections(int conversationMoment) = 0;
    virtual void UpdateSDKLanguage(const std::string& lang) = 0;
    virtual void UpdateUserInfo(const std::string& userId, const std::string& userName, const std::string& tags,
                                const std::string& customData) = 0;
};

class SimSupportSdk : public ISupportSdk {
public:
    void Init(const std::string& appKey, const std::string& domain, const std::string& appId,
              const std::string& lang) override;
    void SetOnInitializedCallback(std::function<void()> cb) override;
    void ShowConversation(bool alwaysShowHumanSupport) override;
    void ShowAllFAQSections(int conversationMoment) override;
    void UpdateSDKLanguage(const std::string& lang) override;
    void UpdateUserInfo(const std::string& userId, const std::string& userName, const std::string& tags,
                        const std::string& customData) override;
    // Reports the initialisation on a thread of its own and waits for it.
    void ReportInitialized();
    std::vector<std::string> Calls();

private:
    std::mutex lock_;
    std::function<void()> onInit_;
    std::vector<std::string> calls_;
};

// ---------------------------------------------------------------- crash reports

class ICrashReportSdk {
public:
    virtual ~ICrashReportSdk() = default;
    virtual void SetDebugMode(bool on) = 0;
    virtual void Init(const std::string& appId) = 0;
    virtual void EnableExceptionHandler() = 0;
};

class SimCrashReportSdk : public ICrashReportSdk {
public:
    void SetDebugMode(bool on) override;
    void Init(const std::string& appId) override;
    void EnableExceptionHandler() override;
    std::vector<std::string> Calls();

private:
    std::mutex lock_;
    std::vector<std::string> calls_;
};

}  // namespace Sdks
