// The 2D stage: the root node of the stage tree and a singleton ("2DStage"). It draws
// through a camera of its own ("2DCamera", orthographic, clearing depth only, showing
// only the engine layer "2D"), maps stage units (origin top-left, y down) to the world
// through a GameArea, numbers and places its nodes after every frame, picks the node
// under the pointer with 2D point queries, and turns pointer gestures into messages
// that bubble up the node tree. Main thread only: input on the pre-frame beat, hover
// tracking on the frame beat (scheduler), refresh on the post-frame beat.
//
// Picking takes, among the nodes whose colliders contain the point, the visible one
// drawn in front (highest draw-order number); hidden nodes and nodes not yet placed by
// a refresh are not picked. Without the layer "2D" the stage is current but inert: no
// camera, no area (conversions pass points through unchanged), no refresh, no input.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/IOnFrame.h"
#include "engine/MathTypes.h"
#include "lite/Delegate.h"
#include "stage/GameNode.h"
#include "stage/ScreenAdapters.h"
#include "ui/GameArea.h"

namespace Engine {
class Camera;
class Collider2D;
}  // namespace Engine

namespace Vantor::Kandu::InputEvent {
class InputEventManager;
}

namespace Vantor::Kandu::D2 {

// The messages a stage sends to nodes; each carries "self" (the node) and "pos".
struct GameEvent {
    static constexpr const char* Click = "Click@GameEvent";
    static constexpr const char* DoubleClick = "DoubleClick@GameEvent";
    static constexpr const char* Down = "PointDown@GameEvent";
    static constexpr const char* Up = "PointUp@GameEvent";
    static constexpr const char* DragStart = "DragStart@GameEvent";
    static constexpr const char* DragEnd = "DragEnd@GameEvent";
    static constexpr const char* DragMove = "DragMove@GameEvent";
    static constexpr const char* PointerIn = "PointerIn@GameEvent";
    static constexpr const char* PointerMove = "PointerMove@GameEvent";
    static constexpr const char* PointerOut = "PointerOut@GameEvent";
};

struct PointerInfo {
    bool IsActive = false;  // a press is in progress
    bool IsMove = false;    // moved since the last hover message
    Vector2 Pos;            // screen pixels
    std::shared_ptr<GameNode> OverNode;
};

// The stage's own gesture manager, created and started on first use.
class Game2DBus {
public:
    static InputEvent::InputEventManager& IEM();
    static void ResetForTests();
};

class Game2DExt {
public:
    // The named value when it is a 2D vector, else zero.
    static Vector2 GetVector2(const Msg::MsgDataPtr& msg, std::string_view name);
};

class GameStage final : public GameNode, public Core::IOnFrame {
public:
    static constexpr float NearZ = -9999.0f;
    static constexpr float FarZ = 9999.0f;
    static constexpr double FarAway = 99999.0;
    static constexpr size_t kColliderBuffer = 256;

    // The current stage, created on first use.
    static std::shared_ptr<GameStage> Current();
    // The current stage, or null before the first use.
    static std::shared_ptr<GameStage> CurrentIfAny() noexcept;
    // A new stage; when one is current already, "Current stage is not null" is logged
    // and the new one stays a bare node.
    static std::shared_ptr<GameStage> Create();

    explicit GameStage(Key k) : GameNode(k) {}
    ~GameStage() override;

    int32_t RenderLayer() const noexcept { return renderLayer_; }
    bool HasArea() const noexcept { return hasArea_; }
    const UI::GameArea& Area() const noexcept { return area_; }
    const std::shared_ptr<Engine::Camera>& Camera() const noexcept { return camera_; }
    const std::shared_ptr<GameNode>& DragTarget() const noexcept { return dragTarget_; }
    const PointerInfo& Pointer() const noexcept { return pointerInfo; }

    // A null adapter is ignored (and so is a stage without camera).
    void Resize(const IScreenAdapter* adapter);
    // The next draw-order number of the running refresh.
    int32_t ZIndexCount() noexcept { return ++zIndexCount; }

    Vector2 ScreenToWorld(Vector2 screen) const;
    Vector2 ScreenToStage(Vector2 screen) const;
    Vector2 StageToWorld(Vector2 stage) const;
    // The node under the screen point (see above), the stage itself when none, null
    // when the press is on the UI toolkit.
    std::shared_ptr<GameNode> FindUnderPoint(Vector2 screen, const GameNode* exclude = nullptr);
    void AddTouchFilter(const std::string& name);
    const std::vector<std::string>& TouchFilter() const noexcept { return touchFilter; }
    // names[0] stands for the stage; each following name selects a child by name.
    std::shared_ptr<GameNode> Find(std::span<const std::string> names) const;
    using GameNode::Find;

    // Hover tracking; always 0.
    float OnFrame() override;
    // The post-frame refresh: numbers the tree from 1 and places dirty nodes.
    void RefreshStage();

    // Pointer handlers (the gesture recognisers call them; screen pixels).
    void onDown(Vector2 pos);
    void onUp(Vector2 pos);
    void onClick(Vector2 pos);
    void onDoubleClick(Vector2 pos);
    void onDragMove(Vector2 pos);
    void onDragEnd(Vector2 pos);

    // Tests: destroys the current stage's tree and forgets it, the node registry and the
    // name counter (the engine is reset separately).
    static void ResetForTests();

protected:
    void onRefresh() override {}

private:
    friend class GameNode;
    // Places what changed since the last refresh, when the tree's shape did not change.
    void RefreshNoted();
    void Setup();
    void Send(const std::shared_ptr<GameNode>& node, const char* name, Vector2 pos);
    void EndDrag(Vector2 screen);

    int32_t renderLayer_ = 0;
    bool hasArea_ = false;
    UI::GameArea area_;
    std::shared_ptr<Engine::Camera> camera_;
    std::shared_ptr<Engine::GameObject> cameraObj_;
    int32_t zIndexCount = 0;
    uint64_t walkVersion_ = 0;  // the tree's shape at the last full walk
    uint64_t walkGen_ = 0;
    int32_t walkCount_ = 0;
    std::shared_ptr<GameNode> dragTarget_;
    Vector2 dragStartPointerPos;
    Vector2 dragStartNodePos;
    bool isTouchOnUI = false;
    PointerInfo pointerInfo;
    std::vector<std::string> touchFilter;
    Delegate<void()> postFrame_;
};

}  // namespace Vantor::Kandu::D2
