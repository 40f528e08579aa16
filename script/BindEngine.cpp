// The C++ side of the bound engine, engine-core and geometry members (script/bind/
// Engine, VantorEngine, GameTime, AsyncActionSet, KanduExtension, ScrivoEnv tables).
#include <unordered_map>

#include "BindingsGen.h"
#include "core/DevHelper.h"
#include "core/MainThreadCallback.h"
#include "core/UIUtils.h"
#include "engine/Transform.h"
#include "script/Adapt.h"
#include "script/BindSupport.h"
#include "script/HostObjects.h"
#include "script/ScriptDelegates.h"

namespace Vantor::Kandu::IL::Bind {

using Core::VantorEngine;

namespace {
// Scripts can pass null where the host takes a plain std::string, so null and "" both reach the
// host as an empty string.
std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }

// A script action as a one-shot host action (null for null).
std::function<void()> ActionOf(MonoObject* del) {
    // The lambda below captures d by value, so the handler lives as long as some copy of the
    // returned function does.
    auto d = HostDelegate<>(del);
    // An empty result must stay an empty std::function. Wrapped in the lambda it would test as
    // set, and VantorEngine_NextFrameInvoke would queue a call with nothing behind it.
    if (!d) return nullptr;
    return [d] { d(); };
}

// The script-held part of a host multicast: the one delegate scripts last stored. It
// sits in the multicast as one handler; scripts combine into it and store it back.
template <class... A>
struct ScriptSlot {
    ::Vantor::Delegate<void(A...)> handler;

    // This is the read half of a script's "+=": the script gets its stored delegate back, combines
    // the new one into it and hands the result to Set. Handlers that host code added to the
    // multicast are not part of what is returned.
    MonoObject* Get(const ::Vantor::Multicast<A...>& beat) const {
        // A multicast emptied by host code (the engine reset) no longer holds the handler.
        return beat.Empty() ? nullptr : ScriptTarget(handler);
    }
    // Replaces the script's single entry instead of adding to it. If scripts stored A and now
    // store A+B, the entry for A is taken out and one entry that runs A and B goes in. Without the
    // removal A would run twice for each beat.
    void Set(::Vantor::Multicast<A...>& beat, MonoObject* del) {
        // The old handler has to be removed before the next line overwrites it, because it is what
        // identifies the entry in the multicast.
        if (handler) beat.Remove(handler);
        // Storing null leaves the handler empty, so nothing is added afterwards and the script's
        // part of the multicast is gone.
        handler = HostDelegate<A...>(del);
        if (handler) beat.Add(handler);
    }
};
// Each slot belongs to one host multicast: frameSlot to BEAT_BY_FRAME and exitSlot to ON_EXITGAME.
// The getter and setter of a member must name the same slot and the same multicast, or a script
// would read back a delegate that was stored for another event.
ScriptSlot<> frameSlot, exitSlot;
// Handlers of ON_ACTIVE take a bool, so this slot needs its own argument list.
ScriptSlot<bool> activeSlot;
}  // namespace

// ---- Log level

Vantor::Sys::LogType Log_get_LogLevel() { return Vantor::Sys::Log::LogLevel.load(); }
// Writes the level shared by the whole host, so a change made by a script also applies to host
// logging.
void Log_set_LogLevel(Vantor::Sys::LogType value) { Vantor::Sys::Log::LogLevel.store(value); }

// ---- MsgData vectors

void MsgData_SetData_3(Vantor::Msg::MsgData& self, std::optional<std::string> propName, Engine::Vector2 value) {
    // The type of value picks the SetData overload. Script overloads become separate functions
    // told apart by a number: this one takes a Vector2, the next a Vector3, and the string and
    // int32_t forms are MsgData_SetData and MsgData_SetData_2.
    self.SetData(Text(propName), value);
}
void MsgData_SetData_4(Vantor::Msg::MsgData& self, std::optional<std::string> propName, Engine::Vector3 value) {
    self.SetData(Text(propName), value);
}

// ---- Engine objects

