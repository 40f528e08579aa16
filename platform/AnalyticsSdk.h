// The analytics and push-messaging SDK as the host uses it, and a simulated SDK that records
// every call and answers on a thread of its own, as the real one does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace Sdks {

enum class DependencyStatus { Available, UnavailableDisabled, UnavailableInvalid, UnavailableMissing, UnavailableOther };
const char* DependencyStatusName(DependencyStatus s) noexcept;

// An analytics parameter: no value, an integer, a floating value or text.
struct AnalyticsParameter {
    std::string name;
    std::variant<std::monostate, int64_t, double, std::string> value;
    bool operator==(const AnalyticsParameter&) const = default;
};

class IAnalyticsSdk {
public:
    // Called on whatever thread the SDK delivers on.
    using TokenReceived = std::function<void(const std::string& token)>;
    using MessageReceived = std::function<void(const std::string& from)>;
    using DependencyChecked = std::function<void(DependencyStatus)>;

    virtual ~IAnalyticsSdk() = default;
    // Messaging subscriptions; may throw.
    virtual void SubscribeTokenReceived(TokenReceived handler) = 0;
    virtual void SubscribeMessageReceived(MessageReceived handler) = 0;
    // Starts the dependency check; the answer comes on another thread. May throw.
    virtual void CheckAndFixDependenciesAsync(DependencyChecked done) = 0;
    // The default app object, or null.
    virtual std::shared_ptr<void> DefaultApp() = 0;
    virtual void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& params) = 0;
    virtual void SetUserId(const std::string& userId) = 0;
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
};

// Records calls; the dependency check answers `Status` on a thread of its own; the test
// fires tokens and messages on a thread of its own with DeliverToken / DeliverMessage.
class SimAnalyticsSdk : public IAnalyticsSdk {
public:
    struct Event {
        std::string name;
        std::vector<AnalyticsParameter> params;
    };
    ~SimAnalyticsSdk() override;

    DependencyStatus Status = DependencyStatus::Available;
    bool FailSubscribe = false;   // the subscriptions throw
    bool FailCheck = false;       // starting the dependency check throws
    bool FailAnalytics = false;   // LogEvent, SetUserId and SetUserProperty throw
    bool AnswerCheck = true;      // false: the check never answers

    void SubscribeTokenReceived(TokenReceived handler) override;
    void SubscribeMessageReceived(MessageReceived handler) override;
    void CheckAndFixDependenciesAsync(DependencyChecked done) override;
    std::shared_ptr<void> DefaultApp() override;
    void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& params) override;
    void SetUserId(const std::string& userId) override;
    void SetUserProperty(const std::string& name, const std::string& value) override;

    // Calls every subscribed handler on a new thread and waits for it.
    void DeliverToken(const std::string& token);
    void DeliverMessage(const std::string& from);
    // Waits for the dependency answers still running.
    void Join();

    std::vector<Event> Events();
    std::vector<std::string> Calls();  // "SetUserId u1", "SetUserProperty k=v", "Check", "Subscribe..."

private:
    std::mutex lock_;
    std::vector<TokenReceived> tokens_;
    std::vector<MessageReceived> messages_;
    std::vector<Event> events_;
    std::vector<std::string> calls_;
    std::vector<std::thread> running_;
};

}  // namespace Sdks
