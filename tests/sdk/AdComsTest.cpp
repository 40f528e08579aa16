#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/MainThreadCallback.h"
#include "core/VantorEngine.h"
#include "engine/Screen.h"
#include "lite/SystemClock.h"
#include "sdk/MaxSDKCom.h"
#include "support/EngineFixture.h"

using namespace Zelk::Tarvo::Com::AppLovin;
using Sdks::AdFormat;
using Sdks::SimAdSdk;
using Vantor::Kandu::Core::MainThreadCallback;
using Vantor::Kandu::Core::Platform;
using Vantor::Kandu::Core::VantorEngine;
using Vantor::Kandu::Entity::GameEntity;
using Vantor::Sys::LogType;
using Vantor::Sys::SystemClock;
using Event = SimAdSdk::Event;

namespace {

constexpr int64_t kStartMs = 1'700'000'000'000;  // epoch seconds 1,700,000,000
constexpr int32_t kStart = 1'700'000'000;

class AdComsTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        MaxSDKCom::ResetForTests();
        GameEntity::ResetForTests();
        SystemClock::SetFixedMs(kStartMs);
    }
    void TearDown() override {
        GameEntity::ResetForTests();
        MaxSDKCom::ResetForTests();
        Engine::Screen::ResetForTests();
        EngineFixture::TearDown();
    }
    // Starts the engine on the platform, with a fresh simulated SDK.
    void Start(Platform p = Platform::Android) {
        VantorEngine::ResetForTests();
        VantorEngine::Start(p, true);
        sdk = SimAdSdk::Make([](std::function<void()> t) { MainThreadCallback::Add(std::move(t)); });
        MaxSDKCom::SetSdk(sdk);
    }
    // Everything the SDK's thread was asked for has reached the main thread and run.
    void Settle() {
        for (;;) {
            sdk->WaitIdle();
            if (!MainThreadCallback::HasPending()) break;
            MainThreadCallback::Drain();
        }
    }
    // Lets that many seconds of frames pass, settling after each.
    void Advance(double seconds) {
        for (long i = std::lround(seconds / 0.1); i > 0; --i) {
            Frames(1, 0.1);
            Settle();
        }
    }
    // An entity with the SDK started and the placements subscribed.
    void StartAds(const std::string& inter = "inter-1", const std::string& reward = "reward-1",
                  const std::string& banner = "banner-1") {
        entity = GameEntity::New("ads");
        for (auto name : {"InitOK@MaxSDKCom", "LoadOK@InterADCom", "LoadFail@InterADCom", "PlayFail@InterADCom",
                          "PlayStart@InterADCom", "PlayEnd@InterADCom", "LoadOK@RewardADCom", "LoadFail@RewardADCom",
                          "PlayFail@RewardADCom", "PlayStart@RewardADCom", "PlayEnd@RewardADCom", "Reward@RewardADCom",
                          "ShowBanner@BannerADCom", "HideBanner@BannerADCom"}) {
            entity->AddListener(name, [this, name](const Vantor::Msg::MsgDataPtr& m) {
                std::string s = name;
                if (m && m->HasData("time")) s += " time=" + std::to_string(m->GetInt("time") - kStart);
                if (m && m->HasData("code")) s += " code=" + std::to_string(m->GetInt("code"));
                msgs.push_back(s);
            });
        }
        max = entity->GetOrNewCom<MaxSDKCom>();
        max->Init("sdk-key", inter, reward, banner, "player-1");
        Settle();
        inter_ = entity->GetCom<InterADCom>();
        reward_ = entity->GetCom<RewardADCom>();
        banner_ = entity->GetCom<BannerADCom>();
    }
    // A play callback that records its answers and the thread they came on.
    std::function<void(bool)> Answer(std::vector<std::string>& into) {
        return [&into](bool ok) {
            into.push_back(std::string(ok ? "true" : "false") + (VantorEngine::IsMainThread() ? "" : " off-main"));
        };
    }
    void Load(AdFormat f, const std::string& unit) {
        sdk->Answer(f, Event::Loaded, unit);
        Settle();
    }

    std::shared_ptr<SimAdSdk> sdk;
    std::shared_ptr<GameEntity> entity;
    std::shared_ptr<MaxSDKCom> max;
    std::shared_ptr<InterADCom> inter_;
    std::shared_ptr<RewardADCom> reward_;
    std::shared_ptr<BannerADCom> banner_;
    std::vector<std::string> msgs;
};

}  // namespace

