#include "tools/mapwindow/EditorWindow.h"

#include <SDL.h>

#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "platform/PirelUI.h"

namespace Tarvo::Tools::MapEditor {

namespace {

SDL_FPoint ToSdl(const Engine::Camera& cam, Engine::Vector3 world) {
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
    const float h = EditorWindow::kCellSide / 2;
    for (const auto& column : map.gridList)
        for (const auto& g : column) {
            if (!g) continue;
            const Engine::Vector2 m = g->MPos;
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
}

}  // namespace

EditorWindow::EditorWindow(Engine::Window& window, MapManager& map) : window_(window), map_(map) {
    window_.SetOverlay([this](SDL_Renderer* r) { Draw(r, map_); });
    window_.SetEventFilter([this](const SDL_Event& e) {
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
}

void EditorWindow::Frame() {
    auto cam = Engine::Camera::main();
    if (!cam) return;
    const Engine::Vector2 mouse = Engine::Input::mousePosition();
    const float depth = -cam->transform()->position().z;
    Engine::Vector3 w = cam->ScreenToWorldPoint({mouse.x, mouse.y, depth});
    PointerInput in;
    in.worldPos = Engine::Vector2(w.x, w.y);
    in.leftDown = Engine::Input::GetMouseButtonDown(0);
    in.leftHeld = Engine::Input::GetMouseButton(0);
    in.overUI = Pirel::Stage::isTouchOnUI();
    map_.HandlePointer(in);
}

}  // namespace Tarvo::Tools::MapEditor
