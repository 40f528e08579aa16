/*
 * Keeps the scene tree of 2D nodes: each node holds position, scale and angle relative to its
 * parent, and stage values are worked out from these on demand and cached. Setters store the local
 * value and mark the node dirty; a later refresh walks the tree depth first, numbers nodes for
 * drawing depth and writes name, position and rotation to the engine object. The engine objects
 * lie flat under the stage object, so the hierarchy exists in parent_ and children_ alone. A
 * static registry owns live nodes until they are released, and messages climb from a node through
 * its parents to the stage.
 */
#include "stage/GameNode.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/MathUtils.h"
#include "engine/Object.h"
#include "engine/Transform.h"
#include "lite/Exception.h"
#include "lite/Log.h"
#include "platform/Tween.h"
#include "stage/GameStage.h"

namespace Vantor::Kandu::D2 {

using Vantor::Sys::Log;

namespace {

// Node angles are in degrees; this turns them into the radians passed to Rotation2D.
constexpr float kPi = 3.1415927f;

// a / b by component; a zero component of b keeps that component of `keep`.
Vector2 Divide(Vector2 a, Vector2 b, Vector2 keep) {
    return {b.x != 0 ? a.x / b.x : keep.x, b.y != 0 ? a.y / b.y : keep.y};
}

}  // namespace

// ---- GameMsgDispatcher ----

void GameMsgDispatcher::AddListener(std::string_view name, Msg::MsgHandler handler, bool isWeak) {
    if (isDestroy_) {
        Log::Error("Cannot add listener to destroyed object");
        return;
    }
    msgDispatcher.AddListener(name, std::move(handler), isWeak);
}

void GameMsgDispatcher::RemoveListener(std::string_view name, const Msg::MsgHandler& handler) {
    msgDispatcher.RemoveListener(name, handler);
}
bool GameMsgDispatcher::HasListener(std::string_view name, const Msg::MsgHandler& handler) const {
    return msgDispatcher.HasListener(name, handler);
}
bool GameMsgDispatcher::HasListener(std::string_view name) const { return msgDispatcher.HasListener(name); }
int32_t GameMsgDispatcher::ListenerCount(std::string_view name) const { return msgDispatcher.ListenerCount(name); }
void GameMsgDispatcher::CancelMsg() noexcept { msgDispatcher.CancelMsg(); }
void GameMsgDispatcher::ClearAllListener() { msgDispatcher.ClearAllListener(); }

void GameMsgDispatcher::SendMsg(const Msg::MsgDataPtr& msg) {
    if (msg) msgDispatcher.SendMsg(msg);
}

// The flag is set before onDestroy runs, so a second or nested call returns at once and
// AddListener already refuses. Exceptions derived from std::exception are logged here instead of
// reaching the caller.
void GameMsgDispatcher::Destroy() {
    if (isDestroy_) return;
    isDestroy_ = true;
    try {
        onDestroy();
    } catch (const Vantor::Sys::Exception& e) {
        Log::Error("Destroy node error : " + e.Message(), e);
    } catch (const std::exception& e) {
        Log::Error(std::string("Destroy node error : ") + e.what());
    }
}

void GameMsgDispatcher::onDestroy() { msgDispatcher.Dispose(); }

// ---- GameNode: creation ----

std::unordered_map<int32_t, std::shared_ptr<GameNode>>& GameNode::Objs() {
    // Allocated once and never freed, so the map still exists while other statics are torn down at
    // exit. Its shared pointers keep a node alive even when nobody else holds it, until Release
    // erases the entry.
    static auto* objs = new std::unordered_map<int32_t, std::shared_ptr<GameNode>>();
    return *objs;
}

std::shared_ptr<GameNode> GameNode::Find(int32_t hashCode) {
    auto& objs = Objs();
    auto it = objs.find(hashCode);
    return it == objs.end() ? nullptr : it->second;
}

std::shared_ptr<GameNode> GameNode::Create(std::optional<std::string> name) { return Make<GameNode>(std::move(name)); }

std::shared_ptr<GameDisplayNode> GameDisplayNode::Create(std::optional<std::string> name) {
    return MakeDisplay<GameDisplayNode>(std::move(name));
}

GameNode::~GameNode() = default;

// Uses shared_from_this, so it must run after a shared_ptr owns the node and cannot move into the
// constructor. It places the engine object under the stage but leaves parent_ alone. A node that
// is not a stage needs a current stage, because the pointer is used without a test.
void GameNode::Init(std::optional<std::string> name, bool isStage) {
    isStage_ = isStage;
    if (!name) name = "node_" + std::to_string(IDIndex++);
    name_ = std::move(*name);
    go_ = Engine::GameObject::Create(name_);
    tf_ = go_->transform();
    Engine::GameObject::KeepAcrossScenes(go_);
    Objs()[go_->GetHashCode()] = shared_from_this();
    std::shared_ptr<GameStage> stage;
    if (isStage) {
        stage = std::static_pointer_cast<GameStage>(shared_from_this());
    } else {
        stage = GameStage::Current();
        go_->transform()->SetParent(stage->GO()->transform(), false);
    }
    stage_ = stage;
    if (stage->RenderLayer() > 0) go_->setLayer(stage->RenderLayer());
    // The node waits at the FarAway depth until SetZIndex gives it a real one.
    go_->transform()->setLocalPosition({0, 0, static_cast<float>(GameStage::FarAway)});
    dirty_ = true;
}

std::shared_ptr<GameStage> GameNode::Stage() const { return stage_.lock(); }

// ---- local values ----

void GameNode::Changed() {
    // For values that also shape the descendants' stage values: the dirty mark leads to a new
    // engine write, Invalidate drops the cached transforms.
    MarkDirty();
    Invalidate();
}

// Marks the cached transform of this node and all its descendants as out of date. The loop skips a
// child that is already stale along with its subtree, which is right only while a stale node never
// has a fresh one below it. Xform keeps to the same rule by refreshing ancestors first.
void GameNode::Invalidate() {
    if (xfStale_) return;  // a stale node has only stale nodes below it
    static std::vector<GameNode*> stack;
    const size_t base = stack.size();
    stack.push_back(this);
    while (stack.size() > base) {
        GameNode* n = stack.back();
        stack.pop_back();
        if (n->xfStale_) continue;
        n->xfStale_ = true;
        for (auto& c : n->children_)
            if (c) stack.push_back(c.get());
    }
}

void GameNode::SetPos(Vector2 v) {
    pos_ = v;
    Changed();
}
// Size is not part of the cached transform; StageSize and StageRect multiply it in when asked. So
// the cache stays valid and a dirty mark is enough.
void GameNode::SetSize(Vector2 v) {
    size_ = v;
    MarkDirty();
}
void GameNode::SetScale(Vector2 v) {
    scale_ = v;
    Changed();
}
void GameNode::SetAngle(float v) {
    angle_ = v;
    Changed();
}
void GameNode::SetName(std::string v) {
    name_ = std::move(v);
    MarkDirty();
}

// ---- stage space ----

GameNode::Xf GameNode::Compose(const Xf& p, const GameNode& n) {
    // Scales the local position by the parent's real scale, then turns it around the parent's
    // position. With a parent at (100, 50), real scale 2 and angle 0, a child at (10, 5) with
    // scale 0.5 lands at (120, 60) with real scale 1.
    Xf x;
    x.realScale = Vector2(n.scale_.x * p.realScale.x, n.scale_.y * p.realScale.y);
    x.angle = p.angle + n.angle_;
    const Vector2 c = p.pos;
    Vector2 q = c + Vector2(n.pos_.x * p.realScale.x, n.pos_.y * p.realScale.y);
    if (p.angle != 0) q = Utils::MathUtils::Rotation2D(q, c, p.angle / 180 * kPi);
    x.pos = q;
    return x;
}

// Computes lazily. It collects the stale nodes upwards until it meets a fresh ancestor or the
// root, then composes them from the top down, so each parent is up to date before its child uses
// it. The result refers to the cache and changes with the node; copy it to keep the old values
// across a move.
const GameNode::Xf& GameNode::Xform() const {
    if (!xfStale_) return xf_;
    static std::vector<const GameNode*> chain;
    const size_t base = chain.size();
    for (const GameNode* n = this; n && n->xfStale_; n = n->parent_) chain.push_back(n);
    while (chain.size() > base) {
        const GameNode* n = chain.back();
        chain.pop_back();
        if (n->parent_) n->xf_ = Compose(n->parent_->xf_, *n);
        else n->xf_ = Xf{n->pos_, n->scale_, n->angle_};
        n->xfStale_ = false;
    }
    return xf_;
}

// Reverses Compose: turns the point back around the parent, subtracts the parent's position and
// divides by its real scale. For a parent at (100, 50) with scale 2 and no angle, (120, 60)
// becomes (10, 5). On an axis where the parent's scale is 0 the old local value stays.
void GameNode::SetStagePos(Vector2 v) {
    if (!parent_) {
        pos_ = v;
    } else {
        const Xf& p = parent_->Xform();
        Vector2 q = v;
        if (p.angle != 0) q = Utils::MathUtils::Rotation2D(v, p.pos, p.angle / -180 * kPi);
        pos_ = Divide(q - p.pos, p.realScale, pos_);
    }
    Changed();
}

void GameNode::SetStageAngle(float v) {
    angle_ = parent_ ? v - parent_->Xform().angle : v;
    Changed();
}

Vector2 GameNode::StageSize() const { return Vector2::Scale(size_, RealScale()); }

void GameNode::SetStageSize(Vector2 v) {
    size_ = Divide(v, RealScale(), size_);
    MarkDirty();
}

Vector2 GameNode::StageToLocal(Vector2 p) const {
    const Xf& x = Xform();
    return Divide(p - x.pos, x.realScale, Vector2::zero());
}

Vector2 GameNode::LocalToStage(Vector2 p) const {
    const Xf& x = Xform();
    return x.pos + Vector2::Scale(p, x.realScale);
}

// The node's position is the centre of the rectangle. A size of 40 by 20 at real scale 2 around
// (100, 50) gives x 60, y 30, width 80, height 40.
Rect GameNode::StageRect() const {
    const Xf& x = Xform();
    const float w = size_.x * x.realScale.x, h = size_.y * x.realScale.y;
    return Rect(x.pos.x - w / 2, x.pos.y - h / 2, w, h);
}

float GameNode::Overlaps(const std::shared_ptr<GameNode>& node) const {
    return node ? Utils::MathUtils::Overlaps(StageRect(), node->StageRect()) : 0.0f;
}

float GameNode::Overlaps(const Rect& rect) const { return Utils::MathUtils::Overlaps(StageRect(), rect); }

// ---- depth and visibility ----

bool GameNode::Shown() const noexcept { return visible_ && !isDestroy_; }

// A higher number gives a smaller z: 250 becomes FarZ - 1 - 2.5. A hidden node just remembers the
// number and stays at FarAway.
void GameNode::SetZIndex(int32_t value) {
    if (value == zIndex_) return;
    zIndex_ = value;
    if (!Shown() || !go_) return;
    const float z = GameStage::FarZ - 1 + static_cast<float>(value) / -100.0f;
    auto& t = tf_;
    Engine::Vector3 p = t->localPosition();
    // WriteLocalPosition expects world coordinates, so x and y are brought there first. When the
    // stage matrix is the identity, local and world are equal and need no conversion.
    if (activeWalk && !activeWalk->identity) p = activeWalk->toWorld.MultiplyPoint3x4(p);
    else if (!activeWalk) p = t->position();
    p.z = z;
    WriteLocalPosition(p);
}

// Hiding pushes the engine object to the FarAway depth and keeps the node in the tree, where walks
// go on numbering it.
void GameNode::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    if (!v) {
        if (go_ && !isDestroy_) {
            auto& t = go_->transform();
            Engine::Vector3 p = t->position();
            p.z = static_cast<float>(GameStage::FarAway);
            t->setPosition(p);
        }
    } else {
        // Forgets the old number. Otherwise SetZIndex would see the same value again, return early
        // and leave the node at FarAway.
        zIndex_ = -1;
        Note();
    }
}

