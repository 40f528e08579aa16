/*
 * Shows picture overlays in the scene and lets the mouse move, resize and delete them. Each
 * picture keeps its position and scale in data; input and file loading change data, and Follow
 * then carries it to the sprite, the border lines, the handles and the click area. One shared
 * router, stepped at most once a frame, picks the picture or handle under a press and sends it the
 * later drag. The file stores half the picture's size in screen pixels, so saving and loading both
 * measure through the main camera. Once installed as the document's factory, pictures also watch
 * the document's list and destroy themselves when they are dropped from it.
 */
#include "tools/mapeditor/PictureOverlay.h"

#include <cmath>

#include "engine/Assets.h"
#include "engine/Camera.h"
#include "engine/Debug.h"
#include "engine/Input.h"
#include "engine/Physics2D.h"
#include "engine/SpriteRenderer.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "game/GameConst.h"
#include "lite/Log.h"
#include "res/ResManager.h"
#include "tools/mapeditor/MapJson.h"
#include "tools/mapeditor/MapManager.h"

namespace Tarvo::Tools::MapEditor {

using Engine::Vector2;
using Engine::Vector3;
using Vantor::Sys::Log;

namespace {

// Holds no ownership: the parent can vanish with its scene, and Parent() then reports null.
std::weak_ptr<Engine::GameObject> gParent;

constexpr const char* kHandleNames[] = {"LU", "UM", "RU", "RM", "RD", "DM", "LD", "LM"};

std::shared_ptr<Engine::Camera> ViewCamera() { return Engine::Camera::main(); }

// Without a camera the world point passes through unchanged, so sizes measured from it are in
// world units instead of pixels.
Vector3 ToScreen(const std::shared_ptr<Engine::Camera>& cam, Vector3 world) {
    return cam ? cam->WorldToScreenPoint(world) : world;
}

// The mouse as a world point on the plane z = 0.
bool MouseWorld(Vector2& out) {
    auto cam = ViewCamera();
    if (!cam) return false;
    Vector2 m = Engine::Input::mousePosition();
    // The distance from the camera to the plane z = 0 for a camera looking along +z: at z = -10
    // the depth is 10.
    float depth = -cam->transform()->position().z;
    Vector3 w = cam->ScreenToWorldPoint(Vector3(m.x, m.y, depth));
    out = Vector2(w.x, w.y);
    return true;
}

// Half the on-screen size (pixels) of a world box of size b centred at p: |w - v| with
// v = screen(p), w = screen(p + b / 2).
Vector2 HalfScreenSize(Vector3 p, Vector2 b) {
    auto cam = ViewCamera();
    Vector3 v = ToScreen(cam, p);
    Vector3 w = ToScreen(cam, p + Vector3(b.x / 2, b.y / 2, 0));
    return Vector2(std::fabs(w.x - v.x), std::fabs(w.y - v.y));
}

// Guards the divisions below: rejects NaN, infinity, negatives and anything up to 0.000001.
bool Measurable(float v) { return std::isfinite(v) && v > 1e-6f; }

void SetBox(const std::shared_ptr<Engine::PolygonCollider2D>& c, Vector2 centre, Vector2 size) {
    if (!c) return;
    float hx = std::fabs(size.x) / 2, hy = std::fabs(size.y) / 2;
    Vector2 pts[] = {{centre.x - hx, centre.y - hy}, {centre.x + hx, centre.y - hy}, {centre.x + hx, centre.y + hy},
                     {centre.x - hx, centre.y + hy}};
    c->SetPoints(pts);
}

// The pointer's target among pictures and handles: found when the left button goes
// down over one (handles first, then the picture created last), dragged on the frames
// after while it is held.
struct MouseRouter {
    // Start values that no real frame matches, so the first Step is never skipped.
    uint64_t frame = ~uint64_t(0);
    double time = -1;
    std::weak_ptr<Engine::Behaviour> target;
    bool taken = false;  // the held left press began on a picture or a handle

