/*
 * Turns polled touch state into press, drag, click, double-tap, pinch and finger-count callbacks.
 * Each Beat compares the touches of the current frame with what the recogniser stored in earlier
 * ones, so the recognisers work independently and share only the engine's touch list. New state is
 * stored before the matching callback fires, so a callback that throws does not make the next poll
 * repeat that step.
 */
#include "input/MobileEvents.h"

#include "core/VantorEngine.h"
#include "engine/Input.h"

namespace Vantor::Kandu::InputEvent::Mobile {

using Engine::Input;
using Engine::Touch;
using detail::Fire;
using detail::Moved;

// At the fallback of 160 dpi this is 8 pixels.
float SinglePointEvent::DragStartSize() { return InputDpi::Effective() / 20.0f; }

void SinglePointEvent::Beat() {
    const int32_t count = Input::touchCount();
    if (state == PointState::Free) {
        // Only a lone touch starts a press. When a second finger has ended one, the finger that
        // stays behind starts a new press once it is alone again.
        if (count != 1) return;
        const Touch& t = Input::GetTouch(0);
        state = PointState::Down;
        isDrag = false;
        pressTime = detail::Now();
        fingerId = t.fingerId;
        firstPos = lastPos = t.position;
        Fire(OnPointDown, lastPos);
        return;
    }
    if (state != PointState::Down) return;
    if (count != 1 || Input::GetTouch(0).fingerId != fingerId) {
        Release();
        return;
    }
    const Vector2 pos = Input::GetTouch(0).position;
    // A resting finger gets no further, so a drag can start only in a frame with movement: a
    // finger that moves 20 pixels within 0.05 s and then rests starts its drag at its next move
    // after 0.1 s.
    if (!Moved(lastPos, pos)) return;
    lastPos = pos;
    if (isDrag) {
        Fire(OnDrag, lastPos);
    } else if (pressTime < detail::Now() - DragStartTime && Vector2::Distance(firstPos, lastPos) >= DragStartSize()) {
        isDrag = true;
        // The start reports where the finger went down; the OnDrag that follows in the same frame
        // brings the listener to the current position.
        Fire(OnDragStart, firstPos);
        Fire(OnDrag, lastPos);
    }
}

// A change of touch count or finger ends the press. Without a drag it is a click,
// however long it lasted.
void SinglePointEvent::Release() {
    state = PointState::Free;
    // A finger that has lifted has no touch left to read, so the position of the last poll stands.
    // It is refreshed only when the press ended because another finger joined.
    if (Input::touchCount() > 0 && Input::GetTouch(0).fingerId == fingerId) lastPos = Input::GetTouch(0).position;
    fingerId = -1;
    Fire(OnPointUp, lastPos);
    if (isDrag) Fire(OnDragEnd, lastPos);
    else Fire(OnClick, firstPos);
}

void DoubleClickEvent::Beat() {
    const auto& touches = Input::touches();
    if (activeFinger >= 0) {
        for (const Touch& t : touches)
            if (t.fingerId == activeFinger && t.tapCount == 2) return;
        // The finger has lifted or its tap count changed. The search below still runs in this
        // frame, so another double tap is not delayed.
        activeFinger = -1;
    }
    for (const Touch& t : touches) {
        if (t.tapCount != 2) continue;
        activeFinger = t.fingerId;
        const Vector2 pos = Core::VantorEngine::Platform() == Core::Platform::IOS ? t.position : t.rawPosition;
        Fire(OnDoubleClick, pos);
        return;
    }
}

void DoublePointEvent::Beat() {
    const int32_t count = Input::touchCount();
    switch (state) {
        // After a pair breaks with two or more touches left, no new pair starts until at most one
        // remains: touch counts 2, 3, 2 give one press, and 2, 3, 1, 2 give two.
        case PointState::WaitFree:
            if (count <= 1) state = PointState::Free;
            return;
        case PointState::Free: {
            if (count != 2) return;
            const Touch& a = Input::GetTouch(0);
            const Touch& b = Input::GetTouch(1);
            state = PointState::Down;
            finger1 = a.fingerId;
            finger2 = b.fingerId;
            lastPostion = (a.position + b.position) * 0.5f;
            Fire(OnPointDown, lastPostion);
            return;
        }
        case PointState::Down: {
            if (count != 2 || Input::GetTouch(0).fingerId != finger1 || Input::GetTouch(1).fingerId != finger2) {
                state = count > 1 ? PointState::WaitFree : PointState::Free;
                finger1 = finger2 = -1;
                const Vector2 last = lastPostion;
                Fire(OnPointUp, last);
                // Fires after each OnPointUp, even when the midpoint never moved and no OnDrag was
                // sent.
                Fire(OnDragEnd, last);
                return;
            }
            const Vector2 centre = (Input::GetTouch(0).position + Input::GetTouch(1).position) * 0.5f;
            if (!Moved(lastPostion, centre)) return;
            lastPostion = centre;
            Fire(OnDrag, centre);
            return;
        }
    }
}

void ScaleEvent::Beat() {
    if (Input::touchCount() != 2) {
        // Forgetting the pair makes the next two-finger frame store a fresh length, even if the
        // same ids return, instead of reporting the jump in between.
        if (finger2 >= 0) finger1 = finger2 = -1;
        return;
    }
    const Touch& a = Input::GetTouch(0);
    const Touch& b = Input::GetTouch(1);
    const float d = Vector2::Distance(a.position, b.position);
    if (a.fingerId == finger1 && b.fingerId == finger2) {
        // A new pair only stores its distance; later frames report the difference, so 100 then 130
        // pixels gives 30.
        const float change = d - len;
        if (change == 0) return;
        len = d;
        Fire(OnScale, change);
    } else {
        finger1 = a.fingerId;
        finger2 = b.fingerId;
        len = d;
    }
}

void MultiPointActiveEvent::Beat() {
    const int32_t n = Input::touchCount();
    if (n == count) return;
    // Going from 1 to 3 touches fires once with 3; falling to 2 is only stored, so that a return
    // to 3 fires again.
    const bool rose = n > count;
    count = n;
    if (rose) Fire(OnMultiPointChange, n);
}

}  // namespace Vantor::Kandu::InputEvent::Mobile
