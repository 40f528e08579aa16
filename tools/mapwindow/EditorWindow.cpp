/*
 * Draws the map, camera range and picture borders over the window with SDL, and turns mouse and
 * Ctrl keys into actions on the map document. The constructor installs the overlay, the key filter
 * and the pictures' UI test; the destructor removes them. Each frame offers the pointer to a
 * camera handle already held, then to the pictures, then to a camera handle newly pressed, and
 * last to the map. Whoever claims it ends the frame, so the order of these tests decides who gets
 * a press.
 */
#include "tools/mapwindow/EditorWindow.h"

#include <SDL.h>

#include <cmath>
#include <typeinfo>

#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "platform/PirelUI.h"
#include "tools/mapeditor/CameraManager.h"
#include "tools/mapeditor/PictureOverlay.h"

namespace Tarvo::Tools::MapEditor {

namespace {

SDL_FPoint ToSdl(const Engine::Camera& cam, Engine::Vector3 world) {
    // Engine screen y grows upward and SDL's grows downward, hence the flip: at height 720, y 100
    // becomes 620.
    Engine::Vector3 s = cam.WorldToScreenPoint(world);
    return SDL_FPoint{s.x, static_cast<float>(Engine::Screen::height()) - s.y};
}

void Draw(SDL_Renderer* r, const MapManager& map) {
    auto cam = Engine::Camera::main();
    if (!cam) return;
    // The grid lines.
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, 160, 160, 160, 255);
    if (map.isShowLine)
        for (const auto& line : map.lines) {
            SDL_FPoint a = ToSdl(*cam, {line.a.x, line.a.y, 0}), b = ToSdl(*cam, {line.b.x, line.b.y, 0});
            SDL_RenderDrawLineF(r, a.x, a.y, b.x, b.y);
        }
    // The camera's range and its corner handles.
    if (auto cm = CameraManager::instance()) {
        SDL_SetRenderDrawColor(r, 230, 200, 60, 255);
        // Writing i + 1 < size() keeps an empty list from wrapping the unsigned size. Consecutive
        // points are joined, so the outline closes only if the last point repeats the first.
        for (size_t i = 0; i + 1 < cm->line.size(); ++i) {
            SDL_FPoint a = ToSdl(*cam, cm->line[i]), b = ToSdl(*cam, cm->line[i + 1]);
            SDL_RenderDrawLineF(r, a.x, a.y, b.x, b.y);
        }
        for (const auto& h : EditorWindow::RangeHandles()) {
            SDL_FPoint p = ToSdl(*cam, h->selfWorldPos);
            // In pixels, so the square keeps its size at any zoom. Frame accepts a press up to the
            // full kHandleReach from the centre on each axis, twice as far as the square drawn
            // here.
            const float k = EditorWindow::kHandleReach / 2;
            SDL_FRect box{p.x - k, p.y - k, 2 * k, 2 * k};
            SDL_RenderFillRectF(r, &box);
        }
    }
    const float h = EditorWindow::kCellSide / 2;
    for (const auto& column : map.gridList)
        for (const auto& g : column) {
            if (!g) continue;
            const Engine::Vector2 m = g->MPos;
            // Corner a is the upper left in the world (y + h). After the flip it has the smaller
            // y, so the width and height below come out positive.
            SDL_FPoint a = ToSdl(*cam, {m.x - h, m.y + h, 0}), b = ToSdl(*cam, {m.x + h, m.y - h, 0});
            SDL_FRect rect{a.x, a.y, b.x - a.x, b.y - a.y};
            if (g->HasTile()) {
                SDL_SetRenderDrawColor(r, 70, 170, 60, 255);
                SDL_RenderFillRectF(r, &rect);
            } else {
                SDL_SetRenderDrawColor(r, 120, 120, 120, 255);
                SDL_RenderDrawRectF(r, &rect);
            }
        }
    // The pictures' borders and their resize handles, each handle as the square that takes
    // a press.
    SDL_SetRenderDrawColor(r, 80, 200, 230, 255);
    // World units, unlike the camera handles above: these squares grow and shrink with the zoom.
    const float k = SpritePoint::HandleHalfSize;
    for (const auto& pic : Pictures::All()) {
        // Pictures that are switched off stay in the list, so they have to be passed over here.
        if (!pic->gameObject()->activeInScene()) continue;
        for (const auto& l : pic->lines) {
            SDL_FPoint a = ToSdl(*cam, l[0]), b = ToSdl(*cam, l[1]);
            SDL_RenderDrawLineF(r, a.x, a.y, b.x, b.y);
        }
        if (!pic->points) continue;
        for (const auto& handle : pic->points->children()) {
            if (!handle->activeInScene() || !handle->GetComponent<SpritePoint>()) continue;
            const Engine::Vector3 p = handle->transform()->position();
            SDL_FPoint a = ToSdl(*cam, {p.x - k, p.y + k, 0}), b = ToSdl(*cam, {p.x + k, p.y - k, 0});
            SDL_FRect box{a.x, a.y, b.x - a.x, b.y - a.y};
            SDL_RenderFillRectF(r, &box);
        }
    }
}

// A press on the toolkit's UI paints nothing; its plain full-screen containers (the
// editor's root, the toolbar's view) do not count.
bool OverUI() {
    auto target = Pirel::Stage::touchTarget();
    // The typeid test matches the exact class, so an object of a derived class still counts as UI.
    // So does a plain component with a click handler or one lying directly in a list, since such
    // rows are there to be pressed.
    const bool container = target && typeid(*target) == typeid(Pirel::UIComponent) && target->onClick().empty() &&
                           !std::dynamic_pointer_cast<Pirel::UIList>(target->parent());
    return target && !container;
}

}  // namespace

