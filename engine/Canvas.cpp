/*
 * Sizes and positions screen-space canvases, builds the meshes of UI elements and converts screen
 * points to points in a rectangle. Canvases enter a shared weak list on enabling; their setters
 * place them at once, and an end-of-frame hook places the whole list again, so screen and camera
 * changes are picked up. A graphic flows from a dirty flag through LateUpdate into Rebuild, which
 * makes quads, expands them to triangles and hands those to the mesh effects. The rectangle
 * helpers build on each other: ray, then plane hit, then local point, then containment.
 */
#include "engine/Canvas.h"

#include <cmath>

#include "engine/Debug.h"
#include "engine/Player.h"
#include "engine/Screen.h"

namespace Engine {

namespace {
// Weak entries keep the list from prolonging a canvas's life, so users must lock each one and
// expect null.
std::vector<std::weak_ptr<Canvas>>& Enabled() {
    static std::vector<std::weak_ptr<Canvas>> list;
    return list;
}
// Set by the first canvas to be enabled and never reset, so the frame-end hook is registered just
// once.
bool g_hooked = false;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

void EnsureRect(const std::shared_ptr<GameObject>& go) {
    if (go && !go->transform()->IsRect()) go->AddComponent<RectTransform>();
}

// Sets the world scale of a transform whatever its parents' scale.
void SetWorldScale(Transform& t, float s) {
    // The world scale is the parents' scale times the local one, so the parents' part is divided
    // out: for s = 2 under a parent scaled 4, the local scale is 0.5. On an axis where the parent
    // scale is 0 no local value can help, and s itself is used to avoid an infinite scale.
    Vector3 ps = Vector3::one();
    if (auto p = t.parent()) ps = p->lossyScale();
    auto div = [s](float d) { return d != 0 ? s / d : s; };
    t.setLocalScale({div(ps.x), div(ps.y), div(ps.z)});
}
}  // namespace

// Starts at `go` itself, so callers that want only ancestors must pass the parent. A null `go`
// gives null.
std::shared_ptr<Canvas> NearestCanvas(const GameObject* go) {
    for (const GameObject* g = go; g;) {
        for (auto& c : g->GetComponents<Canvas>())
            if (c->enabledInScene()) return c;
        auto p = g->parent();
        g = p.get();
    }
    return nullptr;
}

void Canvas::OnAttach() { EnsureRect(gameObject()); }

void Canvas::OnEnable() {
    auto& list = Enabled();
    // Pruning on each enable keeps entries of dead canvases from piling up.
    std::erase_if(list, [](const std::weak_ptr<Canvas>& w) { return w.expired(); });
    list.push_back(std::static_pointer_cast<Canvas>(shared_from_this()));
    if (!g_hooked) {
        g_hooked = true;
        Player::AddEndOfFrameHook(&Canvas::ForceUpdateCanvases);
    }
    Place();
}

void Canvas::OnDisable() {
    std::erase_if(Enabled(), [this](const std::weak_ptr<Canvas>& w) {
        auto c = w.lock();
        return !c || c.get() == this;
    });
}

void Canvas::setRenderMode(RenderMode m) {
    mode_ = m;
    Place();
}

void Canvas::setWorldCamera(std::shared_ptr<Camera> c) {
    camera_ = std::move(c);
    Place();
}

void Canvas::setScaleFactor(float f) {
    // Written as a negation so that NaN is refused too. Place divides by this factor, so a bad
    // value is logged and the old one stays.
    if (!(f > 0) || !std::isfinite(f)) {
        Debug::LogError("Canvas scale factor must be above 0");
        return;
    }
    scaleFactor_ = f;
    Place();
}

void Canvas::setPlaneDistance(float d) {
    planeDistance_ = d;
    Place();
}

// The search starts at the parent, otherwise an enabled canvas would find itself and never count
// as root.
bool Canvas::isRootCanvas() const {
    auto go = gameObject();
    if (!go) return true;
    auto p = go->parent();
    return !NearestCanvas(p.get());
}

// Climbs from one enabled canvas to the next: each one found becomes the result, and the loop goes
// on from the parent of its object. With none above, this canvas is returned, even when it is
// disabled.
std::shared_ptr<Canvas> Canvas::rootCanvas() const {
    auto self = std::static_pointer_cast<Canvas>(std::const_pointer_cast<Object>(shared_from_this()));
    std::shared_ptr<Canvas> root = self;
    auto go = gameObject();
    for (auto p = go ? go->parent() : nullptr; p; p = p->parent())
        if (auto c = NearestCanvas(p.get())) {
            root = c;
            p = c->gameObject();
        }
    return root;
}

std::shared_ptr<RectTransform> Canvas::rectTransform() const {
    return std::dynamic_pointer_cast<RectTransform>(transform());
}

// Writes the transform only for an enabled root canvas in a screen-space mode; nested and
// world-space canvases keep the placement they were given.
void Canvas::Place() {
    if (!enabledInScene() || mode_ == RenderMode::WorldSpace || !isRootCanvas()) return;
    auto rt = rectTransform();
    if (!rt) return;
    // A destroyed camera counts as none, which leads to the overlay branch.
    std::shared_ptr<Camera> cam =
        mode_ == RenderMode::ScreenSpaceCamera && IsAlive(camera_) ? camera_ : nullptr;
    if (!cam) {
        float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
        if (w <= 0 || h <= 0) return;  // a minimised window: keep the last placement
        // Size times scale must equal the screen: 1920 x 1080 at factor 2 gives a size of 960 x
        // 540 with world scale 2. With the pivot in the middle, the position is the screen centre,
        // (960, 540).
        rt->setSize({w / scaleFactor_, h / scaleFactor_});
        rt->setPivot({0.5f, 0.5f});
        rt->setRotation(Quaternion::identity());
        SetWorldScale(*rt, scaleFactor_);
        rt->setPosition({w / 2, h / 2, 0});
        return;
    }
    Rect pr = cam->pixelRect();
    if (pr.width <= 0 || pr.height <= 0) return;
    auto ct = cam->transform();
    // The height in world units that the camera sees at the plane. In perspective it grows with
    // the distance: a 60 degree field of view at distance 100 gives 2 * 100 * tan(30°), about
    // 115.5. An orthographic view has the same height at every distance.
    float viewHeight = cam->orthographic() ? 2 * cam->orthographicSize()
                                           : 2 * planeDistance_ * std::tan(cam->fieldOfView() * 0.5f * kDegToRad);
    rt->setSize({pr.width / scaleFactor_, pr.height / scaleFactor_});
    rt->setPivot({0.5f, 0.5f});
    rt->setRotation(ct->rotation());
    // viewHeight / pr.height is the world size of one pixel. The scale factor cancels the division
    // in the size above, so the canvas is viewHeight tall at any factor.
    SetWorldScale(*rt, viewHeight / pr.height * scaleFactor_);
    rt->setPosition(ct->position() + ct->forward() * planeDistance_);
}

void Canvas::ForceUpdateCanvases() {
    // Works on a copy, so a change to the list during a placement can't invalidate the loop.
    auto list = Enabled();
    for (auto& w : list)
        if (auto c = w.lock(); c && !c->IsDestroyed()) c->Place();
}

// ---- Graphic ----

void Graphic::OnAttach() {
    auto go = gameObject();
    EnsureRect(go);
    if (go && !go->GetComponent<CanvasRenderer>()) go->AddComponent<CanvasRenderer>();
}

void Graphic::SetVerticesDirty() { dirty_ = true; }

// However many changes marked the graphic in a frame, this costs one build.
void Graphic::LateUpdate() {
    if (dirty_) Rebuild();
}

void Graphic::Rebuild() {
    // Cleared before the build, so that a SetVerticesDirty call made while building survives and
    // leads to another build.
    dirty_ = false;
    mesh_.clear();
    OnPopulateMesh(mesh_);
    stream_.clear();
    stream_.reserve(mesh_.size() / 4 * 6);
    // Steps over whole quads only: of 6 vertices the first 4 are used and the last 2 ignored.
    // Adding 3 to q, rather than subtracting it from the size, keeps an empty mesh from wrapping
    // the unsigned value.
    for (size_t q = 0; q + 3 < mesh_.size(); q += 4) {
        for (size_t k : {0, 1, 2, 2, 3, 0}) stream_.push_back(mesh_[q + k]);
    }
    auto go = gameObject();
    if (!go) return;
    // Each effect receives what the one before it left in stream_; the quads in mesh_ stay as
    // populated.
    for (auto& e : go->GetComponents<MeshEffect>())
        if (e->enabledInScene()) e->ModifyMesh(stream_);
}

// Corners must be pushed clockwise from the top left, as Rebuild relies on that order. The
// rectangle is in local space, and uv0 runs from (0, 0) at the bottom left to (1, 1) at the top
// right.
void Graphic::OnPopulateMesh(std::vector<UIVertex>& quads) {
    auto rt = rectTransform();
    if (!rt) return;
    const Rect r = rt->rect();
    const Color32 c = ToColor32(color_);
    const float x0 = r.x, x1 = r.x + r.width, y0 = r.y, y1 = r.y + r.height;
    quads.push_back({Vector3(x0, y1, 0), {0, 0, -1}, {1, 0, 0, -1}, c, Vector2(0, 1), {}, {}, {}});
    quads.push_back({Vector3(x1, y1, 0), {0, 0, -1}, {1, 0, 0, -1}, c, Vector2(1, 1), {}, {}, {}});
    quads.push_back({Vector3(x1, y0, 0), {0, 0, -1}, {1, 0, 0, -1}, c, Vector2(1, 0), {}, {}, {}});
    quads.push_back({Vector3(x0, y0, 0), {0, 0, -1}, {1, 0, 0, -1}, c, Vector2(0, 0), {}, {}, {}});
}

namespace {
// Clamps to 0..255 and rounds: 0.5 becomes 127.5 and then 128. The negated test sends NaN to 0
// before it can reach lround.
uint8_t Channel(float v) noexcept {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}
}  // namespace

Color32 ToColor32(Color c) noexcept { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

std::shared_ptr<Graphic> MeshEffect::graphic() const {
    auto go = gameObject();
    return go ? go->GetComponent<Graphic>() : nullptr;
}
void MeshEffect::SetGraphicDirty() const {
    if (auto g = graphic()) g->SetVerticesDirty();
}
void MeshEffect::OnEnable() { SetGraphicDirty(); }
// The effect's changes remain in the triangle list until a rebuild, which then skips the disabled
// effect.
void MeshEffect::OnDisable() { SetGraphicDirty(); }

void ShadowEffect::setEffectColor(Color c) {
    effectColor_ = c;
    SetGraphicDirty();
}
void ShadowEffect::setEffectDistance(Vector2 d) {
    effectDistance_ = d;
    SetGraphicDirty();
}
void ShadowEffect::setUseGraphicAlpha(bool v) {
    useGraphicAlpha_ = v;
    SetGraphicDirty();
}

// The shadows take the original slots and the untouched copies go behind them, so the originals
// are drawn later, over their shadows. Six vertices become twelve: 0 to 5 shadow, 6 to 11
// original. `end` is a fixed value, so the loop doesn't run on into its own copies.
void ShadowEffect::ApplyShadow(std::vector<UIVertex>& v, Color32 c, size_t start, size_t end, float x, float y) const {
    v.reserve(v.size() + (end - start));
    for (size_t i = start; i < end; ++i) {
        v.push_back(v[i]);
        // Taken after push_back, which could otherwise move the storage under the reference.
        UIVertex& s = v[i];
        s.position.x += x;
        s.position.y += y;
        // Saved before the overwrite, since its alpha is needed below. With c.a = 128 and an own
        // alpha of 128, the shadow gets 128 * 128 / 255 = 64.
        Color32 own = s.color;
        s.color = c;
        if (useGraphicAlpha_) s.color.a = static_cast<uint8_t>(c.a * own.a / 255);
    }
}

void ShadowEffect::ModifyMesh(std::vector<UIVertex>& stream) {
    ApplyShadow(stream, ToColor32(effectColor_), 0, stream.size(), effectDistance_.x, effectDistance_.y);
}

std::shared_ptr<Canvas> Graphic::canvas() const {
    auto go = gameObject();
    return NearestCanvas(go.get());
}

std::shared_ptr<RectTransform> Graphic::rectTransform() const {
    return std::dynamic_pointer_cast<RectTransform>(transform());
}

// ---- RectTransformUtility ----

Ray RectTransformUtility::ScreenPointToRay(const std::shared_ptr<Camera>& cam, Vector2 screen) {
    if (cam) return cam->ScreenPointToRay({screen.x, screen.y, 0});
    // Overlay canvases are placed at z = 0, so the ray starts 100 units in front of them.
    return Ray({screen.x, screen.y, -100.0f}, Vector3::forward());
}

Vector2 RectTransformUtility::WorldToScreenPoint(const std::shared_ptr<Camera>& cam, Vector3 world) {
    return cam ? cam->WorldToScreenPoint(world).xy() : world.xy();
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const std::shared_ptr<RectTransform>& rect,
                                                              Vector2 screen, const std::shared_ptr<Camera>& cam,
                                                              Vector3& world) {
    // Set first, so that each early return leaves the zero point.
    world = Vector3::zero();
    if (!rect) return false;
    Ray ray = ScreenPointToRay(cam, screen);
    Vector3 normal = rect->rotation() * Vector3::forward();
    float denom = Vector3::Dot(normal, ray.direction);
    if (std::fabs(denom) < 1e-6f) return false;
    // Distance along the ray to the plane: from z = -100 towards a plane at z = 0 facing +z, t =
    // 100 / 1 = 100. A negative t is refused only with a camera; without one, elements nearer than
    // the ray's start can still be hit.
    float t = Vector3::Dot(normal, rect->position() - ray.origin) / denom;
    if (!std::isfinite(t) || (cam && t < 0)) return false;
    world = ray.GetPoint(t);
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const std::shared_ptr<RectTransform>& rect,
                                                              Vector2 screen, const std::shared_ptr<Camera>& cam,
                                                              Vector2& local) {
    local = Vector2::zero();
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screen, cam, world)) return false;
    local = rect->InverseTransformPoint(world).xy();
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const std::shared_ptr<RectTransform>& rect, Vector2 screen,
                                                        const std::shared_ptr<Camera>& cam) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screen, cam, local)) return false;
    return rect->rect().Contains(local);
}

// The canvas argument has no effect, and a null rectangle gives a default Rect.
Rect RectTransformUtility::PixelAdjustRect(const std::shared_ptr<RectTransform>& rect,
                                           const std::shared_ptr<Canvas>&) {
    return rect ? rect->rect() : Rect();
}

}  // namespace Engine
