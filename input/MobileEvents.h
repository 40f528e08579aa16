// Touch recognisers: one finger (press, drag, click), double tap, two fingers (centre
// drag), pinch scale and the rise of the finger count.
#pragma once

#include <cstdint>

#include "input/InputEventManager.h"

namespace Vantor::Kandu::InputEvent::Mobile {

using PosCallback = Delegate<void(Vector2)>;

class SinglePointEvent : public IInputEvent {
public:
    enum class PointState : int32_t { Free = 0, Down = 1, Error = 2 };

    // A drag needs a press older than this (strictly) ...
    static constexpr float DragStartTime = 0.1f;
    // ... and a finger at least this far (pixels) from where it went down: dpi / 20.
    static float DragStartSize();

    PosCallback OnPointDown, OnPointUp, OnDragStart, OnDrag, OnDragEnd, OnClick;

    PointState state = PointState::Free;
    int32_t fingerId = -1;
    float pressTime = 0;
    Vector2 firstPos, lastPos;
    bool isDrag = false;

    void Beat() override;

private:
    void Release();
};

// Calls back once per finger whose tap count is 2, however long it stays down.
class DoubleClickEvent : public IInputEvent {
public:
    PosCallback OnDoubleClick;
    int32_t activeFinger = -1;

    void Beat() override;
};

// Two fingers moving together: follows the midpoint of touches 0 and 1.
class DoublePointEvent : public IInputEvent {
public:
    enum class PointState : int32_t { Free = 0, Down = 1, WaitFree = 2 };

    PosCallback OnPointDown, OnPointUp, OnDrag, OnDragEnd;

    PointState state = PointState::Free;
    int32_t finger1 = -1, finger2 = -1;
    Vector2 lastPostion;

    void Beat() override;
};

// Pinch: reports the change of distance between two fingers (positive when they spread).
class ScaleEvent : public IInputEvent {
public:
    Delegate<void(float)> OnScale;
    int32_t finger1 = -1, finger2 = -1;
    float len = 0;

    void Beat() override;
};

// Reports the number of touches when it rises; a fall is only noted.
class MultiPointActiveEvent : public IInputEvent {
public:
    MultiPointActiveEvent() = default;
    explicit MultiPointActiveEvent(int32_t initialCount) : count(initialCount) {}

    Delegate<void(int32_t)> OnMultiPointChange;
    int32_t count = 0;

    void Beat() override;
};

}  // namespace Vantor::Kandu::InputEvent::Mobile
