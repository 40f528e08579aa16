/*
 * Turns pointer events into a joystick direction and moves two child images to match. Start finds
 * the canvas and Init builds the images; until both exist, presses are ignored. Press opens a run,
 * OnDrag feeds MovePoint, and Release closes it, with pressPos tying later events to the press
 * that began the run. The angle doubles as state: NaN means no direction is being reported, which
 * lets StopJoy send its event once per stretch of directions.
 */
#include "ui/JoystickCom.h"

#include <algorithm>

#include "core/KanduExtension.h"
#include "core/UIUtils.h"
#include "engine/Transform.h"

namespace Vantor::Kandu::UI::Joy {

using Engine::Vector2;

namespace {
// Null for a dead object or one without a rectangle transform; callers that use the result
// directly test for it.
std::shared_ptr<Engine::RectTransform> RectOf(const std::shared_ptr<Engine::GameObject>& go) {
    if (!Engine::IsAlive(go)) return nullptr;
    auto& t = go->transform();
    return t->IsRect() ? std::static_pointer_cast<Engine::RectTransform>(t) : nullptr;
}

// Idle shows the default sprite when there is one; otherwise an image keeps its sprite
// and one without gets the normal sprite.
void ChooseSprite(const std::shared_ptr<Engine::GameObject>& go, const std::shared_ptr<Engine::Sprite>& normal,
                  const std::shared_ptr<Engine::Sprite>& def, bool inUse) {
    auto img = KanduExtension::GetOrNewComponent<Engine::Image>(go);
    if (!img) return;
    if (def) img->setSprite(inUse ? normal : def);
    else if (!img->sprite()) img->setSprite(normal);
}
}  // namespace

void JoystickCom::Start() {
    canvas = Engine::NearestCanvas(gameObject().get());
    if (canvas) Init();
}

void JoystickCom::Init() {
    auto go = gameObject();
    if (!Engine::IsAlive(go)) return;
    // The names come from the object's own name, which is how a second run finds the images of the
    // first.
    const std::string bgName = go->name() + ":JoyBg", ptName = go->name() + ":JoyPoint";
    imgJoyBg.reset();
    imgJoyPoint.reset();
    // Iterates over a copy, because detaching a child alters the parent's list.
    auto children = go->children();
    for (auto& c : children) {
        if (!imgJoyBg && c->name() == bgName) imgJoyBg = c;
        else if (!imgJoyPoint && c->name() == ptName) imgJoyPoint = c;
        else {
            // Any other child goes, including a second one with a matching name, so this object
            // can't hold children of its own.
            c->SetParent(nullptr);
            Engine::Object::DestroyImmediate(c);
        }
    }
    auto make = [&](GameObjectPtr& slot, const std::string& name) {
        if (Engine::IsAlive(slot)) return;
        slot = Engine::GameObject::Create(name);
        slot->SetParent(go, false);
        slot->transform()->setLocalScale({1, 1, 1});
    };
    make(imgJoyBg, bgName);
    make(imgJoyPoint, ptName);
    struct Part {
        GameObjectPtr go;
        std::shared_ptr<Engine::Sprite> normal, def;
        int32_t size;
    };
    for (auto& p : {Part{imgJoyBg, BgImage, DefaultBgImage, BgSize}, Part{imgJoyPoint, PointImage, DefaultPointImage, PointSize}}) {
        ChooseSprite(p.go, p.normal, p.def, false);
        p.go->SetActiveFlag(AlwaysShow);
        if (auto rt = RectOf(p.go)) {
            rt->setAnchoredPos(InitialPos);
            rt->setSize({float(p.size), float(p.size)});
        }
    }
}

void JoystickCom::OnDestory() {
    if (imgJoyBg) Engine::Object::Destroy(imgJoyBg);
    if (imgJoyPoint) Engine::Object::Destroy(imgJoyPoint);
    // With the slots empty, Press and Show return early if events still arrive.
    imgJoyBg.reset();
    imgJoyPoint.reset();
    JoystickEvent.Clear();
    JoystickStopEvent.Clear();
    canvas.reset();
}

// The limit is on the squared distance, so positions within about 0.00001 count as the same press.
bool JoystickCom::SamePress(Vector2 p) const { return (p - pressPos).sqrMagnitude() < 1e-10f; }

Vector2 JoystickCom::ToLocal(Vector2 screen) const {
    return Utils::UIUtils::ScreenPosToUIPos(canvas, screen, RectOf(gameObject()));
}

void JoystickCom::Show(bool inUse) {
    if (!imgJoyBg || !imgJoyPoint) return;
    ChooseSprite(imgJoyBg, BgImage, DefaultBgImage, inUse);
    ChooseSprite(imgJoyPoint, PointImage, DefaultPointImage, inUse);
    imgJoyBg->SetActiveFlag(inUse || AlwaysShow);
    imgJoyPoint->SetActiveFlag(inUse || AlwaysShow);
}

void JoystickCom::Press(const Engine::PointerEventData& e) {
    // Pointer-down and begin-drag both lead here; the second call for one press must not restart
    // it. A press from elsewhere takes over, and drags of the earlier one no longer match.
    if (SamePress(e.pressPosition)) return;
    if (!imgJoyBg || !imgJoyPoint) return;
    running = true;
    angle = std::numeric_limits<float>::quiet_NaN();
    pressPos = e.pressPosition;
    Vector2 p = ToLocal(e.position);
    Show(true);
    // A movable background is centred under the finger, so the distance starts at 0 and a
    // direction needs a drag. With FixedBg the press itself may already give one.
    if (!FixedBg)
        if (auto rt = RectOf(imgJoyBg)) rt->setAnchoredPos(p);
    MovePoint(p);
}

void JoystickCom::OnDrag(const Engine::PointerEventData& e) {
    if (!running || !SamePress(e.pressPosition)) return;
    MovePoint(ToLocal(e.position));
}

void JoystickCom::Release(const Engine::PointerEventData& e, bool pointerUp) {
    // A pointer-up at or beyond the left or bottom screen edge is ignored; end-drag skips this
    // test and can still finish the press.
    if (pointerUp && (e.position.x <= 0 || e.position.y <= 0)) return;
    // Pointer-up and end-drag may both arrive for one press; the first clears running and the
    // second stops here.
    if (!running || !SamePress(e.pressPosition)) return;
    running = false;
    // Back to the idle value, so a new press on the very same spot is accepted.
    pressPos = {-1, -1};
    Show(false);
    StopJoy();
}

void JoystickCom::MovePoint(Vector2 p) {
    auto bg = RectOf(imgJoyBg), pt = RectOf(imgJoyPoint);
    if (!bg || !pt) return;
    Vector2 c = bg->anchoredPos();
    float d = Vector2::Distance(c, p);
    if (d > float(MinDis)) {
        angle = std::atan2(p.y - c.y, p.x - c.x);
        // Only the point is limited to MaxDis; the finger may go farther. With the centre at (0,
        // 0), MaxDis 100 and the finger at (300, 400), d is 500 and the point lands at (60, 80).
        float r = std::min(d, float(MaxDis));
        pt->setAnchoredPos(c + Vector2(std::cos(angle), std::sin(angle)) * r);
        JoystickEvent.Send(gameObject(), angle);
    } else {
        StopJoy();
    }
}

void JoystickCom::StopJoy() {
    if (std::isnan(angle)) return;
    // Cleared before the event goes out, so a listener that reads Angle() already gets NaN.
    angle = std::numeric_limits<float>::quiet_NaN();
    if (auto bg = RectOf(imgJoyBg)) bg->setAnchoredPos(InitialPos);
    // Has to follow the background's move, since the point copies its new position.
    if (imgJoyBg && imgJoyPoint) imgJoyPoint->transform()->setPosition(imgJoyBg->transform()->position());
    JoystickStopEvent.Send(gameObject());
}

}  // namespace Vantor::Kandu::UI::Joy
