// Ads as entity components: MaxSDKCom starts the ad mediation SDK once per process and
// adds the three placements to its entity; InterADCom and RewardADCom keep one ad loaded
// (reloading with back-off after failures), guard against overlapping plays and report
// each outcome to the play's callback and as entity messages; BannerADCom shows and
// hides the bottom banner. The SDK delivers its events on the main thread; everything
// here runs there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Routine.h"
#include "entity/GameEntity.h"
#include "lite/MsgDispatcher.h"
#include "platform/AdSdk.h"

namespace Zelk::Tarvo::Com::AppLovin {

using Vantor::Kandu::Entity::ComType;
using Vantor::Kandu::Entity::GameEntity;
using Vantor::Kandu::Entity::IGameCom;

// Delayed calls owned by a component: cancelled together when it goes.
class ComTimers {
public:
    ~ComTimers() { CancelAll(); }
    void After(float seconds, std::function<void()> fun);
    void CancelAll();
    size_t Pending();

private:
    std::vector<Engine::CoroutineHandle> handles_;
};

class MaxSDKCom : public IGameCom, public std::enable_shared_from_this<MaxSDKCom> {
public:
    static constexpr std::string_view MSG_InitOK = "InitOK@MaxSDKCom";
    static const ComType& Type();

    void OnInit(const std::shared_ptr<GameEntity>& entity) override;
    // Drops the SDK subscription and forgets the entity (the SDK itself stays started).
    void OnDestroy() override;

    void Init(const std::string& key, const std::string& interUnitCode, const std::string& rewardUnitCode,
              const std::string& bannerUnitCode, const std::optional<std::string>& userID = std::nullopt);
    void ShowDebugger();
    // Passed on to the SDK, and logged.
    void SetAdvertiserTracking(bool value);

    const std::string& Key() const noexcept { return key_; }
    bool InitOK() const noexcept { return initOK_; }
    const std::shared_ptr<GameEntity>& Entity() const noexcept { return entity_; }

    // The process-wide once flag.
    static bool IsInited() noexcept;
    // The SDK every component talks to (a simulated one unless set).
    static std::shared_ptr<Sdks::IAdSdk> Sdk();
    static void SetSdk(std::shared_ptr<Sdks::IAdSdk> sdk);
    static void ResetForTests();

private:
    void OnSdkInitialized();
    std::shared_ptr<GameEntity> entity_;
    std::string key_;
    bool initOK_ = false;
    std::shared_ptr<Sdks::IAdSdk> sdk_;
    Sdks::AdSubscription initSub_ = 0;
};

// What the interstitial and rewarded placements share.
class APlacementCom : public IGameCom, public std::enable_shared_from_this<APlacementCom> {
public:
    using PlayCallback = std::function<void(bool)>;
    // What tells the two placements apart.
    struct Texts {
        Sdks::AdFormat format;
        const char* tag;  // "MaxSDK.Inter"
        const char* initEvents;
        bool badUnitIsError;
        bool displayFailIsError;
        const char* editorStart;
        const char* editorEnd;
        std::string_view msgLoadOK, msgLoadFail, msgPlayFail, msgPlayStart, msgPlayEnd;
    };
    // Seconds an unanswered play blocks the next one.
    static constexpr int32_t kPlayTimeoutSeconds = 120;
    // The wait before the next load after `retry` failures in a row: 2^min(6, retry).
    static float RetryDelay(int32_t retry) noexcept;

    void OnInit(const std::shared_ptr<GameEntity>& entity) override;
    // Drops the SDK subscription, cancels pending reloads and the editor's simulated play,
    // answers a waiting play with false and forgets the entity.
    void OnDestroy() override;

    void Init(const std::string& unitID) { unitID_ = unitID; }
    // Shows an ad; the callback tells the result once.
    void Play(PlayCallback callback);

    const std::string& UnitID() const noexcept { return unitID_; }
    int32_t LastErrorCode() const noexcept { return lastErrorCode_; }
    int32_t Retry() const noexcept { return retry_; }
    int32_t PlayTime() const noexcept { return playTime_; }
    bool IsPlaying() const noexcept { return playTime_ > 0; }
    bool Subscribed() const noexcept { return sub_ != 0; }
    const std::shared_ptr<GameEntity>& Entity() const noexcept { return entity_; }

protected:
    explicit APlacementCom(const Texts& texts) : t_(texts) {}

    std::string Line(std::string_view text) const;
    void Send(std::string_view name);
    void Send(std::string_view name, std::string_view key, int32_t value);
    // The stored callback, taken (so it is called at most once).
    PlayCallback TakeCallback();
    void LoadAd();