    // Called from every picture's Update and from PointerTaken; whichever comes first in a frame
    // does the work and the others return at once. Without this, one press would count as several
    // clicks and one mouse movement would be applied several times.
    void Step() {
        // Once a frame (the clock tells frames of a restarted player apart).
        if (Engine::Time::frameCount() == frame && Engine::Time::time() == time) return;
        frame = Engine::Time::frameCount();
        time = Engine::Time::time();
        auto held = target.lock();
        // Lets go of a target that was destroyed or whose button is up. taken is kept apart from
        // it: after a double click destroys the picture, the press still counts as taken until the
        // button is released.
        if (held && (held->IsDestroyed() || !Engine::Input::GetMouseButton(0))) {
            target.reset();
            held.reset();
        }
        if (!Engine::Input::GetMouseButton(0) && !Engine::Input::GetMouseButtonDown(0)) taken = false;
        if (Engine::Input::GetMouseButtonDown(0)) {
            target.reset();
            taken = false;
            // The hook can claim the press for something else; it then stays untaken, and no drag
            // starts until the next press.
            if (DrawSpriteBorder::IsPressElsewhere && DrawSpriteBorder::IsPressElsewhere()) return;
            auto hit = Find();
            if (!hit) return;
            target = hit;
            taken = true;
            if (auto sp = std::dynamic_pointer_cast<SpritePoint>(hit)) sp->OnMouseDown();
            else if (auto pic = std::dynamic_pointer_cast<DrawSpriteBorder>(hit)) pic->OnMouseDown();
            // The press frame never drags; dragging starts on the next frame, when target is found
            // held.
            return;
        }
        if (held && Engine::Input::GetMouseButton(0)) {
            if (auto sp = std::dynamic_pointer_cast<SpritePoint>(held)) sp->OnMouseDrag();
            else if (auto pic = std::dynamic_pointer_cast<DrawSpriteBorder>(held)) pic->OnMouseDrag();
        }
    }