// ---- tree ----

std::shared_ptr<GameNode> GameNode::Parent() const {
    // A top-level node reports null although parent_ points to the stage, matching SetParent,
    // where null means the stage.
    if (!parent_ || parent_->isStage_) return nullptr;
    return parent_->shared_from_this();
}

// Takes the child out of the list but leaves its parent_ as it was; the caller must set that or
// insert the child again.
void GameNode::Unlink(const GameNode* child) {
    StructureChanged();
    std::erase_if(children_, [child](const std::shared_ptr<GameNode>& c) { return c.get() == child; });
}

// All checks come before the first change, so a refused call leaves the tree untouched. The local
// values are kept, so the node may jump on the stage; KeepToNode is the variant that compensates.
// The node goes to the end of the new parent's list.
void GameNode::SetParent(const std::shared_ptr<GameNode>& value) {
    std::shared_ptr<GameNode> target = value;
    if (!target) {
        target = Stage();
        if (!target) return;
    }
    if (target.get() == parent_) return;
    if (isDestroy_) {
        Log::Error("Cannot add destroyed node : " + name_);
        return;
    }
    if (target->isDestroy_) {
        Log::Error("Cannot add child to destroy node : " + target->FullName());
        return;
    }
    if (target.get() == this) {
        Log::Error("Cannot add node to self");
        return;
    }
    // Only a node with children can be an ancestor of another.
    for (const GameNode* a = children_.empty() ? nullptr : target->parent_; a; a = a->parent_) {
        if (a == this) {
            Log::Error("Cannot add node to its own descendant : " + target->FullName());
            return;
        }
    }
    auto self = shared_from_this();
    if (parent_) parent_->Unlink(this);
    MarkDirty();
    target->children_.push_back(self);
    StructureChanged();
    parent_ = target.get();
    Invalidate();
}

