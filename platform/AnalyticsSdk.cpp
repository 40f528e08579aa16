/*
 * Stands in for the analytics and push-messaging SDK: it notes calls, keeps the subscribed
 * handlers and answers from threads it starts itself. One lock guards the lists, which Calls and
 * Events hand out as copies. A dependency check leaves its thread in running_ until Join, while
 * the two Deliver methods wait for their thread before they return.
 */
#include "platform/AnalyticsSdk.h"

#include <stdexcept>

namespace Sdks {

const char* DependencyStatusName(DependencyStatus s) noexcept {
    switch (s) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    return "UnavailableOther";
}

// Destroying a std::thread that is still joinable ends the process, so the answers are joined
// before running_ goes.
SimAnalyticsSdk::~SimAnalyticsSdk() { Join(); }

void SimAnalyticsSdk::SubscribeTokenReceived(TokenReceived handler) {
    // The throw comes before the push, so a failed subscription leaves neither a call nor a
    // handler behind.
    if (FailSubscribe) throw std::runtime_error("messaging is not available");
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back("SubscribeTokenReceived");
    tokens_.push_back(std::move(handler));
}

void SimAnalyticsSdk::SubscribeMessageReceived(MessageReceived handler) {
    if (FailSubscribe) throw std::runtime_error("messaging is not available");
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back("SubscribeMessageReceived");
    messages_.push_back(std::move(handler));
}

void SimAnalyticsSdk::CheckAndFixDependenciesAsync(DependencyChecked done) {
    if (FailCheck) throw std::runtime_error("play services are missing");
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back("Check");
    if (!AnswerCheck) return;
    // The thread gets its own copy of Status, so changing Status afterwards does not alter this
    // answer.
    running_.emplace_back([done = std::move(done), s = Status] { done(s); });
}

std::shared_ptr<void> SimAnalyticsSdk::DefaultApp() {
    static auto app = std::make_shared<int>(1);
    return app;
}

void SimAnalyticsSdk::LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& params) {
    if (FailAnalytics) throw std::runtime_error("analytics failed");
    std::lock_guard<std::mutex> g(lock_);
    events_.push_back({name, params});
}

void SimAnalyticsSdk::SetUserId(const std::string& userId) {
    if (FailAnalytics) throw std::runtime_error("analytics failed");
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back("SetUserId " + userId);
}

void SimAnalyticsSdk::SetUserProperty(const std::string& name, const std::string& value) {
    if (FailAnalytics) throw std::runtime_error("analytics failed");
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back("SetUserProperty " + name + "=" + value);
}

void SimAnalyticsSdk::DeliverToken(const std::string& token) {
    std::vector<TokenReceived> hs;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Handlers run from a copy with the lock released, so one that subscribes or logs an event
        // does not deadlock.
        hs = tokens_;
    }
    // Capturing by reference works because the join comes before hs and token go out of scope.
    std::thread([&] {
        for (auto& h : hs) h(token);
    }).join();
}

void SimAnalyticsSdk::DeliverMessage(const std::string& from) {
    std::vector<MessageReceived> hs;
    {
        std::lock_guard<std::mutex> g(lock_);
        hs = messages_;
    }
    std::thread([&] {
        for (auto& h : hs) h(from);
    }).join();
}

void SimAnalyticsSdk::Join() {
    std::vector<std::thread> ts;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The threads are joined outside the lock, since a callback still running may need it to
        // finish. A second Join finds an empty list.
        ts.swap(running_);
    }
    for (auto& t : ts) t.join();
}

std::vector<SimAnalyticsSdk::Event> SimAnalyticsSdk::Events() {
    std::lock_guard<std::mutex> g(lock_);
    return events_;
}

std::vector<std::string> SimAnalyticsSdk::Calls() {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
}

}  // namespace Sdks
