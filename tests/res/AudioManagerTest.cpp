/*
 * Covers AudioManager, which plays clips on a pool of at most eight channels, each backed by an
 * AudioSource on one carrier object. Play takes a channel that has fallen silent, or adds one
 * while there is room, and returns null when it cannot play. Volume and mute are kept by the
 * manager and passed on to the channels. Clips asked for by name are fetched through an optional
 * ResManager.
 */
#include <gtest/gtest.h>

#include "res/AssetBundleSource.h"
#include "res/AudioManager.h"
#include "ResFixture.h"

using namespace Vantor::Kandu::Audio;
using Vantor::Kandu::Res::ResManager;
using Vantor::Kandu::Res::Source::AssetBundleSource;

namespace {

class AudioManagerTest : public ResTest::ResFixture {
protected:
    // At 100 samples a second in one channel, Clip(0.5f) holds 50 samples. Lengths matter because
    // tests let clips run out by stepping frames.
    std::shared_ptr<Engine::AudioClip> Clip(float seconds) {
        return Engine::AudioClip::Create("clip", static_cast<int>(seconds * 100), 1, 100);
    }
    void SetUp() override {
        ResFixture::SetUp();
        carrier = Engine::GameObject::Create("sound");
    }
    std::shared_ptr<Engine::GameObject> carrier;
};

}  // namespace

TEST_F(AudioManagerTest, NineSoundsInOneFrameGetEightChannels) {
    AudioManager audio(carrier);
    std::vector<std::shared_ptr<AudioChannel>> played;
    // No frame runs inside this loop, so no clip can end and none of the channels becomes free for
    // the ninth sound.
    for (int i = 0; i < 9; ++i) played.push_back(audio.Play(Clip(1)));
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(played[i]) << i;
        EXPECT_TRUE(played[i]->AudioCom()->isPlaying());
    }
    EXPECT_FALSE(played[8]);
    // Running out of channels is reported as information and not as an error; the caller sees it
    // as a null channel.
    EXPECT_EQ(log.Messages(Vantor::Sys::LogType::Info), (std::vector<std::string>{"Max audio channel number : 8"}));
    EXPECT_EQ(audio.Channels().size(), 8u);
    EXPECT_EQ(carrier->GetComponents<Engine::AudioSource>().size(), 8u);
}

TEST_F(AudioManagerTest, FinishedChannelsAreReusedInCreationOrderWhileMusicKeepsItsOwn) {
    AudioManager audio(carrier);
    auto music = audio.Play(Clip(0.5f), true);
    auto fx1 = audio.Play(Clip(0.1f));
    auto fx2 = audio.Play(Clip(0.1f));
    ASSERT_TRUE(music && fx1 && fx2);
    EXPECT_NE(fx1, music);
    Frames(3, 0.1);  // the effects end, the music loops on
    EXPECT_TRUE(music->AudioCom()->isPlaying());
    EXPECT_FALSE(fx1->AudioCom()->isPlaying());
    // The music channel is oldest but still busy, so the search passes over it and takes fx1. With
    // fx1 playing again, the next call gets fx2, and the pool stays at three.
    EXPECT_EQ(audio.Play(Clip(0.1f)), fx1);
    EXPECT_EQ(audio.Play(Clip(0.1f)), fx2);
    EXPECT_EQ(audio.Channels().size(), 3u);
    audio.StopAll();
    // StopAll ends looping music as well as effects.
    EXPECT_FALSE(music->AudioCom()->isPlaying());
}