    virtual Sdks::AdListener Listener();
    virtual void LogPlayStart() = 0;
    virtual void EditorPlayEnded() = 0;
    virtual void OnHidden() = 0;
    // Before a new play starts (the rewarded placement settles a play it still waits for).
    virtual void BeforePlay() {}
    virtual void OnDestroying() {}

    void OnLoaded();
    void OnLoadFailed(int32_t code);
    void OnDisplayFailed(int32_t code);

    const Texts& t_;
    std::shared_ptr<GameEntity> entity_;
    Vantor::Msg::MsgHandler initListener_;
    std::string unitID_;
    int32_t lastErrorCode_ = 0;
    int32_t retry_ = 0;
    int32_t playTime_ = 0;
    PlayCallback callback_;
    std::shared_ptr<Sdks::IAdSdk> sdk_;
    Sdks::AdSubscription sub_ = 0;
    bool destroyed_ = false;
    ComTimers timers_;

private:
    void OnSdkReady();
};

class InterADCom : public APlacementCom {
public:
    static constexpr std::string_view MSG_LoadOK = "LoadOK@InterADCom";
    static constexpr std::string_view MSG_LoadFail = "LoadFail@InterADCom";
    static constexpr std::string_view MSG_PlayFail = "PlayFail@InterADCom";
    static constexpr std::string_view MSG_PlayStart = "PlayStart@InterADCom";
    static constexpr std::string_view MSG_PlayEnd = "PlayEnd@InterADCom";
    static const ComType& Type();
    InterADCom();

    // The callback of the current play.
    bool HasInterCallback() const noexcept { return static_cast<bool>(callback_); }

protected:
    void LogPlayStart() override;
    void EditorPlayEnded() override { OnHidden(); }
    void OnHidden() override;
};

class RewardADCom : public APlacementCom {
public:
    static constexpr std::string_view MSG_LoadOK = "LoadOK@RewardADCom";
    static constexpr std::string_view MSG_LoadFail = "LoadFail@RewardADCom";
    static constexpr std::string_view MSG_PlayFail = "PlayFail@RewardADCom";
    static constexpr std::string_view MSG_PlayStart = "PlayStart@RewardADCom";
    static constexpr std::string_view MSG_PlayEnd = "PlayEnd@RewardADCom";
    static constexpr std::string_view MSG_Reward = "Reward@RewardADCom";
    // Seconds after the ad closed in which a late reward still counts for its play.
    static constexpr float kRewardGraceSeconds = 2.0f;
    static const ComType& Type();
    RewardADCom();

    bool HasCallback() const noexcept { return static_cast<bool>(callback_); }
    // A closed play waits for a late reward.
    bool InGraceWindow() const noexcept { return static_cast<bool>(graceCallback_); }

protected:
    Sdks::AdListener Listener() override;
    void LogPlayStart() override;
    void EditorPlayEnded() override;
    void OnHidden() override;
    void BeforePlay() override;
    void OnDestroying() override;

private:
    void OnReward(const Sdks::AdReward& reward);
    // The closed play got no reward in time: false.
    void EndGrace();
    PlayCallback graceCallback_;
    int32_t graceStart_ = 0;
    ComTimers graceTimer_;
};

class BannerADCom : public IGameCom, public std::enable_shared_from_this<BannerADCom> {
public:
    static constexpr std::string_view MSG_ShowBanner = "ShowBanner@BannerADCom";
    static constexpr std::string_view MSG_HideBanner = "HideBanner@BannerADCom";
    static constexpr uint32_t kBackground = 0x000000ff;  // black, opaque
    static const ComType& Type();

    void OnInit(const std::shared_ptr<GameEntity>& entity) override;
    void OnDestroy() override;
    void Init(const std::string& unitCode) { unitCode_ = unitCode; }

    bool IsShow() const noexcept { return isShow_; }
    void IsShow(bool value);
    // 0 unless the banner exists and is shown; else its height in screen pixels.
    float GetBannerPixelHeight();

    const std::string& UnitCode() const noexcept { return unitCode_; }
    bool IsInited() const noexcept { return isInited_; }

private:
    void OnSdkReady();
    void Apply();
    std::shared_ptr<GameEntity> entity_;
    Vantor::Msg::MsgHandler initListener_;
    std::string unitCode_;
    std::shared_ptr<Sdks::IAdSdk> sdk_;  // the SDK the banner was made with
    bool isInited_ = false;
    bool isShow_ = false;
};

}  // namespace Zelk::Tarvo::Com::AppLovin
