/*
 * Finds the UI graphics under a pointer. Enabled raycasters and event systems register in weak
 * lists; RaycastAll asks each active raycaster in turn, and each walks the object tree of its own
 * canvas, numbering graphics in draw order and testing them against the pointer's ray. Hits are
 * sorted per canvas and then across canvases, so the front entry is the top-most one.
 */
#include "engine/EventSystem.h"

#include <algorithm>

namespace Engine {

namespace {
template <class T>
void Enable(std::vector<std::weak_ptr<T>>& list, const std::shared_ptr<T>& self) {
    // Drops dead entries and appends the new one, so the list stays in order of enabling, which
    // decides current() and ties in RaycastAll.
    std::erase_if(list, [](const std::weak_ptr<T>& w) { return w.expired(); });
    list.push_back(self);
}
template <class T>
void Disable(std::vector<std::weak_ptr<T>>& list, const T* self) {
    std::erase_if(list, [self](const std::weak_ptr<T>& w) {
        auto c = w.lock();
        return !c || c.get() == self;
    });
}
std::vector<std::weak_ptr<GraphicRaycaster>>& Raycasters() {
    static std::vector<std::weak_ptr<GraphicRaycaster>> list;
    return list;
}
std::vector<std::weak_ptr<EventSystem>>& Systems() {
    static std::vector<std::weak_ptr<EventSystem>> list;
    return list;
}

// State of one walk over a canvas's tree. `cam` is a reference, so the caller's pointer must
// outlive the walk.
struct Walk {
    const Canvas* canvas;
    const std::shared_ptr<Camera>& cam;
    Vector2 pos;
    bool ignoreReversed;
    int32_t depth = 0;
    std::vector<RaycastResult> hits;

    // Visits an object before its children, and siblings in order, so later numbers are drawn on
    // top: a panel gets 0, its label 1, the panel's next sibling 2. `top` marks the raycaster's
    // own object, whose canvas must not stop the walk.
    void Visit(const GameObject& go, bool top) {
        if (!go.activeInScene()) return;
        if (!top)
            for (auto& c : go.GetComponents<Canvas>())
                if (c->enabledInScene()) return;  // a nested canvas answers for itself
        for (auto& g : go.GetComponents<Graphic>()) {
            if (!g->enabledInScene()) continue;
            // Counted before the tests below, so graphics that take no hits still hold their place
            // in the draw order; disabled ones get no number.
            int32_t d = depth++;
            if (!g->raycastTarget()) continue;
            auto rt = g->rectTransform();
            if (!rt) continue;
            if (ignoreReversed && cam) {
                // A graphic seen from behind does not take pointer hits.
                Vector3 camForward = cam->transform()->forward();
                // A graphic facing the viewer points the same way as the camera, so a dot product
                // of 0 or less means edge-on or turned away.
                if (Vector3::Dot(camForward, rt->forward()) <= 0) continue;
            }
            Vector3 world;
            if (!RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, pos, cam, world)) continue;
            // The plane hit may lie outside the rectangle, so it is checked in local space, where
            // rotation and scale no longer matter.
            if (!rt->rect().Contains(rt->InverseTransformPoint(world).xy())) continue;
            RaycastResult r;
            r.gameObject = g->gameObject();
            r.depth = d;
            r.sortingOrder = canvas->sortingOrder();
            r.screenPosition = pos;
            r.worldPosition = world;
            r.distance = cam ? Vector3::Distance(cam->transform()->position(), world) : 0;
            hits.push_back(std::move(r));
        }
        for (auto& k : go.children()) Visit(*k, false);
    }
};
}  // namespace

// ---- GraphicRaycaster ----

void GraphicRaycaster::OnEnable() { Enable(Raycasters(), std::static_pointer_cast<GraphicRaycaster>(shared_from_this())); }
void GraphicRaycaster::OnDisable() { Disable(Raycasters(), this); }

// Returns owning pointers, so the raycasters stay alive while the caller goes through them.
std::vector<std::shared_ptr<GraphicRaycaster>> GraphicRaycaster::Active() {
    std::vector<std::shared_ptr<GraphicRaycaster>> out;
    for (auto& w : Raycasters())
        if (auto r = w.lock(); r && r->enabledInScene()) out.push_back(std::move(r));
    return out;
}

std::shared_ptr<Canvas> GraphicRaycaster::canvas() const { return GetComponent<Canvas>(); }

std::shared_ptr<Camera> GraphicRaycaster::eventCamera() const {
    auto c = canvas();
    if (!c || c->renderMode() == RenderMode::ScreenSpaceOverlay) return nullptr;
    // A null camera here matches Canvas::Place, which treats such a canvas as an overlay.
    if (c->renderMode() == RenderMode::ScreenSpaceCamera) return IsAlive(c->worldCamera()) ? c->worldCamera() : nullptr;
    return IsAlive(c->worldCamera()) ? c->worldCamera() : Camera::main();
}

void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) {
    auto c = canvas();
    auto go = gameObject();
    if (!c || !go || !c->enabledInScene()) return;
    auto cam = eventCamera();
    Walk walk{c.get(), cam, data.position, ignoreReversed_, 0, {}};
    walk.Visit(*go, true);
    // The walk collects hits from back to front; this puts the highest depth first.
    std::stable_sort(walk.hits.begin(), walk.hits.end(),
                     [](const RaycastResult& a, const RaycastResult& b) { return a.depth > b.depth; });
    auto self = std::static_pointer_cast<GraphicRaycaster>(shared_from_this());
    // Appends without clearing, so that RaycastAll can gather several canvases in one list.
    for (auto& h : walk.hits) {
        h.module = self;
        results.push_back(std::move(h));
    }
}

// ---- EventSystem ----

void EventSystem::OnEnable() { Enable(Systems(), std::static_pointer_cast<EventSystem>(shared_from_this())); }
void EventSystem::OnDisable() { Disable(Systems(), this); }

std::shared_ptr<EventSystem> EventSystem::current() {
    for (auto& w : Systems())
        if (auto s = w.lock(); s && s->enabledInScene()) return s;
    return nullptr;
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const {
    results.clear();
    for (auto& r : GraphicRaycaster::Active()) r->Raycast(data, results);
    // Depth numbers start at 0 in each canvas, so the sorting order is compared first. The stable
    // sort leaves full ties in the order the raycasters were enabled.
    std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        return a.depth > b.depth;
    });
}

}  // namespace Engine