// The start-up calls in order; the placements subscribe and load once the SDK reports
// (on the main thread, after the SDK's own thread handed the event over); a second start
// and a component without an entity are refused; the tracking choice is passed on and logged.
TEST_F(AdComsTest, StartsOnceAndLoadsEachPlacementWhenTheSdkReports) {
    Start();
    MaxSDKCom loose;  // no entity
    loose.Init("k", "i", "r", "b");
    EXPECT_FALSE(MaxSDKCom::IsInited());
    EXPECT_TRUE(sdk->Calls().empty());

    entity = GameEntity::New("ads");
    entity->AddListener("InitOK@MaxSDKCom", [this](const Vantor::Msg::MsgDataPtr& m) {
        EXPECT_EQ(m, nullptr);
        msgs.push_back("InitOK@MaxSDKCom");
        EXPECT_TRUE(VantorEngine::IsMainThread());
    });
    max = entity->GetOrNewCom<MaxSDKCom>();
    max->SetAdvertiserTracking(false);
    max->Init("sdk-key", "inter-1", "reward-1", "banner-1", "player-1");
    EXPECT_EQ(sdk->Calls(), (std::vector<std::string>{"SetAdvertiserTracking off", "SetUserId player-1",
                                                       "SetDataProcessingOptions []", "SubscribeInitialized",
                                                       "SetSdkKey sdk-key", "InitializeSdk"}));
    EXPECT_TRUE(log.Contains("MaxSDK : Advertiser tracking disabled"));
    EXPECT_TRUE(log.Contains("MaxSDK : Start initialization"));
    EXPECT_EQ(max->Key(), "sdk-key");
    ASSERT_TRUE(entity->GetCom<InterADCom>() && entity->GetCom<RewardADCom>() && entity->GetCom<BannerADCom>());
    EXPECT_EQ(entity->GetCom<InterADCom>()->UnitID(), "inter-1");
    EXPECT_EQ(entity->GetCom<RewardADCom>()->UnitID(), "reward-1");
    EXPECT_EQ(entity->GetCom<BannerADCom>()->UnitCode(), "banner-1");

    sdk->WaitIdle();
    EXPECT_FALSE(max->InitOK()) << "nothing runs before the main thread drains the queue";
    EXPECT_EQ(sdk->ThreadAnswers(), 1);
    Settle();
    EXPECT_TRUE(max->InitOK());
    EXPECT_EQ(msgs, std::vector<std::string>{"InitOK@MaxSDKCom"});
    EXPECT_TRUE(log.Contains("MaxSDK : Initialization OK"));
    EXPECT_TRUE(log.Contains("MaxSDK.Inter : init events"));
    EXPECT_TRUE(log.Contains("MaxSDK.Reward : Init events"));
    EXPECT_TRUE(log.Contains("MaxSDK.Banner : Start initialization"));
    auto calls = sdk->Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 6, calls.end()),
              (std::vector<std::string>{"Subscribe interstitial", "LoadAd interstitial inter-1", "Subscribe rewarded",
                                        "LoadAd rewarded reward-1", "CreateBanner banner-1 bottom-center",
                                        "SetBannerBackgroundColor banner-1 000000ff"}));

    auto other = GameEntity::New("ads-2");
    auto second = other->GetOrNewCom<MaxSDKCom>();
    second->Init("sdk-key-2", "x", "y", "z");
    EXPECT_TRUE(log.Contains("MaxSDK : Repeated initialization"));
    EXPECT_EQ(sdk->CountCalls("InitializeSdk"), 1u);
    EXPECT_FALSE(other->HasCom(InterADCom::Type()));
    max->ShowDebugger();
    EXPECT_EQ(sdk->Calls().back(), "ShowMediationDebugger");
}

