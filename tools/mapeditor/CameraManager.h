// The editor's camera: the range in which the game's camera may move on the open map
// (shown as an outline with four corner handles that drag its corners), the editor's
// own orthographic camera kept inside that range, and its pan and zoom by the mouse.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/Camera.h"
#include "engine/MathTypes.h"
#include "engine/Object.h"
#include "tools/mapeditor/MapManager.h"

namespace Tarvo::Tools::MapEditor {

class CameraManager : public Engine::Behaviour {
public:
    // The component created last (and still alive), or null.
    static std::shared_ptr<CameraManager> instance();

    // The editor's orthographic camera (the scene's main camera when the component awakes).
    std::shared_ptr<Engine::Camera> mainCamera;
    int32_t maxSize = 60;
    int32_t minSize = 1;
    float scale = 1;  // pan speed factor, kept within 0.3 and 1
    float zoomSpeed = 1;
    float moveSpeed = 1;
    bool IsOperable = true;
    // The outline of the range as its line draws it: lower left, upper left, upper right,
    // lower right, lower left (z = 0).
    std::array<Engine::Vector3, 5> line{};
    Engine::Vector2 cameraMinMovePos{-10, -10};
    Engine::Vector2 cameraMaxMovePos{10, 10};

    // Stores (x, y) as the open map's centre and moves the camera there (its z kept).
    void SetCameraPos(float x, float y);
    // Set the range (a map's saved range; the corner handles). A corner pair given the
    // wrong way round is put right (min and max swapped per axis, with a log line); a
    // value that is not a number leaves the range as it was, with an error line.
    void SetMovePos(float maxX, float maxY, float minX, float minY);
    void SetCameraMoveSize(float minX, float minY, float maxX, float maxY);
    // One zoom step by this frame's scroll axis; Scale(s) by a given amount.
    void Scale();
    void Scale(float s);
    // Keeps the camera inside the range (x, then y).
    void LimitCamera();
    // The range is the open document's (what its file saves): a range the document got
    // from a file is taken (and put right) on the next frame, and every change here is
    // written back to it.
    void SyncFromMap();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // Corner objects 0..3 (upper left, upper right, lower right, lower left), the
    // object's children that mark the outline's corners.
    std::shared_ptr<Engine::GameObject> Corner(int index) const;

private:
    void DrawOutline();
    CameraRange synced_{};
};

// A corner handle of the range in the engine's UI, named "LU", "RU", "LD" or "RD":
// follows its corner on screen and, while dragged, moves that corner by the mouse axes.
class CameraPoint : public Engine::Behaviour {
public:
    bool isStartDrag = false;
    Engine::Vector3 mousePos;
    Engine::Vector3 selfWorldPos;

    // The pointer goes down on / up from the handle.
    void OnPointerDown();
    void OnPointerUp();
    void Update() override;
};

}  // namespace Tarvo::Tools::MapEditor
