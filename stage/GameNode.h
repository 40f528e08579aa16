// Stage nodes: the logical tree of the 2D stage. Each node keeps its position, size,
// scale and angle relative to its parent in stage units (y down, degrees), owns one
// engine object (a direct child of the stage's engine object, whatever the tree) and a
// message dispatcher, and is marked dirty when anything that affects its display
// changes. The stage's refresh, once a frame, numbers every node in pre-order (its
// draw order) and writes the stage-space placement of dirty nodes to their engine
// objects. Messages sent to a node bubble up through its ancestors.
//
// Stage-space values (StagePos, RealScale, StageAngle) are built from the parent's:
//   RealScale  = scale × parent's RealScale
//   StageAngle = parent's StageAngle + angle
//   StagePos   = parent's StagePos + pos × parent's RealScale, turned about the parent's
//                StagePos by the parent's StageAngle (r = a / 180 × 3.1415927)
// Each node caches its own; a change marks the caches of the node's subtree stale, a
// read rebuilds the stale ones from the nearest valid ancestor down, and the refresh
// walk rebuilds them top-down, all with the same float operations, so every read is
// exact. Tree walks (refresh, destruction, full names, message bubbling) are iterative.
//
// While the tree keeps its shape (no child list changed since the last full walk) every
// node keeps its number, so a refresh only handles the nodes noted since the last one:
// dirty nodes refresh their subtrees, shown-again nodes get their depth back. The result
// is that of the full walk.
//
// Sound behaviour where the plain rules would break: a destroyed node leaves its
// parent's child list; a node is never given one of its own descendants as parent; a
// scale component of 0 never divides (the value that would need it is kept).
// Main thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/MathTypes.h"
#include "lite/MsgDispatcher.h"

namespace Engine {
class GameObject;
class Transform;
}
namespace Tween {
class Tweener;
}

namespace Vantor::Kandu::D2 {

using Engine::Rect;
using Engine::Vector2;

class GameStage;

// A dispatcher that can be destroyed once.
class GameMsgDispatcher {
public:
    GameMsgDispatcher() = default;
    virtual ~GameMsgDispatcher() = default;
    GameMsgDispatcher(const GameMsgDispatcher&) = delete;
    GameMsgDispatcher& operator=(const GameMsgDispatcher&) = delete;

    // On a destroyed object: "Cannot add listener to destroyed object", nothing added.
    void AddListener(std::string_view name, Msg::MsgHandler handler, bool isWeak = false);
    void RemoveListener(std::string_view name, const Msg::MsgHandler& handler = nullptr);
    bool HasListener(std::string_view name, const Msg::MsgHandler& handler) const;
    bool HasListener(std::string_view name) const;
    int32_t ListenerCount(std::string_view name) const;
    void CancelMsg() noexcept;
    void ClearAllListener();
    // A null message is ignored.
    virtual void SendMsg(const Msg::MsgDataPtr& msg);

    bool IsDestroy() const noexcept { return isDestroy_; }
    // Once: marks the object destroyed, then runs onDestroy guarded ("Destroy node
    // error : " and the error's message).
    void Destroy();

protected:
    virtual void onDestroy();
    Msg::MsgDispatcher msgDispatcher;
    bool isDestroy_ = false;
};

class GameNode : public GameMsgDispatcher, public std::enable_shared_from_this<GameNode> {
protected:
    struct Key {};

public:
    // The first node without a name is "node_0", then "node_1", ...
    static inline int32_t IDIndex = 0;
    // Engine object hash code → node, for every node not yet destroyed.
    static std::unordered_map<int32_t, std::shared_ptr<GameNode>>& Objs();
    // The node whose engine object has that hash code, or null.
    static std::shared_ptr<GameNode> Find(int32_t hashCode);

    // A node outside any tree (it belongs to the current stage, created when needed).
    static std::shared_ptr<GameNode> Create(std::optional<std::string> name = std::nullopt);

    explicit GameNode(Key) {}
    ~GameNode() override;

