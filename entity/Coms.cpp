/*
 * Ties engine objects to the life of an entity. Position and child calls on a component go to
 * KanduExtension with the object it holds; OnInit finds or makes that object, and OnDestroy lets
 * go of it and destroys it. HeightCom builds on the GameObjectCom of the same entity, so its
 * OnInit gets or creates that one first. GameObjectProxy works the other way round: engine
 * callbacks become entity messages, and the end of the engine object destroys the entity.
 */
#include "entity/Coms.h"

#include "core/KanduExtension.h"
#include "core/ObjectBus.h"
#include "engine/Instantiate.h"
#include "engine/Transform.h"
#include "platform/Tween.h"

namespace Vantor::Kandu::Entity::Com {

using Engine::Vector2;
using Engine::Vector3;

// ---------------------------------------------------------------- types

const ComType& AEntityCom::Type() {
    // The static local registers the type on the first call only; later calls return the same
    // reference.
    static const ComType& t = ComType::Register<AEntityCom>("Vantor.Kandu.Entity.Com.AEntityCom", nullptr);
    return t;
}
const ComType& AOnFrameCom::Type() {
    // Calling AEntityCom::Type() for the base registers it first, whichever of the two is asked
    // for earlier.
    static const ComType& t = ComType::Register<AOnFrameCom>("Vantor.Kandu.Entity.Com.AOnFrameCom", &AEntityCom::Type());
    return t;
}
const ComType& GameObjectCom::Type() {
    // Its base GameObjectComBase does not end in "Com": the ids stop at the own name.
    static const ComType& t = ComType::Register<GameObjectCom>("Vantor.Kandu.Entity.Com.GameObjectCom", nullptr);
    return t;
}
const ComType& HeightCom::Type() {
    static const ComType& t = ComType::Register<HeightCom>("Vantor.Kandu.Entity.Com.HeightCom", nullptr);
    return t;
}
namespace {
// Registered at start so that objects made by host code are known to AddCom.
[[maybe_unused]] const bool kRegistered = (AEntityCom::Type(), AOnFrameCom::Type(), GameObjectCom::Type(),
                                           HeightCom::Type(), true);
}  // namespace

// ---------------------------------------------------------------- AOnFrameCom

bool AOnFrameCom::Active() const {
    // shared_from_this is const here and typed as AEntityCom, which is unrelated to IOnFrame. The
    // const is cast away first, then the dynamic cast crosses to the other base. The component
    // must already be owned by a shared_ptr.
    auto self = std::dynamic_pointer_cast<Core::IOnFrame>(
        std::const_pointer_cast<AEntityCom>(shared_from_this()));
    return Core::ObjectBus::Exist(self);
}

void AOnFrameCom::Active(bool value) {
    auto self = std::dynamic_pointer_cast<Core::IOnFrame>(shared_from_this());
    if (value) Core::ObjectBus::Add(self);
    else Core::ObjectBus::Remove(self);
}

// ---------------------------------------------------------------- GameObjectComBase

std::shared_ptr<Engine::Transform> GameObjectComBase::Transform() const {
    return Engine::IsAlive(go_) ? go_->transform() : nullptr;
}
std::shared_ptr<Engine::RectTransform> GameObjectComBase::RectTransform() const {
    auto t = Transform();
    // The IsRect test is what makes the static cast valid: RectTransform's constructor sets that
    // flag.
    return t && t->IsRect() ? std::static_pointer_cast<Engine::RectTransform>(t) : nullptr;
}
Vector3 GameObjectComBase::Pos() const { return KanduExtension::Pos(go_); }
void GameObjectComBase::Pos(Vector3 v) { KanduExtension::Pos(go_, v); }
void GameObjectComBase::PosX(float v) { KanduExtension::PosX(go_, v); }
void GameObjectComBase::PosY(float v) { KanduExtension::PosY(go_, v); }
void GameObjectComBase::PosZ(float v) { KanduExtension::PosZ(go_, v); }
void GameObjectComBase::PosXY(Vector2 v) { KanduExtension::PosXY(go_, v); }
Vector3 GameObjectComBase::LocalPos() const { return KanduExtension::LocalPos(go_); }
void GameObjectComBase::LocalPos(Vector3 v) { KanduExtension::LocalPos(go_, v); }
void GameObjectComBase::LocalPosX(float v) { KanduExtension::LocalPosX(go_, v); }
void GameObjectComBase::LocalPosY(float v) { KanduExtension::LocalPosY(go_, v); }
void GameObjectComBase::LocalPosZ(float v) { KanduExtension::LocalPosZ(go_, v); }
void GameObjectComBase::LocalPosXY(Vector2 v) { KanduExtension::LocalPosXY(go_, v); }
GameObjectComBase::GameObjectPtr GameObjectComBase::GetOrNewChild(std::string_view name) {
    return KanduExtension::GetOrNewChild(go_, name);
}
void GameObjectComBase::RemoveChild(const GameObjectPtr& child) { KanduExtension::RemoveChild(go_, child); }
void GameObjectComBase::RemoveChild(std::string_view name) { KanduExtension::RemoveChild(go_, name); }
bool GameObjectComBase::IsChild(const GameObjectPtr& child) const { return KanduExtension::IsChild(go_, child); }
GameObjectComBase::GameObjectPtr GameObjectComBase::GetChild(std::string_view name) const {
    return KanduExtension::GetChild(go_, name);
}
bool GameObjectComBase::HasChild(std::string_view name) const { return KanduExtension::HasChild(go_, name); }

// ---------------------------------------------------------------- GameObjectCom

GameObjectCom::GameObjectCom(const GameObjectPtr& tmpl, Vector3 pos) {
    go_ = Engine::Instantiate(tmpl);
    // If no copy was made, the component stays empty and OnInit creates a plain object instead.
    if (go_) go_->transform()->setPosition(pos);
}

std::string GameObjectCom::ToString() const {
    if (!Engine::IsAlive(go_)) return "<Destroyed>";
    return "GameObjectCom(name=" + KanduExtension::FullName(go_) + ",pos=" + Engine::ToString(Pos()) + ")";
}

void GameObjectCom::OnInit(const std::shared_ptr<GameEntity>& entity) {
    // An object supplied by a constructor is kept, but the next line still renames it to the
    // entity's ID.
    if (!go_) go_ = Engine::GameObject::Create();
    go_->setName(entity->ID());
}

void GameObjectCom::OnDestroy() {
    if (!go_) return;
    // The member is emptied before anything is destroyed, so a call that comes back in meanwhile
    // finds no object and returns early.
    auto go = std::move(go_);
    go_.reset();
    // Tweens that move the object end with it.
    Tween::TweenManager::Kill(go->transform().get());
    // Comes last because the Kill above still needs the object's transform.
    Engine::Object::Destroy(go);
}

void GameObjectCom::SetParent(const GameObjectPtr& parent) {
    if (!Engine::IsAlive(go_)) return;
    go_->SetParent(parent);
}

// ---------------------------------------------------------------- HeightCom

void HeightCom::OnInit(const std::shared_ptr<GameEntity>& entity) {
    goCom = entity->GetOrNewCom<GameObjectCom>();
    // Without a parent object go_ stays null; Height() then reads 0 and setting it does nothing.
    if (goCom && goCom->GO()) go_ = KanduExtension::GetOrNewChild(goCom->GO(), "height_root");
}

void HeightCom::OnDestroy() {
    if (!go_) return;
    auto go = std::move(go_);
    go_.reset();
    Engine::Object::Destroy(go);
}

// Reading z is enough, as the setter gives y and z the same value: Height(2) writes 2 to both, and
// 2 is read back.
float HeightCom::Height() const { return Engine::IsAlive(go_) ? go_->transform()->localPosition().z : 0.0f; }

void HeightCom::Height(float value) {
    if (!Engine::IsAlive(go_)) return;
    KanduExtension::LocalPosY(go_, value);
    KanduExtension::LocalPosZ(go_, value);
}

// ---------------------------------------------------------------- GameObjectProxy

void GameObjectProxy::Init(const std::shared_ptr<GameEntity>& e) {
    entity = e;
    if (!entity) return;
    // An OnEnable that ran before Init found no entity and sent nothing, so it is made up for
    // here, ahead of the start message. A disabled proxy sends only the start message.
    if (enabled()) entity->SendMsg(Event_OnEnable);
    entity->SendMsg(Event_OnStart);
}

void GameObjectProxy::OnEnable() {
    if (entity) entity->SendMsg(Event_OnEnable);
}

void GameObjectProxy::OnDisable() {
    if (entity) entity->SendMsg(Event_OnDisable);
}

void GameObjectProxy::OnDestroy() {
    if (!entity) return;
    // Clearing the member first keeps later callbacks from sending to this entity, while the local
    // pointer keeps it alive through both calls below.
    auto e = std::move(entity);
    entity.reset();
    // Sent before Destroy so that listeners hear of it while the entity has not yet been destroyed
    // by this call.
    e->SendMsg(Event_OnDestroy);
    e->Destroy();
}

}  // namespace Vantor::Kandu::Entity::Com
