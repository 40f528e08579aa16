/*
 * Simulates three SDKs in memory: one keeps the start configurations and event tokens it is given,
 * the other two record each call as a line of text. Callers read the record back through Starts,
 * Tracked or Calls, which return copies taken under the object's lock. Fire and ReportInitialized
 * go the other way: they run a stored callback on a fresh thread and join it before they return.
 */
#include "platform/SupportSdks.h"

#include <stdexcept>

namespace Sdks {

const char* EnvironmentName(AttributionEnvironment e) noexcept {
    return e == AttributionEnvironment::Sandbox ? "sandbox" : "production";
}

void SimAttributionSdk::Start(const AttributionConfig& config) {
    std::lock_guard<std::mutex> g(lock_);
    starts_.push_back(config);
}

void SimAttributionSdk::TrackEvent(const std::string& eventToken) {
    // The throw comes before the push, so a refused event does not appear in Tracked.
    if (FailTrack) throw std::runtime_error("tracking is off");
    std::lock_guard<std::mutex> g(lock_);
    tracked_.push_back(eventToken);
}

void SimAttributionSdk::Fire(Callback which, const std::string& data) {
    AttributionConfig c;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (starts_.empty()) return;
        // The newest configuration answers, and it is copied so the lock is free before the
        // callback runs. Fire waits for that thread, so a callback calling Start or Tracked while
        // the lock was still held would block both for good.
        c = starts_.back();
    }
    AttributionCallback cb;
    switch (which) {
        case Callback::EventSuccess: cb = c.eventSuccess; break;
        case Callback::EventFailure: cb = c.eventFailure; break;
        case Callback::SessionSuccess: cb = c.sessionSuccess; break;
        case Callback::SessionFailure: cb = c.sessionFailure; break;
        case Callback::DeferredDeeplink: cb = c.deferredDeeplink; break;
        case Callback::AttributionChanged: cb = c.attributionChanged; break;
    }
    if (!cb) return;
    // Capturing locals by reference works because join keeps this frame alive until the thread
    // ends. An exception leaving the callback would terminate the process.
    std::thread([&] {
        if (c.logDelegate) c.logDelegate("callback " + data);
        cb(data);
    }).join();
}

std::vector<AttributionConfig> SimAttributionSdk::Starts() {
    std::lock_guard<std::mutex> g(lock_);
    return starts_;
}

std::vector<std::string> SimAttributionSdk::Tracked() {
    std::lock_guard<std::mutex> g(lock_);
    return tracked_;
}

void SimSupportSdk::Init(const std::string& appKey, const std::string& domain, const std::string& appId,
                         const std::string& lang) {
    std::lock_guard<std::mutex> g(lock_);
    // Fields are joined by single spaces without quotes, so an empty appId shows as two spaces in
    // a row.
    calls_.push_back("Init " + appKey + " " + domain + " " + appId + " " + lang);
}

void SimSupportSdk::SetOnInitializedCallback(std::function<void()> cb) {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back("SetOnInitializedCallback");
    // A later registration replaces the earlier one, and nothing is replayed to it: only the next
    // ReportInitialized calls it.
    onInit_ = std::move(cb);
}

void SimSupportSdk::ShowConversation(bool alwaysShowHumanSupport) {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back(std::string("ShowConversation ") + (alwaysShowHumanSupport ? "always" : "default"));
}

void SimSupportSdk::ShowAllFAQSections(int conversationMoment) {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back("ShowAllFAQSections " + std::to_string(conversationMoment));
}

void SimSupportSdk::UpdateSDKLanguage(const std::string& lang) {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back("UpdateSDKLanguage " + lang);
}

void SimSupportSdk::UpdateUserInfo(const std::string& userId, const std::string& userName, const std::string& tags,
                                   const std::string& customData) {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back("UpdateUserInfo " + userId + " " + userName + " " + tags + " " + customData);
}

void SimSupportSdk::ReportInitialized() {
    std::function<void()> cb;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Copied out for the same reason as in Fire: the callback may call back into this object.
        cb = onInit_;
    }
    if (cb) std::thread([&] { cb(); }).join();
}

std::vector<std::string> SimSupportSdk::Calls() {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
}

void SimCrashReportSdk::SetDebugMode(bool on) {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back(std::string("SetDebugMode ") + (on ? "on" : "off"));
}

void SimCrashReportSdk::Init(const std::string& appId) {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back("Init " + appId);
}

void SimCrashReportSdk::EnableExceptionHandler() {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back("EnableExceptionHandler");
}

std::vector<std::string> SimCrashReportSdk::Calls() {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
}

}  // namespace Sdks