    // Local values, relative to the parent; each setter marks the node dirty.
    Vector2 Pos() const noexcept { return pos_; }
    void SetPos(Vector2 v);
    float X() const noexcept { return pos_.x; }
    void SetX(float v) { SetPos({v, pos_.y}); }
    float Y() const noexcept { return pos_.y; }
    void SetY(float v) { SetPos({pos_.x, v}); }
    Vector2 Size() const noexcept { return size_; }
    void SetSize(Vector2 v);
    float Width() const noexcept { return size_.x; }
    void SetWidth(float v) { SetSize({v, size_.y}); }
    float Height() const noexcept { return size_.y; }
    void SetHeight(float v) { SetSize({size_.x, v}); }
    Vector2 Scale() const noexcept { return scale_; }
    void SetScale(Vector2 v);
    float ScaleX() const noexcept { return scale_.x; }
    void SetScaleX(float v) { SetScale({v, scale_.y}); }
    float ScaleY() const noexcept { return scale_.y; }
    void SetScaleY(float v) { SetScale({scale_.x, v}); }
    float Angle() const noexcept { return angle_; }
    void SetAngle(float v);
    void SetAngel(float v) { SetAngle(v); }
    const std::string& Name() const noexcept { return name_; }
    void SetName(std::string v);

    // Stage-space values.
    Vector2 StagePos() const { return Xform().pos; }
    void SetStagePos(Vector2 v);
    float StageAngle() const { return Xform().angle; }
    void SetStageAngle(float v);
    Vector2 StageSize() const;
    void SetStageSize(Vector2 v);
    Vector2 RealScale() const { return Xform().realScale; }

    // The draw-order number of the last refresh (-1 before the first, or after showing).
    int32_t ZIndex() const noexcept { return zIndex_; }
    // Done by the refresh: a new value, on a visible live node, sets the engine
    // object's world z to 9998 - value / 100.
    void SetZIndex(int32_t value);
    bool Visible() const noexcept { return visible_; }
    // Hiding parks the engine object at z 99999; showing lets the next refresh place it.
    void SetVisible(bool v);
    bool CanDrag() const noexcept { return canDrag_; }
    void SetCanDrag(bool v) noexcept { canDrag_ = v; }
    bool IsDirty() const noexcept { return dirty_; }

    // The parent, or null for a top-level node (whose parent is the stage), the stage
    // and a node outside any tree.
    std::shared_ptr<GameNode> Parent() const;
    // Null means the stage. Refused with a log line: a destroyed parent, the node
    // itself, one of the node's own descendants.
    void SetParent(const std::shared_ptr<GameNode>& parent);
    // The place in the parent's list (-1 without parent); setting it moves the node there.
    int32_t Index() const;
    void SetIndex(int32_t index);
    // Names from the top-level ancestor down, joined by "/".
    std::string FullName() const;
    int32_t ChildrenCount() const noexcept { return static_cast<int32_t>(children_.size()); }
    const std::vector<std::shared_ptr<GameNode>>& Children() const noexcept { return children_; }
    const std::shared_ptr<Engine::GameObject>& GO() const noexcept { return go_; }
    std::shared_ptr<GameStage> Stage() const;
    bool IsStage() const noexcept { return isStage_; }

    void AddChild(const std::shared_ptr<GameNode>& node);
    void RemoveChild(const std::shared_ptr<GameNode>& node);
    std::shared_ptr<GameNode> GetChild(std::string_view name) const;
    std::shared_ptr<GameNode> GetChild(int32_t index) const;
    void MoveChild(const std::shared_ptr<GameNode>& child, int32_t index);
    int32_t GetChildIndex(const std::shared_ptr<GameNode>& child) const;

    // Re-parenting that keeps the look.
    void KeepToStage();
    void KeepToNode(const std::shared_ptr<GameNode>& parent);

    // Geometry in stage space (the node's own angle does not enter these).
    Vector2 StageToLocal(Vector2 p) const;
    Vector2 LocalToStage(Vector2 p) const;
    virtual Rect StageRect() const;
    // The area of the intersection of the two stage rectangles (0 for none).
    float Overlaps(const std::shared_ptr<GameNode>& node) const;
    float Overlaps(const Rect& rect) const;

    // Tweens of Pos, Size, Scale and Angle; they end when the node is destroyed.
    std::shared_ptr<Tween::Tweener> DOMove(Vector2 end, float duration);
    std::shared_ptr<Tween::Tweener> DOSize(Vector2 end, float duration);
    std::shared_ptr<Tween::Tweener> DOScale(Vector2 end, float duration);
    std::shared_ptr<Tween::Tweener> DORotation(float end, float duration);

