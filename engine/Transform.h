// Transforms: local position, rotation and scale of an object against its parent,
// and the world placement built from them. World values are cached and rebuilt only
// after a change to the object or one of its parents.
#pragma once

#include <memory>
#include <string_view>

#include "engine/MathTypes.h"
#include "engine/Object.h"

namespace Engine {

class Transform : public Component {
public:
    Transform() = default;

    Vector3 position() const {
        if (dirty_) Rebuild();
        return ltw_.GetPosition();
    }
    void setPosition(Vector3 world);
    const Vector3& localPosition() const noexcept { return localPos_; }
    void setLocalPosition(Vector3 v);

    Quaternion rotation() const {
        if (dirty_) Rebuild();
        return worldRot_;
    }
    void setRotation(Quaternion world);
    const Quaternion& localRotation() const noexcept { return localRot_; }
    void setLocalRotation(Quaternion q);
    // Degrees, each within [0, 360).
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vector3 e) { setRotation(Quaternion::Euler(e)); }
    Vector3 localAngles() const { return localRot_.eulerAngles(); }
    void setLocalAngles(Vector3 e) { setLocalRotation(Quaternion::Euler(e)); }

    const Vector3& localScale() const noexcept { return localScale_; }
    void setLocalScale(Vector3 s);
    // The scale in the world: the product of the local scales up the parents.
    Vector3 lossyScale() const {
        if (dirty_) Rebuild();
        return worldScale_;
    }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 right() const { return rotation() * Vector3::right(); }

    const Matrix4x4& localToWorldMatrix() const {
        if (dirty_) Rebuild();
        return ltw_;
    }
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverseAffine(); }
    Vector3 TransformPoint(Vector3 local) const { return localToWorldMatrix().MultiplyPoint3x4(local); }
    Vector3 InverseTransformPoint(Vector3 world) const { return worldToLocalMatrix().MultiplyPoint3x4(world); }
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }

    // Hierarchy (the object's parent and children, seen as transforms).
    std::shared_ptr<Transform> parent() const;
    // Null makes the object a root. Keeps the world placement unless told otherwise.
    void SetParent(const std::shared_ptr<Transform>& parent, bool worldPositionStays = true);
    std::shared_ptr<Transform> root() const;
    int32_t childCount() const noexcept;
    // None for an index out of range.
    std::shared_ptr<Transform> GetChild(int32_t index) const;
    // The transform at the path below this one: child names joined by "/", each level
    // taking the first child of that name, inactive children included. None when a
    // level is missing or the path (or one of its levels) is empty.
    std::shared_ptr<Transform> Find(std::string_view path) const;
    int32_t GetSiblingIndex() const;
    // Moves the object to that place among its siblings (clamped to the list).
    void SetSiblingIndex(int32_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // True for this transform and every transform below `parent`.
    bool IsChildOf(const Transform& parent) const;

    bool IsRect() const noexcept { return isRect_; }

protected:
    explicit Transform(bool rect) : isRect_(rect) {}
    void DestroyNow() override;
    // Rect transforms keep their anchored position in step with these.
    virtual void LocalPositionChanged() {}
    virtual void ParentChanged() {}
    void SetLocalPositionQuiet(Vector3 v);
    GameObject* owner() const noexcept { return owner_; }
    // The parent's transform, or null.
    Transform* ParentTransform() const;

private:
    friend class GameObject;
    void MarkDirty();
    // Marks this transform and everything below it, whatever their state.
    void MarkDirtyAll() {
        dirty_ = false;
        MarkDirty();
    }
    void Rebuild() const;

    GameObject* owner_ = nullptr;
    Vector3 localPos_;
    Quaternion localRot_;
    Vector3 localScale_{1, 1, 1};
    mutable Matrix4x4 ltw_;
    mutable Quaternion worldRot_;
    mutable Vector3 worldScale_{1, 1, 1};
    mutable bool dirty_ = true;
    bool isRect_ = false;
};

// The transform of a UI element: a rectangle placed by anchors within the parent's
// rectangle. The local x and y follow from the anchored position and the parent's
// rectangle; the local z and the rotation and scale are as for any transform.
class RectTransform : public Transform {
public:
    RectTransform() : Transform(true) {}

    Vector2 anchoredPos() const noexcept { return anchoredPos_; }
    void setAnchoredPos(Vector2 v);
    Vector2 size() const noexcept { return size_; }
    void setSize(Vector2 v);
    Vector2 anchorMin() const noexcept { return anchorMin_; }
    void setAnchorMin(Vector2 v);
    Vector2 anchorMax() const noexcept { return anchorMax_; }
    void setAnchorMax(Vector2 v);
    Vector2 pivot() const noexcept { return pivot_; }
    void setPivot(Vector2 v);
    // The rectangle in local space: size = parent size × (anchorMax − anchorMin) +
    // size, placed so that the pivot sits at the local origin.
    Rect rect() const;

protected:
    void LocalPositionChanged() override;
    void ParentChanged() override;

private:
    friend class GameObject;
    Vector2 AnchorReference() const;
    // Places this element from its anchored position, then its children.
    void Layout();
    void LayoutChildren();
    void SyncAnchoredPos();

    Vector2 anchoredPos_;
    Vector2 size_{100, 100};
    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
};

}  // namespace Engine
