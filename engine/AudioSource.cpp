/*
 * Runs a play position that Play starts at zero, Update advances and Stop resets.
 */
#include "engine/AudioSource.h"

#include <cmath>

#include "engine/Time.h"

namespace Engine {

void AudioSource::setClip(std::shared_ptr<AudioClip> c) {
    if (c != clip_) Stop();
    clip_ = std::move(c);
}

void AudioSource::setVolume(float v) noexcept {
    if (std::isnan(v)) v = 0;
    volume_ = v < 0 ? 0 : (v > 1 ? 1 : v);
}

void AudioSource::Play() {
    if (!clip_ || !enabledInScene()) return;
    playing_ = true;
    time_ = 0;
    ++playCount_;
}

void AudioSource::Stop() {
    playing_ = false;
    time_ = 0;
}

void AudioSource::Update() {
    if (!playing_) return;
    if (!clip_ || clip_->IsDestroyed()) {
        Stop();
        return;
    }
    time_ += Time::unscaledDeltaTime();
    const float length = clip_->length();
    if (time_ < length) return;
    // The remainder keeps the overshoot: 2.5 seconds into a 2 second loop resumes at 0.5. A
    // zero-length clip stops even when looping, since fmod by zero gives NaN.
    if (loop_ && length > 0) time_ = std::fmod(time_, length);
    else Stop();
}

}  // namespace Engine
