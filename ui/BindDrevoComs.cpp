// The C++ side of the engine-UI entity components and the joystick (ui/bind/DrevoComs.bind,
// JoystickCom.bind).
#include <memory>

#include "UiBindingsGen.h"
#include "script/BindSupport.h"
#include "script/Mono.h"
#include "script/ScriptDelegates.h"
#include "ui/DrevoComs.h"
#include "ui/JoystickCom.h"

namespace Vantor::Kandu::IL::Bind {

namespace {
using UI::DrevoEventCom;
using UI::DrevoImageCom;
using UI::DrevoObjectCom;
using UI::DrevoObjMoveCom;
using UI::Joy::JoystickCom;
using GameObjectPtr = std::shared_ptr<Engine::GameObject>;

// Scripts add these behaviours with KanduExtension.GetOrNewComponent.
[[maybe_unused]] const bool kComponentTypes =
    (BindSupport::AddComponentType("Vantor.Kandu.UI.Joy.JoystickCom", Engine::ComponentType::Of<JoystickCom>()),
     BindSupport::AddComponentType("Vantor.Kandu.UI.EventSystemPro", Engine::ComponentType::Of<UI::EventSystemPro>()),
     BindSupport::AddComponentType("Vantor.Kandu.UI.ClickEventProvider",
                                   Engine::ComponentType::Of<UI::ClickEventProvider>()),
     true);

// A null script delegate becomes an empty function, not a wrapper around null, so the move code's
// `if (callback)` test skips it.
std::function<void()> Action(MonoObject* del) {
    if (!del) return nullptr;
    return HostDelegate<>(del);
}

// A script handler whose first argument is an engine object; equal delegates are the same
// listener, so a script can remove what it added.
template <class... Rest>
::Vantor::Delegate<void(GameObjectPtr, Rest...)> ObjectHandler(MonoObject* del) {
    // Each call builds a new key, so an add and its later remove never share one pointer. The
    // match has to come from what the two keys hold.
    auto key = std::make_shared<const ScriptDelegateKey>(del);
    // The lambda owns the key through its shared pointer, so the key lives as long as a copy of
    // the handler does.
    std::function<void(GameObjectPtr, Rest...)> fn = [key](GameObjectPtr go, Rest... rest) {
        // The extra arguments are put in slots in this frame because the argument array takes
        // pointers into them; they must outlive the Call.
        auto slots = std::make_tuple(detail::ArgSlot<Rest>(rest)...);
        std::apply(
            [&](auto&... s) {
                // The object comes first, then the rest in order, then a closing null. With one
                // float that makes three entries, with no extra argument two.
                void* args[] = {BindSupport::WrapEngineObject(go), s.Ptr()..., nullptr};
                key->Call(args);
            },
            slots);
    };
    // The same key goes in as the delegate's identity, since two std::function objects cannot be
    // compared with each other.
    return ::Vantor::Delegate<void(GameObjectPtr, Rest...)>(std::move(fn), key);
}
}  // namespace

// ---- Vantor.Kandu.UI.DrevoObjectCom
std::shared_ptr<DrevoObjectCom> DrevoObjectCom_New() { return std::make_shared<DrevoObjectCom>(); }
// The entity is checked before the call because DrevoObjectCom::OnInit uses it at once to get its
// GameObjectCom.
void DrevoObjectCom_OnInit(DrevoObjectCom& self, std::shared_ptr<Entity::GameEntity> entity) {
    Mono::RequireArg(entity.get(), "entity");
    self.OnInit(entity);
}
void DrevoObjectCom_OnDestroy(DrevoObjectCom& self) { self.OnDestroy(); }
std::shared_ptr<Entity::GameEntity> DrevoObjectCom_get_Entity(DrevoObjectCom& self) { return self.Entity(); }
GameObjectPtr DrevoObjectCom_get_GO(DrevoObjectCom& self) { return self.GO(); }
std::shared_ptr<DrevoObjectCom> DrevoObjectCom_get_Parent(DrevoObjectCom& self) { return self.Parent(); }
// Gives back the logical position last set, not the anchored position that the area mapping wrote
// into the element.
Engine::Vector2 DrevoObjectCom_get_Pos(DrevoObjectCom& self) { return self.Pos(); }
void DrevoObjectCom_set_Pos(DrevoObjectCom& self, Engine::Vector2 v) { self.Pos(v); }
float DrevoObjectCom_get_X(DrevoObjectCom& self) { return self.X(); }
void DrevoObjectCom_set_X(DrevoObjectCom& self, float v) { self.X(v); }
float DrevoObjectCom_get_Y(DrevoObjectCom& self) { return self.Y(); }
void DrevoObjectCom_set_Y(DrevoObjectCom& self, float v) { self.Y(v); }
Engine::Vector2 DrevoObjectCom_get_Size(DrevoObjectCom& self) { return self.Size(); }
void DrevoObjectCom_set_Size(DrevoObjectCom& self, Engine::Vector2 v) { self.Size(v); }
float DrevoObjectCom_get_Width(DrevoObjectCom& self) { return self.Width(); }
void DrevoObjectCom_set_Width(DrevoObjectCom& self, float v) { self.Width(v); }
float DrevoObjectCom_get_Height(DrevoObjectCom& self) { return self.Height(); }
void DrevoObjectCom_set_Height(DrevoObjectCom& self, float v) { self.Height(v); }
float DrevoObjectCom_get_Angel(DrevoObjectCom& self) { return self.Angel(); }
void DrevoObjectCom_set_Angel(DrevoObjectCom& self, float v) { self.Angel(v); }
// A null parent is logged and leaves the present one in place, so this cannot be used to detach an
// element.
void DrevoObjectCom_SetParent(DrevoObjectCom& self, std::shared_ptr<DrevoObjectCom> obj) { self.SetParent(obj); }
void DrevoObjectCom_Refresh(DrevoObjectCom& self) { self.Refresh(); }

// ---- Vantor.Kandu.UI.DrevoImageCom
std::shared_ptr<DrevoImageCom> DrevoImageCom_New() { return std::make_shared<DrevoImageCom>(); }
std::shared_ptr<Engine::Sprite> DrevoImageCom_get_Img(DrevoImageCom& self) { return self.Img(); }
// Also overwrites Size with the sprite's pixel size, so a script that wants another size has to
// set it after the image.
void DrevoImageCom_set_Img(DrevoImageCom& self, std::shared_ptr<Engine::Sprite> sprite) { self.Img(sprite); }

// ---- Vantor.Kandu.UI.DrevoObjMoveCom
std::shared_ptr<DrevoObjMoveCom> DrevoObjMoveCom_New() { return std::make_shared<DrevoObjMoveCom>(); }
void DrevoObjMoveCom_OnInit(DrevoObjMoveCom& self, std::shared_ptr<Entity::GameEntity> entity) {
    // OnInit would only store a null here, and each later move would then return silently, so the
    // argument is checked first.
    Mono::RequireArg(entity.get(), "entity");
    self.OnInit(entity);
}
void DrevoObjMoveCom_OnDestroy(DrevoObjMoveCom& self) { self.OnDestroy(); }
// cb may be null. It runs only when the move completes: a Stop, a destroy or a newer move drops
// it.
void DrevoObjMoveCom_MoveTo(DrevoObjMoveCom& self, Engine::Vector2 pos, float time, MonoObject* cb, Tween::Ease ease) {
    self.MoveTo(pos, time, Action(cb), ease);
}
// A speed of 0 or less is logged and starts nothing, and a move already running goes on, because
// the check comes before the old tween is stopped.
void DrevoObjMoveCom_MoveToWithSpeed(DrevoObjMoveCom& self, Engine::Vector2 pos, float speed, MonoObject* cb,
                                     Tween::Ease ease) {
    self.MoveToWithSpeed(pos, speed, Action(cb), ease);
}
void DrevoObjMoveCom_Stop(DrevoObjMoveCom& self) { self.Stop(); }

// ---- Vantor.Kandu.UI.DrevoEventCom
std::shared_ptr<DrevoEventCom> DrevoEventCom_New() { return std::make_shared<DrevoEventCom>(); }
void DrevoEventCom_OnInit(DrevoEventCom& self, std::shared_ptr<Entity::GameEntity> entity) {
    Mono::RequireArg(entity.get(), "entity");
    self.OnInit(entity);
}
void DrevoEventCom_OnDestroy(DrevoEventCom& self) { self.OnDestroy(); }

// ---- Vantor.Kandu.UI.ClickEventProvider, EventSystemPro
std::shared_ptr<Entity::GameEntity> ClickEventProvider_get_Entity(UI::ClickEventProvider& self) { return self.Entity; }
// EventSystemPro tests this flag in SkipFrame; it has no effect while no TouchOnToolkit function
// is set.
bool EventSystemPro_get_UnderPirelKit(UI::EventSystemPro& self) { return self.UnderPirelKit; }
void EventSystemPro_set_UnderPirelKit(UI::EventSystemPro& self, bool v) { self.UnderPirelKit = v; }

// ---- Vantor.Kandu.UI.Joy.JoystickCom
float JoystickCom_get_Angle(JoystickCom& self) { return self.Angle(); }
void JoystickCom_Init(JoystickCom& self) { self.Init(); }
void JoystickCom_OnDestory(JoystickCom& self) { self.OnDestory(); }
int32_t JoystickCom_get_BgSize(JoystickCom& self) { return self.BgSize; }
// The joystick settings from here to AlwaysShow are assigned straight to the members, with no
// range check or refresh call in the binding.
void JoystickCom_set_BgSize(JoystickCom& self, int32_t v) { self.BgSize = v; }
int32_t JoystickCom_get_PointSize(JoystickCom& self) { return self.PointSize; }
void JoystickCom_set_PointSize(JoystickCom& self, int32_t v) { self.PointSize = v; }
int32_t JoystickCom_get_MinDis(JoystickCom& self) { return self.MinDis; }
void JoystickCom_set_MinDis(JoystickCom& self, int32_t v) { self.MinDis = v; }
int32_t JoystickCom_get_MaxDis(JoystickCom& self) { return self.MaxDis; }
void JoystickCom_set_MaxDis(JoystickCom& self, int32_t v) { self.MaxDis = v; }
Engine::Vector2 JoystickCom_get_InitialPos(JoystickCom& self) { return self.InitialPos; }
void JoystickCom_set_InitialPos(JoystickCom& self, Engine::Vector2 v) { self.InitialPos = v; }
bool JoystickCom_get_FixedBg(JoystickCom& self) { return self.FixedBg; }
void JoystickCom_set_FixedBg(JoystickCom& self, bool v) { self.FixedBg = v; }
bool JoystickCom_get_AlwaysShow(JoystickCom& self) { return self.AlwaysShow; }
void JoystickCom_set_AlwaysShow(JoystickCom& self, bool v) { self.AlwaysShow = v; }
GameObjectPtr JoystickCom_get_BgObject(JoystickCom& self) { return self.BgObject(); }
GameObjectPtr JoystickCom_get_PointObject(JoystickCom& self) { return self.PointObject(); }
// The float in the template must match the event's signature, and the remove below must use the
// same one.
void JoystickCom_AddJoystickListener(JoystickCom& self, MonoObject* h) { self.JoystickEvent.AddListener(ObjectHandler<float>(h)); }
void JoystickCom_RemoveJoystickListener(JoystickCom& self, MonoObject* h) {
    // A second handler is built from the same script delegate, just for the comparison.
    self.JoystickEvent.RemoveListener(ObjectHandler<float>(h));
}
// Stop handlers get the object alone, with no float after it.
void JoystickCom_AddStopListener(JoystickCom& self, MonoObject* h) { self.JoystickStopEvent.AddListener(ObjectHandler<>(h)); }
void JoystickCom_RemoveStopListener(JoystickCom& self, MonoObject* h) {
    self.JoystickStopEvent.RemoveListener(ObjectHandler<>(h));
}

}  // namespace Vantor::Kandu::IL::Bind
