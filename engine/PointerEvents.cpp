/*
 * Turns touches and the left mouse button into press, drag, release and click calls on listeners.
 * Process decides which pointers exist this frame and hands each to Feed, which compares the held
 * flag with the pointer's entry in tracks_: held without an entry is a press, held with one is a
 * move, and not held with one is a release. The object found at the press stays in the track and
 * receives that pointer's later events wherever it goes. Fingers use ids from 0 up, the mouse uses
 * -1.
 */
#include "engine/PointerEvents.h"

#include <vector>

#include "engine/Debug.h"
#include "engine/EventSystem.h"
#include "engine/Input.h"

namespace Engine {

// Whether the listener is enabled is not asked here: a disabled one still ends the climb, although
// Each will then skip it.
std::shared_ptr<GameObject> PointerTargetOf(const std::shared_ptr<GameObject>& go) {
    for (auto g = go; g; g = g->parent()) {
        for (auto& c : g->components())
            if (!c->IsDestroyed() && dynamic_cast<PointerListener*>(c.get())) return g;
    }
    return nullptr;
}

namespace {
template <class F>
void Each(const std::shared_ptr<GameObject>& go, F&& fn) {
    if (!IsAlive(go)) return;
    // A copy, so a listener may add or remove components while the loop runs; the destroyed check
    // below catches those an earlier listener destroyed.
    std::vector<std::shared_ptr<Component>> cs = go->components();
    for (auto& c : cs) {
        if (c->IsDestroyed()) continue;
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (b && !b->enabledInScene()) continue;
        if (auto* l = dynamic_cast<PointerListener*>(c.get())) Debug::Guarded([&] { fn(*l); }, "pointer event");
    }
}
}  // namespace

void EventSystem::Update() {
    if (SkipFrame()) return;
    Process();
}

void EventSystem::Process() {
    if (Input::touchCount() > 0) {
        std::map<int32_t, bool> seen;
        for (auto& t : Input::touches()) {
            bool held = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
            Feed(t.fingerId, held, t.position);
            seen[t.fingerId] = true;
        }
        for (auto it = tracks_.begin(); it != tracks_.end();) {
            if (it->first >= 0 && !seen.count(it->first)) {
                // Feed erases this entry on release, so the position and id are copied and the
                // iterator moved on before the call.
                Vector2 last = it->second.lastPosition;
                int32_t id = it->first;
                ++it;
                Feed(id, false, last);
            } else {
                ++it;
            }
        }
        // While there are touches the mouse is not fed, and its track stays as it is until a frame
        // without touches.
        return;
    }
    // Fingers that left without an end phase are released where they were last.
    for (auto it = tracks_.begin(); it != tracks_.end();) {
        int32_t id = it->first;
        Vector2 last = it->second.lastPosition;
        ++it;
        if (id >= 0) Feed(id, false, last);
    }
    Feed(-1, Input::GetMouseButton(0), Input::mousePosition());
}

void EventSystem::Feed(int32_t id, bool held, Vector2 pos) {
    auto it = tracks_.find(id);
    PointerEventData data;
    data.pointerId = id;
    data.position = pos;
    if (it == tracks_.end()) {
        if (!held) return;
        std::vector<RaycastResult> hits;
        data.pressPosition = pos;
        RaycastAll(data, hits);
        PointerTrack track;
        track.pressPosition = pos;
        track.lastPosition = pos;
        if (!hits.empty()) {
            auto target = PointerTargetOf(hits.front().gameObject);
            track.pressed = target;
            if (hits.front().module) {
                data.pressEventCamera = hits.front().module->eventCamera();
                track.pressCamera = data.pressEventCamera;
            }
            tracks_[id] = track;
            Each(target, [&](PointerListener& l) { l.OnPointerDown(data); });
        } else {
            // A press that hits nothing is tracked too; otherwise sliding the held pointer onto an
            // object would count as a new press there.
            tracks_[id] = track;
        }
        return;
    }
    PointerTrack& t = it->second;
    data.pressPosition = t.pressPosition;
    data.pressEventCamera = t.pressCamera.lock();
    data.delta = pos - t.lastPosition;
    auto target = t.pressed.lock();
    if (held) {
        if (!(pos == t.lastPosition)) {
            t.lastPosition = pos;
            // Measured from the press, not from the last frame, so slow movement adds up. The
            // frame that reaches the threshold sends OnBeginDrag and then OnDrag, and the pointer
            // stays dragging even if it returns.
            if (!t.dragging && Vector2::Distance(pos, t.pressPosition) >= kDragThreshold) {
                t.dragging = true;
                Each(target, [&](PointerListener& l) { l.OnBeginDrag(data); });
            }
            if (t.dragging) Each(target, [&](PointerListener& l) { l.OnDrag(data); });
        }
        return;
    }
    // Copied because the erase ends the entry that t refers to. Erasing before the callbacks means
    // that they find the pointer already released.
    PointerTrack done = t;
    tracks_.erase(it);
    Each(target, [&](PointerListener& l) { l.OnPointerUp(data); });
    // A click needs a press without a drag and a release over the same target: releasing over a
    // child without a listener still counts, over another listener's object only OnPointerUp is
    // sent.
    if (!done.dragging && target) {
        std::vector<RaycastResult> hits;
        RaycastAll(data, hits);
        if (!hits.empty() && PointerTargetOf(hits.front().gameObject) == target) {
            data.clickCount = 1;
            Each(target, [&](PointerListener& l) { l.OnPointerClick(data); });
        }
    }
    if (done.dragging) Each(target, [&](PointerListener& l) { l.OnEndDrag(data); });
}

}  // namespace Engine