int32_t GameNode::Index() const {
    if (!parent_) return -1;
    return parent_->GetChildIndex(std::const_pointer_cast<GameNode>(shared_from_this()));
}

void GameNode::SetIndex(int32_t index) {
    if (parent_) parent_->MoveChild(shared_from_this(), index);
}

// Joins the names from the top-level node down, without the stage's name. The first loop measures,
// the second fills the string from its end: for c in b in a the length is 5 and the result
// "a/b/c".
std::string GameNode::FullName() const {
    size_t len = name_.size();
    const GameNode* top = this;
    for (const GameNode* n = this; n->parent_ && !n->parent_->isStage_; n = n->parent_) {
        len += n->parent_->name_.size() + 1;
        top = n->parent_;
    }
    if (top == this) return name_;
    std::string out(len, '/');
    size_t end = len;
    for (const GameNode* n = this;; n = n->parent_) {
        end -= n->name_.size();
        out.replace(end, n->name_.size(), n->name_);
        if (n == top) break;
        --end;  // the "/" already there
    }
    return out;
}

void GameNode::AddChild(const std::shared_ptr<GameNode>& node) {
    if (node) node->SetParent(shared_from_this());
}

// The node is not destroyed; it becomes a direct child of the stage.
void GameNode::RemoveChild(const std::shared_ptr<GameNode>& node) {
    if (!node) return;
    if (node->parent_ == this) {
        node->SetParent(nullptr);
        return;
    }
    Log::Error("Node not my child : " + node->name_);
}

