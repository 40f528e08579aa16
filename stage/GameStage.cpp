/*
 * Runs the 2D stage from creation to input: Create fills the current slot, joins the frame bus and
 * lets Setup build the camera, the area and the hooks. Three paths drive it from there. The
 * post-frame beat numbers and places nodes, pointer callbacks turn a screen point into a picked
 * node and a message to it, and OnFrame follows the pressed pointer from node to node. The paths
 * share pointerInfo, dragTarget_ and isTouchOnUI, which onDown prepares for the rest of the
 * gesture. Picking relies on the draw numbers left by the last refresh.
 */
#include "stage/GameStage.h"

#include <algorithm>

#include "core/ObjectBus.h"
#include "core/VantorEngine.h"
#include "engine/Camera.h"
#include "engine/Object.h"
#include "engine/Physics2D.h"
#include "engine/Transform.h"
#include "input/InputEventManager.h"
#include "input/MobileEvents.h"
#include "input/MouseEvents.h"
#include "lite/Log.h"
#include "platform/PirelUI.h"

namespace Vantor::Kandu::D2 {

using Core::VantorEngine;
using Vantor::Sys::Log;

namespace {

std::shared_ptr<GameStage>& CurrentSlot() {
    static auto* s = new std::shared_ptr<GameStage>();
    return *s;
}

// The picking buffer, reused by every query.
std::array<std::shared_ptr<Engine::Collider2D>, GameStage::kColliderBuffer>& TempColliders() {
    static auto* b = new std::array<std::shared_ptr<Engine::Collider2D>, GameStage::kColliderBuffer>();
    return *b;
}

std::unique_ptr<InputEvent::InputEventManager>& IemSlot() {
    static auto* m = new std::unique_ptr<InputEvent::InputEventManager>();
    return *m;
}

// The existing callback first, then ours.
using PosCallback = Delegate<void(Vector2)>;
PosCallback Chain(const PosCallback& old, PosCallback add) {
    if (!old) return add;
    return PosCallback([old, add](Vector2 p) {
        old(p);
        add(p);
    });
}

}  // namespace

// ---- Game2DBus, Game2DExt ----

InputEvent::InputEventManager& Game2DBus::IEM() {
    auto& m = IemSlot();
    if (!m) m = std::make_unique<InputEvent::InputEventManager>();
    return *m;
}

void Game2DBus::ResetForTests() { IemSlot().reset(); }

Vector2 Game2DExt::GetVector2(const Msg::MsgDataPtr& msg, std::string_view name) {
    if (!msg) return Vector2::zero();
    const Vector2* v = msg->Get<Vector2>(name);
    return v ? *v : Vector2::zero();
}

// ---- creation ----

std::shared_ptr<GameStage> GameStage::CurrentIfAny() noexcept { return CurrentSlot(); }

std::shared_ptr<GameStage> GameStage::Current() {
    if (!CurrentSlot()) Create();
    return CurrentSlot();
}

std::shared_ptr<GameStage> GameStage::Create() {
    auto s = std::make_shared<GameStage>(Key{});
    s->Init("2DStage", true);
    // The extra stage has its node but gets no frame call, camera or input hooks, because it
    // returns before the bus and Setup.
    if (CurrentSlot()) {
        Log::Error("Current stage is not null");
        return s;
    }
    // Filled before Setup, so a call to Current() made from there finds this stage instead of
    // starting another.
    CurrentSlot() = s;
    Core::ObjectBus::Add(std::static_pointer_cast<Core::IOnFrame>(s));
    s->Setup();
    return s;
}

GameStage::~GameStage() = default;

void GameStage::Setup() {
    renderLayer_ = Engine::LayerMask::LayerByName("2D");
    if (renderLayer_ <= 0) {
        Log::Error("Please add layer : 2D");
        renderLayer_ = 0;
        return;
    }
    go_->setLayer(renderLayer_);
    auto& t = go_->transform();
    t->setPosition({0, 0, 0});
    t->setLocalScale({1, 1, 1});
    // For layer 8 the bit is 256. The main camera loses just that bit, so it does not draw the
    // stage's nodes a second time, and the stage camera gets nothing else.
    const int32_t bit = 1 << renderLayer_;
    if (auto main = Engine::Camera::main()) main->setCullingMask(main->cullingMask() & ~bit);
    cameraObj_ = Engine::GameObject::Create("2DCamera");
    Engine::GameObject::KeepAcrossScenes(cameraObj_);
    camera_ = cameraObj_->AddComponent<Engine::Camera>();
    camera_->setOrthographic(true);
    camera_->setOrthographicSize(5);
    camera_->setClearFlags(Engine::CameraClearFlags::Depth);
    // The planes lie one unit beyond NearZ and FarZ, at -10000 and 10000, so seen from z 0 a node
    // at either limit is still drawn.
    camera_->setNearClipPlane(NearZ - 1);
    camera_->setFarClipPlane(FarZ + 1);
    camera_->setCullingMask(bit);
    DefaultScreenAdapter adapter;
    Resize(&adapter);

    // shared_from_this needs a shared_ptr owner, which is why this runs from Create and not from
    // the constructor. The hooks hold weak pointers, so they do not keep the stage alive.
    std::weak_ptr<GameStage> weak = std::static_pointer_cast<GameStage>(shared_from_this());
    postFrame_ = Delegate<void()>([weak] {
        if (auto s = weak.lock()) s->RefreshStage();
    });
    VantorEngine::BEAT_BY_POST_FRAME += postFrame_;

    auto on = [weak](void (GameStage::*m)(Vector2)) {
        return PosCallback([weak, m](Vector2 p) {
            if (auto s = weak.lock()) ((*s).*m)(p);
        });
    };
    auto& iem = Game2DBus::IEM();
    const auto platform = VantorEngine::Platform();
    if (platform == Core::Platform::Android || platform == Core::Platform::IOS) {
        auto single = iem.GetOrNewEvent<InputEvent::Mobile::SinglePointEvent>();
        single->OnPointDown = Chain(single->OnPointDown, on(&GameStage::onDown));
        single->OnPointUp = Chain(single->OnPointUp, on(&GameStage::onUp));
        single->OnClick = Chain(single->OnClick, on(&GameStage::onClick));
        single->OnDrag = Chain(single->OnDrag, on(&GameStage::onDragMove));
        single->OnDragEnd = Chain(single->OnDragEnd, on(&GameStage::onDragEnd));
        auto dbl = iem.GetOrNewEvent<InputEvent::Mobile::DoubleClickEvent>();
        dbl->OnDoubleClick = Chain(dbl->OnDoubleClick, on(&GameStage::onDoubleClick));
    } else {
        auto left = iem.GetOrNewEvent<InputEvent::Mouse::LeftButtonEvent>();
        left->OnClick = Chain(left->OnClick, on(&GameStage::onClick));
        left->OnPointDown = Chain(left->OnPointDown, on(&GameStage::onDown));
        left->OnPointUp = Chain(left->OnPointUp, on(&GameStage::onUp));
        left->OnDoubleClick = Chain(left->OnDoubleClick, on(&GameStage::onDoubleClick));
        left->OnDrag = Chain(left->OnDrag, on(&GameStage::onDragMove));
        left->OnDragEnd = Chain(left->OnDragEnd, on(&GameStage::onDragEnd));
    }
}

void GameStage::ResetForTests() {
    if (auto s = CurrentSlot()) {
        VantorEngine::BEAT_BY_POST_FRAME -= s->postFrame_;
        s->Destroy();
    }
    CurrentSlot().reset();
    // Copied out first, so destroying a node may change the registry without upsetting the loop,
    // and each copy keeps its node valid until its turn.
    std::vector<std::shared_ptr<GameNode>> left;
    for (auto& [hash, node] : Objs()) left.push_back(node);
    for (auto& node : left)
        if (node) node->Destroy();
    Objs().clear();
    for (auto& c : TempColliders()) c.reset();
    for (auto& n : Noted()) n->queued_ = false;
    Noted().clear();
    IDIndex = 0;
    Game2DBus::ResetForTests();
}

// ---- area and conversions ----

void GameStage::Resize(const IScreenAdapter* adapter) {
    if (!adapter || !camera_) return;
    area_ = adapter->Resolve(*camera_);
    hasArea_ = true;
    SetSize({area_.DstRect().width, area_.DstRect().height});
    MarkDirty();
}

Vector2 GameStage::ScreenToWorld(Vector2 screen) const {
    if (!camera_) return screen;
    Engine::Vector3 w = camera_->ScreenToWorldPoint({screen.x, screen.y, 0});
    return {w.x, w.y};
}

Vector2 GameStage::ScreenToStage(Vector2 screen) const {
    const Vector2 w = ScreenToWorld(screen);
    if (!hasArea_) return w;
    return {area_.SrcX(w.x), area_.SrcY(w.y)};
}

Vector2 GameStage::StageToWorld(Vector2 stage) const {
    if (!hasArea_) return stage;
    return {area_.RealX(stage.x), area_.RealY(stage.y)};
}

// ---- refresh ----

void GameStage::RefreshStage() {
    zIndexCount = 0;
    // The short path needs an earlier full walk, an unchanged tree shape and a live stage;
    // otherwise the tree is walked again from the root.
    if (walkGen_ != 0 && walkVersion_ == structureVersion_ && !isDestroy_) RefreshNoted();
    else refresh(false);
    for (auto& n : Noted()) n->queued_ = false;
    Noted().clear();
}

// The same outcome as the full walk: with the tree's shape unchanged every node keeps
// its number, so only the dirty subtrees and the nodes shown again need work.
void GameStage::RefreshNoted() {
    auto& noted = Noted();
    std::vector<GameNode*> todo;
    todo.reserve(noted.size());
    // Nodes not numbered by the last full walk are left out, as their order_ means nothing here.
    // The raw pointers stay valid because Noted() holds the nodes until RefreshStage clears it.
    for (auto& n : noted)
        if (n->walkGen_ == walkGen_ && !n->isDestroy_) todo.push_back(n.get());
    // In draw order a parent comes before its descendants, which the covered test below relies on.
    std::sort(todo.begin(), todo.end(), [](const GameNode* a, const GameNode* b) { return a->order_ < b->order_; });
    Walk w;
    InitWalk(w, this, false, walkGen_);
    uint32_t covered = 0;
    for (GameNode* n : todo) {
        // If a dirty node has order_ 4 and subtreeEnd_ 9, its pass places 4 to 8; a noted node 6
        // is then skipped and 9 is handled by itself.
        if (n->order_ < covered) continue;  // inside a subtree placed already
        if (n->dirty_) {
            n->RefreshSubtree(w, true, true);
            covered = n == this ? UINT32_MAX : n->subtreeEnd_;
        } else if (n != this && n->zIndex_ != static_cast<int32_t>(n->order_)) {
            // Clean but carrying another number, as a node shown again does: restoring the number
            // is enough.
            n->SetZIndexIn(w, static_cast<int32_t>(n->order_));
        }
    }
    zIndexCount = walkCount_;
}

// ---- picking ----

std::shared_ptr<GameNode> GameStage::FindUnderPoint(Vector2 screen, const GameNode* exclude) {
    // Set at the press and kept until the next one, so a gesture that began on the UI reaches no
    // node in its later steps either.
    if (isTouchOnUI) return nullptr;
    auto& buf = TempColliders();
    const int32_t n = Engine::Physics2D::QueryPoint(ScreenToWorld(screen), buf);
    std::shared_ptr<GameNode> best;
    for (int32_t i = 0; i < n; ++i) {
        auto& c = buf[static_cast<size_t>(i)];
        if (!c) continue;
        auto go = c->gameObject();
        // The buffer is static, so an entry left in it would keep its collider alive.
        c.reset();
        if (!go) continue;
        auto node = GameNode::Find(go->GetHashCode());
        if (!node || node.get() == exclude || !node->Shown() || node->ZIndex() < 0) continue;
        if (!best || node->ZIndex() > best->ZIndex()) best = std::move(node);
    }
    if (best) return best;
    return std::static_pointer_cast<GameNode>(shared_from_this());
}

void GameStage::AddTouchFilter(const std::string& name) {
    if (std::find(touchFilter.begin(), touchFilter.end(), name) == touchFilter.end()) touchFilter.push_back(name);
}

std::shared_ptr<GameNode> GameStage::Find(std::span<const std::string> names) const {
    if (names.empty()) return nullptr;
    std::shared_ptr<GameNode> cur = std::const_pointer_cast<GameNode>(shared_from_this());
    // Starts at 1 because names[0] is not compared. The path "2DStage", "a", "b" gives child b of
    // child a, and a missing child ends the loop with null.
    for (size_t i = 1; i < names.size() && cur; ++i) cur = cur->GetChild(names[i]);
    return cur;
}

// ---- pointer ----

void GameStage::Send(const std::shared_ptr<GameNode>& node, const char* name, Vector2 pos) {
    if (!node) return;
    auto msg = std::make_shared<Msg::MsgData>(name, "self", Msg::MsgValue(std::shared_ptr<GameNode>(node)), "pos",
                                              Msg::MsgValue(pos));
    node->SendMsg(msg);
}

void GameStage::onDown(Vector2 pos) {
    pointerInfo.Pos = pos;
    pointerInfo.IsActive = true;
    pointerInfo.OverNode = nullptr;
    isTouchOnUI = Pirel::Stage::isTouchOnUI();
    if (isTouchOnUI) {
        auto target = Pirel::Stage::touchTarget();
        // A UI element named in touchFilter lets the press through to the stage. This has to be
        // settled before FindUnderPoint, which reads isTouchOnUI.
        if (target && std::find(touchFilter.begin(), touchFilter.end(), target->name()) != touchFilter.end())
            isTouchOnUI = false;
    }
    dragTarget_ = nullptr;
    auto node = FindUnderPoint(pos);
    if (!node) return;
    const Vector2 sp = ScreenToStage(pos);
    Send(node, GameEvent::Down, sp);
    // Checked after Down is sent, so a handler can turn dragging on or off, or destroy the node,
    // before the drag begins.
    if (node->CanDrag() && !node->IsDestroy()) {
        dragTarget_ = node;
        dragStartNodePos = node->StagePos();
        dragStartPointerPos = sp;
        Send(node, GameEvent::DragStart, sp);
    }
}

void GameStage::onDragMove(Vector2 pos) {
    pointerInfo.IsMove = true;
    pointerInfo.Pos = pos;
    if (!dragTarget_) return;
    if (dragTarget_->IsDestroy()) {
        dragTarget_ = nullptr;
        return;
    }
    const Vector2 sp = ScreenToStage(pos);
    // Counted from the press, so errors do not add up. A node at (100, 100) pressed at (110, 105)
    // is at (140, 120) when the pointer is at (150, 125).
    dragTarget_->SetStagePos(dragStartNodePos + (sp - dragStartPointerPos));
    Send(dragTarget_, GameEvent::DragMove, sp);
}

void GameStage::EndDrag(Vector2 screen) {
    if (!dragTarget_) return;
    // Taken out before sending, so a second call finds no target and DragEnd goes out once per
    // drag, whichever of drag end, click or double click comes first.
    auto target = std::move(dragTarget_);
    dragTarget_ = nullptr;
    Send(target, GameEvent::DragEnd, ScreenToStage(screen));
}

void GameStage::onDragEnd(Vector2 pos) { EndDrag(pos); }

void GameStage::onUp(Vector2 pos) {
    pointerInfo.IsActive = false;
    pointerInfo.Pos = Vector2::zero();
    if (auto over = std::move(pointerInfo.OverNode)) {
        pointerInfo.OverNode = nullptr;
        Send(over, GameEvent::PointerOut, pos);
    }
    if (auto node = FindUnderPoint(pos)) Send(node, GameEvent::Up, ScreenToStage(pos));
}

void GameStage::onClick(Vector2 pos) {
    // A press on a draggable node that ends without a drag still ends the drag begun
    // at the press.
    EndDrag(pos);
    if (auto node = FindUnderPoint(pos)) Send(node, GameEvent::Click, ScreenToStage(pos));
}

void GameStage::onDoubleClick(Vector2 pos) {
    EndDrag(pos);
    if (auto node = FindUnderPoint(pos)) Send(node, GameEvent::DoubleClick, ScreenToStage(pos));
}

float GameStage::OnFrame() {
    // Hover is followed only during a press. A drag holds the hover on its target without a query.
    if (!pointerInfo.IsActive) return 0;
    std::shared_ptr<GameNode> target = dragTarget_ ? dragTarget_ : FindUnderPoint(pointerInfo.Pos);
    if (target == pointerInfo.OverNode) {
        if (target && pointerInfo.IsMove) {
            pointerInfo.IsMove = false;
            Send(target, GameEvent::PointerMove, pointerInfo.Pos);
        }
        return 0;
    }
    auto old = std::move(pointerInfo.OverNode);
    // Stored before the messages go out, so their handlers see the new node as the hovered one. If
    // IsMove is still set, a PointerMove follows on the next frame as long as the target holds.
    pointerInfo.OverNode = target;
    if (old) Send(old, GameEvent::PointerOut, pointerInfo.Pos);
    if (target) Send(target, GameEvent::PointerIn, pointerInfo.Pos);
    return 0;
}

}  // namespace Vantor::Kandu::D2
