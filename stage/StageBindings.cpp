// The C++ side of the bound stage members (stage/bind/GameNode.bind).
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include "StageBindingsGen.h"
#include "script/BindSupport.h"
#include "script/HostObjects.h"
#include "script/Mono.h"
#include "script/ScriptDelegates.h"

namespace Vantor::Kandu::IL::Bind {

using Vantor::Kandu::D2::DefaultScreenAdapter;
using Vantor::Kandu::D2::FixedWidthScreenAdapter;
using Vantor::Kandu::D2::GameDisplayNode;
using Vantor::Kandu::D2::GameMsgDispatcher;
using Vantor::Kandu::D2::GameNode;
using Vantor::Kandu::D2::GameSprite;
using Vantor::Kandu::D2::GameStage;
using Vantor::Kandu::D2::IScreenAdapter;
using Vantor::Kandu::UI::GameArea;
using Vantor::Msg::MsgDataPtr;
using Vantor::Msg::MsgHandler;
using NodePtr = std::shared_ptr<GameNode>;

namespace {
// A null script string becomes the empty string, because the node methods behind these functions
// take plain strings. Null and empty cannot be told apart past this point.
std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }

// Nodes handed out as GameNode reach scripts as their own class.
HostObjects::DynamicType MostDerivedNode(const std::shared_ptr<void>& p) {
    auto node = std::static_pointer_cast<GameNode>(p);
    // The order matters. A sprite is also a GameDisplayNode, so testing that class first would
    // hand sprites out without their own members. Each result pairs the class with a pointer cast
    // to it, which matters for GameStage, whose two bases can sit at different addresses.
    if (auto s = std::dynamic_pointer_cast<GameStage>(node)) return {&typeid(GameStage), std::shared_ptr<void>(s)};
    if (auto s = std::dynamic_pointer_cast<GameSprite>(node)) return {&typeid(GameSprite), std::shared_ptr<void>(s)};
    if (auto d = std::dynamic_pointer_cast<GameDisplayNode>(node))
        return {&typeid(GameDisplayNode), std::shared_ptr<void>(d)};
    return {};
}
}  // namespace

namespace {
// With the trampolines of this folder linked in, nodes are always handed out so.
const bool dynamicNodes = [] {
    // Registered for both declared types, as a function returning either may hold a sprite. The
    // constant exists so that these calls run during static initialisation.
    HostObjects::SetDynamicType(typeid(GameNode), MostDerivedNode);
    HostObjects::SetDynamicType(typeid(GameDisplayNode), MostDerivedNode);
    return true;
}();
}  // namespace

// ---------------------------------------------------------------- GameMsgDispatcher

void GameMsgDispatcher_AddListener(GameMsgDispatcher& self, std::optional<std::string> name, MonoObject* handler,
                                   bool) {
    self.AddListener(Text(name), BindSupport::MsgHandlerOf(handler), false);
}
void GameMsgDispatcher_RemoveListener(GameMsgDispatcher& self, std::optional<std::string> name, MonoObject* handler) {
    // Add and remove turn the script delegate into a MsgHandler the same way. Removal depends on
    // both results comparing equal, so the two must keep using one conversion.
    self.RemoveListener(Text(name), BindSupport::MsgHandlerOf(handler));
}
bool GameMsgDispatcher_HasListener(GameMsgDispatcher& self, std::optional<std::string> name, MonoObject* handler) {
    // A null handler is answered with false before any conversion. Whether a name has listeners at
    // all is asked through the _2 form below.
    return handler && self.HasListener(Text(name), BindSupport::MsgHandlerOf(handler));
}
bool GameMsgDispatcher_HasListener_2(GameMsgDispatcher& self, std::optional<std::string> name) {
    return self.HasListener(Text(name));
}
int32_t GameMsgDispatcher_ListenerCount(GameMsgDispatcher& self, std::optional<std::string> name) {
    return self.ListenerCount(Text(name));
}
void GameMsgDispatcher_CancelMsg(GameMsgDispatcher& self) { self.CancelMsg(); }
void GameMsgDispatcher_ClearAllListener(GameMsgDispatcher& self) { self.ClearAllListener(); }
void GameMsgDispatcher_SendMsg(GameMsgDispatcher& self, std::shared_ptr<Vantor::Msg::MsgData> msg) { self.SendMsg(msg); }
bool GameMsgDispatcher_get_IsDestroy(GameMsgDispatcher& self) { return self.IsDestroy(); }
void GameMsgDispatcher_Destroy(GameMsgDispatcher& self) { self.Destroy(); }