// Empty unit ids load nothing (the interstitial's line at Info, the rewarded one's at
// Error); no user id is passed when none is given.
TEST_F(AdComsTest, EmptyUnitIdsLoadNothing) {
    Start();
    entity = GameEntity::New("ads");
    entity->GetOrNewCom<MaxSDKCom>()->Init("sdk-key", "", "", "");
    Settle();
    EXPECT_EQ(sdk->CountCalls("LoadAd"), 0u);
    EXPECT_EQ(sdk->CountCalls("SetUserId"), 0u);
    EXPECT_EQ(sdk->CountCalls("CreateBanner"), 0u);
    EXPECT_EQ(log.Messages(LogType::Info), std::vector<std::string>{"MaxSDK.Inter : Bad unit ID : "});
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"MaxSDK.Reward : Bad unit ID : "});
}

// Failed loads wait 2, 4, 8, 16, 32 and then 64 seconds for ever; a load that succeeds
// starts the count again. Each failure is a message with the code.
TEST_F(AdComsTest, FailedLoadsBackOffAndASuccessResetsTheCount) {
    Start();
    StartAds();
    const double waits[] = {2, 4, 8, 16, 32, 64, 64, 64};
    size_t loads = sdk->CountCalls("LoadAd rewarded");
    ASSERT_EQ(loads, 1u);
    int failures = 0;
    for (double wait : waits) {
        SCOPED_TRACE(testing::Message() << "failure " << failures + 1 << ", wait " << wait);
        msgs.clear();
        sdk->Answer(AdFormat::Rewarded, Event::LoadFailed, "reward-1", -1000 - failures);
        Settle();
        ++failures;
        EXPECT_EQ(reward_->Retry(), failures);
        EXPECT_EQ(reward_->LastErrorCode(), -1000 - failures + 1);
        EXPECT_EQ(msgs, std::vector<std::string>{"LoadFail@RewardADCom code=" + std::to_string(-1000 - failures + 1)});
        Advance(wait - 0.2);
        EXPECT_EQ(sdk->CountCalls("LoadAd rewarded"), loads) << "too early";
        Advance(0.4);
        EXPECT_EQ(sdk->CountCalls("LoadAd rewarded"), ++loads);
    }
    Load(AdFormat::Rewarded, "reward-1");
    EXPECT_EQ(reward_->Retry(), 0);
    EXPECT_TRUE(log.Contains("MaxSDK.Reward : Load AD OK"));
    sdk->Answer(AdFormat::Rewarded, Event::LoadFailed, "reward-1", 7);
    Settle();
    Advance(1.8);
    EXPECT_EQ(sdk->CountCalls("LoadAd rewarded"), loads);
    Advance(0.4);
    EXPECT_EQ(sdk->CountCalls("LoadAd rewarded"), loads + 1) << "back to 2 seconds";
    // The interstitial keeps its own count; events of other units are not its own.
    EXPECT_EQ(inter_->Retry(), 0);
    sdk->Answer(AdFormat::Interstitial, Event::LoadFailed, "someone-else", 1);
    Settle();
    EXPECT_EQ(inter_->Retry(), 0);
}

// The placements keep to the SDK they subscribed to: one set in its place later gets
// none of their loads (its events would never reach them).
TEST_F(AdComsTest, PlacementsKeepToTheSdkTheySubscribedTo) {
    Start();
    StartAds();
    auto other = SimAdSdk::Make([](std::function<void()> t) { MainThreadCallback::Add(std::move(t)); });
    MaxSDKCom::SetSdk(other);
    const size_t loads = sdk->CountCalls("LoadAd rewarded");
    sdk->Answer(AdFormat::Rewarded, Event::LoadFailed, "reward-1", 1);
    Settle();
    Advance(2.2);
    EXPECT_EQ(sdk->CountCalls("LoadAd rewarded"), loads + 1) << "the retry goes to the subscribed SDK";
    other->WaitIdle();
    EXPECT_EQ(other->CountCalls("LoadAd rewarded"), 0u);
}

