// Entity components of the game: MoveCom moves its entity's engine object to a target
// with start and end messages; ScaleObjectCom sets its object's local scale as the
// product of four factors.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "entity/Coms.h"
#include "platform/Tween.h"

namespace Zelk::Tarvo::Com {

using Vantor::Kandu::Entity::ComType;
using Vantor::Kandu::Entity::GameEntity;
using Vantor::Kandu::Entity::IGameCom;

class MoveCom : public IGameCom, public std::enable_shared_from_this<MoveCom> {
public:
    static constexpr std::string_view MSG_MoveStart = "MoveStart@MoveCom";
    static constexpr std::string_view MSG_MoveEnd = "MoveEnd@MoveCom";
    static const ComType& Type();

    void OnInit(const std::shared_ptr<GameEntity>& entity) override;
    // Forgets the entity and ends a running move (no callback, no message).
    void OnDestroy() override;

    void MoveTo(Engine::Vector3 pos, float time, std::function<void()> callback = nullptr,
                Tween::Ease ease = Tween::Ease::Linear);
    // To `pos` at the object's current world z.
    void MoveTo(Engine::Vector2 pos, float time, std::function<void()> callback = nullptr,
                Tween::Ease ease = Tween::Ease::Linear);
    // Time = distance / speed; a speed of 0 or less is refused (logged).
    void MoveToWithSpeed(Engine::Vector2 pos, float speed, std::function<void()> callback = nullptr,
                         Tween::Ease ease = Tween::Ease::Linear);
    void MoveToWithSpeed(Engine::Vector3 pos, float speed, std::function<void()> callback = nullptr,
                         Tween::Ease ease = Tween::Ease::Linear);
    // Completes a running move at once: the object is at the target, the callback runs,
    // and "MoveEnd@MoveCom" follows on the next frame.
    void Stop();

    const std::shared_ptr<Tween::Tweener>& Handler() const noexcept { return handler; }
    const std::shared_ptr<Vantor::Kandu::Entity::Com::GameObjectCom>& GOCom() const noexcept { return goCom; }

private:
    void Completed(Engine::Vector3 start, Engine::Vector3 end, const std::function<void()>& callback);
    std::shared_ptr<GameEntity> entity;
    std::shared_ptr<Vantor::Kandu::Entity::Com::GameObjectCom> goCom;
    std::shared_ptr<Tween::Tweener> handler;
};

class ScaleObjectCom : public IGameCom {
public:
    static const ComType& Type();
    ScaleObjectCom() = default;
    explicit ScaleObjectCom(std::shared_ptr<Engine::GameObject> go) : obj(std::move(go)) {}

    // Keeps the entity and finds the object when none was given; applies nothing.
    void OnInit(const std::shared_ptr<GameEntity>& entity) override;
    void OnDestroy() override;

    const std::shared_ptr<Engine::GameObject>& Obj() const noexcept { return obj; }
    Engine::Vector3 GetFixedScale() const noexcept { return fixedScale; }
    void SetFixedScale(Engine::Vector3 v);
    float GetLevelScale() const noexcept { return levelScale; }
    void SetLevelScale(float v);
    float GetEffectScale() const noexcept { return effectScale; }
    void SetEffectScale(float v);
    float GetActScale() const noexcept { return actScale; }
    void SetActScale(float v);
    // levelScale × effectScale × actScale, not applied.
    float ScaleValue() const noexcept { return levelScale * effectScale * actScale; }

private:
    void Apply();
    std::shared_ptr<Engine::GameObject> obj;
    std::shared_ptr<GameEntity> entity;
    Engine::Vector3 fixedScale{1, 1, 1};
    float levelScale = 1, effectScale = 1, actScale = 1;
};

}  // namespace Zelk::Tarvo::Com
