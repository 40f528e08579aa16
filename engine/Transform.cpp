/*
 * Maintains the transform tree and the anchored layout of rectangles in it. Local position,
 * rotation and scale are the stored values; the world matrix, rotation and scale are a cache that
 * MarkDirty invalidates down the tree and Rebuild recomputes, going up through dirty parents
 * first. The links between parents and children belong to the game objects, so reparenting and
 * sibling order work on their lists. RectTransform derives its rectangle from the parent's and
 * keeps its anchored and local positions in step in both directions.
 */
#include "engine/Transform.h"

#include <algorithm>
#include <climits>

#include "engine/Debug.h"
#include "engine/Physics2D.h"
#include "engine/Player.h"

namespace Engine {

namespace {
std::shared_ptr<Transform> ShareTf(const Transform* t) {
    return t ? std::static_pointer_cast<Transform>(const_cast<Transform*>(t)->shared_from_this()) : nullptr;
}
// A zero parent scale leaves the value undivided instead of giving infinity.
float SafeDiv(float a, float b) { return b != 0 ? a / b : a; }
}  // namespace

Transform* Transform::ParentTransform() const {
    if (!owner_) return nullptr;
    auto p = owner_->parent_.lock();
    return p ? p->transform_.get() : nullptr;
}

void Transform::MarkDirty() {
    // Whatever is dirty has only dirty transforms below it, so the walk stops there.
    if (dirty_) return;
    dirty_ = true;
    if (!owner_) return;
    // Physics hears of a move only when a clean transform turns dirty, not again until it has been
    // rebuilt.
    if (!owner_->colliders_.empty()) Physics2D::TransformMoved(owner_);
    for (auto& c : owner_->children_)
        if (c->transform_) c->transform_->MarkDirty();
}

void Transform::Rebuild() const {
    Matrix4x4 local = Matrix4x4::TRS(localPos_, localRot_, localScale_);
    if (const Transform* p = ParentTransform()) {
        // Cleaning the parent first keeps the rule MarkDirty relies on: a clean transform has no
        // dirty one above it.
        if (p->dirty_) p->Rebuild();
        ltw_ = p->ltw_ * local;
        worldRot_ = p->worldRot_ * localRot_;
        worldScale_ = Vector3::Scale(p->worldScale_, localScale_);
    } else {
        ltw_ = local;
        worldRot_ = localRot_;
        worldScale_ = localScale_;
    }
    dirty_ = false;
}

void Transform::setLocalPosition(Vector3 v) {
    localPos_ = v;
    MarkDirty();
    // Comes after the store, because RectTransform's override reads the new position to recompute
    // its anchored one.
    LocalPositionChanged();
}

// Skips the LocalPositionChanged hook, for callers that computed the position from anchoredPos_
// and must not have it derived back.
void Transform::SetLocalPositionQuiet(Vector3 v) {
    localPos_ = v;
    MarkDirty();
}

void Transform::setPosition(Vector3 world) {
    const Transform* p = ParentTransform();
    setLocalPosition(p ? p->worldToLocalMatrix().MultiplyPoint3x4(world) : world);
}

void Transform::setLocalRotation(Quaternion q) {
    localRot_ = q;
    MarkDirty();
}

void Transform::setRotation(Quaternion world) {
    const Transform* p = ParentTransform();
    // World rotation is parent times local, so the parent's inverse goes on the left.
    setLocalRotation(p ? Quaternion::Inverse(p->rotation()) * world : world);
}

void Transform::setLocalScale(Vector3 s) {
    localScale_ = s;
    MarkDirty();
}

std::shared_ptr<Transform> Transform::parent() const { return ShareTf(ParentTransform()); }

std::shared_ptr<Transform> Transform::root() const {
    const Transform* t = this;
    while (const Transform* p = t->ParentTransform()) t = p;
    return ShareTf(t);
}

void Transform::SetParent(const std::shared_ptr<Transform>& parent, bool worldPositionStays) {
    if (!owner_ || destroyed_) return;
    std::shared_ptr<GameObject> pgo;
    if (parent) {
        if (!parent->owner_ || parent->IsDestroyed()) {
            Debug::LogError("Cannot set the parent of " + owner_->name() + " to a destroyed transform");
            return;
        }
        pgo = std::static_pointer_cast<GameObject>(parent->owner_->shared_from_this());
    }
    // Read before Reparent, since afterwards these would be computed under the new parent.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    bool activationChanged = false;
    if (!owner_->Reparent(pgo, activationChanged)) return;
    if (worldPositionStays) {
        if (const Transform* np = ParentTransform()) {
            localPos_ = np->worldToLocalMatrix().MultiplyPoint3x4(wp);
            localRot_ = Quaternion::Inverse(np->rotation()) * wr;
            Vector3 ps = np->lossyScale();
            // A world scale of 6 under a parent scale of 2 becomes a local 3.
            localScale_ = {SafeDiv(ws.x, ps.x), SafeDiv(ws.y, ps.y), SafeDiv(ws.z, ps.z)};
        } else {
            localPos_ = wp;
            localRot_ = wr;
            localScale_ = ws;
        }
    }
    // Needed even when the local values stay as they were, because the world values now follow
    // another parent.
    MarkDirtyAll();
    ParentChanged();
    if (activationChanged) {
        // Holds the game object while the activation change runs, which comes last so that it sees
        // the finished placement.
        auto keep = std::static_pointer_cast<GameObject>(owner_->shared_from_this());
        keep->ActivationChanged(keep->activeInScene());
    }
}

int32_t Transform::childCount() const noexcept {
    return owner_ ? static_cast<int32_t>(owner_->children_.size()) : 0;
}

std::shared_ptr<Transform> Transform::GetChild(int32_t index) const {
    if (!owner_ || index < 0 || static_cast<size_t>(index) >= owner_->children_.size()) return nullptr;
    return owner_->children_[static_cast<size_t>(index)]->transform();
}

std::shared_ptr<Transform> Transform::Find(std::string_view path) const {
    if (!owner_ || path.empty()) return nullptr;
    const GameObject* go = owner_;
    while (go) {
        size_t slash = path.find('/');
        std::string_view seg = path.substr(0, slash);
        // An empty segment finds nothing, so "/a", "a//b" and "a/" all give null.
        if (seg.empty()) return nullptr;
        go = go->FindChildRaw(seg);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
        if (path.empty()) return nullptr;
    }
    return go ? go->transform() : nullptr;
}

int32_t Transform::GetSiblingIndex() const {
    if (!owner_) return 0;
    auto p = owner_->parent_.lock();
    // An object without a parent has the player's root objects as its siblings.
    const auto& list = p ? p->children_ : Player::Roots();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == owner_) return static_cast<int32_t>(i);
    return 0;
}

