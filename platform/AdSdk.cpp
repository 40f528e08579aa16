/*
 * Simulates an ad SDK: requests are recorded as text, and configured answers come back
 * asynchronously. An answer is queued for the worker thread, which passes it to `toMainThread_`;
 * there Deliver updates the ready state and calls the listeners. The queue and the call record
 * have their own locks. Subscriptions and ready flags have none, so those calls must be made on
 * the thread where `toMainThread_` runs its work.
 */
#include "platform/AdSdk.h"

#include <cstdio>
#include <stdexcept>

namespace Sdks {

const char* AdFormatName(AdFormat f) noexcept { return f == AdFormat::Rewarded ? "rewarded" : "interstitial"; }

std::string AdReward::ToString() const {
    return "Reward(label=" + label + ", amount=" + std::to_string(amount) + ")";
}

// Shared ownership is required: Post uses weak_from_this, which is empty for an object not held by
// a shared_ptr, and its answers would then be dropped.
std::shared_ptr<SimAdSdk> SimAdSdk::Make(Poster toMainThread) { return std::make_shared<SimAdSdk>(std::move(toMainThread)); }

SimAdSdk::SimAdSdk(Poster toMainThread) : toMainThread_(std::move(toMainThread)) {
    worker_ = std::thread([this] { Worker(); });
}

// Lets the worker finish the queue before joining it. Answers it posts during this time find their
// weak pointer expired and are not delivered.
SimAdSdk::~SimAdSdk() {
    {
        // Setting the flag under the lock keeps it from falling between the worker's check and its
        // sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> g(queueLock_);
        stop_ = true;
    }
    queueCv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void SimAdSdk::Worker() {
    std::unique_lock<std::mutex> g(queueLock_);
    for (;;) {
        queueCv_.wait(g, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, with nothing left to hand over
        auto work = std::move(queue_.front());
        queue_.pop_front();
        // The item has left the queue but is still running; without this flag WaitIdle would
        // return too early.
        working_ = true;
        // Work runs unlocked, so other threads can queue more in the meantime.
        g.unlock();
        work();
        g.lock();
        working_ = false;
        // WaitIdle sleeps on the same condition variable and has to be woken when the last item is
        // done.
        queueCv_.notify_all();
    }
}

void SimAdSdk::OnSdkThread(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> g(queueLock_);
        queue_.push_back(std::move(work));
    }
    queueCv_.notify_all();
}

// Idle means that answers were handed to `toMainThread_`, not that listeners have run. Queued work
// must not call this, as it would wait for itself.
void SimAdSdk::WaitIdle() {
    std::unique_lock<std::mutex> g(queueLock_);
    queueCv_.wait(g, [this] { return queue_.empty() && !working_; });
}

void SimAdSdk::Post(AdFormat format, Event event, std::string unit, int32_t code) {
    ++answersOffMain_;  // only the SDK's thread posts
    // A weak pointer lets an answer still waiting for the main thread be dropped once the SDK
    // object is gone.
    std::weak_ptr<SimAdSdk> self = weak_from_this();
    toMainThread_([self, format, event, unit = std::move(unit), code] {
        if (auto s = self.lock()) s->Deliver(format, event, unit, code);
    });
}

void SimAdSdk::Answer(AdFormat format, Event event, const std::string& unit, int32_t code) {
    // Capturing `this` is enough here because the destructor joins the worker before the members
    // go away.
    OnSdkThread([this, format, event, unit, code] { Post(format, event, unit, code); });
}

void SimAdSdk::AnswerInitialized() {
    OnSdkThread([this] {
        ++answersOffMain_;
        std::weak_ptr<SimAdSdk> self = weak_from_this();
        toMainThread_([self] {
            if (auto s = self.lock()) s->DeliverInitialized();
        });
    });
}

void SimAdSdk::DeliverInitialized() {
    // A handler may unsubscribe others while the event runs: each is looked up before its call.
    std::vector<AdSubscription> ids;
    for (auto& [id, h] : onInit_) ids.push_back(id);
    for (auto id : ids) {
        auto it = onInit_.find(id);
        if (it == onInit_.end()) continue;
        // The copy keeps the handler alive if it unsubscribes itself while running.
        auto h = it->second;
        if (h) h();
    }
}

void SimAdSdk::Deliver(AdFormat format, Event event, const std::string& unit, int32_t code) {
    auto key = std::make_pair(static_cast<int>(format), unit);
    // Set before the listeners run, so a `loaded` handler can show the ad at once.
    if (event == Event::Loaded) ready_[key] = true;
    std::vector<AdSubscription> ids;
    // Takes the ids first, so listeners added during the event do not receive it and removed ones
    // are skipped by the lookup below.
    for (auto& [id, l] : listeners_)
        if (l.first == format) ids.push_back(id);
    for (auto id : ids) {
        auto it = listeners_.find(id);
        if (it == listeners_.end()) continue;
        AdListener l = it->second.second;
        switch (event) {
            case Event::Loaded: if (l.loaded) l.loaded(unit); break;
            case Event::LoadFailed: if (l.loadFailed) l.loadFailed(unit, code); break;
            case Event::Displayed: if (l.displayed) l.displayed(unit); break;
            case Event::DisplayFailed: if (l.displayFailed) l.displayFailed(unit, code); break;
            case Event::Clicked: if (l.clicked) l.clicked(unit); break;
            case Event::Hidden: if (l.hidden) l.hidden(unit); break;
            case Event::Rewarded: if (l.rewarded) l.rewarded(unit, Reward); break;
        }
    }
}

void SimAdSdk::Record(std::string call) {
    std::lock_guard<std::mutex> g(callsLock_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> SimAdSdk::Calls() {
    std::lock_guard<std::mutex> g(callsLock_);
    return calls_;
}

// Matches at position 0 only. The prefix "Subscribe" also counts "SubscribeInitialized" entries,
// so add the following space to count ad listeners alone.
size_t SimAdSdk::CountCalls(const std::string& prefix) {
    std::lock_guard<std::mutex> g(callsLock_);
    size_t n = 0;
    for (auto& c : calls_)
        if (c.rfind(prefix, 0) == 0) ++n;
    return n;
}

size_t SimAdSdk::Subscriptions() const { return onInit_.size() + listeners_.size(); }

void SimAdSdk::SetUserId(const std::string& userId) { Record("SetUserId " + userId); }
void SimAdSdk::SetSdkKey(const std::string& key) { Record("SetSdkKey " + key); }
void SimAdSdk::SetDataProcessingOptions(const std::vector<std::string>& options) {
    std::string s = "SetDataProcessingOptions [";
    // Commas go before every entry but the first: options a and b give "[a,b]", and an empty list
    // gives "[]".
    for (size_t i = 0; i < options.size(); ++i) s += (i ? "," : "") + options[i];
    Record(s + "]");
}
void SimAdSdk::SetAdvertiserTracking(bool enabled) { Record(std::string("SetAdvertiserTracking ") + (enabled ? "on" : "off")); }

AdSubscription SimAdSdk::SubscribeInitialized(std::function<void()> handler) {
    Record("SubscribeInitialized");
    // Both maps draw ids from the same counter, so an id is found in at most one of them and
    // Unsubscribe needs no kind.
    onInit_[next_] = std::move(handler);
    return next_++;
}

AdSubscription SimAdSdk::Subscribe(AdFormat format, AdListener listener) {
    Record(std::string("Subscribe ") + AdFormatName(format));
    listeners_[next_] = {format, std::move(listener)};
    return next_++;
}

void SimAdSdk::Unsubscribe(AdSubscription subscription) {
    // An unknown or already removed id changes nothing and leaves no record.
    if (onInit_.erase(subscription) || listeners_.erase(subscription)) Record("Unsubscribe");
}

void SimAdSdk::InitializeSdk() {
    Record("InitializeSdk");
    if (AutoInitialize) AnswerInitialized();
}

void SimAdSdk::LoadAd(AdFormat format, const std::string& unit) {
    Record(std::string("LoadAd ") + AdFormatName(format) + " " + unit);
    // With None the load stays unanswered.
    switch (AutoLoad[static_cast<int>(format)]) {
        case LoadAnswer::None: break;
        case LoadAnswer::Loaded: Answer(format, Event::Loaded, unit); break;
        case LoadAnswer::Failed: Answer(format, Event::LoadFailed, unit, LoadFailCode); break;
    }
}

bool SimAdSdk::IsAdReady(AdFormat format, const std::string& unit) {
    auto it = ready_.find({static_cast<int>(format), unit});
    return it != ready_.end() && it->second;
}

void SimAdSdk::ShowAd(AdFormat format, const std::string& unit) {
    Record(std::string("ShowAd ") + AdFormatName(format) + " " + unit);
    // Thrown after the call is recorded but before the ready flag is cleared, so a loaded ad
    // remains ready for another try.
    if (ShowThrows) throw std::runtime_error("the ad view cannot be shown now");
    bool wasReady = IsAdReady(format, unit);
    // Showing uses up the ad. A second ShowAd without a new load is answered with DisplayFailed.
    ready_[{static_cast<int>(format), unit}] = false;
    if (!wasReady) {
        Answer(format, Event::DisplayFailed, unit, DisplayFailCode);
        return;
    }
    // The queue is first in, first out, so listeners get these events in the configured order.
    for (Event e : AfterShow[static_cast<int>(format)])
        Answer(format, e, unit, e == Event::DisplayFailed ? DisplayFailCode : 0);
}

void SimAdSdk::CreateBanner(const std::string& unit, BannerPosition) { Record("CreateBanner " + unit + " bottom-center"); }
void SimAdSdk::SetBannerBackgroundColor(const std::string& unit, uint32_t rgba) {
    char hex[16];
    // Pads to eight digits, so 0xff is recorded as 000000ff.
    std::snprintf(hex, sizeof hex, "%08x", rgba);
    Record("SetBannerBackgroundColor " + unit + " " + hex);
}
void SimAdSdk::ShowBanner(const std::string& unit) { Record("ShowBanner " + unit); }
void SimAdSdk::HideBanner(const std::string& unit) { Record("HideBanner " + unit); }
float SimAdSdk::AdaptiveBannerHeight(float widthDp) {
    // The record holds the width cut to whole units, 320.7 as 320.
    Record("AdaptiveBannerHeight " + std::to_string(static_cast<int>(widthDp)));
    return BannerHeightDp;
}
void SimAdSdk::ShowMediationDebugger() { Record("ShowMediationDebugger"); }

}  // namespace Sdks
