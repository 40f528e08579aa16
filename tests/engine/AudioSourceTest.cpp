/*
 * Plays generated clips through player frames and checks when a source starts, stops or refuses to
 * start. Play takes effect only with a clip set, the object active and the component enabled. The
 * position then advances as Player runs frames. The player is shared by the whole process, so the
 * fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include "engine/AudioSource.h"
#include "engine/Player.h"
#include "engine/Time.h"

using namespace Engine;

namespace {
class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override { Player::Reset(); }
    void TearDown() override { Player::Reset(); }
    // A clip of `seconds` at 100 frames a second.
    static std::shared_ptr<AudioClip> Clip(float seconds) {
        return AudioClip::Create("c", static_cast<int>(seconds * 100), 1, 100);
    }
};
}  // namespace

TEST_F(AudioSourceTest, PlaysUntilTheClipEndsUnlessItLoops) {
    auto go = GameObject::Create("audio");
    auto once = go->AddComponent<AudioSource>();
    auto looped = go->AddComponent<AudioSource>();
    once->Play();
    EXPECT_FALSE(once->isPlaying());  // no clip
    once->setClip(Clip(0.5f));
    looped->setClip(Clip(0.5f));
    looped->setLoop(true);
    once->Play();
    looped->Play();
    EXPECT_TRUE(once->isPlaying());
    Time::setTimeScale(0);  // sound runs on real time
    // Four frames reach 0.4 s of the 0.5 s clip. The two below bring the total to 0.6 s, which
    // ends the plain source while the looped one wraps to about 0.1 s.
    Player::RunFrames(4, 0.1);
    EXPECT_TRUE(once->isPlaying());
    EXPECT_NEAR(once->time(), 0.4f, 1e-5);
    Player::RunFrames(2, 0.1);
    EXPECT_FALSE(once->isPlaying());
    EXPECT_TRUE(looped->isPlaying());
    EXPECT_LT(looped->time(), 0.5f);
    // The Play without a clip is not counted.
    EXPECT_EQ(once->playCount(), 1);
}

TEST_F(AudioSourceTest, AnInactiveSourceDoesNotPlayAndDisablingStops) {
    auto go = GameObject::Create("audio");
    auto src = go->AddComponent<AudioSource>();
    src->setClip(Clip(1));
    src->Play();
    ASSERT_TRUE(src->isPlaying());
    go->SetActiveFlag(false);
    EXPECT_FALSE(src->isPlaying());
    src->Play();
    EXPECT_FALSE(src->isPlaying());
    go->SetActiveFlag(true);
    src->setEnabled(false);
    src->Play();
    EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioSourceTest, VolumeIsClampedAndANewClipStops) {
    auto src = GameObject::Create("audio")->AddComponent<AudioSource>();
    src->setVolume(3);
    // Volume is held within 0 to 1.
    EXPECT_EQ(src->volume(), 1);
    src->setVolume(-1);
    EXPECT_EQ(src->volume(), 0);
    src->setClip(Clip(1));
    src->Play();
    src->setClip(Clip(2));
    EXPECT_FALSE(src->isPlaying());
}