std::shared_ptr<GameNode> GameNode::GetChild(std::string_view name) const {
    for (auto& c : children_)
        if (c && c->name_ == name) return c;
    return nullptr;
}

std::shared_ptr<GameNode> GameNode::GetChild(int32_t index) const {
    if (index < 0 || index >= ChildrenCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

int32_t GameNode::GetChildIndex(const std::shared_ptr<GameNode>& child) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i] == child) return static_cast<int32_t>(i);
    return -1;
}

// Also adopts a node that belongs elsewhere, then places it. The index is clamped against the
// count before removal: with three children, 5 becomes 2, which is the end of the two that remain.
// The count is at least 1 here because the child is already in the list.
void GameNode::MoveChild(const std::shared_ptr<GameNode>& child, int32_t index) {
    if (!child) return;
    if (child->parent_ != this) {
        child->SetParent(shared_from_this());
        if (child->parent_ != this) return;  // refused, and logged
    }
    const int32_t n = ChildrenCount();
    Unlink(child.get());
    index = std::clamp(index, 0, n - 1);
    index = std::min(index, ChildrenCount());
    children_.insert(children_.begin() + index, child);
    StructureChanged();
    MarkDirty();
}

void GameNode::KeepToStage() {
    if (isStage_) return;
    // A copy, not a reference, because SetParent makes the cached transform stale and the next
    // Xform overwrites it.
    const Xf old = Xform();
    SetParent(nullptr);
    pos_ = old.pos;
    size_ = Vector2::Scale(size_, old.realScale);
    angle_ = old.angle;
    Changed();
}

