/*
 * Keeps one shared list of enabled cameras and converts points between screen, viewport and world.
 * OnEnable and OnDisable maintain the list, whose weak pointers keep no camera alive, and the
 * lookups filter it again by enabledInScene. ScreenToWorldPoint and WorldToScreenPoint pass
 * through camera-local space in opposite directions, both relying on pixelRect and HalfExtents.
 */
#include "engine/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/Screen.h"

namespace Engine {

namespace {
std::vector<std::weak_ptr<Camera>>& Enabled() {
    static std::vector<std::weak_ptr<Camera>> list;
    return list;
}
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
}  // namespace

void Camera::OnEnable() {
    auto self = std::static_pointer_cast<Camera>(shared_from_this());
    auto& list = Enabled();
    std::erase_if(list, [](const std::weak_ptr<Camera>& w) { return w.expired(); });
    list.push_back(self);
}

void Camera::OnDisable() {
    std::erase_if(Enabled(), [this](const std::weak_ptr<Camera>& w) {
        auto c = w.lock();
        return !c || c.get() == this;
    });
}

std::vector<std::shared_ptr<Camera>> Camera::allCameras() {
    std::vector<std::shared_ptr<Camera>> out;
    for (auto& w : Enabled())
        if (auto c = w.lock(); c && c->enabledInScene()) out.push_back(std::move(c));
    return out;
}

std::shared_ptr<Camera> Camera::main() {
    for (auto& w : Enabled()) {
        auto c = w.lock();
        if (!c || !c->enabledInScene()) continue;
        auto go = c->gameObject();
        if (go && go->CompareTag("MainCamera")) return c;
    }
    return nullptr;
}

Rect Camera::pixelRect() const {
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    return {viewport_.x * w, viewport_.y * h, viewport_.width * w, viewport_.height * h};
}

int32_t Camera::pixelWidth() const { return static_cast<int32_t>(std::lround(pixelRect().width)); }
int32_t Camera::pixelHeight() const { return static_cast<int32_t>(std::lround(pixelRect().height)); }

float Camera::aspect() const {
    Rect r = pixelRect();
    return r.height > 0 && r.width > 0 ? r.width / r.height : 1.0f;
}

Vector2 Camera::HalfExtents(float distance) const {
    // In perspective the half height grows with distance: 60 degrees at distance 10 gives 10 *
    // tan(30°), about 5.77. An orthographic view ignores distance.
    float h = orthographic_ ? orthoSize_ : distance * std::tan(fov_ * 0.5f * kDegToRad);
    return {h * aspect(), h};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    Rect r = pixelRect();
    return {r.width != 0 ? (s.x - r.x) / r.width : 0, r.height != 0 ? (s.y - r.y) / r.height : 0, s.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
    Vector3 v = ScreenToViewportPoint(s);
    Vector2 he = HalfExtents(s.z);
    // Maps the viewport's 0..1 to -1..1 around the view axis: 0.5 lands on the axis and 0.75
    // halfway to the right or top edge.
    Vector3 local((v.x * 2 - 1) * he.x, (v.y * 2 - 1) * he.y, s.z);
    auto tf = transform();
    return tf ? tf->position() + tf->rotation() * local : local;
}

Vector3 Camera::WorldToScreenPoint(Vector3 w) const {
    auto tf = transform();
    // Undoes ScreenToWorldPoint's rotate-then-translate, so the position is subtracted before the
    // inverse rotation is applied.
    Vector3 local = tf ? Quaternion::Inverse(tf->rotation()) * (w - tf->position()) : w;
    Vector2 he = HalfExtents(local.z);
    // A zero extent, as at distance 0 in perspective, yields 0 and so the viewport's centre
    // instead of a division by zero.
    float vx = he.x != 0 ? local.x / he.x : 0;
    float vy = he.y != 0 ? local.y / he.y : 0;
    return ViewportToScreenPoint({(vx + 1) * 0.5f, (vy + 1) * 0.5f, local.z});
}

Ray Camera::ScreenPointToRay(Vector3 s) const {
    Vector3 origin = ScreenToWorldPoint({s.x, s.y, near_});
    auto tf = transform();
    // Orthographic rays are parallel to the forward axis; perspective rays fan out from the
    // camera's position.
    if (orthographic_ || !tf) return Ray(origin, tf ? tf->forward() : Vector3::forward());
    return Ray(origin, origin - tf->position());
}

}  // namespace Engine