EditorWindow::EditorWindow(Engine::Window& window, MapManager& map) : window_(window), map_(map) {
    DrawSpriteBorder::IsPressElsewhere = [] { return OverUI(); };
    // This callback and the next hold this object's address, so the window must outlive the object
    // and the destructor must clear both.
    window_.SetOverlay([this](SDL_Renderer* r) { Draw(r, map_); });
    window_.SetEventFilter([this](const SDL_Event& e) {
        // KMOD_CTRL matches either Ctrl key. The repeat flag is not tested, so holding Ctrl+Z goes
        // on undoing.
        if (e.type != SDL_KEYDOWN || !(e.key.keysym.mod & KMOD_CTRL)) return false;
        switch (e.key.keysym.sym) {
            case SDLK_z: map_.Undo(); return true;
            case SDLK_y: map_.Redo(); return true;
            case SDLK_s: map_.Save(); return true;
            default: return false;
        }
    });
}

EditorWindow::~EditorWindow() {
    window_.SetOverlay(nullptr);
    window_.SetEventFilter(nullptr);
    DrawSpriteBorder::IsPressElsewhere = nullptr;
}

std::vector<std::shared_ptr<CameraPoint>> EditorWindow::RangeHandles() {
    std::vector<std::shared_ptr<CameraPoint>> out;
    // Looked up afresh on each call, so no list can go stale; without the "CameraPoints" object
    // the result is empty.
    if (auto parent = Engine::GameObject::Find("CameraPoints"))
        for (const auto& c : parent->children())
            if (auto p = c->GetComponent<CameraPoint>()) out.push_back(p);
    return out;
}

void EditorWindow::Frame() {
    auto cam = Engine::Camera::main();
    if (!cam) return;
    const Engine::Vector2 mouse = Engine::Input::mousePosition();
    // A corner handle of the camera's range dragged by the left button (nothing is painted
    // meanwhile).
    if (auto held = dragged_.lock()) {
        // The handle is held weakly: if it is destroyed during the drag, the lock fails and the
        // drag simply ends. On release the code carries on below, so the map also gets this frame,
        // with the button up.
        if (Engine::Input::GetMouseButton(0)) return;
        held->OnPointerUp();
        dragged_.reset();
    }
    // A left press that began on a picture or one of its handles is the picture's (they
    // route the engine's mouse themselves): nothing is painted until the release.
    if (Pictures::PointerTaken()) return;
    if (Engine::Input::GetMouseButtonDown(0) && !OverUI()) {
        for (const auto& h : RangeHandles()) {
            Engine::Vector3 s = cam->WorldToScreenPoint(h->selfWorldPos);
            // Both points are in the engine's screen space, so no flip is needed. Where handles
            // overlap, the first in child order wins.
            if (std::fabs(s.x - mouse.x) <= kHandleReach && std::fabs(s.y - mouse.y) <= kHandleReach) {
                h->OnPointerDown();
                dragged_ = h;
                return;
            }
        }
    }
    // Distance from the camera to the map's plane at z = 0: a camera at z = -10 gives 10. Another
    // depth would shift the world point under a perspective camera.
    const float depth = -cam->transform()->position().z;
    Engine::Vector3 w = cam->ScreenToWorldPoint({mouse.x, mouse.y, depth});
    PointerInput in;
    in.worldPos = Engine::Vector2(w.x, w.y);
    in.leftDown = Engine::Input::GetMouseButtonDown(0);
    in.leftHeld = Engine::Input::GetMouseButton(0);
    // Being over the UI is passed on as a flag instead of returning early, so the map still hears
    // of moves and releases there.
    in.overUI = OverUI();
    map_.HandlePointer(in);
}

}  // namespace Tarvo::Tools::MapEditor
