// The UI event system: ray casts of a pointer position against the UI. Each canvas
// with a GraphicRaycaster tests the graphics that belong to it (those whose nearest
// canvas it is); the event system gathers the hits of all raycasters, top-most first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Canvas.h"
#include "engine/PointerEvents.h"

namespace Engine {

struct PointerEventData {
    int32_t pointerId = -1;
    Vector2 position;
    Vector2 pressPosition;
    Vector2 delta;
    int32_t clickCount = 0;
    // The camera of the canvas that took the press (none for screen-overlay canvases).
    std::shared_ptr<Camera> pressEventCamera;
};

class GraphicRaycaster;

struct RaycastResult {
    std::shared_ptr<GameObject> gameObject;
    std::shared_ptr<GraphicRaycaster> module;
    // From the event camera to the hit (0 for screen-overlay canvases).
    float distance = 0;
    // Draw order within the canvas: higher is drawn later, on top.
    int32_t depth = 0;
    int32_t sortingOrder = 0;
    Vector2 screenPosition;
    Vector3 worldPosition;
};

// Sits on a canvas object.
class GraphicRaycaster : public Behaviour {
public:
    bool ignoreReversedGraphics() const noexcept { return ignoreReversed_; }
    void setIgnoreReversedGraphics(bool v) noexcept { ignoreReversed_ = v; }

    std::shared_ptr<Canvas> canvas() const;
    // None for screen-overlay canvases; the canvas's world camera otherwise (the main
    // camera for a world-space canvas without one).
    std::shared_ptr<Camera> eventCamera() const;
    // Adds the hit graphics of this canvas, top-most first.
    void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class EventSystem;
    static std::vector<std::shared_ptr<GraphicRaycaster>> Active();
    bool ignoreReversed_ = true;
};

class EventSystem : public Behaviour {
public:
    // The event system in charge: the first enabled one, or none.
    static std::shared_ptr<EventSystem> current();
    // Clears `results`, then fills it with the hits of every enabled raycaster, ordered
    // by canvas sorting order (higher first), then draw depth (higher first).
    void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const;
    // A drag starts once a held pointer is this many pixels away from its press.
    static constexpr float kDragThreshold = 10.0f;

    // Once a frame: unless SkipFrame() says so, the touches (or, without touches, the
    // left mouse button) become pointer events: a press on the top-most hit, drags while
    // held, then the release and, over the pressed object and without a drag, a click.
    void Update() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    // True to leave this frame's pointers alone.
    virtual bool SkipFrame() { return false; }
    void Process();

private:
    void Feed(int32_t id, bool held, Vector2 pos);
    PointerTracks tracks_;
};

}  // namespace Engine
