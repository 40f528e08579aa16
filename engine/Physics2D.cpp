/*
 * Keeps 2D colliders in a Box2D dynamic tree and answers which of them contain a world point. An
 * outline becomes a convex hull and then Box2D pieces, all in local space. Changes to an outline
 * or placement only queue the collider; QueryPoint empties the queue, refreshes the world boxes
 * and cached inverse matrices, then walks the tree and tests the pieces exactly. The queue, tree
 * and matrices are shared global state without a lock, so calls must not overlap across threads.
 */
#include "engine/Physics2D.h"

#include <box2d/b2_dynamic_tree.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>

#include "engine/Assets.h"
#include "engine/Debug.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"

namespace Engine {

namespace {

// Points closer than this (world units) are one vertex; Box2D welds at half of it.
constexpr float kWeld = b2_linearSlop;

// The tree holds raw collider pointers, which DestroyNow must take out. The queue holds shared
// ones, so a waiting collider lives until the next query. filed goes up and down with the proxies.
struct World {
    b2DynamicTree tree;
    std::vector<std::shared_ptr<Collider2D>> moved;
    size_t filed = 0;
};

// Never destroyed: colliders may end after static destruction has begun.
World& TheWorld() {
    static World* w = new World;
    return *w;
}

float Cross(Vector2 o, Vector2 a, Vector2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Counter-clockwise convex hull without collinear or welded points (monotone chain).
std::vector<Vector2> Hull(std::span<const Vector2> in) {
    std::vector<Vector2> p;
    p.reserve(in.size());
    // NaN must go before the sort, whose comparison would no longer be a valid ordering with it.
    for (Vector2 v : in)
        if (std::isfinite(v.x) && std::isfinite(v.y)) p.push_back(v);
    std::sort(p.begin(), p.end(), [](Vector2 a, Vector2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Vector2> welded;
    for (Vector2 v : p) {
        bool near = false;
        // Compares with every kept point, not just the last: in x order, two close points can have
        // one with a distant y between them.
        for (Vector2 w : welded)
            if ((v - w).sqrMagnitude() < kWeld * kWeld) { near = true; break; }
        if (!near) welded.push_back(v);
    }
    if (welded.size() < 3) return {};
    std::vector<Vector2> h(2 * welded.size());
    size_t k = 0;
    // Lower chain. A cross product of zero also pops, so (0,0), (1,0), (2,0) keeps only the two
    // ends.
    for (size_t i = 0; i < welded.size(); ++i) {
        while (k >= 2 && Cross(h[k - 2], h[k - 1], welded[i]) <= 0) --k;
        h[k++] = welded[i];
    }
    // Upper chain, walked backwards. The bound t stops the pops from eating into the finished
    // lower chain.
    for (size_t i = welded.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && Cross(h[k - 2], h[k - 1], welded[i]) <= 0) --k;
        h[k++] = welded[i];
    }
    // The upper chain ends on the starting point again, so the last entry is dropped.
    h.resize(k - 1);
    if (h.size() < 3) return {};
    // A sliver thinner than the weld distance is no outline either.
    float area2 = 0;
    for (size_t i = 0; i < h.size(); ++i) area2 += Cross({0, 0}, h[i], h[(i + 1) % h.size()]);
    float extent = 0;
    for (Vector2 v : h) extent = std::max(extent, (v - h[0]).magnitude());
    if (area2 <= 2 * kWeld * extent) return {};
    return h;
}

bool Finite(const Matrix4x4& m) {
    for (float f : m.m)
        if (!std::isfinite(f)) return false;
    return true;
}

// A placement that squashes the plane to a line or a point has no inside.
bool Invertible(const Matrix4x4& ltw) {
    // Only the x and y axes count: a scale of 0.001 on both gives 1e-6 and passes, while a quarter
    // turn about x gives about 0 and fails.
    const float det = ltw.m[0] * ltw.m[5] - ltw.m[1] * ltw.m[4];
    return Finite(ltw) && std::isfinite(det) && std::fabs(det) > 1e-12f;
}

}  // namespace

// ---- Collider2D ----

struct PolygonCollider2D::Pieces {
    std::vector<b2PolygonShape> shapes;
    Rect bounds;
};

Collider2D::~Collider2D() = default;

void Collider2D::OnAttach() {
    auto go = gameObject();
    if (!go) return;
    go->colliders_.push_back(this);
    registered_ = true;
    Physics2D::ColliderChanged(this);
}

// Clearing registered_ stops further queueing, and an entry already queued is skipped when the
// next query finds it destroyed.
void Collider2D::DestroyNow() {
    if (destroyed_) return;
    if (registered_) {
        registered_ = false;
        if (auto go = gameObject()) std::erase(go->colliders_, this);
        if (proxy_ >= 0) {
            TheWorld().tree.DestroyProxy(proxy_);
            proxy_ = -1;
            --TheWorld().filed;
        }
    }
    Component::DestroyNow();
}

// ---- PolygonCollider2D ----

PolygonCollider2D::PolygonCollider2D() : pieces_(std::make_unique<Pieces>()) {}
PolygonCollider2D::~PolygonCollider2D() = default;

// The outline is set before the base class registers the collider, so Rebuild queues nothing and
// the base call queues it once, complete.
void PolygonCollider2D::OnAttach() {
    if (auto r = GetComponent<SpriteRenderer>(); r && r->sprite()) {
        SetFromSprite(r->sprite());
    }
    Collider2D::OnAttach();
}

void PolygonCollider2D::SetPoints(std::span<const Vector2> points) {
    hull_ = Hull(points);
    Rebuild();
}

void PolygonCollider2D::SetFromSprite(const std::shared_ptr<Sprite>& sprite) {
    if (!sprite) {
        hull_.clear();
        Rebuild();
        return;
    }
    const Rect r = sprite->rect();
    const Vector2 pv = sprite->pivot();
    const float ppu = sprite->pixelsPerUnit();
    // A 100 by 50 pixel rect with pivot (50, 25) at 100 pixels per unit spans -0.5 to 0.5 in x and
    // -0.25 to 0.25 in y. The rect's own position plays no part.
    const float x0 = -pv.x / ppu, y0 = -pv.y / ppu, x1 = (r.width - pv.x) / ppu, y1 = (r.height - pv.y) / ppu;
    const Vector2 corners[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    SetPoints(corners);
}

void PolygonCollider2D::Rebuild() {
    pieces_->shapes.clear();
    if (hull_.size() >= 3) {
        // Fans of at most eight vertices around the first one, each convex.
        for (size_t start = 1; start + 1 < hull_.size(); start += b2_maxPolygonVertices - 2) {
            b2Vec2 v[b2_maxPolygonVertices];
            int32 n = 0;
            v[n++] = {hull_[0].x, hull_[0].y};
            for (size_t i = start; i < hull_.size() && n < b2_maxPolygonVertices; ++i) v[n++] = {hull_[i].x, hull_[i].y};
            b2PolygonShape s;
            s.Set(v, n);
            pieces_->shapes.push_back(s);
        }
        float xmin = hull_[0].x, xmax = xmin, ymin = hull_[0].y, ymax = ymin;
        for (Vector2 p : hull_) {
            xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
        }
        pieces_->bounds = Rect::MinMaxRect(xmin, ymin, xmax, ymax);
    }
    if (registered_) Physics2D::ColliderChanged(this);
}

int32_t PolygonCollider2D::pieceCount() const noexcept { return static_cast<int32_t>(pieces_->shapes.size()); }

bool PolygonCollider2D::LocalBounds(Rect& out) const {
    // Rebuild leaves the old bounds in place for an empty hull, so the shapes decide whether they
    // are valid.
    if (pieces_->shapes.empty()) return false;
    out = pieces_->bounds;
    return true;
}

bool PolygonCollider2D::TestLocal(Vector2 local) const {
    // Box2D rejects a point when a distance is above zero, a comparison NaN never meets, so NaN
    // would otherwise count as inside.
    if (!std::isfinite(local.x) || !std::isfinite(local.y)) return false;
    b2Transform id;
    id.SetIdentity();
    const b2Vec2 p(local.x, local.y);
    for (const auto& s : pieces_->shapes)
        if (s.TestPoint(id, p)) return true;
    return false;
}

// Inverts the current matrix instead of using the cached one, so the answer does not depend on a
// query having filed the last move.
bool PolygonCollider2D::Contains(Vector2 world) const {
    auto t = transform();
    if (!t) return false;
    const Matrix4x4& ltw = t->localToWorldMatrix();
    if (!Invertible(ltw)) return false;
    Matrix4x4 inv = ltw.inverseAffine();
    if (!Finite(inv)) return false;
    Vector3 l = inv.MultiplyPoint3x4({world.x, world.y, ltw.m[14]});
    return TestLocal({l.x, l.y});
}

// ---- Physics2D ----

namespace {

struct ProxyData {
    Collider2D* collider;
    Matrix4x4 worldToLocal;
    float z;  // the object's world depth: the query point is taken there
};

}  // namespace

void Physics2D::ColliderChanged(Collider2D* c) {
    // The queued_ flag keeps a collider to one entry however often it changes between queries.
    if (!c || c->queued_ || !c->registered_) return;
    c->queued_ = true;
    TheWorld().moved.push_back(std::static_pointer_cast<Collider2D>(c->shared_from_this()));
}

void Physics2D::TransformMoved(GameObject* owner) {
    // Reaches only this object's own colliders; a child that moves along needs its own call.
    for (Collider2D* c : owner->colliders_) ColliderChanged(c);
}

// Lags behind changes: a new collider counts only once a query has filed it.
size_t Physics2D::ColliderCount() noexcept { return TheWorld().filed; }

namespace {

// The cached world-to-local matrices, by proxy; kept beside the tree.
std::vector<ProxyData>& Data() {
    static auto* d = new std::vector<ProxyData>;
    return *d;
}

}  // namespace

int32_t Physics2D::QueryPoint(Vector2 point, std::span<std::shared_ptr<Collider2D>> results) {
    World& w = TheWorld();
    auto& data = Data();
    // File the colliders that moved or changed since the last query.
    if (!w.moved.empty()) {
        // The list is taken out first, so a collider queued during the loop goes into a fresh list
        // and does not disturb the iteration.
        auto moved = std::move(w.moved);
        w.moved.clear();
        for (auto& c : moved) {
            c->queued_ = false;
            if (c->IsDestroyed() || !c->registered_) continue;
            Rect lb;
            auto t = c->transform();
            bool ok = t && c->LocalBounds(lb);
            Matrix4x4 ltw, inv;
            if (ok) {
                ltw = t->localToWorldMatrix();
                inv = ltw.inverseAffine();
                ok = Invertible(ltw) && Finite(inv);
            }
            b2AABB box;
            if (ok) {
                float xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
                // All four corners are needed under rotation: a square from -1 to 1 turned by 45
                // degrees reaches about 1.414 on each axis, yet two opposite corners alone would
                // give a box of no width.
                for (Vector2 corner : {Vector2(lb.x, lb.y), Vector2(lb.xMax(), lb.y), Vector2(lb.x, lb.yMax()),
                                       Vector2(lb.xMax(), lb.yMax())}) {
                    Vector3 p = ltw.MultiplyPoint3x4({corner.x, corner.y, 0});
                    xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
                    ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
                }
                box.lowerBound = {xmin, ymin};
                box.upperBound = {xmax, ymax};
                ok = std::isfinite(xmin) && std::isfinite(ymin) && std::isfinite(xmax) && std::isfinite(ymax);
            }
            // A collider with an empty outline or a flattened placement leaves the tree but stays
            // registered, so a later change can file it again.
            if (!ok) {
                if (c->proxy_ >= 0) {
                    w.tree.DestroyProxy(c->proxy_);
                    c->proxy_ = -1;
                    --w.filed;
                }
                continue;
            }
            if (c->proxy_ < 0) {
                c->proxy_ = w.tree.CreateProxy(box, c.get());
                ++w.filed;
            } else {
                w.tree.MoveProxy(c->proxy_, box, b2Vec2(0, 0));
            }
            if (data.size() <= static_cast<size_t>(c->proxy_)) data.resize(c->proxy_ + 1);
            // Written even when MoveProxy leaves the tree as it was because the new box still fits
            // the enlarged one; the matrix may have changed all the same. It also replaces what an
            // earlier owner of a reused id left.
            data[c->proxy_] = {c.get(), inv, ltw.m[14]};
        }
    }
    // Comes after the filing, so a call with no room for results still brings the tree up to date.
    if (results.empty()) return 0;
    struct Query {
        std::span<std::shared_ptr<Collider2D>> out;
        std::vector<ProxyData>* data;
        Vector2 p;
        int32_t n = 0;
        bool QueryCallback(int32 id) {
            const ProxyData& d = (*data)[id];
            Collider2D* c = d.collider;
            // Enabled and active are read at query time, so switching either needs no refiling.
            if (!c->enabled()) return true;
            auto go = c->gameObject();
            if (!go || !go->activeInScene()) return true;
            // The cached inverse turns the point into the outline's space.
            Vector3 l = d.worldToLocal.MultiplyPoint3x4({p.x, p.y, d.z});
            if (!c->TestLocal({l.x, l.y})) return true;
            out[n++] = std::static_pointer_cast<Collider2D>(c->shared_from_this());
            // Returning false ends the tree walk once the results are full. Hits come in tree
            // order, not by depth.
            return n < static_cast<int32_t>(out.size());
        }
    } q{results, &data, point};
    b2AABB box;
    box.lowerBound = {point.x, point.y};
    box.upperBound = {point.x, point.y};
    w.tree.Query(&q, box);
    return q.n;
}

}  // namespace Engine
