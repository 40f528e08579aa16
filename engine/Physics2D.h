// 2D colliders and point queries. A polygon collider holds a convex outline in its
// object's local space (x, y; z is ignored), as one or more convex pieces of at most
// eight vertices; a point query finds the enabled colliders of active objects whose
// outline contains a world point. The broad phase is a dynamic AABB tree kept in step
// with the objects' transforms (a moved transform re-files its colliders before the
// next query); the exact test is done on the pieces in the object's local space, so
// rotation and scale of the object and of its parents are honoured.
//
// An outline from a sprite is the sprite's pixel rectangle around its pivot, in world
// units (pixels / pixels per unit). Other outlines are given as points: their convex
// hull is taken (points closer than the weld distance count as one) and split into
// convex pieces of at most eight vertices.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/MathTypes.h"
#include "engine/Object.h"

namespace Engine {

class Sprite;

class Collider2D : public Component {
public:
    ~Collider2D() override;
    bool enabled() const noexcept { return enabled_; }
    void setEnabled(bool e) noexcept { enabled_ = e; }
    bool SetEnabledSwitch(bool e) override {
        setEnabled(e);
        return true;
    }
    // Whether the world point lies inside the outline (the enabled flag and the
    // object's active state are not looked at).
    virtual bool Contains(Vector2 world) const = 0;

protected:
    void OnAttach() override;
    void DestroyNow() override;
    bool registered_ = false;

private:
    friend class Physics2D;
    // The outline's bounds in local space; false when the outline is empty.
    virtual bool LocalBounds(Rect& out) const = 0;
    virtual bool TestLocal(Vector2 local) const = 0;

    bool enabled_ = true;
    int32_t proxy_ = -1;
    bool queued_ = false;
};

class PolygonCollider2D final : public Collider2D {
public:
    PolygonCollider2D();
    ~PolygonCollider2D() override;

    // The outline as points (its convex hull is used). Fewer than three distinct
    // points that are not all on a line give an empty outline, which nothing hits.
    void SetPoints(std::span<const Vector2> points);
    // The sprite's pixel rectangle around its pivot; none gives an empty outline.
    void SetFromSprite(const std::shared_ptr<Sprite>& sprite);
    // The hull's vertices (counter-clockwise) and the number of convex pieces.
    const std::vector<Vector2>& points() const noexcept { return hull_; }
    int32_t pieceCount() const noexcept;

    bool Contains(Vector2 world) const override;

protected:
    // Takes its outline from the object's sprite renderer when it has a sprite.
    void OnAttach() override;

private:
    bool LocalBounds(Rect& out) const override;
    bool TestLocal(Vector2 local) const override;
    void Rebuild();
    struct Pieces;
    std::unique_ptr<Pieces> pieces_;
    std::vector<Vector2> hull_;
};

class Physics2D {
public:
    // Fills `results` with the colliders (enabled, on active objects) whose outline
    // contains the world point, at most results.size() of them; returns how many were
    // written. Entries after those are left as they were.
    static int32_t QueryPoint(Vector2 point, std::span<std::shared_ptr<Collider2D>> results);
    // Colliders filed in the broad phase.
    static size_t ColliderCount() noexcept;

    // The engine's own: a collider's outline or placement changed.
    static void ColliderChanged(Collider2D* c);
    static void TransformMoved(GameObject* owner);
};

}  // namespace Engine
