// The map editor's document in a window: every cell drawn as a square at its world point
// (a ground tile filled, an empty cell outlined), the grid lines, and the window's mouse
// painting with the current brush through the document's pointer rule; Ctrl+Z undoes,
// Ctrl+Y redoes, Ctrl+S saves; the camera range's outline is drawn and its corner handles
// are dragged by the left button; the pictures' borders and resize handles are drawn, and a
// left press on a picture or a handle goes to it (moved or resized) instead of painting.
//
//   Tarvo::Tools::MapEditor::EditorWindow ew(*window, scene.Map());
//   each frame: window->PumpEvents(); Player::Tick(dt); ew.Frame(); window->DrawFrame();
#pragma once

#include "display/Window.h"
#include <memory>
#include <vector>

#include "tools/mapeditor/CameraManager.h"
#include "tools/mapeditor/MapManager.h"

namespace Tarvo::Tools::MapEditor {

class EditorWindow {
public:
    EditorWindow(Engine::Window& window, MapManager& map);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // This frame's pointer (the engine's mouse through the main camera) to the document.
    void Frame();

    // World units of a drawn cell's side.
    static constexpr float kCellSide = 0.6f;
    // Screen pixels from a corner handle of the camera's range within which a press takes it.
    static constexpr float kHandleReach = 8;
    // The corner handles of the camera's range (none before the editor's UI started).
    static std::vector<std::shared_ptr<CameraPoint>> RangeHandles();

private:
    std::weak_ptr<CameraPoint> dragged_;
    Engine::Window& window_;
    MapManager& map_;
};

}  // namespace Tarvo::Tools::MapEditor
