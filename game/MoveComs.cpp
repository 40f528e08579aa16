/*
 * Moves an entity's object by tween and scales it by combined factors. The other move calls end in
 * the Vector3 MoveTo, which keeps its tween in handler; a set handler is taken to mean that a move
 * is running. On completion the callback runs at once, while the end message waits for the next
 * frame. Before OnInit the move calls do nothing.
 */
#include "game/MoveComs.h"

#include "core/VantorEngine.h"
#include "engine/Transform.h"
#include "lite/Log.h"

namespace Zelk::Tarvo::Com {

using Engine::Vector2;
using Engine::Vector3;
using Vantor::Kandu::Entity::Com::GameObjectCom;
using Vantor::Sys::Log;

const ComType& MoveCom::Type() {
    static const ComType& t = ComType::Register<MoveCom>("Zelk.Tarvo.Com.MoveCom", nullptr);
    return t;
}
const ComType& ScaleObjectCom::Type() {
    static const ComType& t = ComType::Register<ScaleObjectCom>("Zelk.Tarvo.Com.ScaleObjectCom", nullptr);
    return t;
}
namespace {
// The comma expression calls both Type functions during static initialisation, so registration
// does not wait for a first use.
[[maybe_unused]] const bool kRegistered = (MoveCom::Type(), ScaleObjectCom::Type(), true);
}

// ---------------------------------------------------------------- MoveCom

void MoveCom::OnInit(const std::shared_ptr<GameEntity>& e) {
    entity = e;
    goCom = e->GetOrNewCom<GameObjectCom>();
}

void MoveCom::OnDestroy() {
    if (handler) {
        auto h = std::move(handler);
        handler.reset();
        h->Kill(false);
    }
    entity.reset();
    goCom.reset();
}

void MoveCom::MoveTo(Vector3 pos, float time, std::function<void()> callback, Tween::Ease ease) {
    if (!entity || !goCom || !goCom->GO()) return;
    Vector3 start = goCom->Pos();
    if (handler) {
        // Replaced: the old move's callback and end message never come.
        auto h = std::move(handler);
        handler.reset();
        h->Kill(false);
    } else {
        // Sent only when no move was running, so a move redirected midway does not announce a
        // second start; its end message carries the start of the last leg.
        entity->SendMsg(MSG_MoveStart, "start", start, "end", pos);
    }
    auto t = Tween::MoveTo(goCom->Transform(), pos, time);
    if (!t) return;
    t->SetEase(ease);
    // Weak because the component holds the tween and the tween holds this lambda; a shared pointer
    // would close a cycle.
    std::weak_ptr<MoveCom> self = weak_from_this();
    t->OnComplete([self, start, pos, callback = std::move(callback)]() {
        if (auto me = self.lock()) me->Completed(start, pos, callback);
    });
    handler = t;
}

void MoveCom::Completed(Vector3 start, Vector3 end, const std::function<void()>& callback) {
    // Cleared before the callback, so that a move started there counts as new and sends its own
    // start message.
    handler.reset();
    if (callback) {
        try {
            callback();
        } catch (...) {
            Log::ErrorCurrent("Move callback error");
        }
    }
    // The step holds the component weakly: a component gone by then sends nothing.
    std::weak_ptr<MoveCom> self = weak_from_this();
    Vantor::Kandu::Core::VantorEngine::NextFrameInvoke([self, start, end]() {
        auto me = self.lock();
        // A handler set by now means another move has begun since, so this end message is dropped.
        if (!me || me->handler || !me->entity) return;
        me->entity->SendMsg(MSG_MoveEnd, "start", start, "end", end);
    });
}

void MoveCom::MoveTo(Vector2 pos, float time, std::function<void()> callback, Tween::Ease ease) {
    if (!goCom || !goCom->GO()) return;
    MoveTo(Vector3(pos, goCom->PosZ()), time, std::move(callback), ease);
}

void MoveCom::MoveToWithSpeed(Vector2 pos, float speed, std::function<void()> callback, Tween::Ease ease) {
    if (!goCom || !goCom->GO()) return;
    // The negated test refuses NaN as well. A distance of 10 at speed 4 gives a time of 2.5.
    if (!(speed > 0)) {
        Log::Error("Move speed must be above 0 : " + std::to_string(speed));
        return;
    }
    MoveTo(pos, Vector2::Distance(goCom->PosXY(), pos) / speed, std::move(callback), ease);
}

void MoveCom::MoveToWithSpeed(Vector3 pos, float speed, std::function<void()> callback, Tween::Ease ease) {
    if (!goCom || !goCom->GO()) return;
    if (!(speed > 0)) {
        Log::Error("Move speed must be above 0 : " + std::to_string(speed));
        return;
    }
    MoveTo(pos, Vector3::Distance(goCom->Pos(), pos) / speed, std::move(callback), ease);
}

void MoveCom::Stop() {
    if (handler) handler->Kill(true);
}

// ---------------------------------------------------------------- ScaleObjectCom

void ScaleObjectCom::OnInit(const std::shared_ptr<GameEntity>& e) {
    entity = e;
    if (!obj) {
        if (auto g = e->GetOrNewCom<GameObjectCom>()) obj = g->GO();
    }
}

void ScaleObjectCom::OnDestroy() {
    obj.reset();
    entity.reset();
}

void ScaleObjectCom::SetFixedScale(Vector3 v) {
    fixedScale = v;
    Apply();
}
void ScaleObjectCom::SetLevelScale(float v) {
    levelScale = v;
    Apply();
}
void ScaleObjectCom::SetEffectScale(float v) {
    effectScale = v;
    Apply();
}
void ScaleObjectCom::SetActScale(float v) {
    actScale = v;
    Apply();
}

// Setters store their factor even without a live object; it takes effect at the next setter call
// that finds one. Fixed scale (1, 2, 1) with factors 2, 0.5 and 3 gives k = 3 and a local scale of
// (3, 6, 3).
void ScaleObjectCom::Apply() {
    if (!Engine::IsAlive(obj)) return;
    float k = levelScale * effectScale * actScale;
    obj->transform()->setLocalScale({fixedScale.x * k, fixedScale.y * k, fixedScale.z * k});
}

}  // namespace Zelk::Tarvo::Com
