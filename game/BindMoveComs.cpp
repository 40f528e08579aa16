// The C++ side of the game's tween helpers and movement components (game/bind/GlidorUtils.bind,
// MoveCom.bind, ScaleObjectCom.bind).
#include <memory>

#include "GameBindingsGen.h"
#include "game/GlidorUtils.h"
#include "game/MoveComs.h"
#include "script/Mono.h"
#include "script/ScriptDelegates.h"

namespace Vantor::Kandu::IL::Bind {

namespace {
using Zelk::Tarvo::Com::MoveCom;
using Zelk::Tarvo::Com::ScaleObjectCom;
using Zelk::Tarvo::Utils::GlidorUtils;
using GameObjectPtr = std::shared_ptr<Engine::GameObject>;
using TweenPtr = std::shared_ptr<Tween::Tweener>;

// Wraps a managed delegate as a native callback. A null delegate gives an empty std::function, so
// the receiver can test for "no callback" in the usual way.
std::function<void()> Action(MonoObject* del) {
    if (!del) return nullptr;
    return HostDelegate<>(del);
}
// The same for a callback with one argument. T cannot be deduced from the MonoObject*, so each
// caller names it, and it must match the value type being tweened.
template <class T>
std::function<void(T)> Action1(MonoObject* del) {
    if (!del) return nullptr;
    return HostDelegate<T>(del);
}
}  // namespace

// ---- Zelk.Tarvo.Utils.GlidorUtils
TweenPtr GlidorUtils_To(float src, float dst, float duration, MonoObject* fun) {
    // The numbered names keep the overloads of GlidorUtils::To apart. Here float is both the type
    // tweened and the type the delegate receives.
    return GlidorUtils::To(src, dst, duration, Action1<float>(fun));
}
TweenPtr GlidorUtils_To_2(Engine::Vector2 src, Engine::Vector2 dst, float duration, MonoObject* fun) {
    // src and dst choose the Vector2 overload, and the callback type is named to match.
    return GlidorUtils::To(src, dst, duration, Action1<Engine::Vector2>(fun));
}
TweenPtr GlidorUtils_To_3(Engine::Vector3 src, Engine::Vector3 dst, float duration, MonoObject* fun) {
    return GlidorUtils::To(src, dst, duration, Action1<Engine::Vector3>(fun));
}
TweenPtr GlidorUtils_Move(GameObjectPtr go, Engine::Vector2 src, Engine::Vector2 dst, float duration) {
    return GlidorUtils::Move(go, src, dst, duration);
}
TweenPtr GlidorUtils_Move_2(GameObjectPtr go, Engine::Vector2 src, Engine::Vector2 dst, float height, float duration,
                            int32_t stage) {
    // Shares the native name Move with the binding above; the extra height and stage arguments
    // select this overload.
    return GlidorUtils::Move(go, src, dst, height, duration, stage);
}
// Returns a Sequence where the other helpers here return a Tweener, hence the type written out
// instead of TweenPtr.
std::shared_ptr<Tween::Sequence> GlidorUtils_DOColor(GameObjectPtr go, Engine::Color c1, Engine::Color c2, float duration,
                                                     int32_t loops) {
    return GlidorUtils::DOColor(go, c1, c2, duration, loops);
}

// ---- Zelk.Tarvo.Com.MoveCom
std::shared_ptr<MoveCom> MoveCom_New() { return std::make_shared<MoveCom>(); }
void MoveCom_OnInit(MoveCom& self, std::shared_ptr<Entity::GameEntity> entity) {
    // The check stands before OnInit because the entity is handed over there; the string names the
    // parameter being checked.
    Mono::RequireArg(entity.get(), "entity");
    self.OnInit(entity);
}
void MoveCom_OnDestroy(MoveCom& self) { self.OnDestroy(); }
void MoveCom_MoveTo(MoveCom& self, Engine::Vector3 pos, float time, MonoObject* cb, Tween::Ease ease) {
    // The type of pos selects the overload: Vector3 here, Vector2 in MoveCom_MoveTo_2. A null cb
    // arrives as an empty function.
    self.MoveTo(pos, time, Action(cb), ease);
}
void MoveCom_MoveTo_2(MoveCom& self, Engine::Vector2 pos, float time, MonoObject* cb, Tween::Ease ease) {
    self.MoveTo(pos, time, Action(cb), ease);
}
// The numbering runs the other way round from MoveTo: the plain name takes a Vector2 and _2 takes
// a Vector3. Keep this in mind when matching signatures to the bind file.
void MoveCom_MoveToWithSpeed(MoveCom& self, Engine::Vector2 pos, float speed, MonoObject* cb, Tween::Ease ease) {
    self.MoveToWithSpeed(pos, speed, Action(cb), ease);
}
void MoveCom_MoveToWithSpeed_2(MoveCom& self, Engine::Vector3 pos, float speed, MonoObject* cb, Tween::Ease ease) {
    // Takes a speed where MoveTo takes a time, both as float, so the compiler does not notice if
    // the two are mixed up.
    self.MoveToWithSpeed(pos, speed, Action(cb), ease);
}
void MoveCom_Stop(MoveCom& self) { self.Stop(); }

// ---- Zelk.Tarvo.Com.ScaleObjectCom
std::shared_ptr<ScaleObjectCom> ScaleObjectCom_New() { return std::make_shared<ScaleObjectCom>(); }
// Hands the object to the constructor, so it is known before OnInit runs.
std::shared_ptr<ScaleObjectCom> ScaleObjectCom_New_2(GameObjectPtr go) { return std::make_shared<ScaleObjectCom>(go); }
void ScaleObjectCom_OnInit(ScaleObjectCom& self, std::shared_ptr<Entity::GameEntity> entity) {
    Mono::RequireArg(entity.get(), "entity");
    self.OnInit(entity);
}
void ScaleObjectCom_OnDestroy(ScaleObjectCom& self) { self.OnDestroy(); }
// Only a getter is bound for Obj, so scripts cannot exchange the object through this binding.
GameObjectPtr ScaleObjectCom_get_Obj(ScaleObjectCom& self) { return self.Obj(); }
// Each scale is bound twice, as a property (get_, set_) and as a method (Get, Set). Both forms
// call the same native function, so a change to one form belongs in the other too.
Engine::Vector3 ScaleObjectCom_get_FixedScale(ScaleObjectCom& self) { return self.GetFixedScale(); }
void ScaleObjectCom_set_FixedScale(ScaleObjectCom& self, Engine::Vector3 v) { self.SetFixedScale(v); }
float ScaleObjectCom_get_LevelScale(ScaleObjectCom& self) { return self.GetLevelScale(); }
void ScaleObjectCom_set_LevelScale(ScaleObjectCom& self, float v) { self.SetLevelScale(v); }
float ScaleObjectCom_get_EffectScale(ScaleObjectCom& self) { return self.GetEffectScale(); }
void ScaleObjectCom_set_EffectScale(ScaleObjectCom& self, float v) { self.SetEffectScale(v); }
float ScaleObjectCom_get_ActScale(ScaleObjectCom& self) { return self.GetActScale(); }
void ScaleObjectCom_set_ActScale(ScaleObjectCom& self, float v) { self.SetActScale(v); }
Engine::Vector3 ScaleObjectCom_GetFixedScale(ScaleObjectCom& self) { return self.GetFixedScale(); }
// Method form of set_FixedScale, with the same effect; the pairs below repeat this for the level,
// effect and act scales.
void ScaleObjectCom_SetFixedScale(ScaleObjectCom& self, Engine::Vector3 v) { self.SetFixedScale(v); }
float ScaleObjectCom_GetLevelScale(ScaleObjectCom& self) { return self.GetLevelScale(); }
void ScaleObjectCom_SetLevelScale(ScaleObjectCom& self, float v) { self.SetLevelScale(v); }
float ScaleObjectCom_GetEffectScale(ScaleObjectCom& self) { return self.GetEffectScale(); }
void ScaleObjectCom_SetEffectScale(ScaleObjectCom& self, float v) { self.SetEffectScale(v); }
float ScaleObjectCom_GetActScale(ScaleObjectCom& self) { return self.GetActScale(); }
void ScaleObjectCom_SetActScale(ScaleObjectCom& self, float v) { self.SetActScale(v); }
// Bound for reading only, unlike the four scales above, which have setters.
float ScaleObjectCom_get_ScaleValue(ScaleObjectCom& self) { return self.ScaleValue(); }

}  // namespace Vantor::Kandu::IL::Bind