// A play left unanswered blocks the next one for 120 seconds ("repeat play"); from then
// on the old callback gets false and the new play goes ahead.
TEST_F(AdComsTest, AnUnansweredPlayBlocksTheNextForTwoMinutes) {
    struct Case {
        int elapsed;
        bool goesAhead;
        const char* line;
    };
    const Case cases[] = {
        {30, false, "repeat play : 30"},
        {119, false, "repeat play : 119"},
        {120, true, "play timeout : 120"},
        {600, true, "play timeout : 600"},
    };
    for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << Sdks::AdFormatName(f) << " after " << c.elapsed);
            MaxSDKCom::ResetForTests();
            GameEntity::ResetForTests();
            SystemClock::SetFixedMs(kStartMs);
            Start();
            StartAds();
            VantorTest::LogCapture caught;
            APlacementCom& p = f == AdFormat::Interstitial ? static_cast<APlacementCom&>(*inter_) : *reward_;
            std::string unit = f == AdFormat::Interstitial ? "inter-1" : "reward-1";
            std::string tag = f == AdFormat::Interstitial ? "MaxSDK.Inter : " : "MaxSDK.Reward : ";
            Load(f, unit);
            std::vector<std::string> first, second;
            p.Play(Answer(first));  // the SDK never answers
            EXPECT_EQ(p.PlayTime(), kStart);
            Load(f, unit);
            SystemClock::AdvanceMs(c.elapsed * 1000);
            p.Play(Answer(second));
            auto errors = caught.Errors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], tag + c.line);
            if (c.goesAhead) {
                EXPECT_EQ(first, std::vector<std::string>{"false"});
                EXPECT_TRUE(second.empty());
                EXPECT_EQ(p.PlayTime(), kStart + c.elapsed);
                EXPECT_EQ(sdk->CountCalls("ShowAd"), 2u);
            } else {
                EXPECT_TRUE(first.empty());
                EXPECT_EQ(second, std::vector<std::string>{"false"});
                EXPECT_EQ(p.PlayTime(), kStart);
                EXPECT_EQ(sdk->CountCalls("ShowAd"), 1u);
            }
            entity->Destroy();  // answers what still waits, while the answers are here
        }
    }
}

// Every way a rewarded play ends, as the SDK reports it from its thread: the callback
// answers once on the main thread, true only for a reward, also one that comes shortly
// after the close; the messages carry the play's start.
TEST_F(AdComsTest, RewardedPlaysAnswerOnceWithTheReward) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        double waitBetween;  // seconds between the first event and the rest
        std::vector<std::string> answers;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"reward, then close", {Event::Displayed, Event::Rewarded, Event::Hidden}, 0, {"true"},
         {"PlayStart@RewardADCom time=0", "Reward@RewardADCom time=0", "PlayEnd@RewardADCom time=0"}},
        {"close without reward", {Event::Displayed, Event::Clicked, Event::Hidden}, 0, {"false"},
         {"PlayStart@RewardADCom time=0", "PlayEnd@RewardADCom time=0"}},
        {"display fails", {Event::DisplayFailed}, 0, {"false"},
         {"PlayStart@RewardADCom time=0", "PlayFail@RewardADCom code=-23"}},
        {"reward just after the close", {Event::Hidden, Event::Rewarded}, 1.0, {"true"},
         {"PlayStart@RewardADCom time=0", "PlayEnd@RewardADCom time=0", "Reward@RewardADCom time=0"}},
        {"reward long after the close", {Event::Hidden, Event::Rewarded}, 3.0, {"false"},
         {"PlayStart@RewardADCom time=0", "PlayEnd@RewardADCom time=0"}},
        {"two rewards", {Event::Rewarded, Event::Rewarded, Event::Hidden}, 0, {"true"},
         {"PlayStart@RewardADCom time=0", "Reward@RewardADCom time=0", "Reward@RewardADCom time=0",
          "PlayEnd@RewardADCom time=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaxSDKCom::ResetForTests();
        GameEntity::ResetForTests();
        Start();
        StartAds();
        Load(AdFormat::Rewarded, "reward-1");
        msgs.clear();
        VantorTest::LogCapture caught;
        std::vector<std::string> answers;
        reward_->Play(Answer(answers));
        EXPECT_TRUE(reward_->IsPlaying());
        EXPECT_TRUE(caught.Contains("MaxSDK.Reward : Start play : " + std::to_string(kStart)));
        int before = sdk->ThreadAnswers();
        sdk->Answer(AdFormat::Rewarded, c.events[0], "reward-1", -23);
        Settle();
        Advance(c.waitBetween);
        for (size_t i = 1; i < c.events.size(); ++i) sdk->Answer(AdFormat::Rewarded, c.events[i], "reward-1", -23);
        Settle();
        EXPECT_EQ(sdk->ThreadAnswers() - before, static_cast<int>(c.events.size()));
        Advance(RewardADCom::kRewardGraceSeconds + 0.5);  // any waiting window has ended
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(msgs, c.messages);
        EXPECT_FALSE(reward_->IsPlaying());
        EXPECT_FALSE(reward_->InGraceWindow());
        if (std::find(c.events.begin(), c.events.end(), Event::Rewarded) != c.events.end()) {
            EXPECT_TRUE(caught.Contains("MaxSDK.Reward : Received reward Reward(label=coins, amount=5)"));
        }
        // The next ad is asked for at once after a close or a display failure.
        EXPECT_EQ(sdk->Calls().back(), "LoadAd rewarded reward-1");
    }
}