// ---------------------------------------------------------------- GameNode

NodePtr GameNode_New(std::optional<std::string> name) { return GameNode::Create(std::move(name)); }
Engine::Vector2 GameNode_get_Pos(GameNode& self) { return self.Pos(); }
void GameNode_set_Pos(GameNode& self, Engine::Vector2 v) { self.SetPos(v); }
float GameNode_get_X(GameNode& self) { return self.X(); }
void GameNode_set_X(GameNode& self, float v) { self.SetX(v); }
float GameNode_get_Y(GameNode& self) { return self.Y(); }
void GameNode_set_Y(GameNode& self, float v) { self.SetY(v); }
Engine::Vector2 GameNode_get_Size(GameNode& self) { return self.Size(); }
void GameNode_set_Size(GameNode& self, Engine::Vector2 v) { self.SetSize(v); }
float GameNode_get_Width(GameNode& self) { return self.Width(); }
void GameNode_set_Width(GameNode& self, float v) { self.SetWidth(v); }
float GameNode_get_Height(GameNode& self) { return self.Height(); }
void GameNode_set_Height(GameNode& self, float v) { self.SetHeight(v); }
Engine::Vector2 GameNode_get_Scale(GameNode& self) { return self.Scale(); }
void GameNode_set_Scale(GameNode& self, Engine::Vector2 v) { self.SetScale(v); }
float GameNode_get_ScaleX(GameNode& self) { return self.ScaleX(); }
void GameNode_set_ScaleX(GameNode& self, float v) { self.SetScaleX(v); }
float GameNode_get_ScaleY(GameNode& self) { return self.ScaleY(); }
void GameNode_set_ScaleY(GameNode& self, float v) { self.SetScaleY(v); }
float GameNode_get_Angle(GameNode& self) { return self.Angle(); }
void GameNode_set_Angle(GameNode& self, float v) { self.SetAngle(v); }
std::optional<std::string> GameNode_get_Name(GameNode& self) { return self.Name(); }
void GameNode_set_Name(GameNode& self, std::optional<std::string> v) { self.SetName(Text(v)); }
// The method forms from here on call the same node functions as the properties above, so a script
// gets the same effect from either.
Engine::Vector2 GameNode_GetPos(GameNode& self) { return self.Pos(); }
void GameNode_SetPos(GameNode& self, Engine::Vector2 v) { self.SetPos(v); }
Engine::Vector2 GameNode_GetSize(GameNode& self) { return self.Size(); }
void GameNode_SetSize(GameNode& self, Engine::Vector2 v) { self.SetSize(v); }
Engine::Vector2 GameNode_GetScale(GameNode& self) { return self.Scale(); }
void GameNode_SetScale(GameNode& self, Engine::Vector2 v) { self.SetScale(v); }
float GameNode_GetAngle(GameNode& self) { return self.Angle(); }
// Calls the node's SetAngel, while the Angle property goes through SetAngle; a change to one of
// them has to be checked against the other.
void GameNode_SetAngel(GameNode& self, float v) { self.SetAngel(v); }
Engine::Vector2 GameNode_get_StagePos(GameNode& self) { return self.StagePos(); }
void GameNode_set_StagePos(GameNode& self, Engine::Vector2 v) { self.SetStagePos(v); }
float GameNode_get_StageAngle(GameNode& self) { return self.StageAngle(); }
void GameNode_set_StageAngle(GameNode& self, float v) { self.SetStageAngle(v); }
Engine::Vector2 GameNode_get_StageSize(GameNode& self) { return self.StageSize(); }
void GameNode_set_StageSize(GameNode& self, Engine::Vector2 v) { self.SetStageSize(v); }
Engine::Vector2 GameNode_get_RealScale(GameNode& self) { return self.RealScale(); }
// Picking takes a negative value to mean that no refresh has placed the node. Numbers are given
// after the frame, so a script that has just changed the tree still reads the old one.
int32_t GameNode_get_ZIndex(GameNode& self) { return self.ZIndex(); }
bool GameNode_get_Visible(GameNode& self) { return self.Visible(); }
void GameNode_set_Visible(GameNode& self, bool v) { self.SetVisible(v); }
bool GameNode_get_CanDrag(GameNode& self) { return self.CanDrag(); }
void GameNode_set_CanDrag(GameNode& self, bool v) { self.SetCanDrag(v); }
// Declared as GameNode, yet the script receives the node's own class through MostDerivedNode, so a
// sprite parent needs no conversion there.
NodePtr GameNode_get_Parent(GameNode& self) { return self.Parent(); }
void GameNode_set_Parent(GameNode& self, NodePtr v) { self.SetParent(v); }
int32_t GameNode_get_Index(GameNode& self) { return self.Index(); }
void GameNode_set_Index(GameNode& self, int32_t v) { self.SetIndex(v); }
std::optional<std::string> GameNode_get_FullName(GameNode& self) { return self.FullName(); }
int32_t GameNode_get_ChildrenCount(GameNode& self) { return self.ChildrenCount(); }
std::shared_ptr<Engine::GameObject> GameNode_get_GO(GameNode& self) { return self.GO(); }
std::shared_ptr<GameStage> GameNode_get_Stage(GameNode& self) { return self.Stage(); }
bool GameNode_get_IsDirty(GameNode& self) { return self.IsDirty(); }
void GameNode_AddChild(GameNode& self, NodePtr node) { self.AddChild(node); }
void GameNode_RemoveChild(GameNode& self, NodePtr node) { self.RemoveChild(node); }
NodePtr GameNode_GetChild(GameNode& self, std::optional<std::string> name) { return self.GetChild(Text(name)); }
// The _2 suffix keeps overloads of one script method apart; this one takes a position among the
// children, the other a name.
NodePtr GameNode_GetChild_2(GameNode& self, int32_t index) { return self.GetChild(index); }
void GameNode_MoveChild(GameNode& self, NodePtr child, int32_t index) { self.MoveChild(child, index); }
int32_t GameNode_GetChildIndex(GameNode& self, NodePtr child) { return self.GetChildIndex(child); }
// The key is the hash code of the node's game object, the same one picking uses to get from a
// collider to its node. The result can be null.
NodePtr GameNode_Find(int32_t hashCode) { return GameNode::Find(hashCode); }
NodePtr GameNode_MsgNode(std::shared_ptr<Vantor::Msg::MsgData> msg, std::optional<std::string> name) {
    // Asks for a shared pointer to GameNode, the type under which GameStage::Send stores the node.
    // For a pointer message "self" gives the node that was hit, even when an ancestor's listener
    // receives it. No message, or no such value, gives null.
    const NodePtr* n = msg ? msg->Get<NodePtr>(Text(name)) : nullptr;
    return n ? *n : nullptr;
}
void GameNode_KeepToStage(GameNode& self) { self.KeepToStage(); }
void GameNode_KeepToNode(GameNode& self, NodePtr parent) { self.KeepToNode(parent); }
Engine::Vector2 GameNode_StageToLocal(GameNode& self, Engine::Vector2 p) { return self.StageToLocal(p); }
Engine::Vector2 GameNode_LocalToStage(GameNode& self, Engine::Vector2 p) { return self.LocalToStage(p); }
Engine::Rect GameNode_StageRect(GameNode& self) { return self.StageRect(); }
float GameNode_Overlaps(GameNode& self, NodePtr node) { return self.Overlaps(node); }
float GameNode_Overlaps_2(GameNode& self, Engine::Rect rect) { return self.Overlaps(rect); }
std::shared_ptr<Tween::Tweener> GameNode_DOMove(GameNode& self, Engine::Vector2 end, float d) { return self.DOMove(end, d); }
std::shared_ptr<Tween::Tweener> GameNode_DOSize(GameNode& self, Engine::Vector2 end, float d) { return self.DOSize(end, d); }
std::shared_ptr<Tween::Tweener> GameNode_DOScale(GameNode& self, Engine::Vector2 end, float d) {
    return self.DOScale(end, d);
}
std::shared_ptr<Tween::Tweener> GameNode_DORotation(GameNode& self, float end, float d) { return self.DORotation(end, d); }

