/*
 * Turns polled mouse state into button and wheel callbacks. A button press runs from the first
 * frame that finds it held to the first that does not; the release then becomes a drag end, a
 * click or a double click. Press age uses the engine's real time, while the gap between clicks
 * uses the wall clock.
 */
#include "input/MouseEvents.h"

#include "engine/Input.h"

namespace Vantor::Kandu::InputEvent::Mouse {

using Engine::Input;
using detail::Fire;

// 32 pixels at the fallback of 160 dpi.
float ButtonEvent::DoubleClickSize() { return InputDpi::Effective() / 5.0f; }
float ButtonEvent::DragStartSize() { return InputDpi::Effective() / 20.0f; }

void ButtonEvent::Beat() {
    const bool held = Input::GetMouseButton(button);
    if (state == PointState::Free) {
        if (!held) return;
        state = PointState::Down;
        firstPos = lastPos = Input::mousePosition();
        pressTime = detail::Now();
        isDrag = false;
        Fire(OnPointDown, firstPos);
        return;
    }
    if (held) {
        const Vector2 mouse = Input::mousePosition();
        lastPos = mouse;
        if (isDrag) {
            Fire(OnDrag, mouse);  // every frame while held, moved or not
        } else if (pressTime < detail::Now() - DragStartTime && Vector2::Distance(lastPos, firstPos) >= DragStartSize()) {
            isDrag = true;
            Fire(OnDragStart, firstPos);
            Fire(OnDrag, lastPos);
        }
        return;
    }
    state = PointState::Free;
    // The mouse is not read in the release frame; lastPos comes from the last frame that found the
    // button held.
    Fire(OnPointUp, lastPos);
    if (isDrag) {
        Fire(OnDragEnd, lastPos);
        return;
    }
    const int64_t t = detail::NowMs();
    // Zero means there is no earlier click to pair with. Releases at 1000 and 1300 ms can pair,
    // 1000 and 1301 cannot.
    if (lastClickTime > 0 && lastClickTime >= t - DoubleClickTime &&
        Vector2::Distance(lastPos, lastClickPos) < DoubleClickSize()) {
        lastClickTime = 0;  // a third click starts over
        // Replaces only the second OnClick; the first click was already reported when it happened.
        Fire(OnDoubleClick, firstPos);
    } else {
        lastClickTime = t;
        lastClickPos = lastPos;
        Fire(OnClick, firstPos);
    }
}

void ScrollEvent::Beat() {
    const float y = Input::mouseScrollDelta().y;
    if (y != 0) Fire(OnScroll, y);
}

}  // namespace Vantor::Kandu::InputEvent::Mouse
