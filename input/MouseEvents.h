// Mouse recognisers: one button (press, drag, click, double click) and the wheel.
#pragma once

#include <cstdint>

#include "input/InputEventManager.h"

namespace Vantor::Kandu::InputEvent::Mouse {

using PosCallback = Delegate<void(Vector2)>;

class ButtonEvent : public IInputEvent {
public:
    enum class PointState : int32_t { Free = 0, Down = 1 };

    // Two clicks at most this many epoch milliseconds apart ...
    static constexpr int64_t DoubleClickTime = 300;
    // ... and less than this many pixels apart make a double click: dpi / 5.
    static float DoubleClickSize();
    static constexpr float DragStartTime = 0.1f;
    // dpi / 20 pixels.
    static float DragStartSize();

    explicit ButtonEvent(int32_t mouseButton = 0) : button(mouseButton) {}

    PosCallback OnPointDown, OnPointUp, OnDragStart, OnDrag, OnDragEnd, OnClick, OnDoubleClick;

    int32_t button;
    PointState state = PointState::Free;
    Vector2 firstPos, lastPos, lastClickPos;
    int64_t lastClickTime = 0;
    float pressTime = 0;
    bool isDrag = false;

    void Beat() override;
};

class LeftButtonEvent : public ButtonEvent {
public:
    LeftButtonEvent() : ButtonEvent(0) {}
};

class RightButtonEvent : public ButtonEvent {
public:
    RightButtonEvent() : ButtonEvent(1) {}
};

// Reports the wheel's vertical movement of each frame in which it moved.
class ScrollEvent : public IInputEvent {
public:
    Delegate<void(float)> OnScroll;

    void Beat() override;
};

}  // namespace Vantor::Kandu::InputEvent::Mouse
