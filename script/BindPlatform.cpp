// The C++ side of the tween bindings (script/bind/Tweener.bind, Sequence.bind, Tweens.bind).
#include <memory>

#include "BindingsGen.h"
#include "engine/Canvas.h"
#include "engine/Object.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "lite/Exception.h"
#include "lite/Log.h"
#include "platform/Tween.h"
#include "script/Adapt.h"
#include "script/Mono.h"
#include "script/ScriptDelegates.h"

namespace Vantor::Kandu::IL::Bind {

namespace {
using TweenPtr = std::shared_ptr<Tween::Tweener>;
using GameObjectPtr = std::shared_ptr<Engine::GameObject>;

// A script action without arguments as a host callback (none for null).
std::function<void()> Action(MonoObject* del) {
    // The result for null must be an empty function so that the tween code can see that no
    // callback was set.
    if (!del) return nullptr;
    return HostDelegate<>(del);
}

// A script getter and setter of T as host functions. A failing script call is logged
// and ends nothing: the getter then gives T's zero, the setter drops the value.
template <class T>
std::function<T()> Getter(MonoObject* del) {
    // The argument is checked when the tween is made, not when a value is first read.
    Mono::RequireArg(del, "getter");
    // Copies of the returned function share this one ManagedDelegate through the shared_ptr.
    auto d = std::make_shared<ManagedDelegate>(del);
    return [d]() -> T {
        try {
            MonoObject* r = d->Invoke(nullptr);
            // Unboxing needs a real object, so null is turned into an exception here. It lands in
            // the catch below and is treated like any other failed getter call.
            if (!r) throw Vantor::Sys::NullReferenceException("The tween getter gave no value");
            // The box holds the raw value, and the cast trusts that its type is exactly T. A
            // getter for ScriptTo<float> must return a float: the bytes of a boxed double would be
            // misread, not converted.
            return *static_cast<T*>(mono_object_unbox(r));
        } catch (...) {
            Vantor::Sys::Log::ErrorCurrent("Tween getter error");
            return T{};
        }
    };
}
template <class T>
std::function<void(T)> Setter(MonoObject* del) {
    Mono::RequireArg(del, "setter");
    auto d = std::make_shared<ManagedDelegate>(del);
    // The value is taken by copy, which gives the call below a local variable whose address it can
    // pass.
    return [d](T v) {
        try {
            // Mono expects a value type argument as a pointer to its raw data, not as a boxed
            // object. The local v stays alive until Invoke has returned.
            void* args[] = {&v};
            d->Invoke(args);
        } catch (...) {
            Vantor::Sys::Log::ErrorCurrent("Tween setter error");
        }
    };
}
// A single T fixes the type of the getter, the setter and the end value together. The numbered
// Tweens_To functions each choose one T, so a script's delegates must use that very type.
template <class T>
TweenPtr ScriptTo(MonoObject* get, MonoObject* set, T end, float duration) {
    return Tween::To(Getter<T>(get), Setter<T>(set), end, duration);
}
// A null object gives a null transform instead of a failure here, so the tween functions below
// must be ready to receive null.
std::shared_ptr<Engine::Transform> TransformOf(const GameObjectPtr& go) { return go ? go->transform() : nullptr; }
}  // namespace

// ---- Tween.Tweener
TweenPtr Tweener_SetEase(Tween::Tweener& self, Tween::Ease ease) { return self.SetEase(ease); }
// The setters return the host's tween pointer, which lets scripts chain calls such as SetLoops and
// SetDelay.
TweenPtr Tweener_SetLoops(Tween::Tweener& self, int32_t loops, Tween::LoopType type) { return self.SetLoops(loops, type); }
TweenPtr Tweener_SetDelay(Tween::Tweener& self, float s) { return self.SetDelay(s); }
TweenPtr Tweener_OnUpdate(Tween::Tweener& self, MonoObject* cb) { return self.OnUpdate(Action(cb)); }
TweenPtr Tweener_OnComplete(Tween::Tweener& self, MonoObject* cb) { return self.OnComplete(Action(cb)); }
TweenPtr Tweener_OnKill(Tween::Tweener& self, MonoObject* cb) { return self.OnKill(Action(cb)); }
TweenPtr Tweener_Pause(Tween::Tweener& self) { return self.Pause(); }
TweenPtr Tweener_Play(Tween::Tweener& self) { return self.Play(); }
void Tweener_Kill(Tween::Tweener& self, bool complete) { self.Kill(complete); }
void Tweener_Complete(Tween::Tweener& self) { self.Complete(); }
bool Tweener_get_IsActive(Tween::Tweener& self) { return self.IsActive(); }
bool Tweener_get_IsPlaying(Tween::Tweener& self) { return self.IsPlaying(); }
bool Tweener_get_IsComplete(Tween::Tweener& self) { return self.IsComplete(); }
float Tweener_get_duration(Tween::Tweener& self) { return self.duration(); }
float Tweener_get_elapsed(Tween::Tweener& self) { return self.elapsed(); }
int32_t Tweener_get_loops(Tween::Tweener& self) { return self.loops(); }

// ---- Tween.Sequence
std::shared_ptr<Tween::Sequence> Sequence_Append(Tween::Sequence& self, TweenPtr t) { return self.Append(t); }
std::shared_ptr<Tween::Sequence> Sequence_Join(Tween::Sequence& self, TweenPtr t) { return self.Join(t); }
std::shared_ptr<Tween::Sequence> Sequence_Insert(Tween::Sequence& self, float at, TweenPtr t) { return self.Insert(at, t); }
std::shared_ptr<Tween::Sequence> Sequence_AppendInterval(Tween::Sequence& self, float s) { return self.AppendInterval(s); }
// The callback goes through Action, so a null from the script enters the sequence as an empty
// function.
std::shared_ptr<Tween::Sequence> Sequence_AppendCallback(Tween::Sequence& self, MonoObject* cb) {
    return self.AppendCallback(Action(cb));
}
// The host count is narrowed to the 32-bit integer that scripts use.
int32_t Sequence_get_Count(Tween::Sequence& self) { return static_cast<int32_t>(self.Count()); }

// ---- Tween.Tweens
TweenPtr Tweens_To(MonoObject* g, MonoObject* s, float end, float d) { return ScriptTo<float>(g, s, end, d); }
TweenPtr Tweens_To_2(MonoObject* g, MonoObject* s, double end, float d) { return ScriptTo<double>(g, s, end, d); }
TweenPtr Tweens_To_3(MonoObject* g, MonoObject* s, int32_t end, float d) { return ScriptTo<int32_t>(g, s, end, d); }
TweenPtr Tweens_To_4(MonoObject* g, MonoObject* s, Engine::Color end, float d) {
    return ScriptTo<Engine::Color>(g, s, end, d);
}
TweenPtr Tweens_To_5(MonoObject* g, MonoObject* s, Engine::Vector2 end, float d) {
    return ScriptTo<Engine::Vector2>(g, s, end, d);
}
TweenPtr Tweens_To_6(MonoObject* g, MonoObject* s, Engine::Vector3 end, float d) {
    return ScriptTo<Engine::Vector3>(g, s, end, d);
}
TweenPtr Tweens_MoveTo(GameObjectPtr go, Engine::Vector3 end, float d) { return Tween::MoveTo(TransformOf(go), end, d); }
TweenPtr Tweens_LocalMoveTo(GameObjectPtr go, Engine::Vector3 end, float d) {
    return Tween::LocalMoveTo(TransformOf(go), end, d);
}
TweenPtr Tweens_ScaleTo(GameObjectPtr go, Engine::Vector3 end, float d) { return Tween::ScaleTo(TransformOf(go), end, d); }
TweenPtr Tweens_RotateTo(GameObjectPtr go, Engine::Vector3 end, float d) { return Tween::RotateTo(TransformOf(go), end, d); }
TweenPtr Tweens_SizeTo(GameObjectPtr go, Engine::Vector2 end, float d) {
    // Size belongs to RectTransform, so the transform is cast down first. An object with another
    // kind of transform, or a null object, passes null to SizeTo.
    return Tween::SizeTo(std::dynamic_pointer_cast<Engine::RectTransform>(TransformOf(go)), end, d);
}
// The object's sprite renderer, else its UI graphic; none without either.
TweenPtr Tweens_ColorTo(GameObjectPtr go, Engine::Color end, float d) {
    // The component lookups below go through go, so null has to leave first.
    if (!go) return nullptr;
    // The order decides for an object that has both components: the sprite renderer is tweened and
    // the graphic keeps its colour.
    if (auto r = go->GetComponent<Engine::SpriteRenderer>()) return Tween::ColorTo(r, end, d);
    if (auto g = go->GetComponent<Engine::Graphic>()) return Tween::ColorTo(g, end, d);
    return nullptr;
}
std::shared_ptr<Tween::Sequence> Tweens_NewSequence() { return Tween::NewSequence(); }
// The tweens of the object; for an engine object also those of its transform.
int32_t Tweens_Kill(std::shared_ptr<Engine::Object> target, bool complete) {
    if (!target) return 0;
    // Tweens are found by the address of their target. Tweens_MoveTo and its siblings hand over
    // the transform, not the game object, so one lookup would miss them. With one tween on the
    // object and two on its transform, the sum returned is 3.
    int32_t n = Tween::TweenManager::Kill(target.get(), complete);
    // The cast fails for a target that is not a game object, such as a transform passed directly,
    // and the first count is then the whole result.
    if (auto* go = dynamic_cast<Engine::GameObject*>(target.get()))
        if (auto t = go->transform()) n += Tween::TweenManager::Kill(t.get(), complete);
    return n;
}
int32_t Tweens_ActiveCount() { return static_cast<int32_t>(Tween::TweenManager::ActiveCount()); }

}  // namespace Vantor::Kandu::IL::Bind
