/*
 * Keeps three things in step: the range stored here, the open map's cameraRange, and the editor
 * camera held inside that range. Changes made here go through SetCameraMoveSize, which checks the
 * range, stores it and writes it to the MapManager, noting the written value in synced_.
 * SyncFromMap compares against that note, so it can tell a range that came with the document from
 * its own write. Update takes the document's range first, then redraws and clamps, and reads the
 * mouse last. The CameraPoint handles read the corners from the current manager and send a dragged
 * corner back through SetCameraMoveSize.
 */
#include "tools/mapeditor/CameraManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "lite/Log.h"
#include "tools/mapeditor/MapManager.h"

namespace Tarvo::Tools::MapEditor {

using Engine::Vector2;
using Engine::Vector3;
using Vantor::Sys::Log;

namespace {
// Weak, so this global does not keep a component alive after its owner lets it go.
std::weak_ptr<CameraManager> gInstance;

std::string Num(float v) { return std::to_string(v); }
}  // namespace

std::shared_ptr<CameraManager> CameraManager::instance() {
    // A destroyed component can still be held by a shared pointer elsewhere, so a successful lock
    // alone is not enough.
    auto p = gInstance.lock();
    return p && !p->IsDestroyed() ? p : nullptr;
}

void CameraManager::Awake() {
    gInstance = std::static_pointer_cast<CameraManager>(shared_from_this());
    if (!mainCamera) mainCamera = Engine::Camera::main();
    // The four corner marks are the object's first children; make those that are missing.
    auto go = gameObject();
    static const char* kNames[] = {"corner_lu", "corner_ru", "corner_rd", "corner_ld"};
    // Starts at the number of children already there: with two, only corner_rd and corner_ld are
    // made. Existing children must therefore already stand in kNames order.
    for (size_t i = go->children().size(); i < 4; ++i) {
        auto c = Engine::GameObject::Create(kNames[i]);
        c->SetParent(go, false);
    }
    DrawOutline();
}

void CameraManager::OnDestroy() {
    // A later Awake may have put another component in gInstance; that one must stay registered.
    if (gInstance.lock().get() == this) gInstance.reset();
}

std::shared_ptr<Engine::GameObject> CameraManager::Corner(int index) const {
    auto go = gameObject();
    if (!go || index < 0 || index >= static_cast<int>(go->children().size())) return nullptr;
    return go->children()[static_cast<size_t>(index)];
}

// The centre goes to the map even without a camera. It is not clamped here, so the map keeps the
// given values when LimitCamera later pulls the camera back.
void CameraManager::SetCameraPos(float x, float y) {
    if (auto* mm = MapManager::instance) {
        mm->mapData.CenterX = x;
        mm->mapData.CenterY = y;
    }
    if (!mainCamera) return;
    auto t = mainCamera->transform();
    t->setPosition(Vector3(x, y, t->position().z));
}

void CameraManager::SetMovePos(float maxX, float maxY, float minX, float minY) {
    SetCameraMoveSize(minX, minY, maxX, maxY);
}

void CameraManager::SetCameraMoveSize(float minX, float minY, float maxX, float maxY) {
    // Must come before the order test: comparisons with NaN are false, so the swap below would let
    // one through.
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY)) {
        Log::Error("Camera range is not a number: (" + Num(minX) + ", " + Num(minY) + ") to (" + Num(maxX) + ", " +
                   Num(maxY) + "); the range stays as it was");
        return;
    }
    if (minX > maxX || minY > maxY) {
        Log::Info("Camera range given the wrong way round: (" + Num(minX) + ", " + Num(minY) + ") to (" + Num(maxX) +
                  ", " + Num(maxY) + "); its corners are swapped");
        if (minX > maxX) std::swap(minX, maxX);
        if (minY > maxY) std::swap(minY, maxY);
    }
    cameraMinMovePos = Vector2(minX, minY);
    cameraMaxMovePos = Vector2(maxX, maxY);
    if (auto* mm = MapManager::instance) {
        mm->cameraRange = CameraRange{minX, minY, maxX, maxY};
        // Without this note the next SyncFromMap would take our own write for a newly opened map.
        synced_ = mm->cameraRange;
    }
    DrawOutline();
}

void CameraManager::SyncFromMap() {
    auto* mm = MapManager::instance;
    if (!mm) return;
    const CameraRange& r = mm->cameraRange;
    // A difference from either synced_ or the fields here counts as a change, and the document
    // wins; a value written straight into cameraMinMovePos is replaced.
    if (r.minX == synced_.minX && r.minY == synced_.minY && r.maxX == synced_.maxX && r.maxY == synced_.maxY &&
        r.minX == cameraMinMovePos.x && r.minY == cameraMinMovePos.y && r.maxX == cameraMaxMovePos.x &&
        r.maxY == cameraMaxMovePos.y)
        return;
    // The document's range changed (a map was opened): take it, put right.
    CameraRange taken = r;
    SetCameraMoveSize(taken.minX, taken.minY, taken.maxX, taken.maxY);
    synced_ = mm->cameraRange;
}

