// A headless audio source: it keeps its clip, loop flag, volume, mute and play state,
// and its play position advances with real frame time until a clip that does not
// loop ends.
#pragma once

#include <memory>

#include "engine/Assets.h"
#include "engine/Object.h"

namespace Engine {

class AudioSource : public Behaviour {
public:
    const std::shared_ptr<AudioClip>& clip() const noexcept { return clip_; }
    // A new clip stops the sound.
    void setClip(std::shared_ptr<AudioClip> c);
    bool loop() const noexcept { return loop_; }
    void setLoop(bool l) noexcept { loop_ = l; }
    float volume() const noexcept { return volume_; }
    void setVolume(float v) noexcept;  // clamped to 0..1
    bool mute() const noexcept { return mute_; }
    void setMute(bool m) noexcept { mute_ = m; }

    bool isPlaying() const noexcept { return playing_; }
    // Seconds played of the current clip.
    float time() const noexcept { return time_; }
    // Plays the clip from the start; nothing without a clip or while not active and enabled.
    void Play();
    void Stop();
    // Times this source started playing.
    int playCount() const noexcept { return playCount_; }

    void Update() override;
    void OnDisable() override { Stop(); }

private:
    std::shared_ptr<AudioClip> clip_;
    bool loop_ = false;
    float volume_ = 1.0f;
    bool mute_ = false;
    bool playing_ = false;
    float time_ = 0;
    int playCount_ = 0;
};

}  // namespace Engine