std::optional<std::string> Object_get_name(Engine::Object& self) { return self.name(); }
void Object_Destroy(std::shared_ptr<Engine::Object> obj) {
    // Destroying null is a no-op for scripts. The shared_ptr parameter keeps the object in memory
    // until the call has ended.
    if (obj) Engine::Object::Destroy(obj);
}
std::shared_ptr<Engine::GameObject> GameObject_New(std::optional<std::string> name) {
    // The default name stands in for null alone; an empty string from the script is passed on as
    // an empty name.
    return Engine::GameObject::Create(name.value_or("GameObject"));
}
bool GameObject_get_activeFlag(Engine::GameObject& self) { return self.activeFlag(); }
void GameObject_SetActiveFlag(Engine::GameObject& self, bool value) { self.SetActiveFlag(value); }
// The children are counted on the transform, so this gives the same number as
// Transform_get_childCount for that transform.
int32_t GameObject_get_childCount(Engine::GameObject& self) { return self.transform()->childCount(); }
std::shared_ptr<Engine::GameObject> Component_get_gameObject(Engine::Component& self) { return self.gameObject(); }
int32_t Transform_get_childCount(Engine::Transform& self) { return self.childCount(); }
std::shared_ptr<Engine::Texture2D> Sprite_get_texture(Engine::Sprite& self) { return self.texture(); }
std::shared_ptr<Engine::Sprite> Sprite_Create(std::shared_ptr<Engine::Texture2D> texture, Engine::Rect rect,
                                              Engine::Vector2 pivot) {
    return Engine::Sprite::Create(std::move(texture), rect, pivot);
}
Engine::Rect Sprite_get_rect(Engine::Sprite& self) { return self.rect(); }
std::shared_ptr<Engine::AudioClip> AudioSource_get_clip(Engine::AudioSource& self) { return self.clip(); }
bool AudioSource_get_isPlaying(Engine::AudioSource& self) { return self.isPlaying(); }
bool AudioSource_get_loop(Engine::AudioSource& self) { return self.loop(); }
float AudioSource_get_volume(Engine::AudioSource& self) { return self.volume(); }
bool AudioSource_get_mute(Engine::AudioSource& self) { return self.mute(); }
std::optional<std::string> TextAsset_get_text(Engine::TextAsset& self) { return self.text(); }
int32_t Texture2D_get_width(Engine::Texture2D& self) { return self.width(); }
int32_t Texture2D_get_height(Engine::Texture2D& self) { return self.height(); }
std::shared_ptr<Engine::AudioClip> AudioClip_Create(std::optional<std::string> name, int32_t lengthSamples,
                                                     int32_t channels, int32_t frequency) {
    // Checked before the host clip is made, so a script gets an ArgumentException and no clip.
    // Zero samples are allowed: (0, 1, 44100) passes, while (100, 0, 44100) fails on its channel
    // count.
    if (lengthSamples < 0 || channels <= 0 || frequency <= 0)
        throw Vantor::Sys::ArgumentException("An audio clip needs samples >= 0, channels > 0 and a frequency > 0");
    return Engine::AudioClip::Create(Text(name), lengthSamples, channels, frequency);
}
float AudioClip_get_length(Engine::AudioClip& self) { return self.length(); }

// ---- VantorEngine