// Changes the parent while position, size and angle on the stage stay the same. The size is
// rescaled by old over new real scale: 10 at scale 2 becomes 5 at scale 4, both 20 on the stage.
// On an axis where the new scale is 0 the size is left alone.
void GameNode::KeepToNode(const std::shared_ptr<GameNode>& parent) {
    const Xf old = Xform();
    const GameNode* before = parent_;
    SetParent(parent);
    const GameNode* want = parent ? parent.get() : Stage().get();
    // SetParent returns nothing, so a refusal shows in parent_ being unchanged and not the wanted
    // one. Being under the wanted parent already is no refusal.
    if (parent_ != want && parent_ == before) return;  // refused, and logged
    SetStagePos(old.pos);
    const Vector2 now = RealScale();
    size_ = Divide(Vector2::Scale(size_, old.realScale), now, size_);
    angle_ = parent_ ? old.angle - parent_->Xform().angle : old.angle;
    Changed();
}

// ---- tweens ----

namespace {
template <class T, class G, class S>
std::shared_ptr<Tween::Tweener> NodeTween(const std::shared_ptr<GameNode>& node, G get, S set, T end, float duration) {
    // The tween holds the node weakly, so a running tween does not keep it alive. Once the node is
    // gone the getter yields a default value, and the setter does nothing for a gone or destroyed
    // node.
    std::weak_ptr<GameNode> weak = node;
    auto t = Tween::To(
        [weak, get]() -> T {
            auto n = weak.lock();
            return n ? get(*n) : T{};
        },
        [weak, set](T v) {
            if (auto n = weak.lock(); n && !n->IsDestroy()) set(*n, v);
        },
        end, duration);
    if (node->GO()) t->SetTarget(node->GO());
    return t;
}
}  // namespace

std::shared_ptr<Tween::Tweener> GameNode::DOMove(Vector2 end, float duration) {
    return NodeTween<Vector2>(
        shared_from_this(), [](GameNode& n) { return n.Pos(); }, [](GameNode& n, Vector2 v) { n.SetPos(v); }, end,
        duration);
}
std::shared_ptr<Tween::Tweener> GameNode::DOSize(Vector2 end, float duration) {
    return NodeTween<Vector2>(
        shared_from_this(), [](GameNode& n) { return n.Size(); }, [](GameNode& n, Vector2 v) { n.SetSize(v); }, end,
        duration);
}
std::shared_ptr<Tween::Tweener> GameNode::DOScale(Vector2 end, float duration) {
    return NodeTween<Vector2>(
        shared_from_this(), [](GameNode& n) { return n.Scale(); }, [](GameNode& n, Vector2 v) { n.SetScale(v); }, end,
        duration);
}
std::shared_ptr<Tween::Tweener> GameNode::DORotation(float end, float duration) {
    return NodeTween<float>(
        shared_from_this(), [](GameNode& n) { return n.Angle(); }, [](GameNode& n, float v) { n.SetAngle(v); }, end,
        duration);
}

// ---- messages ----

void GameNode::SendMsg(const Msg::MsgDataPtr& msg) {
    // Delivers to this node, then to each parent up to and including the stage, until a listener
    // cancels the message.
    if (!msg) return;
    std::shared_ptr<GameNode> cur = shared_from_this();
    while (cur) {
        // Taken before the listeners run: one of them may move or destroy this node.
        std::shared_ptr<GameNode> next = cur->parent_ ? cur->parent_->shared_from_this() : nullptr;
        cur->msgDispatcher.SendMsg(msg);
        if (msg->IsCanceled) return;
        cur = std::move(next);
    }
}

// ---- refresh ----


namespace {
// Gives each refresh its own generation, which a full walk stamps on the nodes it numbers.
uint64_t walkCounter = 0;

// Compares exactly; a nearly identical matrix merely takes the path with conversions.
bool IsIdentity(const Engine::Matrix4x4& m) {
    const Engine::Matrix4x4 id = Engine::Matrix4x4::identity();
    for (int i = 0; i < 16; ++i)
        if (m.m[i] != id.m[i]) return false;
    return true;
}
}  // namespace

// The walk in progress, null outside one. SetZIndex, WriteLocalPosition and onRefresh read the
// stage matrices and the name buffer from it instead of asking the engine per node. Whoever sets
// it puts the previous value back, so walks can nest.
GameNode::Walk* GameNode::activeWalk = nullptr;

