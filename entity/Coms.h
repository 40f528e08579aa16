// The host components of the entity model: the bases AEntityCom and AOnFrameCom, the
// engine-object components GameObjectCom and HeightCom, the empty EffectPlayerCom, and
// GameObjectProxy, a behaviour that turns an engine object's life events into entity
// messages.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/IOnFrame.h"
#include "engine/Object.h"
#include "entity/GameEntity.h"

namespace Vantor::Kandu::Entity::Com {

// A component that keeps its entity.
class AEntityCom : public IGameCom, public std::enable_shared_from_this<AEntityCom> {
public:
    static const ComType& Type();
    void OnInit(const std::shared_ptr<GameEntity>& e) override { entity = e; }
    void OnDestroy() override = 0;
    std::shared_ptr<GameEntity> entity;
};

// A component called once a frame (or as its OnFrame asks) while Active.
class AOnFrameCom : public AEntityCom, public Core::IOnFrame {
public:
    static const ComType& Type();
    float OnFrame() override = 0;
    // Whether the per-frame scheduler holds it now (a change applies on its next pass).
    bool Active() const;
    void Active(bool value);
};

class EffectPlayerCom {
public:
};

// A component whose engine object is GO.
class GameObjectComBase {
public:
    using GameObjectPtr = std::shared_ptr<Engine::GameObject>;
    virtual ~GameObjectComBase() = default;

    const GameObjectPtr& GO() const noexcept { return go_; }
    std::shared_ptr<Engine::Transform> Transform() const;
    // The transform when it is a UI rectangle transform.
    std::shared_ptr<Engine::RectTransform> RectTransform() const;

    Engine::Vector3 Pos() const;
    void Pos(Engine::Vector3 v);
    float PosX() const { return Pos().x; }
    void PosX(float v);
    float PosY() const { return Pos().y; }
    void PosY(float v);
    float PosZ() const { return Pos().z; }
    void PosZ(float v);
    Engine::Vector2 PosXY() const { return Pos().xy(); }
    void PosXY(Engine::Vector2 v);
    Engine::Vector3 LocalPos() const;
    void LocalPos(Engine::Vector3 v);
    float LocalPosX() const { return LocalPos().x; }
    void LocalPosX(float v);
    float LocalPosY() const { return LocalPos().y; }
    void LocalPosY(float v);
    float LocalPosZ() const { return LocalPos().z; }
    void LocalPosZ(float v);
    Engine::Vector2 LocalPosXY() const { return LocalPos().xy(); }
    void LocalPosXY(Engine::Vector2 v);

    GameObjectPtr GetOrNewChild(std::string_view name);
    void RemoveChild(const GameObjectPtr& child);
    void RemoveChild(std::string_view name);
    bool IsChild(const GameObjectPtr& child) const;
    GameObjectPtr GetChild(std::string_view name) const;
    bool HasChild(std::string_view name) const;

protected:
    GameObjectPtr go_;
};

class GameObjectCom : public GameObjectComBase, public IGameCom {
public:
    static const ComType& Type();
    // The engine object is made at OnInit.
    GameObjectCom() = default;
    // This engine object, unchanged.
    explicit GameObjectCom(GameObjectPtr go) { go_ = std::move(go); }
    // A copy of the template placed at that world position.
    GameObjectCom(const GameObjectPtr& tmpl, Engine::Vector3 pos);

    // "<Destroyed>" without GO, else "GameObjectCom(name=<full name>,pos=<world position>)".
    std::string ToString() const;
    void OnInit(const std::shared_ptr<GameEntity>& entity) override;
    void OnDestroy() override;
    void SetParent(const GameObjectPtr& parent);
};

class HeightCom : public GameObjectComBase, public IGameCom {
public:
    static const ComType& Type();
    void OnInit(const std::shared_ptr<GameEntity>& entity) override;
    void OnDestroy() override;
    const std::shared_ptr<GameObjectCom>& GOCom() const noexcept { return goCom; }
    float Height() const;
    void Height(float value);

    std::shared_ptr<GameObjectCom> goCom;
};

// Sends "GameObjectCom:OnEnable" / "OnDisable" / "OnStrt" / "OnDestroy" on its entity;
// destroys the entity with the engine object.
class GameObjectProxy : public Engine::Behaviour {
public:
    static constexpr std::string_view Event_OnStart = "GameObjectCom:OnStrt";
    static constexpr std::string_view Event_OnDestroy = "GameObjectCom:OnDestroy";
    static constexpr std::string_view Event_OnEnable = "GameObjectCom:OnEnable";
    static constexpr std::string_view Event_OnDisable = "GameObjectCom:OnDisable";

    void Init(const std::shared_ptr<GameEntity>& entity);
    std::shared_ptr<GameEntity> entity;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

}  // namespace Vantor::Kandu::Entity::Com
