// The ad mediation SDK as the host uses it (start-up, interstitial and rewarded ads, the
// bottom banner, the mediation debugger, the ad network's privacy options), and a
// simulated SDK that does its work on a thread of its own and delivers every event on the
// main thread, as the real one does.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Sdks {

enum class AdFormat { Interstitial = 0, Rewarded = 1 };
const char* AdFormatName(AdFormat f) noexcept;  // "interstitial", "rewarded"

struct AdReward {
    std::string label;
    int32_t amount = 0;
    // "Reward(label=<label>, amount=<amount>)"
    std::string ToString() const;
};

// The events of one ad format; each gets the ad unit it is about. Any may be left empty.
struct AdListener {
    std::function<void(const std::string& unit)> loaded;
    std::function<void(const std::string& unit, int32_t code)> loadFailed;
    std::function<void(const std::string& unit)> displayed;
    std::function<void(const std::string& unit, int32_t code)> displayFailed;
    std::function<void(const std::string& unit)> clicked;
    std::function<void(const std::string& unit)> hidden;
    std::function<void(const std::string& unit, const AdReward& reward)> rewarded;  // rewarded ads only
};

// A subscription; 0 is none.
using AdSubscription = uint64_t;

enum class BannerPosition { BottomCenter };

// Every call is made on the main thread, and every event arrives there.
class IAdSdk {
public:
    virtual ~IAdSdk() = default;
    virtual void SetUserId(const std::string& userId) = 0;
    virtual void SetSdkKey(const std::string& key) = 0;
    // The ad network's data-processing options (an empty list: no limited processing).
    virtual void SetDataProcessingOptions(const std::vector<std::string>& options) = 0;
    virtual void SetAdvertiserTracking(bool enabled) = 0;
    virtual AdSubscription SubscribeInitialized(std::function<void()> handler) = 0;
    virtual AdSubscription Subscribe(AdFormat format, AdListener listener) = 0;
    // A subscription that is gone or unknown is ignored.
    virtual void Unsubscribe(AdSubscription subscription) = 0;
    virtual void InitializeSdk() = 0;

    virtual void LoadAd(AdFormat format, const std::string& unit) = 0;
    virtual bool IsAdReady(AdFormat format, const std::string& unit) = 0;
    virtual void ShowAd(AdFormat format, const std::string& unit) = 0;  // may throw

    virtual void CreateBanner(const std::string& unit, BannerPosition position) = 0;
    virtual void SetBannerBackgroundColor(const std::string& unit, uint32_t rgba) = 0;
    virtual void ShowBanner(const std::string& unit) = 0;
    virtual void HideBanner(const std::string& unit) = 0;
    // The height of an adaptive banner of that width, both in density-independent units.
    virtual float AdaptiveBannerHeight(float widthDp) = 0;
    virtual void ShowMediationDebugger() = 0;
};

// Records every call and answers from its own thread; the answers reach the subscribers
// through `toMainThread`, which must run them on the main thread.
class SimAdSdk : public IAdSdk, public std::enable_shared_from_this<SimAdSdk> {
public:
    using Poster = std::function<void(std::function<void()>)>;
    enum class Event { Loaded, LoadFailed, Displayed, DisplayFailed, Clicked, Hidden, Rewarded };

    static std::shared_ptr<SimAdSdk> Make(Poster toMainThread);
    explicit SimAdSdk(Poster toMainThread);
    ~SimAdSdk() override;

    // ---- behaviour (set on the main thread before the calls it affects)
    bool AutoInitialize = true;                // InitializeSdk reports the start
    enum class LoadAnswer { None, Loaded, Failed };
    LoadAnswer AutoLoad[2] = {LoadAnswer::None, LoadAnswer::None};
    int32_t LoadFailCode = -1;
    // What follows a show, per format, in order (a reward uses `Reward`).
    std::vector<Event> AfterShow[2];
    AdReward Reward{"coins", 5};
    int32_t DisplayFailCode = -23;
    bool ShowThrows = false;
    float BannerHeightDp = 50;

    // ---- answers a test gives: from the SDK's thread, then on the main thread
    void Answer(AdFormat format, Event event, const std::string& unit, int32_t code = 0);
    void AnswerInitialized();
    // Returns once the SDK's thread has handed over everything asked of it so far.
    void WaitIdle();

    // ---- what it was asked
    std::vector<std::string> Calls();
    // Calls that start with `prefix`.
    size_t CountCalls(const std::string& prefix);
    size_t Subscriptions() const;  // main thread
    int32_t ThreadAnswers() const noexcept { return answersOffMain_; }

    void SetUserId(const std::string& userId) override;
    void SetSdkKey(const std::string& key) override;
    void SetDataProcessingOptions(const std::vector<std::string>& options) override;
    void SetAdvertiserTracking(bool enabled) override;
    AdSubscription SubscribeInitialized(std::function<void()> handler) override;
    AdSubscription Subscribe(AdFormat format, AdListener listener) override;
    void Unsubscribe(AdSubscription subscription) override;
    void InitializeSdk() override;
    void LoadAd(AdFormat format, const std::string& unit) override;
    bool IsAdReady(AdFormat format, const std::string& unit) override;
    void ShowAd(AdFormat format, const std::string& unit) override;
    void CreateBanner(const std::string& unit, BannerPosition position) override;
    void SetBannerBackgroundColor(const std::string& unit, uint32_t rgba) override;
    void ShowBanner(const std::string& unit) override;
    void HideBanner(const std::string& unit) override;
    float AdaptiveBannerHeight(float widthDp) override;
    void ShowMediationDebugger() override;

private:
    void Record(std::string call);
    // Runs `work` on the SDK's thread.
    void OnSdkThread(std::function<void()> work);
    // On the SDK's thread: hands the event to the main thread.
    void Post(AdFormat format, Event event, std::string unit, int32_t code);
    // On the main thread.
    void Deliver(AdFormat format, Event event, const std::string& unit, int32_t code);
    void DeliverInitialized();
    void Worker();

    Poster toMainThread_;
    std::mutex callsLock_;
    std::vector<std::string> calls_;

    // Main thread only.
    AdSubscription next_ = 1;
    std::map<AdSubscription, std::function<void()>> onInit_;
    std::map<AdSubscription, std::pair<AdFormat, AdListener>> listeners_;
    std::map<std::pair<int, std::string>, bool> ready_;

    std::mutex queueLock_;
    std::condition_variable queueCv_;
    std::deque<std::function<void()>> queue_;
    bool working_ = false;
    bool stop_ = false;
    std::atomic<int32_t> answersOffMain_{0};
    std::thread worker_;
};

}  // namespace Sdks