// Reads the stage's matrix once for the whole walk. toLocal and unturn are filled only when the
// matrix is not the identity, so test identity before using them.
void GameNode::InitWalk(Walk& w, GameStage* stage, bool full, uint64_t gen) {
    w.counter = stage;
    w.full = full;
    w.gen = gen;
    if (stage && stage->go_ && !stage->go_->IsDestroyed()) {
        auto& st = stage->go_->transform();
        w.toWorld = st->localToWorldMatrix();
        w.identity = IsIdentity(w.toWorld);
        if (!w.identity) {
            w.toLocal = w.toWorld.inverseAffine();
            w.unturn = Engine::Quaternion::Inverse(st->rotation());
        }
    }
}

void GameNode::SetZIndexIn(Walk& w, int32_t value) {
    Walk* outer = activeWalk;
    activeWalk = &w;
    SetZIndex(value);
    activeWalk = outer;
}

std::vector<std::shared_ptr<GameNode>>& GameNode::Noted() {
    static auto* v = new std::vector<std::shared_ptr<GameNode>>();
    return *v;
}

// The queued_ flag keeps a node from being listed twice, and the list's shared pointer keeps it
// alive while it waits.
void GameNode::Note() {
    if (queued_) return;
    queued_ = true;
    Noted().push_back(shared_from_this());
}

void GameNode::onStageChange(GameStage*) { MarkDirty(); }

// Takes a world position, whatever the name suggests, and converts it with the stage's matrix.
// That works for nested nodes too, since Init puts every engine object directly under the stage
// and SetParent does not move it. Within a walk, equal values are not written again.
void GameNode::WriteLocalPosition(Engine::Vector3 world) {
    auto& t = tf_;
    if (activeWalk && activeWalk->identity) {
        if (t->localPosition() != world) t->setLocalPosition(world);
    } else if (activeWalk) {
        Engine::Vector3 l = activeWalk->toLocal.MultiplyPoint3x4(world);
        if (t->localPosition() != l) t->setLocalPosition(l);
    } else {
        t->setPosition(world);
    }
}

void GameNode::refresh(bool force) {
    auto stage = GameStage::CurrentIfAny();
    Walk w;
    InitWalk(w, stage.get(), true, ++walkCounter);
    const bool isCurrent = this == stage.get();
    // Taken before the walk, so the stored version stands for the tree as the walk found it.
    if (isCurrent) stage->walkVersion_ = structureVersion_;
    else StructureChanged();  // a part numbered on its own: the next stage refresh walks all
    RefreshSubtree(w, force, true);
    if (isCurrent) {
        stage->walkGen_ = w.gen;
        stage->walkCount_ = stage->zIndexCount;
    }
}

// Visits parents before children and siblings in list order, so with A holding B and C, followed
// by D, the order is A, B, C, D and later nodes are drawn at a smaller z. Force passes downwards:
// once a node is refreshed, its whole subtree is too, because names and stage values derive from
// the parent. An explicit stack replaces recursion, so depth does not use up the call stack.
void GameNode::RefreshSubtree(Walk& w, bool force, bool number) {
    struct Frame {
        GameNode* node;
        size_t next;
        bool force;
        int64_t pathLen;  // -1: the node's full name is not in the buffer
    };
    std::vector<Frame> stack;
    Walk* const outerWalk = activeWalk;
    activeWalk = &w;
    auto visit = [&](GameNode* n, bool f, const Frame* parent) {
        // A destroyed node is not pushed, which leaves out its subtree as well.
        if (n->isDestroy_) return;
        if (number && w.counter && n != w.counter) {
            int32_t num;
            // A full walk hands out new numbers; otherwise the node gets back the one stored by an
            // earlier walk.
            if (w.full) {
                num = w.counter->ZIndexCount();
                n->order_ = static_cast<uint32_t>(num);
                n->walkGen_ = w.gen;
            } else {
                num = static_cast<int32_t>(n->order_);
            }
            n->SetZIndex(num);
        } else if (w.full) {
            n->order_ = 0;
            n->walkGen_ = w.gen;
        }
        const bool all = n->dirty_ || f;
        int64_t len = -1;
        if (all) {
            if (!n->parent_ || n->parent_->isStage_) {
                w.path.assign(n->name_);
            } else if (parent && parent->pathLen >= 0) {
                // The buffer still begins with the parent's full name, as only its descendants
                // were visited since. Cutting it to that length and appending is enough: "a/b" cut
                // to 1 gives "a/c" for the sibling c.
                w.path.resize(static_cast<size_t>(parent->pathLen));
                w.path += '/';
                w.path += n->name_;
            } else {
                w.path = n->FullName();
            }
            len = static_cast<int64_t>(w.path.size());
            // Cleared before onRefresh, so a change made inside it marks the node dirty again for
            // the next refresh.
            n->dirty_ = false;
            n->onRefresh();
        }
        stack.push_back({n, 0, all, len});
    };
    try {
        visit(this, force, nullptr);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.node->children_.size()) {
                // Steps by index and advances before the visit, because onRefresh may change the
                // child list and would invalidate an iterator.
                GameNode* c = top.node->children_[top.next++].get();
                if (c) {
                    Frame parent = top;  // the push may move the stack
                    visit(c, top.force, &parent);
                }
            } else {
                // Written when the last descendant is done, so the counter has then passed the
                // whole subtree.
                if (w.full && w.counter) top.node->subtreeEnd_ = static_cast<uint32_t>(w.counter->zIndexCount) + 1;
                stack.pop_back();
            }
        }
    } catch (...) {
        // The walk belongs to the caller's stack frame, so activeWalk must not go on pointing to
        // it when the exception leaves.
        activeWalk = outerWalk;
        throw;
    }
    activeWalk = outerWalk;
}