    // Walks the pictures from newest to oldest. A handle hit returns at once, while a body hit is
    // only remembered, so a handle of an older picture wins over the body of a newer one lying on
    // top of it.
    std::shared_ptr<Engine::Behaviour> Find() const {
        Vector2 world;
        if (!MouseWorld(world)) return nullptr;
        std::shared_ptr<Engine::Behaviour> best;
        auto pics = Pictures::All();
        for (auto it = pics.rbegin(); it != pics.rend(); ++it) {
            auto& pic = *it;
            if (!pic->gameObject()->activeInScene()) continue;
            if (pic->points)
                for (auto& h : pic->points->children()) {
                    auto sp = h->GetComponent<SpritePoint>();
                    if (sp && h->activeInScene() && sp->collider && sp->collider->Contains(world)) return sp;
                }
            if (!best && pic->collider && pic->collider->enabled() && pic->collider->Contains(world)) best = pic;
        }
        return best;
    }
};

MouseRouter& Router() {
    static MouseRouter r;
    return r;
}

}  // namespace

// ---- DrawSpriteBorder

std::shared_ptr<DrawSpriteBorder> DrawSpriteBorder::CreateFromTemplate(const std::string& name) {
    // Builds the root with the children "sprite" and "points". SpritePoint::Start later finds the
    // border through the parent of the sprite's object, so the sprite must stay a direct child of
    // the root.
    auto root = Engine::GameObject::Create(name);
    auto spriteObj = Engine::GameObject::Create("sprite");
    spriteObj->SetParent(root, false);
    spriteObj->AddComponent<Engine::SpriteRenderer>();
    auto pts = Engine::GameObject::Create("points");
    pts->SetParent(root, false);
    for (auto* n : kHandleNames) {
        auto h = Engine::GameObject::Create(n);
        h->SetParent(pts, false);
    }
    auto col = root->AddComponent<Engine::PolygonCollider2D>();
    auto border = root->AddComponent<DrawSpriteBorder>();
    border->sprite = spriteObj->GetComponent<Engine::SpriteRenderer>();
    border->points = pts;
    border->collider = col;
    for (auto& h : pts->children()) {
        auto sp = h->AddComponent<SpritePoint>();
        sp->picture = border->sprite;
        SpritePoint::Placement(h->name(), sp->line, sp->linePos);
        sp->collider = h->AddComponent<Engine::PolygonCollider2D>();
        SetBox(sp->collider, Vector2(0, 0), Vector2(2 * SpritePoint::HandleHalfSize, 2 * SpritePoint::HandleHalfSize));
    }
    return border;
}

// Takes the starting position and scale from the sprite's transform. If the sprite cannot be
// loaded, the picture still exists, but its size is zero and it has no click area.
void DrawSpriteBorder::Init(const std::string& spriteName) {
    data.Name = spriteName;
    auto st = sprite ? sprite->transform() : nullptr;
    data.Pos = st ? st->localPosition() : Vector3();
    data.Scale = st ? st->localScale() : Vector3(1, 1, 1);
    std::shared_ptr<Engine::Sprite> s;
    if (auto& res = Zelk::Tarvo::Game::GameConst::Res) s = res->Load<Engine::Sprite>(spriteName);
    if (!s) Log::Error("Picture sprite not found: " + spriteName);
    if (sprite) sprite->setSprite(s);
    if (!collider) collider = gameObject()->GetComponent<Engine::PolygonCollider2D>();
    Follow();
}

Vector3 DrawSpriteBorder::SpritePosition() const {
    return sprite ? sprite->transform()->position() : transform()->position();
}

// World size from the sprite's pixels: 200 pixels at 100 pixels per unit and a scale of 1.5 make 3
// units. Zero without a sprite or with the renderer disabled; absolute values keep a mirrored
// scale positive.
Vector2 DrawSpriteBorder::BoundsSize() const {
    if (!sprite || !sprite->sprite() || !sprite->enabled()) return Vector2(0, 0);
    auto& s = sprite->sprite();
    Vector3 ls = sprite->transform()->lossyScale();
    float ppu = s->pixelsPerUnit();
    return Vector2(std::fabs(s->rect().width / ppu * ls.x), std::fabs(s->rect().height / ppu * ls.y));
}

// Applies data first, because the position and bounds read next come from the sprite's transform.
void DrawSpriteBorder::Follow() {
    if (sprite) {
        auto st = sprite->transform();
        st->setLocalPosition(data.Pos);
        st->setLocalScale(data.Scale);
    }
    Vector3 p = SpritePosition();
    Vector2 b = BoundsSize();
    Vector3 tl(p.x - b.x / 2, p.y + b.y / 2, 0), tr(p.x + b.x / 2, p.y + b.y / 2, 0);
    Vector3 br(p.x + b.x / 2, p.y - b.y / 2, 0), bl(p.x - b.x / 2, p.y - b.y / 2, 0);
    // Clockwise from the top left: 0 top, 1 right, 2 bottom, 3 left. SpritePoint::Placement names
    // the lines by these indexes, so the order and direction must not change.
    lines = {{{tl, tr}, {tr, br}, {br, bl}, {bl, tl}}};
    if (points)
        for (auto& h : points->children())
            if (auto sp = h->GetComponent<SpritePoint>()) sp->UpdatePointPos();
    // Half a unit is left free on each side, so a 3 x 2 picture gets a 2 x 1 click area. The
    // collider sits on the root while the sprite is shifted by data.Pos, hence the offset.
    colliderSize = Vector2(b.x - 1, b.y - 1);
    colliderOffset = Vector2(data.Pos.x, data.Pos.y);
    // A picture smaller than the margin has no area to click (the handles remain).
    if (colliderSize.x > 0 && colliderSize.y > 0) SetBox(collider, colliderOffset, colliderSize);
    else if (collider) collider->SetPoints({});
}

// Runs the list check only when the document has a picture factory, as its default pictures are
// not scene objects and this one could not be listed. A picture made by the factory must therefore
// be in the document's list before its first Update.
void DrawSpriteBorder::Update() {
    // A picture of the document that the document no longer lists (its map was cleared) goes.
    if (auto* mm = MapManager::instance; mm && mm->pictureFactory) {
        bool listed = false;
        for (auto& p : mm->pictures)
            if (p.get() == static_cast<IMapPicture*>(this)) { listed = true; break; }
        if (!listed) {
            Engine::Object::Destroy(gameObject());
            return;
        }
    }
    Router().Step();
    // The step may just have handled a double click on this very picture.
    if (!IsDestroyed()) Follow();
}

// Counts presses from the first one, whose time is kept in timer. A second press within
// DoubleClickTime destroys the picture; a later one sets the count back to 0, and the press after
// it starts the timer again.
void DrawSpriteBorder::OnMouseDown() {
    double now = Engine::Time::time();
    if (count == 0) timer = now;
    ++count;
    if (count >= 2 && now - timer <= DoubleClickTime) {
        count = 0;
        Engine::Debug::Log("双击Picture操作：销毁该物体");
        Engine::Object::Destroy(gameObject());
        return;
    }
    if (now - timer > DoubleClickTime) count = 0;
}

// The picture stands still while the pointer is over a map cell, so painting on the map does not
// drag it along. IsOverCell, when set, replaces the document's own test. If there is no camera to
// locate the mouse, the movement is applied without the test.
void DrawSpriteBorder::OnMouseDrag() {
    Vector2 world;
    if (MouseWorld(world)) {
        bool overCell = false;
        if (IsOverCell) overCell = IsOverCell(world);
        else if (auto* mm = MapManager::instance) overCell = mm->PickGrid(world) != nullptr;
        if (overCell) return;
    }
    data.Pos.x += Engine::Input::GetAxis("Mouse X") * dragSpeed;
    data.Pos.y += Engine::Input::GetAxis("Mouse Y") * dragSpeed;
}

// Width and height are half sizes in pixels under the current camera, so the same picture gives
// other numbers at another zoom. JSON has no NaN or infinity, so such a value is written as 0.
nlohmann::ordered_json DrawSpriteBorder::ToJson() const {
    Vector2 half = HalfScreenSize(SpritePosition(), BoundsSize());
    nlohmann::ordered_json j;
    j["Name"] = data.Name;
    j["PicturePosX"] = static_cast<double>(data.Pos.x);
    j["PicturePosY"] = static_cast<double>(data.Pos.y);
    j["PictureWidth"] = static_cast<double>(std::isfinite(half.x) ? half.x : 0.0f);
    j["PictureHeight"] = static_cast<double>(std::isfinite(half.y) ? half.y : 0.0f);
    return j;
}

// Reverses ToJson by dividing the stored half size by the half size measured now. With a template
// scale of 1, a measured 100 pixels and a stored 150 give a scale of 1.5. The measurement must
// come before data.Pos and data.Scale are replaced, and each axis that cannot be measured keeps
// its template scale.
void DrawSpriteBorder::InitJson(const nlohmann::json& json) {
    data.Name = MapJson::GetString(json, "Name");
    // Measured for the picture as created: the template's scale at the current zoom.
    if (sprite) sprite->transform()->setLocalScale(data.Scale);
    Vector2 half = HalfScreenSize(SpritePosition(), BoundsSize());
    data.Pos = Vector3(MapJson::GetFloat(json, "PicturePosX"), MapJson::GetFloat(json, "PicturePosY"), 0);
    float width = MapJson::GetFloat(json, "PictureWidth"), height = MapJson::GetFloat(json, "PictureHeight");
    Vector3 s = data.Scale;
    if (Measurable(half.x) && Measurable(width)) s.x = width / half.x;
    else Log::Error("Picture " + data.Name + ": its width cannot be measured or is not positive; the template's width is kept");
    if (Measurable(half.y) && Measurable(height)) s.y = height / half.y;
    else Log::Error("Picture " + data.Name + ": its height cannot be measured or is not positive; the template's height is kept");
    data.Scale = Vector3(s.x, s.y, 1);
    Follow();
}

// ---- SpritePoint

bool SpritePoint::Placement(const std::string& name, int32_t& line, LinePos& pos) {
    struct P { const char* n; int32_t line; LinePos pos; };
    static const P table[] = {{"LU", 0, LinePos::Start}, {"UM", 0, LinePos::Middle}, {"RU", 0, LinePos::End},
                              {"RM", 1, LinePos::Middle}, {"RD", 1, LinePos::End},  {"DM", 2, LinePos::Middle},
                              {"LD", 2, LinePos::End},   {"LM", 3, LinePos::Middle}};
    for (auto& p : table)
        if (name == p.n) {
            line = p.line;
            pos = p.pos;
            return true;
        }
    return false;
}

void SpritePoint::UpdatePointPos() {
    auto b = pictureBorder.lock();
    // The border is unknown until Start has run, so earlier calls from Follow leave the handle
    // where it is.
    if (!b) return;
    // The mask keeps the index within the four lines.
    auto& l = b->lines[static_cast<size_t>(line & 3)];
    Vector3 p = linePos == LinePos::Start ? l[0] : linePos == LinePos::End ? l[1] : (l[0] + l[1]) * 0.5f;
    transform()->setPosition(p);
}

void SpritePoint::Start() {
    if (picture)
        if (auto parent = picture->gameObject()->parent()) pictureBorder = parent->GetComponent<DrawSpriteBorder>();
    Measure();
}

// Records the picture's full size in pixels and in world units, which OnMouseDrag uses to turn
// mouse movement into scale and position. Centre minus top left corner is half the size, hence the
// factor 2; y is turned round because the corner lies above the centre. When the border is missing
// measured_ stays false, so the next drag tries again.
void SpritePoint::Measure() {
    auto b = pictureBorder.lock();
    if (!b) return;
    Vector3 p = b->SpritePosition();
    Vector2 size = b->BoundsSize();
    auto cam = ViewCamera();
    Vector3 centre = ToScreen(cam, p);
    Vector3 corner = ToScreen(cam, Vector3(p.x - size.x / 2, p.y + size.y / 2, 0));
    pictureSize = Vector2(2 * (centre.x - corner.x), 2 * (corner.y - centre.y));
    pictureBoundSize = size;
    measured_ = true;
}

void SpritePoint::OnMouseDown() {
    Vector2 m = Engine::Input::mousePosition();
    // Despite its name, the last mouse position: set at the press and again after each drag step,
    // so every step sees only the movement since the one before.
    dragDis = Vector3(m.x, m.y, 0);
}

// Resizes from the grabbed side while the opposite side stays in place. For a picture measured at
// scale 1 as 200 pixels and 4 units wide, pulling "RM" 50 pixels to the right gives dx = 0.25 and
// cx = -0.5: the scale becomes 1.25, the width 5 units, and the centre moves right by 0.5, so the
// left edge does not move.
void SpritePoint::OnMouseDrag() {
    auto b = pictureBorder.lock();
    if (!b) return;
    if (!measured_) Measure();
    Vector2 m = Engine::Input::mousePosition();
    // A picture of no size on screen cannot be resized by the mouse on that axis (the
    // ratio would be infinite and end in the file as a non-number).
    float dx = Measurable(std::fabs(pictureSize.x)) ? (m.x - dragDis.x) / pictureSize.x : 0.0f;
    float dy = Measurable(std::fabs(pictureSize.y)) ? (m.y - dragDis.y) / pictureSize.y : 0.0f;
    float cx = -0.5f * dx * pictureBoundSize.x, cy = -0.5f * dy * pictureBoundSize.y;
    auto& d = b->data;
    const std::string& n = name();
    // A corner belongs to two groups and changes both axes; "LU" is left and top. On the left and
    // bottom the scale sign flips, since moving outward there is a negative mouse movement.
    bool left = n == "LU" || n == "LM" || n == "LD";
    bool right = n == "RU" || n == "RM" || n == "RD";
    bool top = n == "LU" || n == "UM" || n == "RU";
    bool bottom = n == "LD" || n == "DM" || n == "RD";
    if (left) { d.Scale.x -= dx; d.Pos.x -= cx; }
    if (right) { d.Scale.x += dx; d.Pos.x -= cx; }
    if (top) { d.Scale.y += dy; d.Pos.y -= cy; }
    if (bottom) { d.Scale.y -= dy; d.Pos.y -= cy; }
    dragDis = Vector3(m.x, m.y, 0);
}

// ---- Pictures

std::shared_ptr<Engine::GameObject> Pictures::Parent() {
    auto p = gParent.lock();
    return p && !p->IsDestroyed() ? p : nullptr;
}

std::shared_ptr<Engine::GameObject> Pictures::EnsureParent() {
    if (auto p = Parent()) return p;
    auto p = Engine::GameObject::Create("Pictures");
    gParent = p;
    return p;
}

// The parent is attached before Init, as measuring uses world position and scale, and Init comes
// before InitJson, which needs the sprite and the template scale. The new picture is not added to
// the document's list here.
std::shared_ptr<DrawSpriteBorder> Pictures::CreatePicture(const std::string& pictureName, const nlohmann::json* json) {
    auto parent = EnsureParent();
    auto pic = DrawSpriteBorder::CreateFromTemplate(pictureName);
    pic->gameObject()->SetParent(parent, false);
    pic->Init(pictureName);
    if (json) pic->InitJson(*json);
    return pic;
}

void Pictures::ClearAllPicture() {
    auto p = Parent();
    if (!p) return;
    // A copy, because destroying the children changes the parent's own list. The parent object
    // itself stays for later pictures.
    auto kids = p->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) Engine::Object::DestroyImmediate(*it);
}

