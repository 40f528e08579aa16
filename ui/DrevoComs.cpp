/*
 * Keeps logical position, size and angle apart from the engine element and writes them out through
 * the area, so they can be set before the element exists and applied again later. OnInit fetches
 * the entity's GameObjectCom, Init then puts the element under a canvas, and SetParent may move it
 * under another element. The move component drives Pos with one tween at a time and reports start
 * and end as entity messages; pointer events reach the same entity through a behaviour attached to
 * its object.
 */
#include "ui/DrevoComs.h"

#include "core/KanduExtension.h"
#include "engine/Transform.h"
#include "lite/Log.h"

namespace Vantor::Kandu::UI {

using Engine::Vector2;
using Sys::Log;

const ComType& DrevoObjectCom::Type() {
    static const ComType& t = ComType::Register<DrevoObjectCom>("Vantor.Kandu.UI.DrevoObjectCom", nullptr);
    return t;
}
const ComType& DrevoImageCom::Type() {
    static const ComType& t = ComType::Register<DrevoImageCom>("Vantor.Kandu.UI.DrevoImageCom", &DrevoObjectCom::Type());
    return t;
}
const ComType& DrevoObjMoveCom::Type() {
    static const ComType& t = ComType::Register<DrevoObjMoveCom>("Vantor.Kandu.UI.DrevoObjMoveCom", nullptr);
    return t;
}
const ComType& DrevoEventCom::Type() {
    static const ComType& t = ComType::Register<DrevoEventCom>("Vantor.Kandu.UI.DrevoEventCom", nullptr);
    return t;
}
namespace {
// Calls each Type() during static start-up, so registration does not wait for a first use. The
// image type's own call reaches its base type first, whatever the order here.
[[maybe_unused]] const bool kRegistered =
    (DrevoObjectCom::Type(), DrevoImageCom::Type(), DrevoObjMoveCom::Type(), DrevoEventCom::Type(), true);

std::shared_ptr<Engine::RectTransform> RectOf(const std::shared_ptr<Entity::Com::GameObjectCom>& g) {
    return g ? g->RectTransform() : nullptr;
}
}  // namespace

// ---------------------------------------------------------------- DrevoObjectCom

void DrevoObjectCom::OnInit(const std::shared_ptr<GameEntity>& e) {
    entity = e;
    goCom = e->GetOrNewCom<Entity::Com::GameObjectCom>();
    rt = RectOf(goCom);
}

void DrevoObjectCom::Init(const std::shared_ptr<Engine::Canvas>& c, const std::shared_ptr<IUIArea>& a) {
    auto go = GO();
    if (!Engine::IsAlive(c) || !Engine::IsAlive(go)) {
        // Without a canvas (or an element) there is nothing to attach to.
        Log::Error("DrevoObjectCom.Init needs a canvas and an element");
        return;
    }
    canvas = c;
    area = a;
    auto cgo = c->gameObject();
    go->transform()->setPosition(cgo->transform()->position());
    goCom->SetParent(cgo);
    go->setLayer(cgo->layer());
    rt = RectOf(goCom);
    go->transform()->setLocalScale({1, 1, 1});
    // Comes last because ApplyPos needs the canvas, the area, the new parent and rt. Size and
    // angle are not written here; they reach the element through their setters or Refresh.
    Pos({0, 0});
}

void DrevoObjectCom::OnDestroy() {
    parent.reset();
    entity.reset();
    goCom.reset();
    // The element goes with the entity's engine object: nothing writes into it any more.
    rt.reset();
    canvas.reset();
}

void DrevoObjectCom::Pos(Vector2 v) {
    uiPos = v;
    ApplyPos();
}

void DrevoObjectCom::Size(Vector2 v) {
    uiSize = v;
    ApplySize();
}

void DrevoObjectCom::Angel(float v) {
    angle = v;
    ApplyAngle();
}

void DrevoObjectCom::ApplyPos() {
    if (!Engine::IsAlive(rt)) return;
    Vector2 p = uiPos;
    if (area) {
        // A direct child of the canvas needs the origin shift, while a nested element is placed
        // relative to its parent. With an area that only shifts by (10, 20), a logical (5, 5)
        // becomes (15, 25) under the canvas and stays (5, 5) under another element.
        bool underCanvas = canvas && rt->parent() == canvas->transform();
        p = underCanvas ? area->RealPos(uiPos) : area->RealOffset(uiPos);
    }
    rt->setAnchoredPos(p);
}

void DrevoObjectCom::ApplySize() {
    if (!Engine::IsAlive(rt)) return;
    rt->setSize(area ? area->RealSize(uiSize) : uiSize);
}

void DrevoObjectCom::ApplyAngle() {
    if (!Engine::IsAlive(rt)) return;
    rt->setEulerAngles({0, 0, angle});
}

void DrevoObjectCom::SetParent(const std::shared_ptr<DrevoObjectCom>& obj) {
    if (!obj) {
        Log::Error("Parent cannot is empty");
        return;
    }
    // With no object on either side nothing changes, and the old parent is kept.
    if (!goCom || !obj->GO()) return;
    parent = obj;
    goCom->SetParent(obj->GO());
    // Needed because the parent decides between RealPos and RealOffset, so the same logical
    // position may now map elsewhere.
    Refresh();
}

void DrevoObjectCom::Refresh() {
    ApplyPos();
    ApplySize();
    ApplyAngle();
}

// ---------------------------------------------------------------- DrevoImageCom

void DrevoImageCom::OnInit(const std::shared_ptr<GameEntity>& e) {
    DrevoObjectCom::OnInit(e);
    if (goCom && goCom->GO()) imgCom = KanduExtension::GetOrNewComponent<Engine::Image>(goCom->GO());
}

void DrevoImageCom::Init(const std::shared_ptr<Engine::Sprite>& img, const std::shared_ptr<Engine::Canvas>& c,
                         const std::shared_ptr<IUIArea>& a) {
    DrevoObjectCom::Init(c, a);
    Img(img);
}

void DrevoImageCom::Img(const std::shared_ptr<Engine::Sprite>& sprite) {
    if (!imgCom) return;
    imgCom->setSprite(sprite);
    if (sprite) {
        auto r = sprite->textureRect();
        Size({r.width, r.height});
    } else {
        Size({1, 1});
    }
}

void DrevoImageCom::OnDestroy() {
    imgCom.reset();
    DrevoObjectCom::OnDestroy();
}

// ---------------------------------------------------------------- DrevoObjMoveCom

void DrevoObjMoveCom::OnInit(const std::shared_ptr<GameEntity>& e) { entity = e; }

void DrevoObjMoveCom::OnDestroy() {
    Stop();
    entity.reset();
}

void DrevoObjMoveCom::MoveTo(Vector2 pos, float time, std::function<void()> callback, Tween::Ease ease) {
    if (!entity) return;
    auto obj = entity->GetCom<DrevoObjectCom>();
    if (!obj) return;
    moveTo(obj, pos, time, std::move(callback), ease);
}

void DrevoObjMoveCom::MoveToWithSpeed(Vector2 pos, float speed, std::function<void()> callback, Tween::Ease ease) {
    if (!entity) return;
    auto obj = entity->GetCom<DrevoObjectCom>();
    if (!obj) return;
    // Written as a negation so that NaN is refused too.
    if (!(speed > 0)) {
        Log::Error("Move speed must be above 0 : " + std::to_string(speed));
        return;
    }
    // From (0, 0) to (300, 400) at speed 250 the distance is 500, so the move takes 2 seconds.
    moveTo(obj, pos, Vector2::Distance(obj->Pos(), pos) / speed, std::move(callback), ease);
}

void DrevoObjMoveCom::Stop() {
    if (!handler) return;
    // The member is cleared before Kill, so code that Kill runs finds no move in progress.
    auto h = std::move(handler);
    handler.reset();
    h->Kill(false);
}

void DrevoObjMoveCom::moveTo(const std::shared_ptr<DrevoObjectCom>& obj, Vector2 pos, float time,
                             std::function<void()> callback, Tween::Ease ease) {
    Stop();
    Vector2 start = obj->Pos();
    if (entity) entity->SendMsg(MSG_MoveStart, "start", start, "end", pos);
    // Weak pointers, since the component holds the tween through handler and the tween holds these
    // lambdas: strong ones would form a cycle and keep both alive.
    std::weak_ptr<DrevoObjectCom> wobj = obj;
    std::weak_ptr<DrevoObjMoveCom> self = shared_from_this();
    auto t = Tween::To([wobj]() { auto o = wobj.lock(); return o ? o->Pos() : Vector2(); },
                       [wobj](Vector2 v) { if (auto o = wobj.lock()) o->Pos(v); }, pos, time);
    t->SetEase(ease);
    if (auto go = obj->GO()) t->SetTarget(go);
    t->OnComplete([self, start, pos, callback = std::move(callback)]() {
        auto me = self.lock();
        if (!me) return;
        // Cleared before the message and the callback, so either may start a new move without its
        // handler being wiped afterwards.
        me->handler.reset();
        if (me->entity) me->entity->SendMsg(MSG_MoveEnd, "start", start, "end", pos);
        if (callback) callback();
    });
    handler = t;
}

// ---------------------------------------------------------------- events

void ClickEventProvider::OnPointerClick(const Engine::PointerEventData& e) {
    if (Entity) Entity->SendMsg(DrevoEventCom::MSG_Click, "event", e);
}
void ClickEventProvider::OnPointerDown(const Engine::PointerEventData& e) {
    if (Entity) Entity->SendMsg(DrevoEventCom::MSG_Down, "event", e);
}
void ClickEventProvider::OnPointerUp(const Engine::PointerEventData& e) {
    if (Entity) Entity->SendMsg(DrevoEventCom::MSG_Up, "event", e);
}

void DrevoEventCom::OnInit(const std::shared_ptr<GameEntity>& e) {
    entity = e;
    auto g = e->GetOrNewCom<Entity::Com::GameObjectCom>();
    if (!g || !g->GO()) return;
    // A repeated OnInit reuses the provider on the object and points it at the newer entity.
    auto p = KanduExtension::GetOrNewComponent<ClickEventProvider>(g->GO());
    if (p) p->Entity = e;
}

}  // namespace Vantor::Kandu::UI