// A close without a reward is answered only when the short window has passed, and a new
// play in the meantime settles the old one with false first.
TEST_F(AdComsTest, TheRewardWindowEndsWithFalseOnce) {
    Start();
    StartAds();
    Load(AdFormat::Rewarded, "reward-1");
    std::vector<std::string> first, second;
    reward_->Play(Answer(first));
    sdk->Answer(AdFormat::Rewarded, Event::Hidden, "reward-1");
    Settle();
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(reward_->InGraceWindow());
    Load(AdFormat::Rewarded, "reward-1");
    reward_->Play(Answer(second));
    EXPECT_EQ(first, std::vector<std::string>{"false"});
    EXPECT_TRUE(reward_->IsPlaying());
    sdk->Answer(AdFormat::Rewarded, Event::Rewarded, "reward-1");
    sdk->Answer(AdFormat::Rewarded, Event::Hidden, "reward-1");
    Settle();
    Advance(5);
    EXPECT_EQ(first, std::vector<std::string>{"false"});
    EXPECT_EQ(second, std::vector<std::string>{"true"});
}

// Interstitials: a close after a play is true; a display failure, an ad that is not
// ready and an SDK that throws are false, each once, and none blocks the next play.
TEST_F(AdComsTest, InterstitialPlaysAnswerOnce) {
    Start();
    StartAds();
    std::vector<std::string> answers;
    inter_->Play(Answer(answers));  // nothing loaded yet
    EXPECT_EQ(answers, std::vector<std::string>{"false"});
    EXPECT_TRUE(log.Contains("MaxSDK.Inter : not ready"));
    EXPECT_EQ(sdk->CountCalls("ShowAd"), 0u);

    Load(AdFormat::Interstitial, "inter-1");
    SystemClock::AdvanceMs(5000);
    msgs.clear();
    inter_->Play(Answer(answers));
    EXPECT_TRUE(log.Contains("MaxSDK.Inter : play"));
    sdk->Answer(AdFormat::Interstitial, Event::Hidden, "inter-1");
    Settle();
    EXPECT_EQ(answers, (std::vector<std::string>{"false", "true"}));
    EXPECT_EQ(msgs, (std::vector<std::string>{"PlayStart@InterADCom time=5", "PlayEnd@InterADCom time=5"}));
    EXPECT_TRUE(log.Contains("MaxSDK.Inter : Close AD"));

    // A close with no play running only loads the next ad.
    msgs.clear();
    sdk->Answer(AdFormat::Interstitial, Event::Hidden, "inter-1");
    Settle();
    EXPECT_TRUE(msgs.empty());

    Load(AdFormat::Interstitial, "inter-1");
    inter_->Play(Answer(answers));
    sdk->Answer(AdFormat::Interstitial, Event::DisplayFailed, "inter-1", 42);
    Settle();
    EXPECT_EQ(answers.back(), "false");
    EXPECT_EQ(inter_->LastErrorCode(), 42);
    EXPECT_TRUE(log.Contains("MaxSDK.Inter : Play AD error : 42"));
    EXPECT_EQ(msgs.back(), "PlayFail@InterADCom code=42");

    Load(AdFormat::Interstitial, "inter-1");
    sdk->ShowThrows = true;
    inter_->Play(Answer(answers));
    EXPECT_TRUE(log.Contains("MaxSDK.Inter : Play AD error : the ad view cannot be shown now"));
    EXPECT_FALSE(inter_->IsPlaying());
    sdk->ShowThrows = false;
    inter_->Play(Answer(answers));
    EXPECT_FALSE(log.Contains("repeat play"));
    EXPECT_EQ(answers, (std::vector<std::string>{"false", "true", "false", "false"}));
    EXPECT_TRUE(inter_->IsPlaying());
    entity->Destroy();
    EXPECT_EQ(answers.back(), "false") << "the play that was running when its entity went";
    EXPECT_EQ(answers.size(), 5u);
}