// Construction goes through Create, since the constructors take a Key and a node has to be owned
// by a shared_ptr before it is initialised.
std::shared_ptr<GameDisplayNode> GameDisplayNode_New(std::optional<std::string> name) {
    return GameDisplayNode::Create(std::move(name));
}

// ---------------------------------------------------------------- GameSprite

std::shared_ptr<GameSprite> GameSprite_New(std::optional<std::string> name, bool autoCollider) {
    return GameSprite::Create(std::move(name), autoCollider);
}
std::shared_ptr<Engine::Sprite> GameSprite_get_Image(GameSprite& self) { return self.Image(); }
// Setting a sprite also overwrites Size, so a script that wants another size has to set it after
// the image.
void GameSprite_set_Image(GameSprite& self, std::shared_ptr<Engine::Sprite> v) { self.SetImage(v); }
std::optional<std::string> GameSprite_get_SortingLayer(GameSprite& self) { return self.SortingLayer(); }
void GameSprite_set_SortingLayer(GameSprite& self, std::optional<std::string> v) { self.SetSortingLayer(Text(v)); }
Engine::Color GameSprite_get_Color(GameSprite& self) { return self.Color(); }
void GameSprite_set_Color(GameSprite& self, Engine::Color v) { self.SetColor(v); }
bool GameSprite_get_MouseEnabled(GameSprite& self) { return self.MouseEnabled(); }
// Picking works through colliders, so a sprite without an enabled one is not picked. Setting true
// can therefore create a component, not just flip a flag.
void GameSprite_set_MouseEnabled(GameSprite& self, bool v) { self.SetMouseEnabled(v); }
bool GameSprite_get_AutoCollider(GameSprite& self) { return self.AutoCollider(); }
// Stores the flag and nothing else: an existing collider stays as it is until the next SetImage.
void GameSprite_set_AutoCollider(GameSprite& self, bool v) { self.SetAutoCollider(v); }
std::shared_ptr<Tween::Tweener> GameSprite_DOColor(GameSprite& self, Engine::Color end, float d) {
    return self.DOColor(end, d);
}

