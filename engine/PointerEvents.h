// Pointer events on UI elements: a component that implements PointerListener receives
// the presses, releases, clicks and drags of pointers that the event system ray-casts
// onto its object (or onto an object below it without a listener of its own).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/MathTypes.h"

namespace Engine {

struct PointerEventData;
class Camera;
class GameObject;

class PointerListener {
public:
    virtual ~PointerListener() = default;
    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    virtual void OnPointerClick(const PointerEventData&) {}
    virtual void OnBeginDrag(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData&) {}
    virtual void OnEndDrag(const PointerEventData&) {}
    virtual void OnPointerEnter(const PointerEventData&) {}
    virtual void OnPointerExit(const PointerEventData&) {}
};

// What the event system remembers of one pointer between frames.
struct PointerTrack {
    std::weak_ptr<GameObject> pressed;  // the object whose listeners got the press
    Vector2 pressPosition;
    Vector2 lastPosition;
    std::weak_ptr<Camera> pressCamera;  // the event camera of the canvas that took the press
    bool dragging = false;
};
using PointerTracks = std::map<int32_t, PointerTrack>;

// The nearest object at or above `go` that carries a pointer listener, or none.
std::shared_ptr<GameObject> PointerTargetOf(const std::shared_ptr<GameObject>& go);

}  // namespace Engine