TEST_F(AudioManagerTest, VolumeReachesPlayingChannelsNowAndSilentOnesOnTheirNextPlay) {
    AudioManager audio(carrier);
    auto playing = audio.Play(Clip(10));
    auto silent = audio.Play(Clip(10));
    silent->Stop();
    audio.SetVolume(0.25f);
    EXPECT_EQ(playing->AudioCom()->volume(), 0.25f);
    // A silent channel keeps its old volume of 1 until it is used again, so reading it right after
    // SetVolume gives a stale value.
    EXPECT_EQ(silent->AudioCom()->volume(), 1.0f);
    EXPECT_EQ(audio.Play(Clip(1)), silent);
    EXPECT_EQ(silent->AudioCom()->volume(), 0.25f);

    // Both channels are silent from here on, which sets mute apart from volume: mute arrives
    // without waiting for the next Play.
    playing->Stop();
    audio.SetMute(true);  // mute reaches every channel
    EXPECT_TRUE(playing->AudioCom()->mute());
    EXPECT_TRUE(silent->AudioCom()->mute());
    EXPECT_TRUE(audio.Mute());
    EXPECT_EQ(audio.Volume(), 0.25f);
}

TEST_F(AudioManagerTest, ChannelsWhoseSourceWasDestroyedLeaveThePool) {
    AudioManager audio(carrier);
    auto a = audio.Play(Clip(10));
    auto b = audio.Play(Clip(10));
    // Only the component is destroyed; the test's own handle to the channel stays valid, and the
    // pool finds out at the next Play.
    Engine::Object::DestroyImmediate(a->AudioCom());
    auto c = audio.Play(Clip(10));
    ASSERT_TRUE(c);
    EXPECT_NE(c, a);
    EXPECT_TRUE(c->AudioCom()->isPlaying());
    // The dead channel is removed and the new one goes to the end, so b moves to the front of the
    // reuse order.
    EXPECT_EQ(audio.Channels(), (std::vector<std::shared_ptr<AudioChannel>>{b, c}));
    EXPECT_FALSE(a->Play(Clip(1)));  // a dead channel does nothing
}

TEST_F(AudioManagerTest, ADestroyedOrInactiveCarrierPlaysNothing) {
    AudioManager audio(carrier);
    auto first = audio.Play(Clip(10));
    carrier->SetActiveFlag(false);
    log.Clear();
    EXPECT_FALSE(audio.Play(Clip(1)));  // the stopped channel cannot start
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Audio Channel is not active"}));
    // The carrier is active again before it is destroyed, so the next failure can only come from
    // the destruction.
    carrier->SetActiveFlag(true);
    Engine::Object::DestroyImmediate(carrier);
    log.Clear();
    EXPECT_FALSE(audio.Play(Clip(1)));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"The GameObject to which the sound was added has been destroyed"}));
    // Play also empties the pool when it finds the carrier gone.
    EXPECT_TRUE(audio.Channels().empty());
}

TEST_F(AudioManagerTest, ClipsByNameComeFromTheResourceManager) {
    auto source = std::make_shared<AssetBundleSource>();
    source->AddAssetBundle("ui", ResTest::PackedBundle("ui"));
    AudioManager audio(carrier, std::make_shared<ResManager>(source));
    // The request differs from the clip's name "click" in case, folder and extension; the resource
    // manager resolves it.
    auto ch = audio.Play("Audio/Click.wav");
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->AudioCom()->clip()->name(), "click");
    EXPECT_FLOAT_EQ(ch->AudioCom()->clip()->length(), 0.05f);
    log.Clear();
    EXPECT_FALSE(audio.Play("main"));  // a text asset
    EXPECT_FALSE(AudioManager(carrier).Play("click"));
    EXPECT_FALSE(audio.Play(std::shared_ptr<Engine::AudioClip>()));
    // Two errors for three failed calls: an asset of another type and a manager without a resource
    // manager are logged, while a null clip is refused silently.
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot find AudioClip : main", "Cannto find audio resoruce : click"}));
}

TEST_F(AudioManagerTest, DisposeDestroysEverySource) {
    AudioManager audio(carrier);
    audio.Play(Clip(1));
    audio.Play(Clip(1));
    audio.Dispose();
    EXPECT_TRUE(audio.Channels().empty());
    EXPECT_TRUE(carrier->GetComponents<Engine::AudioSource>().empty());
    // Dispose empties the pool but does not close the manager, so a later Play builds new channels
    // on the same carrier.
    EXPECT_TRUE(audio.Play(Clip(1)));  // a new pool grows again
}