bool VantorEngine_get_Develop() { return VantorEngine::Develop(); }
Core::Platform VantorEngine_get_Platform() { return VantorEngine::Platform(); }
// A null fun is handed on as an empty function, whereas VantorEngine_NextFrameInvoke drops it
// before the host is called.
void VantorEngine_DelayInvoke(float time, MonoObject* fun) { VantorEngine::DelayInvoke(time, ActionOf(fun)); }
void VantorEngine_NextFrameInvoke(MonoObject* fun) {
    // The function is tested and moved in one step, so a null script action queues nothing for the
    // next frame.
    if (auto f = ActionOf(fun)) VantorEngine::NextFrameInvoke(std::move(f));
}
MonoObject* VantorEngine_get_BEAT_BY_FRAME() { return frameSlot.Get(VantorEngine::BEAT_BY_FRAME); }
// Value is the complete delegate that should be in force from now on, not an addition: a script's
// "+=" or "-=" has already been worked out on the script side when it arrives here.
void VantorEngine_set_BEAT_BY_FRAME(MonoObject* value) { frameSlot.Set(VantorEngine::BEAT_BY_FRAME, value); }
MonoObject* VantorEngine_get_ON_ACTIVE() { return activeSlot.Get(VantorEngine::ON_ACTIVE); }
void VantorEngine_set_ON_ACTIVE(MonoObject* value) { activeSlot.Set(VantorEngine::ON_ACTIVE, value); }
MonoObject* VantorEngine_get_ON_EXITGAME() { return exitSlot.Get(VantorEngine::ON_EXITGAME); }
void VantorEngine_set_ON_EXITGAME(MonoObject* value) { exitSlot.Set(VantorEngine::ON_EXITGAME, value); }

// ---- GameTime

int64_t GameTime_GetMSTimeStamp() { return Core::GameTime::GetMSTimeStamp(); }
int32_t GameTime_GetTimeStamp() { return Core::GameTime::GetTimeStamp(); }
int64_t GameTime_GetTodayZeroMSTimeStamp() { return Core::GameTime::GetTodayZeroMSTimeStamp(); }
int64_t GameTime_GetTomorrowZeroMSTimeStamp() { return Core::GameTime::GetTomorrowZeroMSTimeStamp(); }

// ---- AsyncActionSet

std::shared_ptr<Core::AsyncActionSet> AsyncActionSet_New() { return Core::AsyncActionSet::Create(); }
// The host set works on IAsyncAction, so the script object is first adapted to that interface.
void AsyncActionSet_Add(Core::AsyncActionSet& self, MonoObject* act) { self.Add(AdaptArg<Core::IAsyncAction>(act)); }
// A null callback becomes an empty function, which lets a script start the set without asking for
// a completion call.
void AsyncActionSet_Start(Core::AsyncActionSet& self, MonoObject* callback) { self.Start(ActionOf(callback)); }
bool AsyncActionSet_get_IsStart(Core::AsyncActionSet& self) { return self.IsStart(); }

// ---- KanduExtension

using Kandu::KanduExtension;
using GameObjectPtr = std::shared_ptr<Engine::GameObject>;

void KanduExtension_AddChild(GameObjectPtr go, GameObjectPtr child, int32_t index) {
    KanduExtension::AddChild(go, child, index);
}
Engine::Vector2 KanduExtension_PosXY(GameObjectPtr go) { return KanduExtension::PosXY(go); }
// In this group the plain name reads a value and the form ending in _2 writes it. Both call the
// same host name, and the number of arguments selects the overload.
void KanduExtension_PosXY_2(GameObjectPtr go, Engine::Vector2 pos) { KanduExtension::PosXY(go, pos); }
Engine::Vector3 KanduExtension_LocalPos(GameObjectPtr go) { return KanduExtension::LocalPos(go); }
void KanduExtension_LocalPos_2(GameObjectPtr go, Engine::Vector3 v) { KanduExtension::LocalPos(go, v); }
void KanduExtension_RemoveChildWithPrefix(GameObjectPtr go, std::optional<std::string> prefix) {
    KanduExtension::RemoveChildWithPrefix(go, Text(prefix));
}
void KanduExtension_RemoveChild(GameObjectPtr go, GameObjectPtr other) { KanduExtension::RemoveChild(go, other); }
// This form finds the child by its name, while KanduExtension_RemoveChild takes the child object
// itself.
void KanduExtension_RemoveChild_2(GameObjectPtr go, std::optional<std::string> name) {
    KanduExtension::RemoveChild(go, Text(name));
}
GameObjectPtr KanduExtension_GetOrNewChild(GameObjectPtr go, std::optional<std::string> name) {
    return KanduExtension::GetOrNewChild(go, Text(name));
}
float KanduExtension_LocalPosZ(GameObjectPtr go) { return KanduExtension::LocalPosZ(go); }
void KanduExtension_LocalPosZ_2(GameObjectPtr go, float z) { KanduExtension::LocalPosZ(go, z); }
GameObjectPtr KanduExtension_GetChild(GameObjectPtr go, std::optional<std::string> name) {
    return KanduExtension::GetChild(go, Text(name));
}
float KanduExtension_LocalPosY(GameObjectPtr go) { return KanduExtension::LocalPosY(go); }
void KanduExtension_LocalPosY_2(GameObjectPtr go, float y) { KanduExtension::LocalPosY(go, y); }
float KanduExtension_PosX(GameObjectPtr go) { return KanduExtension::PosX(go); }
void KanduExtension_PosX_2(GameObjectPtr go, float x) { KanduExtension::PosX(go, x); }
float KanduExtension_PosY(GameObjectPtr go) { return KanduExtension::PosY(go); }
void KanduExtension_PosY_2(GameObjectPtr go, float y) { KanduExtension::PosY(go, y); }
float KanduExtension_PosZ(GameObjectPtr go) { return KanduExtension::PosZ(go); }
void KanduExtension_PosZ_2(GameObjectPtr go, float z) { KanduExtension::PosZ(go, z); }

