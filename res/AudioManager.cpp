/*
 * Plays clips on a small pool of audio sources that grows on demand. A path is first turned into a
 * clip by the resource manager, then a free channel is found or created, given the shared volume
 * and mute state, and started. Failures are logged or answered with null, so callers must check
 * the returned channel.
 */
#include "res/AudioManager.h"

#include "lite/Log.h"

namespace Vantor::Kandu::Audio {

using Vantor::Sys::Log;

bool AudioChannel::Play(const std::shared_ptr<Engine::AudioClip>& clip, bool loop) {
    if (!Engine::IsAlive(audioCom)) return false;
    if (!audioCom->enabledInScene()) {
        Log::Error("Audio Channel is not active");
        return false;
    }
    audioCom->setClip(clip);
    audioCom->setLoop(loop);
    audioCom->Play();
    // Reports the source's own state rather than assuming success; AudioManager uses it to decide
    // whether to hand the channel out.
    return audioCom->isPlaying();
}

void AudioChannel::Stop() {
    if (Engine::IsAlive(audioCom)) audioCom->Stop();
}

void AudioManager::SetVolume(float value) {
    if (value == volume) return;
    volume = value;
    // Idle channels can be left alone because playing a clip writes the current volume to the
    // channel it picks.
    for (auto& c : channels)
        if (Engine::IsAlive(c->AudioCom()) && c->AudioCom()->isPlaying()) c->AudioCom()->setVolume(value);
}

void AudioManager::SetMute(bool value) {
    if (value == mute) return;
    mute = value;
    for (auto& c : channels)
        if (Engine::IsAlive(c->AudioCom())) c->AudioCom()->setMute(value);
}

std::shared_ptr<AudioChannel> AudioManager::Play(std::string_view path, bool loop) {
    if (!Resource) {
        Log::Error("Cannto find audio resoruce : " + std::string(path));
        return nullptr;
    }
    auto clip = Resource->Load<Engine::AudioClip>(path);
    if (!clip) {
        Log::Error("Cannot find AudioClip : " + std::string(path));
        return nullptr;
    }
    return Play(clip, loop);
}

std::shared_ptr<AudioChannel> AudioManager::Play(const std::shared_ptr<Engine::AudioClip>& clip, bool loop) {
    if (!clip) return nullptr;
    try {
        auto channel = FindFreeChannel();
        if (!channel) return nullptr;
        auto& source = channel->AudioCom();
        // A reused or new source may carry other settings, so both are written before the clip
        // starts.
        source->setVolume(volume);
        source->setMute(mute);
        // A channel that could not start is not handed out as if it played.
        return channel->Play(clip, loop) ? channel : nullptr;
    } catch (...) {
        Log::ErrorCurrent("Play audio error");
        return nullptr;
    }
}

void AudioManager::StopAll() {
    for (auto& c : channels) c->Stop();
}

std::shared_ptr<AudioChannel> AudioManager::FindFreeChannel() {
    // Destroyed sources must go first: the scan below calls into each source, and dead entries
    // would still count toward the limit in NewChannel.
    std::erase_if(channels, [](const std::shared_ptr<AudioChannel>& c) { return !Engine::IsAlive(c->AudioCom()); });
    for (auto& c : channels)
        if (!c->AudioCom()->isPlaying()) return c;
    return NewChannel();
}

std::shared_ptr<AudioChannel> AudioManager::NewChannel() {
    // The limit counts pool entries, playing or not. With eight sounds running, a ninth request
    // ends here and gets null; no running sound is cut off.
    if (static_cast<int32_t>(channels.size()) >= MaxChannelCount) {
        Log::Info("Max audio channel number : " + std::to_string(MaxChannelCount));
        return nullptr;
    }
    if (!Engine::IsAlive(gameObject)) {
        Log::Error("The GameObject to which the sound was added has been destroyed");
        return nullptr;
    }
    auto channel = std::make_shared<AudioChannel>(gameObject->AddComponent<Engine::AudioSource>());
    channels.push_back(channel);
    return channel;
}

// The carrier object is left alone, so a later Play can build new channels on it while it lives.
void AudioManager::Dispose() {
    for (auto& c : channels)
        if (c->AudioCom()) Engine::Object::Destroy(c->AudioCom());
    channels.clear();
}

}  // namespace Vantor::Kandu::Audio
