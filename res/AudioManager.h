// Sound playback on a pool of up to eight channels, each an audio source on one
// carrier object, added on demand; one volume and one mute state for all.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/Object.h"
#include "res/ResManager.h"

namespace Vantor::Kandu::Audio {

class AudioChannel {
public:
    explicit AudioChannel(std::shared_ptr<Engine::AudioSource> source) : audioCom(std::move(source)) {}
    const std::shared_ptr<Engine::AudioSource>& AudioCom() const noexcept { return audioCom; }
    // True when the source started playing; a destroyed source does nothing, one that
    // is not active and enabled logs "Audio Channel is not active".
    bool Play(const std::shared_ptr<Engine::AudioClip>& clip, bool loop = false);
    void Stop();

private:
    std::shared_ptr<Engine::AudioSource> audioCom;
};

class AudioManager {
public:
    static constexpr int32_t MaxChannelCount = 8;

    explicit AudioManager(std::shared_ptr<Engine::GameObject> carrier,
                          std::shared_ptr<Res::ResManager> resource = nullptr)
        : Resource(std::move(resource)), gameObject(std::move(carrier)) {}
    ~AudioManager() = default;

    const std::shared_ptr<Engine::GameObject>& GameObject() const noexcept { return gameObject; }
    // The pool in creation order.
    const std::vector<std::shared_ptr<AudioChannel>>& Channels() const noexcept { return channels; }
    float Volume() const noexcept { return volume; }
    void SetVolume(float value);
    bool Mute() const noexcept { return mute; }
    void SetMute(bool value);

    // Loads the clip by name through the resource manager and plays it.
    std::shared_ptr<AudioChannel> Play(std::string_view path, bool loop = false);
    // The channel that plays the clip, or null.
    std::shared_ptr<AudioChannel> Play(const std::shared_ptr<Engine::AudioClip>& clip, bool loop = false);
    void StopAll();
    // The first channel that is not playing, else a new one; channels whose audio
    // source was destroyed leave the pool.
    std::shared_ptr<AudioChannel> FindFreeChannel();
    std::shared_ptr<AudioChannel> NewChannel();
    // Destroys every channel's audio source and empties the pool.
    void Dispose();

    std::shared_ptr<Res::ResManager> Resource;

private:
    std::vector<std::shared_ptr<AudioChannel>> channels;
    std::shared_ptr<Engine::GameObject> gameObject;
    float volume = 1.0f;
    bool mute = false;
};

}  // namespace Vantor::Kandu::Audio