// A script type object cannot be used by the host directly, so it goes through its full name to a
// registered ComponentType. For Engine.AudioSource the name is "Engine.AudioSource", which the
// table in BindSupport holds from the start; other types have to be registered with
// AddComponentType before a script asks for them.
std::shared_ptr<Engine::Component> KanduExtension_GetOrNewComponent(GameObjectPtr go, MonoObject* type) {
    std::string name = BindSupport::TypeName(type);
    const Engine::ComponentType* t = BindSupport::FindComponentType(name);
    // A null type also ends here unless an empty name was registered, since TypeName turns null
    // into an empty name. The exception comes before the object is touched, so a refused type
    // leaves it unchanged.
    if (!t) throw Vantor::Sys::ArgumentException("Not a component type scripts can add: " + name);
    return KanduExtension::GetOrNewComponent(go, *t);
}

Engine::Vector2 VantorLiteExtension_GetVector2(std::shared_ptr<Vantor::Msg::MsgData> msg,
                                               std::optional<std::string> propName) {
    return Kandu::VantorLiteExtension::GetVector2(*msg, Text(propName));
}
Engine::Vector3 VantorLiteExtension_GetVector3(std::shared_ptr<Vantor::Msg::MsgData> msg,
                                               std::optional<std::string> propName) {
    return Kandu::VantorLiteExtension::GetVector3(*msg, Text(propName));
}

float MathUtils_Angle(Engine::Vector2 from, Engine::Vector2 to) { return Kandu::Utils::MathUtils::Angle(from, to); }
Engine::Vector2 MathUtils_VectorLength(float angle, float length) {
    return Kandu::Utils::MathUtils::VectorLength(angle, length);
}

// ---- ScrivoEnv

std::shared_ptr<ScvDomain> ScrivoEnv_get_Domain(ScrivoEnv& self) { return self.Domain; }

}  // namespace Vantor::Kandu::IL::Bind

namespace Vantor::Kandu::IL::Bind {
float UIUtils_ScreenPixels2Cm(float value) { return Utils::UIUtils::ScreenPixels2Cm(value); }
bool UIUtils_IsPointerOverUIObject(Engine::Vector2 pos) { return Utils::UIUtils::IsPointerOverUIObject(pos); }
std::optional<std::string> UIUtils_ColorToHex(Engine::Color color) { return Utils::UIUtils::ColorToHex(color); }
// A null hex string is parsed as empty text, so the colour for null is whatever HexToColor gives
// for "".
Engine::Color UIUtils_HexToColor(std::optional<std::string> hex) { return Utils::UIUtils::HexToColor(hex.value_or(std::string())); }
}  // namespace Vantor::Kandu::IL::Bind

namespace Vantor::Kandu::IL::Bind {
void DevHelper_CheckMissComponents() { Tools::DevHelper::CheckMissComponents(); }
}  // namespace Vantor::Kandu::IL::Bind