// With the default range of -10 to 10, child 0 lands on line[1], (-10, 10), and child 3 wraps
// round to line[0], (-10, -10).
void CameraManager::DrawOutline() {
    float minX = cameraMinMovePos.x, minY = cameraMinMovePos.y;
    float maxX = cameraMaxMovePos.x, maxY = cameraMaxMovePos.y;
    line = {Vector3(minX, minY, 0), Vector3(minX, maxY, 0), Vector3(maxX, maxY, 0), Vector3(maxX, minY, 0),
            Vector3(minX, minY, 0)};
    // Children 0, 1, 2, 3 on the points 1, 2, 3, 0.
    for (int i = 0; i < 4; ++i)
        if (auto c = Corner(i)) c->transform()->setPosition(line[static_cast<size_t>((i + 1) % 4)]);
}

void CameraManager::LimitCamera() {
    if (!mainCamera) return;
    auto t = mainCamera->transform();
    Vector3 p = t->position();
    if (p.x < cameraMinMovePos.x) p.x = cameraMinMovePos.x;
    else if (p.x > cameraMaxMovePos.x) p.x = cameraMaxMovePos.x;
    if (p.y < cameraMinMovePos.y) p.y = cameraMinMovePos.y;
    else if (p.y > cameraMaxMovePos.y) p.y = cameraMaxMovePos.y;
    if (!(p == t->position())) t->setPosition(p);
}

void CameraManager::Scale() { Scale(Engine::Input::GetAxis("Mouse ScrollWheel")); }

void CameraManager::Scale(float s) {
    // The pan factor and the view size shrink together on a positive s, but each has its own
    // limits: with zoomSpeed 1, s = 0.1 takes scale from 1 to 0.9 and a size of 5 to 4.9. minSize
    // must not exceed maxSize, as std::clamp requires.
    scale = std::clamp(scale - s * zoomSpeed, 0.3f, 1.0f);
    if (!mainCamera) return;
    float size = mainCamera->orthographicSize() - s * zoomSpeed;
    mainCamera->setOrthographicSize(std::clamp(size, static_cast<float>(minSize), static_cast<float>(maxSize)));
}

void CameraManager::Update() {
    if (!Engine::IsAlive(mainCamera)) mainCamera = Engine::Camera::main();
    // Before LimitCamera, so that a newly opened map's range already holds for this frame's clamp.
    SyncFromMap();
    DrawOutline();
    LimitCamera();
    // IsOperable stops just the mouse; the range and the clamp above go on working.
    if (!IsOperable || !mainCamera) return;
    if (Engine::Input::GetMouseButton(1)) {
        // Negated so that the camera moves against the mouse and the map seems to follow the
        // pointer.
        float dx = -Engine::Input::GetAxis("Mouse X") * moveSpeed * scale;
        float dy = -Engine::Input::GetAxis("Mouse Y") * moveSpeed * scale;
        auto t = mainCamera->transform();
        t->setPosition(t->position() + Vector3(dx, dy, 0));
    }
    if (Engine::Input::GetAxis("Mouse ScrollWheel") != 0) Scale();
}

void CameraPoint::OnPointerDown() {
    isStartDrag = true;
    mousePos = Vector3(Engine::Input::mousePosition().x, Engine::Input::mousePosition().y, 0);
}

void CameraPoint::OnPointerUp() { isStartDrag = false; }

void CameraPoint::Update() {
    auto cm = CameraManager::instance();
    if (!cm) return;
    const std::string& n = name();
    Vector2 lo = cm->cameraMinMovePos, hi = cm->cameraMaxMovePos;
    bool known = true;
    if (n == "LU") selfWorldPos = Vector3(lo.x, hi.y, 0);
    else if (n == "RU") selfWorldPos = Vector3(hi.x, hi.y, 0);
    else if (n == "LD") selfWorldPos = Vector3(lo.x, lo.y, 0);
    else if (n == "RD") selfWorldPos = Vector3(hi.x, lo.y, 0);
    else known = false;
    if (known && cm->mainCamera) {
        Vector3 s = cm->mainCamera->WorldToScreenPoint(selfWorldPos);
        // Moves the origin to the middle of the screen: at a width of 800, a screen x of 400
        // becomes 0 and 0 becomes -400.
        transform()->setLocalPosition(Vector3(s.x - static_cast<float>(Engine::Screen::width() / 2),
                                              s.y - static_cast<float>(Engine::Screen::height() / 2), 0));
    }
    // The test of known also guards the reads of n[0] and n[1] below.
    if (!isStartDrag || !known) return;
    float dx = Engine::Input::GetAxis("Mouse X"), dy = Engine::Input::GetAxis("Mouse Y");
    if (dx == 0 && dy == 0) return;
    bool left = n[0] == 'L', up = n[1] == 'U';
    // These refer to the local copies, so the manager sees nothing until SetCameraMoveSize. "LU"
    // moves lo.x and hi.y and leaves the other two alone.
    float& x = left ? lo.x : hi.x;
    float& y = up ? hi.y : lo.y;
    x += dx;
    y += dy;
    // A dragged corner stops at the opposite side rather than turning the range over.
    if (lo.x > hi.x) x = left ? hi.x : lo.x;
    // With lo.y at -10, an upper handle dragged to -12 is set back to -10, so SetCameraMoveSize
    // finds nothing to swap.
    if (lo.y > hi.y) y = up ? lo.y : hi.y;
    cm->SetCameraMoveSize(lo.x, lo.y, hi.x, hi.y);
}

}  // namespace Tarvo::Tools::MapEditor