    // The node's own listeners first, then each ancestor's up to the stage, unless a
    // listener sets the message's IsCanceled.
    void SendMsg(const Msg::MsgDataPtr& msg) override;
    // Numbers this node and its subtree in pre-order and pushes the dirty ones (and,
    // with force, all) to their engine objects. Used by the stage.
    void refresh(bool force = false);
    virtual void onStageChange(GameStage* stage);

protected:
    struct Xf {
        Vector2 pos;
        Vector2 realScale{1, 1};
        float angle = 0;
    };

    template <class T, class... A>
    static std::shared_ptr<T> Make(std::optional<std::string> name, A&&... args) {
        auto n = std::make_shared<T>(Key{}, std::forward<A>(args)...);
        n->Init(std::move(name), false);
        return n;
    }
    // Steps of creation that need the node's own handle.
    void Init(std::optional<std::string> name, bool isStage);
    // Pushes the node's placement to its engine object.
    virtual void onRefresh();
    void onDestroy() override;
    void MarkDirty() {
        dirty_ = true;
        Note();
    }
    // A local value changed: dirty, and the subtree's stage-space caches are stale.
    void Changed();
    const Xf& Xform() const;
    bool Shown() const noexcept;

    std::shared_ptr<Engine::GameObject> go_;
    std::shared_ptr<Engine::Transform> tf_;  // go_'s transform

private:
    friend class GameStage;
    // One refresh pass: the numbering stage, the stage object's placement (the engine
    // objects of all nodes sit directly under it) and the full name of the node whose
    // onRefresh runs.
    struct Walk {
        GameStage* counter = nullptr;
        bool full = true;  // numbers from the counter and records the order
        uint64_t gen = 0;
        bool identity = true;  // the stage object sits at the origin, unturned, unscaled
        Engine::Matrix4x4 toWorld, toLocal;
        Engine::Quaternion unturn;
        std::string path;
    };
    static Xf Compose(const Xf& parent, const GameNode& n);
    // Queues the node for the next refresh (dirty, or its depth to be placed again).
    void Note();
    // A child list changed somewhere: the next refresh numbers the whole tree again.
    static void StructureChanged() noexcept { ++structureVersion_; }
    void WriteLocalPosition(Engine::Vector3 world);
    static void InitWalk(Walk& w, GameStage* stage, bool full, uint64_t gen);
    void SetZIndexIn(Walk& w, int32_t value);
    static Walk* activeWalk;
    void RefreshSubtree(Walk& w, bool force, bool number);
    void Invalidate();
    void Unlink(const GameNode* child);
    // The per-node part of destruction.
    void Release();

    std::string name_;
    GameNode* parent_ = nullptr;  // the parent's list holds this node
    std::vector<std::shared_ptr<GameNode>> children_;
    std::weak_ptr<GameStage> stage_;
    Vector2 pos_;
    Vector2 size_;
    Vector2 scale_{1, 1};
    float angle_ = 0;
    int32_t zIndex_ = -1;
    bool visible_ = true;
    bool dirty_ = true;
    bool canDrag_ = false;
    bool isStage_ = false;
    mutable bool xfStale_ = true;
    mutable Xf xf_;
    // Where the last full numbering walk put the node: its pre-order place, the end of
    // its subtree's range, and which walk that was.
    uint32_t order_ = 0;
    uint32_t subtreeEnd_ = 0;
    uint64_t walkGen_ = 0;
    bool queued_ = false;
    float goAngle_ = std::numeric_limits<float>::quiet_NaN();  // the rotation last written

    static inline uint64_t structureVersion_ = 1;
    // Nodes noted since the last refresh (held, so none is freed before it runs).
    static std::vector<std::shared_ptr<GameNode>>& Noted();
};

// A node placed on the stage when it is created.
class GameDisplayNode : public GameNode {
public:
    static std::shared_ptr<GameDisplayNode> Create(std::optional<std::string> name = std::nullopt);
    explicit GameDisplayNode(Key k) : GameNode(k) {}

protected:
    template <class T, class... A>
    static std::shared_ptr<T> MakeDisplay(std::optional<std::string> name, A&&... args) {
        auto n = Make<T>(std::move(name), std::forward<A>(args)...);
        n->SetParent(nullptr);
        return n;
    }
};

}  // namespace Vantor::Kandu::D2