// ---------------------------------------------------------------- GameStage

std::shared_ptr<GameStage> GameStage_get_Current() { return GameStage::Current(); }
// 0 means that the layer "2D" was not found or that this stage was not set up as the current one;
// it has no camera then.
int32_t GameStage_get_RenderLayer(GameStage& self) { return self.RenderLayer(); }
std::shared_ptr<Engine::Camera> GameStage_get_Camera(GameStage& self) { return self.Camera(); }
NodePtr GameStage_get_DragTarget(GameStage& self) { return self.DragTarget(); }
std::shared_ptr<GameArea> GameStage_get_Area(GameStage& self) {
    // The script gets a copy. Changing its rectangles does not move the stage; that takes a call
    // to Resize. Without an area the answer is null, so a script can tell an inert stage from a
    // working one.
    return self.HasArea() ? std::make_shared<GameArea>(self.Area()) : nullptr;
}
// The adapter is used during the call and not kept by the stage, so a later change of screen size
// needs another Resize.
void GameStage_Resize(GameStage& self, std::shared_ptr<IScreenAdapter> adapter) { self.Resize(adapter.get()); }
// Not a plain read: each call raises the counter, so two calls in a row after a refresh that ended
// at 12 give 13 and 14. The next refresh starts again from 0.
int32_t GameStage_ZIndexCount(GameStage& self) { return self.ZIndexCount(); }
Engine::Vector2 GameStage_ScreenToWorld(GameStage& self, Engine::Vector2 p) { return self.ScreenToWorld(p); }
Engine::Vector2 GameStage_ScreenToStage(GameStage& self, Engine::Vector2 p) { return self.ScreenToStage(p); }
Engine::Vector2 GameStage_StageToWorld(GameStage& self, Engine::Vector2 p) { return self.StageToWorld(p); }
NodePtr GameStage_FindUnderPoint(GameStage& self, Engine::Vector2 p, NodePtr exclude) {
    // Null excludes nothing. A script that drags a node can pass that node to learn what lies
    // beneath it. Only the node itself is left out; its children can still be picked.
    return self.FindUnderPoint(p, exclude.get());
}
void GameStage_AddTouchFilter(GameStage& self, std::optional<std::string> name) { self.AddTouchFilter(Text(name)); }
NodePtr GameStage_Find(GameStage& self, MonoObject* names) {
    if (!names) return nullptr;
    // The parameter arrives as a plain object; the script side has to declare it as a string array
    // for this cast to hold.
    auto* a = reinterpret_cast<MonoArray*>(names);
    std::vector<std::string> list;
    const uintptr_t n = mono_array_length(a);
    list.reserve(n);
    // The strings are copied out since Find takes a span of C++ strings. An empty array ends in
    // null, like a null one, while a single name of any spelling gives the stage.
    for (uintptr_t i = 0; i < n; ++i) list.push_back(Mono::ToString(mono_array_get(a, MonoString*, i)));
    return self.Find(list);
}