// In the editor there is no ad view: a second after the play the placement ends it as the
// SDK would (the rewarded one with a test reward first); no start message is sent.
TEST_F(AdComsTest, EditorPlaysEndASecondLater) {
    Start(Platform::Editor);
    StartAds();
    Load(AdFormat::Interstitial, "inter-1");
    Load(AdFormat::Rewarded, "reward-1");
    msgs.clear();
    std::vector<std::string> inter, reward;
    inter_->Play(Answer(inter));
    reward_->Play(Answer(reward));
    EXPECT_EQ(sdk->CountCalls("ShowAd"), 0u);
    EXPECT_TRUE(log.Contains("(Start Play Inter AD on Editor Mode)"));
    EXPECT_TRUE(log.Contains("(Start Play Reward AD on Editor Mode)"));
    Advance(0.8);
    EXPECT_TRUE(inter.empty() && reward.empty());
    Advance(0.4);
    EXPECT_EQ(inter, std::vector<std::string>{"true"});
    EXPECT_EQ(reward, std::vector<std::string>{"true"});
    EXPECT_TRUE(log.Contains("(End Play Inter AD on Editor Mode)"));
    EXPECT_TRUE(log.Contains("(End Play Reward AD on Editor Mode)"));
    EXPECT_TRUE(log.Contains("MaxSDK.Reward : Received reward Reward(label=EditorTest, amount=1)"));
    EXPECT_EQ(msgs, (std::vector<std::string>{"PlayEnd@InterADCom time=0", "Reward@RewardADCom time=0",
                                              "PlayEnd@RewardADCom time=0"}));
}

// A destroyed entity's components leave the SDK: no subscription, no pending reload or
// editor play, a waiting play answered false once, and later SDK events reach nothing.
TEST_F(AdComsTest, DestroyedComponentsLeaveTheSdk) {
    for (Platform p : {Platform::Android, Platform::Editor}) {
        SCOPED_TRACE(p == Platform::Editor ? "editor" : "android");
        MaxSDKCom::ResetForTests();
        GameEntity::ResetForTests();
        Start(p);
        StartAds();
        EXPECT_EQ(sdk->Subscriptions(), 3u);  // start-up, interstitial, rewarded
        sdk->Answer(AdFormat::Interstitial, Event::LoadFailed, "inter-1", 5);  // a reload waits
        Load(AdFormat::Rewarded, "reward-1");
        std::vector<std::string> answers;
        reward_->Play(Answer(answers));
        size_t loads = sdk->CountCalls("LoadAd");
        std::weak_ptr<RewardADCom> weakReward = reward_;
        inter_.reset();
        reward_.reset();
        banner_.reset();
        max.reset();
        size_t sent = msgs.size();
        entity->Destroy();
        entity.reset();
        EXPECT_EQ(sdk->Subscriptions(), 0u);
        EXPECT_EQ(answers, std::vector<std::string>{"false"});
        EXPECT_TRUE(log.Contains("Entity of MaxSDKCom cannot be destroyed"));
        EXPECT_TRUE(weakReward.expired()) << "nothing holds the component any more";
        for (Event e : {Event::Loaded, Event::Rewarded, Event::Hidden, Event::DisplayFailed})
            sdk->Answer(AdFormat::Rewarded, e, "reward-1");
        Settle();
        Advance(70);
        EXPECT_EQ(sdk->CountCalls("LoadAd"), loads);
        EXPECT_EQ(answers, std::vector<std::string>{"false"});
        EXPECT_EQ(msgs.size(), sent);
    }
}

