// The C++ side of the bound resource and audio members (res/bind/*.bind).
#include "ResBindingsGen.h"

#include <unordered_map>

#include "engine/Assets.h"
#include "script/BindSupport.h"

namespace Vantor::Kandu::IL::Bind {

using Audio::AudioChannel;
using Audio::AudioManager;
using Res::ResManager;

namespace {
// Script strings may be null; the native methods take plain text, so null becomes an empty string.
std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }

// The asset types scripts load by, by their C# full name.
const Engine::AssetType& AssetTypeOf(MonoObject* type) {
    // Built on the first call and kept for the process. The values are pointers to the engine's
    // type descriptors, so a lookup copies nothing. A new loadable type needs a line here before
    // scripts can ask for it.
    static const std::unordered_map<std::string, const Engine::AssetType*> types = {
        {"Engine.Object", &Engine::AssetType::Of<Engine::Object>()},
        {"Engine.TextAsset", &Engine::AssetType::Of<Engine::TextAsset>()},
        {"Engine.Texture2D", &Engine::AssetType::Of<Engine::Texture2D>()},
        {"Engine.AudioClip", &Engine::AssetType::Of<Engine::AudioClip>()},
        {"Engine.GameObject", &Engine::AssetType::Of<Engine::GameObject>()},
    };
    std::string name = BindSupport::TypeName(type);
    auto it = types.find(name);
    // Unknown types are refused rather than treated as Engine.Object. Engine.Sprite, for instance,
    // has no entry, so a script asking for it gets an ArgumentException before the resource
    // manager is reached.
    if (it == types.end()) throw Vantor::Sys::ArgumentException("Not an asset type scripts can load: " + name);
    return *it->second;
}
}  // namespace

// ---- ResManager

std::shared_ptr<ResManager> ResManager_New(MonoObject* source) {
    return std::make_shared<ResManager>(HostObjects::Arg<Res::IAssetSource>(source, false, "source"));
}
std::optional<std::string> ResManager_LoadText(ResManager& self, std::optional<std::string> name) {
    return self.LoadText(Text(name));
}
// The type is resolved while the arguments are built, so an unsupported type throws and no load
// starts.
std::shared_ptr<Engine::Object> ResManager_Load(ResManager& self, std::optional<std::string> name, MonoObject* type) {
    return self.Load(Text(name), AssetTypeOf(type));
}
std::optional<std::string> ResManager_LoadZipText(ResManager& self, std::optional<std::string> name,
                                                  std::optional<std::string> filename) {
    return self.LoadZipText(Text(name), Text(filename));
}
std::shared_ptr<Engine::Texture2D> ResManager_LoadTexture2DData(ResManager& self, std::optional<std::string> name) {
    return self.LoadTexture2DData(Text(name));
}
// Has three outcomes: a development source comes back as its script object, another kind of source
// throws because no script class can stand for it, and no source gives null.
MonoObject* ResManager_get_Source(ResManager& self) {
    const auto& s = self.Source();
    // Casting a null pointer gives null, so an unset source falls through both tests to the last
    // return.
    if (auto d = std::dynamic_pointer_cast<Res::Source::DevelopAssetSource>(s)) return HostObjects::Wrap(d);
    if (s) throw Vantor::Sys::NotSupportedException("The resource manager's source has no script class");
    return nullptr;
}
// Accepts an argument that converts to the asset source interface, which is wider than what the
// getter can hand back.
void ResManager_set_Source(ResManager& self, MonoObject* value) {
    self.SetSource(HostObjects::Arg<Res::IAssetSource>(value, false, "value"));
}

std::shared_ptr<Res::Source::DevelopAssetSource> DevelopAssetSource_New() {
    return std::make_shared<Res::Source::DevelopAssetSource>();
}
void DevelopAssetSource_AddAssetPath(Res::Source::DevelopAssetSource& self, std::optional<std::string> path) {
    self.AddAssetPath(Text(path));
}
int32_t DevelopAssetSource_get_Count(Res::Source::DevelopAssetSource& self) { return self.Count(); }

// ---- AudioManager

std::shared_ptr<AudioManager> AudioManager_New(std::shared_ptr<Engine::GameObject> carrier,
                                               std::shared_ptr<ResManager> resource) {
    // The manager shares ownership of both objects. Without a resource manager it still plays
    // clips handed to it directly, while playing by path logs an error and returns null.
    return std::make_shared<AudioManager>(std::move(carrier), std::move(resource));
}
std::shared_ptr<Engine::GameObject> AudioManager_get_GameObject(AudioManager& self) { return self.GameObject(); }
MonoObject* AudioManager_get_Channels(AudioManager& self) {
    // The class name must match the script-side channel class, since the list is built from
    // proxies of that class.
    return BindSupport::NewProxyList("Vantor.Kandu.Audio.AudioChannel", self.Channels());
}
float AudioManager_get_Volume(AudioManager& self) { return self.Volume(); }
void AudioManager_set_Volume(AudioManager& self, float value) { self.SetVolume(value); }
bool AudioManager_get_Mute(AudioManager& self) { return self.Mute(); }
void AudioManager_set_Mute(AudioManager& self, bool value) { self.SetMute(value); }
std::shared_ptr<ResManager> AudioManager_get_Resource(AudioManager& self) { return self.Resource; }
// Affects later plays by path only; running channels already hold their clips.
void AudioManager_set_Resource(AudioManager& self, std::shared_ptr<ResManager> value) { self.Resource = std::move(value); }
std::shared_ptr<AudioChannel> AudioManager_Play(AudioManager& self, std::optional<std::string> path, bool loop) {
    return self.Play(Text(path), loop);
}
// The clip overload of Play, under its own name because a bound function needs a distinct one. A
// null clip returns null without a log entry.
std::shared_ptr<AudioChannel> AudioManager_Play_2(AudioManager& self, std::shared_ptr<Engine::AudioClip> clip, bool loop) {
    return self.Play(clip, loop);
}
void AudioManager_StopAll(AudioManager& self) { self.StopAll(); }
std::shared_ptr<AudioChannel> AudioManager_FindFreeChannel(AudioManager& self) { return self.FindFreeChannel(); }
// Goes straight to creation, without looking for an idle channel or dropping destroyed ones, so it
// can return null at the limit where FindFreeChannel would succeed.
std::shared_ptr<AudioChannel> AudioManager_NewChannel(AudioManager& self) { return self.NewChannel(); }
void AudioManager_Dispose(AudioManager& self) { self.Dispose(); }

// A channel made this way belongs to no manager's pool, so a manager's volume, mute and StopAll do
// not reach it.
std::shared_ptr<AudioChannel> AudioChannel_New(std::shared_ptr<Engine::AudioSource> source) {
    return std::make_shared<AudioChannel>(std::move(source));
}
std::shared_ptr<Engine::AudioSource> AudioChannel_get_AudioCom(AudioChannel& self) { return self.AudioCom(); }
// Starts the clip with whatever volume and mute the source already has; only the manager's Play
// writes the shared values first.
bool AudioChannel_Play(AudioChannel& self, std::shared_ptr<Engine::AudioClip> clip, bool loop) {
    return self.Play(clip, loop);
}
void AudioChannel_Stop(AudioChannel& self) { self.Stop(); }

}  // namespace Vantor::Kandu::IL::Bind