// ---------------------------------------------------------------- adapters and areas

std::shared_ptr<GameArea> IScreenAdapter_Resolve(IScreenAdapter& self, std::shared_ptr<Engine::Camera> camera) {
    return std::make_shared<GameArea>(self.Resolve(*camera));
}
std::shared_ptr<DefaultScreenAdapter> DefaultScreenAdapter_New() { return std::make_shared<DefaultScreenAdapter>(); }
std::shared_ptr<FixedWidthScreenAdapter> FixedWidthScreenAdapter_New(float width) {
    // On a 1080 by 1920 screen a width of 720 gives a surface 720 by 1280, because 720 * 1920 /
    // 1080 is 1280.
    return std::make_shared<FixedWidthScreenAdapter>(width);
}
std::shared_ptr<GameArea> GameArea_New(Engine::Rect src, Engine::Rect dst) { return std::make_shared<GameArea>(src, dst); }
Engine::Rect GameArea_get_SrcRect(GameArea& self) { return self.SrcRect(); }
void GameArea_set_SrcRect(GameArea& self, Engine::Rect v) { self.SetSrcRect(v); }
Engine::Rect GameArea_get_DstRect(GameArea& self) { return self.DstRect(); }
void GameArea_set_DstRect(GameArea& self, Engine::Rect v) { self.SetDstRect(v); }
float GameArea_get_Width(GameArea& self) { return self.Width(); }
float GameArea_get_Height(GameArea& self) { return self.Height(); }
// Seen from the stage, the Real functions go from surface to world, as in StageToWorld, and the
// Src functions go back, as in ScreenToStage.
float GameArea_RealX(GameArea& self, float v) { return self.RealX(v); }
float GameArea_RealY(GameArea& self, float v) { return self.RealY(v); }
Engine::Vector2 GameArea_RealPos(GameArea& self, Engine::Vector2 p) { return self.RealPos(p); }
float GameArea_RealWidth(GameArea& self, float v) { return self.RealWidth(v); }
float GameArea_RealHeight(GameArea& self, float v) { return self.RealHeight(v); }
Engine::Vector2 GameArea_RealSize(GameArea& self, Engine::Vector2 s) { return self.RealSize(s); }
float GameArea_RealOffsetX(GameArea& self, float v) { return self.RealOffsetX(v); }
float GameArea_RealOffsetY(GameArea& self, float v) { return self.RealOffsetY(v); }
Engine::Vector2 GameArea_RealOffset(GameArea& self, Engine::Vector2 o) { return self.RealOffset(o); }
float GameArea_SrcX(GameArea& self, float v) { return self.SrcX(v); }
float GameArea_SrcY(GameArea& self, float v) { return self.SrcY(v); }
Engine::Vector2 GameArea_SrcPos(GameArea& self, Engine::Vector2 p) { return self.SrcPos(p); }
std::optional<std::string> GameArea_ToString(GameArea& self) { return self.ToString(); }

// ---------------------------------------------------------------- tweens, cameras

bool Tweener_get_IsActive(Tween::Tweener& self) { return self.IsActive(); }
float Tweener_get_duration(Tween::Tweener& self) { return self.duration(); }
void Tweener_Kill(Tween::Tweener& self, bool complete) { self.Kill(complete); }

// The stage camera starts with 5, so its view is 10 world units high and the default surface 1000
// units.
float Camera_get_orthographicSize(Engine::Camera& self) { return self.orthographicSize(); }
int32_t Camera_get_cullingMask(Engine::Camera& self) { return self.cullingMask(); }

}  // namespace Vantor::Kandu::IL::Bind