void Transform::SetSiblingIndex(int32_t index) {
    if (!owner_) return;
    auto p = owner_->parent_.lock();
    auto& list = p ? p->children_ : Player::Roots();
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& g) { return g.get() == owner_; });
    if (it == list.end()) return;
    size_t from = static_cast<size_t>(it - list.begin());
    // `to` is the final place: moving A to 1 in A, B, C erases it, leaving B, C, and inserts it to
    // give B, A, C. Larger indices clamp to the end.
    size_t to = index < 0 ? 0 : std::min(static_cast<size_t>(index), list.size() - 1);
    if (from == to) return;
    auto self = *it;
    list.erase(it);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), self);
    if (p) p->DropChildIndex();
}

void Transform::SetAsLastSibling() { SetSiblingIndex(INT32_MAX); }

bool Transform::IsChildOf(const Transform& parent) const {
    // The walk starts at this transform, so it counts as a child of itself.
    for (const Transform* t = this; t; t = t->ParentTransform())
        if (t == &parent) return true;
    return false;
}

void Transform::DestroyNow() {
    if (destroyed_) return;
    // The component may go only along with its game object, which is then already marked as being
    // destroyed.
    if (owner_ && !owner_->destroying_) {
        Debug::LogError("Destroying the transform component is not permitted; destroy the game object " +
                        owner_->name() + " instead");
        return;
    }
    Component::DestroyNow();
}

// ---- RectTransform ----

namespace {
Rect ParentRectOf(const Transform* p) {
    if (p && p->IsRect()) return static_cast<const RectTransform*>(p)->rect();
    return Rect();
}
}  // namespace

// The anchors' spread takes a share of the parent and size_ is added. For a parent 200 wide,
// anchors 0.25 and 0.75 and size 20, the width is 120; a pivot of 0.5 puts x at -60.
Rect RectTransform::rect() const {
    Rect pr = ParentRectOf(ParentTransform());
    float w = pr.width * (anchorMax_.x - anchorMin_.x) + size_.x;
    float h = pr.height * (anchorMax_.y - anchorMin_.y) + size_.y;
    return {-pivot_.x * w, -pivot_.y * h, w, h};
}

// The point in the parent's space that anchoredPos_ counts from. With parent x -100, width 200,
// anchors 0.5 and 1 and pivot 0.5, x is -100 + 200 · 0.75 = 50.
Vector2 RectTransform::AnchorReference() const {
    Rect pr = ParentRectOf(ParentTransform());
    return {pr.x + pr.width * (anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x),
            pr.y + pr.height * (anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y)};
}

// Moving does not alter this element's own rectangle, so the children need no new layout.
void RectTransform::setAnchoredPos(Vector2 v) {
    anchoredPos_ = v;
    Vector2 ref = AnchorReference();
    SetLocalPositionQuiet({ref.x + v.x, ref.y + v.y, localPosition().z});
}

void RectTransform::Layout() {
    Vector2 ref = AnchorReference();
    SetLocalPositionQuiet({ref.x + anchoredPos_.x, ref.y + anchoredPos_.y, localPosition().z});
    // The children's rectangles and reference points rest on this one, so they are placed again
    // too.
    LayoutChildren();
}

void RectTransform::LayoutChildren() {
    GameObject* go = owner();
    if (!go) return;
    // The descent ends at a plain transform; rectangles below it do not depend on this one.
    for (auto& k : go->children_)
        if (k->transform_ && k->transform_->IsRect()) static_cast<RectTransform*>(k->transform_.get())->Layout();
}

void RectTransform::setSize(Vector2 v) {
    size_ = v;
    Layout();
}
void RectTransform::setAnchorMin(Vector2 v) {
    anchorMin_ = v;
    Layout();
}
void RectTransform::setAnchorMax(Vector2 v) {
    anchorMax_ = v;
    Layout();
}
void RectTransform::setPivot(Vector2 v) {
    pivot_ = v;
    Layout();
}

void RectTransform::SyncAnchoredPos() {
    Vector2 ref = AnchorReference();
    anchoredPos_ = {localPosition().x - ref.x, localPosition().y - ref.y};
}

void RectTransform::LocalPositionChanged() { SyncAnchoredPos(); }

// The local position is kept and the anchored one recomputed against the new parent. The rectangle
// may have changed size with it, so the children are laid out again.
void RectTransform::ParentChanged() {
    SyncAnchoredPos();
    LayoutChildren();
}

}  // namespace Engine
