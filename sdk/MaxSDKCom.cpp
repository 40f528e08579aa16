/*
 * Runs the ad SDK for an entity: one component starts it, and the placements wait for its InitOK
 * message before they subscribe and load. From then on a full-screen placement cycles through
 * load, play and close, and each close or display failure asks for the next ad. A positive
 * playTime_ marks a running play, and the stored callback is taken out before it is called, so one
 * play is answered once. Callbacks and message listeners may re-enter or destroy a component,
 * hence the local copies, weak pointers and the clearing of state before calls.
 */
#include "sdk/MaxSDKCom.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "core/MainThreadCallback.h"
#include "core/VantorEngine.h"
#include "engine/Screen.h"
#include "lite/Log.h"
#include "lite/TimeUtils.h"

namespace Zelk::Tarvo::Com::AppLovin {

using Vantor::Kandu::Core::MainThreadCallback;
using Vantor::Kandu::Core::Platform;
using Vantor::Kandu::Core::VantorEngine;
using Vantor::Msg::MsgDataPtr;
using Vantor::Sys::Log;

namespace {

struct SdkSlot {
    std::mutex lock;
    std::shared_ptr<Sdks::IAdSdk> sdk;
};
SdkSlot& Slot() {
    static SdkSlot s;
    return s;
}
// Belongs to the process, not to a component: destroying the component that called Init leaves it
// set, so a second one cannot start the SDK again. Only ResetForTests clears it.
bool g_isInited = false;

bool InEditor() { return VantorEngine::Platform() == Platform::Editor; }
int32_t Now() { return Vantor::Utils::TimeUtils::GetTimeStamp(); }

// The function is taken by value because the coroutine frame must own it while suspended; a
// reference could dangle by the time the wait ends.
Engine::Routine DelayRoutine(float seconds, std::function<void()> fun) {
    co_await Engine::WaitForSeconds(seconds);
    fun();
}

// Registered at start so that entities and scripts know the types before first use.
[[maybe_unused]] const bool kRegistered =
    (MaxSDKCom::Type(), InterADCom::Type(), RewardADCom::Type(), BannerADCom::Type(), true);

}  // namespace

// ---------------------------------------------------------------- timers

void ComTimers::After(float seconds, std::function<void()> fun) {
    // Finished handles are swept out before a new one is added, so a long run of reloads does not
    // grow the list.
    std::erase_if(handles_, [](const Engine::CoroutineHandle& h) { return !h || h->done; });
    handles_.push_back(VantorEngine::StartCoroutine(DelayRoutine(seconds, std::move(fun))));
}

void ComTimers::CancelAll() {
    for (auto& h : handles_)
        if (h && !h->done) VantorEngine::StopCoroutine(h);
    handles_.clear();
}

size_t ComTimers::Pending() {
    std::erase_if(handles_, [](const Engine::CoroutineHandle& h) { return !h || h->done; });
    return handles_.size();
}

// ---------------------------------------------------------------- MaxSDKCom

const ComType& MaxSDKCom::Type() {
    static const ComType& t = ComType::Register<MaxSDKCom>("Zelk.Tarvo.Com.AppLovin.MaxSDKCom", nullptr);
    return t;
}

bool MaxSDKCom::IsInited() noexcept { return g_isInited; }

std::shared_ptr<Sdks::IAdSdk> MaxSDKCom::Sdk() {
    std::lock_guard<std::mutex> g(Slot().lock);
    // The simulated SDK gets the main-thread queue as its way to run tasks, which keeps its events
    // on the thread this code expects.
    if (!Slot().sdk) Slot().sdk = Sdks::SimAdSdk::Make([](std::function<void()> task) { MainThreadCallback::Add(std::move(task)); });
    return Slot().sdk;
}

void MaxSDKCom::SetSdk(std::shared_ptr<Sdks::IAdSdk> sdk) {
    std::lock_guard<std::mutex> g(Slot().lock);
    Slot().sdk = std::move(sdk);
}

void MaxSDKCom::ResetForTests() {
    SetSdk(nullptr);
    g_isInited = false;
}

void MaxSDKCom::OnInit(const std::shared_ptr<GameEntity>& entity) { entity_ = entity; }

void MaxSDKCom::OnDestroy() {
    // Only a log line: the clean-up below still goes ahead.
    if (g_isInited) Log::Debug("Entity of MaxSDKCom cannot be destroyed");
    if (sdk_ && initSub_) sdk_->Unsubscribe(initSub_);
    initSub_ = 0;
    sdk_.reset();
    entity_.reset();
}

void MaxSDKCom::Init(const std::string& key, const std::string& interUnitCode, const std::string& rewardUnitCode,
                     const std::string& bannerUnitCode, const std::optional<std::string>& userID) {
    // This check comes before the once flag is set, so a call without an entity does not use up
    // the single start.
    if (!entity_) return;
    if (g_isInited) {
        Log::Error("MaxSDK : Repeated initialization");
        return;
    }
    g_isInited = true;
    auto sdk = Sdk();
    if (userID && !userID->empty()) sdk->SetUserId(*userID);
    key_ = key;
    auto entity = entity_;
    // The placements must exist and know their unit IDs before the SDK starts, because they begin
    // loading on the InitOK message and would otherwise miss it or find an empty ID.
    if (auto inter = entity->GetOrNewCom<InterADCom>()) inter->Init(interUnitCode);
    if (auto reward = entity->GetOrNewCom<RewardADCom>()) reward->Init(rewardUnitCode);
    if (auto banner = entity->GetOrNewCom<BannerADCom>()) banner->Init(bannerUnitCode);
    sdk->SetDataProcessingOptions({});
    Log::Debug("MaxSDK : Start initialization");
    std::weak_ptr<MaxSDKCom> self = weak_from_this();
    sdk_ = sdk;
    // Subscribing before InitializeSdk keeps an early initialized event from being lost. The weak
    // pointer lets the component go while the SDK still holds the subscription.
    initSub_ = sdk->SubscribeInitialized([self] {
        if (auto s = self.lock()) s->OnSdkInitialized();
    });
    sdk->SetSdkKey(key);
    sdk->InitializeSdk();
}

void MaxSDKCom::OnSdkInitialized() {
    if (!entity_) {
        Log::Error("MaxSDK : Init callback error, entity is null!");
        return;
    }
    Log::Debug("MaxSDK : Initialization OK");
    // Set before the message goes out, so listeners already see InitOK() as true. The local entity
    // copy keeps the entity alive should a listener destroy this component.
    initOK_ = true;
    auto entity = entity_;
    entity->SendMsg(MSG_InitOK);
}

void MaxSDKCom::ShowDebugger() { Sdk()->ShowMediationDebugger(); }

void MaxSDKCom::SetAdvertiserTracking(bool value) {
    Log::Info(std::string("MaxSDK : Advertiser tracking ") + (value ? "enabled" : "disabled"));
    Sdk()->SetAdvertiserTracking(value);
}

// ---------------------------------------------------------------- placements

float APlacementCom::RetryDelay(int32_t retry) noexcept {
    // The clamp bounds the wait and keeps the shift valid for negative or huge counts: 1 gives 2
    // seconds, 3 gives 8, and 6 or more gives 64.
    int32_t n = std::clamp(retry, 0, 6);
    return static_cast<float>(1 << n);
}

std::string APlacementCom::Line(std::string_view text) const { return std::string(t_.tag) + " : " + std::string(text); }

void APlacementCom::Send(std::string_view name) {
    // The copy matters because a listener may destroy the component, which resets entity_ during
    // the send.
    if (auto e = entity_) e->SendMsg(name);
}

void APlacementCom::Send(std::string_view name, std::string_view key, int32_t value) {
    if (auto e = entity_) e->SendMsg(name, key, value);
}

// The member is emptied before the caller runs the callback, so a callback that starts a new play
// can store its own here. The explicit null is needed because a moved-from std::function has no
// specified content.
APlacementCom::PlayCallback APlacementCom::TakeCallback() {
    PlayCallback cb = std::move(callback_);
    callback_ = nullptr;
    return cb;
}

void APlacementCom::OnInit(const std::shared_ptr<GameEntity>& entity) {
    entity_ = entity;
    if (!entity) return;
    std::weak_ptr<APlacementCom> self = weak_from_this();
    // The handler is kept in a member because OnDestroy needs the same one to remove it from the
    // entity.
    initListener_ = Vantor::Msg::MsgHandler([self](const MsgDataPtr&) {
        if (auto s = self.lock()) s->OnSdkReady();
    });
    entity->AddListener(MaxSDKCom::MSG_InitOK, initListener_);
}

void APlacementCom::OnDestroy() {
    // Raised first, so callbacks run further down that call Play or cause a load are turned away
    // instead of reviving the component.
    destroyed_ = true;
    if (entity_ && initListener_) entity_->RemoveListener(MaxSDKCom::MSG_InitOK, initListener_);
    initListener_ = nullptr;
    if (sdk_ && sub_) sdk_->Unsubscribe(sub_);
    sub_ = 0;
    sdk_.reset();
    timers_.CancelAll();
    OnDestroying();
    entity_.reset();
    // Whoever waits for the play hears of its end.
    playTime_ = 0;
    if (auto cb = TakeCallback()) cb(false);
}

Sdks::AdListener APlacementCom::Listener() {
    std::weak_ptr<APlacementCom> self = weak_from_this();
    // Events of other ad units are not this placement's.
    auto mine = [self](const std::string& unit) -> std::shared_ptr<APlacementCom> {
        auto s = self.lock();
        return s && unit == s->unitID_ ? s : nullptr;
    };
    Sdks::AdListener l;
    l.loaded = [mine](const std::string& unit) {
        if (auto s = mine(unit)) s->OnLoaded();
    };
    l.loadFailed = [mine](const std::string& unit, int32_t code) {
        if (auto s = mine(unit)) s->OnLoadFailed(code);
    };
    l.displayFailed = [mine](const std::string& unit, int32_t code) {
        if (auto s = mine(unit)) s->OnDisplayFailed(code);
    };
    l.hidden = [mine](const std::string& unit) {
        if (auto s = mine(unit)) s->OnHidden();
    };
    return l;
}

void APlacementCom::OnSdkReady() {
    if (destroyed_) return;
    // A repeated InitOK message loads again but does not subscribe twice, which would deliver each
    // event double.
    if (!sub_) {
        sdk_ = MaxSDKCom::Sdk();
        sub_ = sdk_->Subscribe(t_.format, Listener());
        Log::Debug(t_.initEvents);
    }
    LoadAd();
}

void APlacementCom::LoadAd() {
    if (destroyed_) return;
    if (unitID_.empty()) {
        std::string line = Line("Bad unit ID : ") + unitID_;
        // The rewarded placement reports a missing unit ID as an error, the interstitial only as
        // information. Either way nothing is loaded and no retry is planned.
        if (t_.badUnitIsError) Log::Error(line);
        else Log::Info(line);
        return;
    }
    if (!sdk_) return;  // loads start once the SDK is ready
    Log::Debug(Line("Start load AD"));
    sdk_->LoadAd(t_.format, unitID_);
}

void APlacementCom::OnLoaded() {
    Log::Debug(Line("Load AD OK"));
    // One success ends the back-off, so the next failure waits 2 seconds again.
    retry_ = 0;
    Send(t_.msgLoadOK);
}

void APlacementCom::OnLoadFailed(int32_t code) {
    Log::Debug(Line("Load AD fail : ") + std::to_string(code));
    lastErrorCode_ = code;
    // Counted before the delay is computed: the first failure waits 2 seconds, the second 4, and
    // from the sixth on 64. The number of attempts has no limit.
    retry_ = retry_ + 1;
    std::weak_ptr<APlacementCom> self = weak_from_this();
    // Planned before the failure message is sent, so if a listener destroys the component,
    // OnDestroy finds this timer and cancels it.
    timers_.After(RetryDelay(retry_), [self] {
        if (auto s = self.lock()) s->LoadAd();
    });
    Send(t_.msgLoadFail, "code", code);
}

void APlacementCom::OnDisplayFailed(int32_t code) {
    std::string line = Line("Play AD error : ") + std::to_string(code);
    if (t_.displayFailIsError) Log::Error(line);
    else Log::Debug(line);
    lastErrorCode_ = code;
    // The reload does not depend on a running play. Only a running play has a callback to answer,
    // and its time is cleared first so that the callback may call Play again; the failure message
    // goes out in both cases.
    LoadAd();
    if (IsPlaying()) {
        playTime_ = 0;
        if (auto cb = TakeCallback()) cb(false);
    }
    Send(t_.msgPlayFail, "code", code);
}

// Refusals (destroyed, already playing, not ready, an exception) answer false before returning.
// Otherwise the callback is stored and answered later by a close, a reward, a display failure, a
// timeout found by the next Play, or destruction.
void APlacementCom::Play(PlayCallback callback) {
    auto answer = [](const PlayCallback& cb, bool ok) {
        if (cb) cb(ok);
    };
    if (destroyed_) {
        Log::Error(Line("Play AD error : the component was destroyed"));
        answer(callback, false);
        return;
    }
    BeforePlay();
    if (IsPlaying()) {
        int32_t elapsed = Now() - playTime_;
        // For a play begun at second 1000, a new call at 1119 is refused (119 < 120), while at
        // 1120 the old play is given up and the new one goes on. The timeout is noticed only here;
        // no timer watches it.
        if (elapsed < kPlayTimeoutSeconds) {
            Log::Error(Line("repeat play : ") + std::to_string(elapsed));
            answer(callback, false);
            return;
        }
        Log::Error(Line("play timeout : ") + std::to_string(elapsed));
        // The old play will not be answered any more.
        playTime_ = 0;
        if (auto old = TakeCallback()) old(false);
    }
    // The SDK the placement subscribed to (none before it is ready: nothing to show).
    const auto sdk = sdk_;
    bool ready = false;
    std::string error;
    try {
        ready = sdk && sdk->IsAdReady(t_.format, unitID_);
        if (ready) {
            // Time and callback are recorded before ShowAd, so an event raised from inside that
            // call already finds the play. LogPlayStart comes after them because the rewarded
            // version prints the time.
            playTime_ = Now();
            callback_ = callback;
            LogPlayStart();
            if (!InEditor()) sdk->ShowAd(t_.format, unitID_);
        }
    } catch (const std::exception& e) {
        error = e.what();
        // An empty error string means "no error" below, so an exception without text needs a
        // substitute or it would pass as a normal result.
        if (error.empty()) error = "unknown error";
    } catch (...) {
        error = "unknown error";
    }
    if (!error.empty()) {
        Log::Error(Line("Play AD error : ") + error);
        // No answer will come for this play.
        playTime_ = 0;
        callback_ = nullptr;
        answer(callback, false);
        return;
    }
    if (!ready) {
        Log::Debug(Line("not ready"));
        answer(callback, false);
        return;
    }
    if (InEditor()) {
        // The editor has no ad view: the play ends a second later as the SDK would end it.
        Log::Info(t_.editorStart);
        std::weak_ptr<APlacementCom> self = weak_from_this();
        // Held in timers_, so destruction cancels the simulated play. On this path no PlayStart
        // message is sent, though PlayEnd follows when the play ends.
        timers_.After(1.0f, [self] {
            auto s = self.lock();
            if (!s || s->destroyed_) return;
            Log::Info(s->t_.editorEnd);
            s->EditorPlayEnded();
        });
        return;
    }
    Send(t_.msgPlayStart, "time", playTime_);
}


// Placements keep a reference to this table, so it has to outlive them; namespace scope ensures
// that. The values are positional and must follow the order of Texts.
const APlacementCom::Texts kInterTexts{
    Sdks::AdFormat::Interstitial, "MaxSDK.Inter", "MaxSDK.Inter : init events", false, true,
    "(Start Play Inter AD on Editor Mode)", "(End Play Inter AD on Editor Mode)", InterADCom::MSG_LoadOK,
    InterADCom::MSG_LoadFail, InterADCom::MSG_PlayFail, InterADCom::MSG_PlayStart, InterADCom::MSG_PlayEnd};

const ComType& InterADCom::Type() {
    static const ComType& t = ComType::Register<InterADCom>("Zelk.Tarvo.Com.AppLovin.InterADCom", nullptr);
    return t;
}

InterADCom::InterADCom() : APlacementCom(kInterTexts) {}

void InterADCom::LogPlayStart() { Log::Debug("MaxSDK.Inter : play"); }

void InterADCom::OnHidden() {
    Log::Debug("MaxSDK.Inter : Close AD");
    LoadAd();
    // A close without a running play, such as one already given up after a timeout, only triggers
    // the reload: no callback and no PlayEnd.
    if (!IsPlaying()) return;
    // Saved before clearing, because PlayEnd reports when the play began. The play is already over
    // when the callback runs, so the callback may start another.
    int32_t start = playTime_;
    playTime_ = 0;
    if (auto cb = TakeCallback()) cb(true);
    Send(MSG_PlayEnd, "time", start);
}

// ---------------------------------------------------------------- RewardADCom

const APlacementCom::Texts kRewardTexts{
    Sdks::AdFormat::Rewarded, "MaxSDK.Reward", "MaxSDK.Reward : Init events", true, false,
    "(Start Play Reward AD on Editor Mode)", "(End Play Reward AD on Editor Mode)", RewardADCom::MSG_LoadOK,
    RewardADCom::MSG_LoadFail, RewardADCom::MSG_PlayFail, RewardADCom::MSG_PlayStart, RewardADCom::MSG_PlayEnd};

const ComType& RewardADCom::Type() {
    static const ComType& t = ComType::Register<RewardADCom>("Zelk.Tarvo.Com.AppLovin.RewardADCom", nullptr);
    return t;
}

RewardADCom::RewardADCom() : APlacementCom(kRewardTexts) {}

Sdks::AdListener RewardADCom::Listener() {
    Sdks::AdListener l = APlacementCom::Listener();
    // The cast is needed because shared_from_this comes from the base class and yields the base
    // type. It also requires that a shared_ptr already owns the component.
    std::weak_ptr<RewardADCom> self = std::static_pointer_cast<RewardADCom>(shared_from_this());
    // Shown and clicked need nothing.
    l.displayed = [](const std::string&) {};
    l.clicked = [](const std::string&) {};
    l.rewarded = [self](const std::string& unit, const Sdks::AdReward& reward) {
        auto s = self.lock();
        if (s && unit == s->unitID_) s->OnReward(reward);
    };
    return l;
}

void RewardADCom::LogPlayStart() { Log::Debug("MaxSDK.Reward : Start play : " + std::to_string(playTime_)); }

void RewardADCom::EditorPlayEnded() {
    // Reward first, then close: the callback hears true at once, and OnHidden finds nothing left
    // to wait for.
    OnReward(Sdks::AdReward{"EditorTest", 1});
    OnHidden();
}

void RewardADCom::OnHidden() {
    Log::Debug("MaxSDK.Reward : Close AD");
    LoadAd();
    int32_t start = playTime_;
    // If the reward came before the close, the callback is already taken and no wait starts.
    // Otherwise a play begun at 500 keeps that time in graceStart_, and its callback hears true if
    // a reward comes within 2 seconds, else false.
    if (IsPlaying()) {
        playTime_ = 0;
        // The SDK may report the reward just after the close: the play's callback waits a
        // little for it before it is told false.
        if (auto cb = TakeCallback()) {
            graceCallback_ = std::move(cb);
            graceStart_ = start;
            std::weak_ptr<RewardADCom> self = std::static_pointer_cast<RewardADCom>(shared_from_this());
            graceTimer_.CancelAll();
            graceTimer_.After(kRewardGraceSeconds, [self] {
                if (auto s = self.lock()) s->EndGrace();
            });
        }
    }
    // Unlike the interstitial, this is sent even when no play was running; the time is then 0.
    Send(MSG_PlayEnd, "time", start);
}

// The callback is moved out before the call, so if it starts a new play, BeforePlay finds no wait
// to end and does not answer it again.
void RewardADCom::EndGrace() {
    graceTimer_.CancelAll();
    PlayCallback cb = std::move(graceCallback_);
    graceCallback_ = nullptr;
    if (cb) cb(false);
}

void RewardADCom::OnReward(const Sdks::AdReward& reward) {
    Log::Debug("MaxSDK.Reward : Received reward " + reward.ToString());
    // The play stays marked as running after its reward, so another Play is refused until the ad
    // closes. A second reward before that sends the message again but has no callback left to
    // call.
    if (IsPlaying()) {
        if (auto cb = TakeCallback()) cb(true);
        Send(MSG_Reward, "time", playTime_);
        return;
    }
    // With neither a running nor a just-closed play, the reward is logged and dropped.
    if (!graceCallback_) return;
    // The reward of the play that has just closed.
    graceTimer_.CancelAll();
    PlayCallback cb = std::move(graceCallback_);
    graceCallback_ = nullptr;
    int32_t start = graceStart_;
    cb(true);
    Send(MSG_Reward, "time", start);
}

void RewardADCom::BeforePlay() {
    // A new play begins: the closed one gets no reward any more.
    if (graceCallback_) EndGrace();
}

void RewardADCom::OnDestroying() {
    // The grace timer lives outside timers_, so the base clean-up does not cancel it; this does,
    // and tells the waiting caller false.
    if (graceCallback_) EndGrace();
}

// ---------------------------------------------------------------- BannerADCom

const ComType& BannerADCom::Type() {
    static const ComType& t = ComType::Register<BannerADCom>("Zelk.Tarvo.Com.AppLovin.BannerADCom", nullptr);
    return t;
}

void BannerADCom::OnInit(const std::shared_ptr<GameEntity>& entity) {
    entity_ = entity;
    if (!entity) return;
    std::weak_ptr<BannerADCom> self = weak_from_this();
    initListener_ = Vantor::Msg::MsgHandler([self](const MsgDataPtr&) {
        if (auto s = self.lock()) s->OnSdkReady();
    });
    entity->AddListener(MaxSDKCom::MSG_InitOK, initListener_);
}

void BannerADCom::OnDestroy() {
    if (entity_ && initListener_) entity_->RemoveListener(MaxSDKCom::MSG_InitOK, initListener_);
    initListener_ = nullptr;
    entity_.reset();
}

void BannerADCom::OnSdkReady() {
    // Without a unit code no banner is made, and show requests are merely remembered. The second
    // test keeps a repeated InitOK message from creating another banner.
    if (unitCode_.empty() || isInited_) return;
    Log::Debug("MaxSDK.Banner : Start initialization");
    sdk_ = MaxSDKCom::Sdk();
    sdk_->CreateBanner(unitCode_, Sdks::BannerPosition::BottomCenter);
    sdk_->SetBannerBackgroundColor(unitCode_, kBackground);
    // Set after sdk_ and before Apply: Apply and GetBannerPixelHeight use sdk_ without a null
    // check on the strength of this flag, and a listener of the show message can already ask for
    // the height.
    isInited_ = true;
    if (isShow_) Apply();
}

void BannerADCom::IsShow(bool value) {
    // Asking for the current state again does nothing, so listeners get a message only on a real
    // change.
    if (value == isShow_) return;
    isShow_ = value;
    if (!isInited_) return;  // applied when the banner is made
    Apply();
}

void BannerADCom::Apply() {
    Log::Debug(isShow_ ? "MaxSDK.Banner : Show" : "MaxSDK.Banner : Hide");
    // In the editor the SDK's show and hide calls are replaced by a log line, but the entity
    // message is sent all the same, so listeners behave alike.
    if (InEditor()) {
        Log::Info(isShow_ ? "(Show Banner AD on Editor Mode)" : "(Hide Banner AD on Editor Mode)");
    } else {
        if (isShow_) sdk_->ShowBanner(unitCode_);
        else sdk_->HideBanner(unitCode_);
    }
    if (auto e = entity_) e->SendMsg(isShow_ ? MSG_ShowBanner : MSG_HideBanner);
}

float BannerADCom::GetBannerPixelHeight() {
    if (!isInited_ || !isShow_) return 0;
    float dpi = Engine::Screen::dpi();
    // An unknown density counts as the baseline of 160 dots per inch.
    if (!(dpi > 0)) dpi = 160;
    // Converts pixels to density-independent units and back: 1080 pixels at 480 dpi is density 3
    // and a width of 360; if the SDK answers 50 for that width, the result is 150 pixels.
    float density = dpi / 160.0f;
    float widthDp = static_cast<float>(Engine::Screen::width()) / density;
    return sdk_->AdaptiveBannerHeight(widthDp) * density;
}

}  // namespace Zelk::Tarvo::Com::AppLovin