// Destroyed before the SDK reported its start: the report reaches no component.
TEST_F(AdComsTest, AStartReportAfterTheEntityIsGoneReachesNothing) {
    Start();
    sdk->AutoInitialize = false;
    entity = GameEntity::New("ads");
    entity->GetOrNewCom<MaxSDKCom>()->Init("sdk-key", "inter-1", "reward-1", "banner-1");
    entity->Destroy();
    entity.reset();
    sdk->AnswerInitialized();
    Settle();
    EXPECT_EQ(sdk->CountCalls("Subscribe "), 0u);
    EXPECT_EQ(sdk->CountCalls("LoadAd"), 0u);
    EXPECT_FALSE(log.Contains("MaxSDK : Initialization OK"));
}

// The banner: a show asked before the SDK is ready happens when the banner is made; the
// height is the SDK's adaptive height in pixels while shown; the editor only logs.
TEST_F(AdComsTest, TheBannerShowsWhenMadeAndReportsItsHeight) {
    Start();
    Engine::Screen::SetResolution(1080, 1920);
    Engine::Screen::SetDpi(320);
    sdk->AutoInitialize = false;
    StartAds();
    banner_->IsShow(true);
    EXPECT_EQ(sdk->CountCalls("CreateBanner") + sdk->CountCalls("ShowBanner"), 0u);
    EXPECT_TRUE(msgs.empty());
    EXPECT_EQ(banner_->GetBannerPixelHeight(), 0);
    sdk->AnswerInitialized();
    Settle();
    auto calls = sdk->Calls();
    std::vector<std::string> tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"CreateBanner banner-1 bottom-center",
                                              "SetBannerBackgroundColor banner-1 000000ff", "ShowBanner banner-1"}));
    EXPECT_EQ(msgs.back(), "ShowBanner@BannerADCom");
    EXPECT_EQ(banner_->GetBannerPixelHeight(), 100);  // 50 dp at 320 dpi
    EXPECT_EQ(sdk->Calls().back(), "AdaptiveBannerHeight 540");
    banner_->IsShow(true);
    EXPECT_EQ(sdk->CountCalls("ShowBanner"), 1u);
    banner_->IsShow(false);
    EXPECT_EQ(sdk->Calls().back(), "HideBanner banner-1");
    EXPECT_EQ(msgs.back(), "HideBanner@BannerADCom");
    EXPECT_EQ(banner_->GetBannerPixelHeight(), 0);
    EXPECT_TRUE(log.Contains("MaxSDK.Banner : Hide"));

    // No unit: the flag is only kept.
    MaxSDKCom::ResetForTests();
    GameEntity::ResetForTests();
    Start(Platform::Editor);
    StartAds("inter-1", "reward-1", "");
    msgs.clear();
    banner_->IsShow(true);
    EXPECT_TRUE(banner_->IsShow());
    EXPECT_EQ(banner_->GetBannerPixelHeight(), 0);
    EXPECT_TRUE(msgs.empty());
    EXPECT_EQ(sdk->CountCalls("CreateBanner"), 0u);

    // The editor logs instead of showing.
    MaxSDKCom::ResetForTests();
    GameEntity::ResetForTests();
    Start(Platform::Editor);
    StartAds();
    banner_->IsShow(true);
    EXPECT_TRUE(log.Contains("(Show Banner AD on Editor Mode)"));
    EXPECT_EQ(sdk->CountCalls("ShowBanner"), 0u);
    EXPECT_EQ(msgs.back(), "ShowBanner@BannerADCom");
}