// Keeps the child order, which is the order of creation; the router reads it backwards to reach
// the newest first, and ToJson writes it forwards.
std::vector<std::shared_ptr<DrawSpriteBorder>> Pictures::All() {
    std::vector<std::shared_ptr<DrawSpriteBorder>> out;
    if (auto p = Parent())
        for (auto& c : p->children())
            if (auto b = c->GetComponent<DrawSpriteBorder>(); b && !c->IsDestroyed()) out.push_back(b);
    return out;
}

nlohmann::ordered_json Pictures::ToJson() {
    auto arr = nlohmann::ordered_json::array();
    for (auto& p : All()) arr.push_back(p->ToJson());
    return arr;
}

void Pictures::SetVisible(bool visible) {
    if (auto p = Parent()) p->SetActiveFlag(visible);
}

// Steps the router first, so the answer holds for the current frame even when the caller runs
// before the pictures' Update.
bool Pictures::PointerTaken() {
    Router().Step();
    return Router().taken;
}

// Only forgets the parent; its objects are not destroyed, and the next picture creates a new
// parent.
void Pictures::Reset() { gParent.reset(); }

// From here on the document's pictures are live scene objects, and setting the factory also
// switches on the list check in DrawSpriteBorder::Update.
void Pictures::Install(MapManager& map) {
    map.pictureFactory = [](const std::string& name, const nlohmann::json* json) -> std::shared_ptr<IMapPicture> {
        return CreatePicture(name, json);
    };
}

}  // namespace Tarvo::Tools::MapEditor