void GameNode::onRefresh() {
    if (!go_ || isStage_) return;
    const std::string& full = activeWalk ? activeWalk->path : FullName();
    if (go_->name() != full) go_->setName(full);
    auto stage = activeWalk && activeWalk->counter ? activeWalk->counter : Stage().get();
    const Xf& x = Xform();
    const Vector2 w = stage ? stage->StageToWorld(x.pos) : x.pos;
    auto& t = tf_;
    // The current z is read back so that only x and y change; depth belongs to SetZIndex.
    Engine::Vector3 world = t->localPosition();
    if (activeWalk && !activeWalk->identity) world = activeWalk->toWorld.MultiplyPoint3x4(world);
    else if (!activeWalk) world = t->position();
    WriteLocalPosition({w.x, w.y, world.z});
    // The last angle written is remembered to spare the engine call. The sign flips because the
    // engine turns the other way, and unturn cancels the stage's own rotation so that the world
    // rotation comes out as q.
    if (x.angle != goAngle_) {
        goAngle_ = x.angle;
        const Engine::Quaternion q = Engine::Quaternion::Euler(0, 0, -x.angle);
        if (activeWalk && activeWalk->identity) t->setLocalRotation(q);
        else if (activeWalk) t->setLocalRotation(activeWalk->unturn * q);
        else t->setRotation(q);
    }
}

// ---- destruction ----

void GameNode::onDestroy() {
    // Unlinking and erasing the registry entry can drop the last other references, so this one
    // keeps the node alive to the end.
    auto self = shared_from_this();
    if (parent_) {
        // A parent that is being destroyed clears its whole list itself.
        if (!parent_->isDestroy_) parent_->Unlink(this);
        parent_ = nullptr;
    }
    // The subtree, parents before children; released children first.
    std::vector<std::shared_ptr<GameNode>> all;
    all.push_back(self);
    for (size_t i = 0; i < all.size(); ++i) {
        for (auto& c : all[i]->children_)
            if (c && !c->isDestroy_) {
                // Marked before anything is released, so a Destroy call on a descendant returns at
                // once. Descendants go through Release alone, not through their own onDestroy.
                c->isDestroy_ = true;
                all.push_back(c);
            }
    }
    // Counts down to 1 and leaves out entry 0, this node, which is released last: three entries
    // give 2, then 1. A std::exception from one node is logged and the others are still released.
    for (size_t i = all.size(); i-- > 1;) {
        try {
            all[i]->Release();
        } catch (const std::exception& e) {
            Log::Error(std::string("Destroy node error : ") + e.what());
        }
    }
    Release();
}

// Erasing the registry entry gives up the map's ownership, so the caller must hold a reference
// during this call.
void GameNode::Release() {
    StructureChanged();
    children_.clear();
    parent_ = nullptr;
    if (go_) {
        Objs().erase(go_->GetHashCode());
        Engine::Object::Destroy(go_);
    }
    msgDispatcher.Dispose();
}

}  // namespace Vantor::Kandu::D2
