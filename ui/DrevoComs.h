// Entity components that live as elements of the engine's own UI (a canvas with
// rectangle transforms and images): a logical position, size and angle mapped onto the
// element through an area; an image whose sprite sets the size; a tweened move with
// start and end messages; pointer clicks, presses and releases as entity messages.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "engine/Canvas.h"
#include "engine/EventSystem.h"
#include "engine/PointerEvents.h"
#include "engine/SpriteRenderer.h"
#include "entity/Coms.h"
#include "platform/Tween.h"

namespace Vantor::Kandu::UI {

using Entity::ComType;
using Entity::GameEntity;
using Entity::IGameCom;

// The mapping from logical coordinates to canvas coordinates that these components use
// (the world-and-stage area gives it: RealPos maps a point, RealOffset a vector without
// the origin shift, RealSize a size).
class IUIArea {
public:
    virtual ~IUIArea() = default;
    virtual Engine::Vector2 RealPos(Engine::Vector2 p) const = 0;
    virtual Engine::Vector2 RealOffset(Engine::Vector2 v) const = 0;
    virtual Engine::Vector2 RealSize(Engine::Vector2 s) const = 0;
};

class DrevoObjectCom : public IGameCom, public std::enable_shared_from_this<DrevoObjectCom> {
public:
    static const ComType& Type();
    virtual void Init(const std::shared_ptr<Engine::Canvas>& canvas, const std::shared_ptr<IUIArea>& area);
    void OnInit(const std::shared_ptr<GameEntity>& entity) override;
    void OnDestroy() override;

    const std::shared_ptr<GameEntity>& Entity() const noexcept { return entity; }
    const std::shared_ptr<Engine::RectTransform>& Transform() const noexcept { return rt; }
    std::shared_ptr<Engine::GameObject> GO() const { return goCom ? goCom->GO() : nullptr; }
    std::shared_ptr<DrevoObjectCom> Parent() const { return parent; }
    const std::shared_ptr<IUIArea>& Area() const noexcept { return area; }

    Engine::Vector2 Pos() const noexcept { return uiPos; }
    void Pos(Engine::Vector2 v);
    float X() const noexcept { return uiPos.x; }
    void X(float v) { Pos({v, uiPos.y}); }
    float Y() const noexcept { return uiPos.y; }
    void Y(float v) { Pos({uiPos.x, v}); }
    Engine::Vector2 Size() const noexcept { return uiSize; }
    void Size(Engine::Vector2 v);
    float Width() const noexcept { return uiSize.x; }
    void Width(float v) { Size({v, uiSize.y}); }
    float Height() const noexcept { return uiSize.y; }
    void Height(float v) { Size({uiSize.x, v}); }
    float Angel() const noexcept { return angle; }
    void Angel(float v);

    void SetParent(const std::shared_ptr<DrevoObjectCom>& obj);
    void Refresh();

protected:
    void ApplyPos();
    void ApplySize();
    void ApplyAngle();

    std::shared_ptr<GameEntity> entity;
    std::shared_ptr<Entity::Com::GameObjectCom> goCom;
    std::shared_ptr<Engine::RectTransform> rt;
    std::shared_ptr<Engine::Canvas> canvas;
    std::shared_ptr<IUIArea> area;
    std::shared_ptr<DrevoObjectCom> parent;
    Engine::Vector2 uiPos{0, 0};
    Engine::Vector2 uiSize{100, 100};
    float angle = 0;
};

class DrevoImageCom : public DrevoObjectCom {
public:
    static const ComType& Type();
    void OnInit(const std::shared_ptr<GameEntity>& entity) override;
    void OnDestroy() override;
    void Init(const std::shared_ptr<Engine::Sprite>& img, const std::shared_ptr<Engine::Canvas>& canvas,
              const std::shared_ptr<IUIArea>& area);
    using DrevoObjectCom::Init;

    const std::shared_ptr<Engine::Image>& ImageCom() const noexcept { return imgCom; }
    std::shared_ptr<Engine::Sprite> Img() const { return imgCom ? imgCom->sprite() : nullptr; }
    // The sprite; the size becomes the sprite's texture rectangle in pixels ((1, 1) for none).
    void Img(const std::shared_ptr<Engine::Sprite>& sprite);

private:
    std::shared_ptr<Engine::Image> imgCom;
};

class DrevoObjMoveCom : public IGameCom, public std::enable_shared_from_this<DrevoObjMoveCom> {
public:
    static constexpr std::string_view MSG_MoveStart = "MoveStart@DrevoObjMoveCom";
    static constexpr std::string_view MSG_MoveEnd = "MoveEnd@DrevoObjMoveCom";
    static const ComType& Type();
    void OnInit(const std::shared_ptr<GameEntity>& entity) override;
    // Forgets the entity and ends a running move (no message, no callback).
    void OnDestroy() override;

    void MoveTo(Engine::Vector2 pos, float time, std::function<void()> callback = nullptr,
                Tween::Ease ease = Tween::Ease::Linear);
    // Refuses (logged) a speed of 0 or less.
    void MoveToWithSpeed(Engine::Vector2 pos, float speed, std::function<void()> callback = nullptr,
                         Tween::Ease ease = Tween::Ease::Linear);
    // Ends a running move without completing it: no message, no callback.
    void Stop();
    const std::shared_ptr<Tween::Tweener>& Handler() const noexcept { return handler; }

private:
    void moveTo(const std::shared_ptr<DrevoObjectCom>& obj, Engine::Vector2 pos, float time,
                std::function<void()> callback, Tween::Ease ease);
    std::shared_ptr<GameEntity> entity;
    std::shared_ptr<Tween::Tweener> handler;
};

// Turns pointer clicks, presses and releases on its object into entity messages.
class ClickEventProvider : public Engine::Behaviour, public Engine::PointerListener {
public:
    std::shared_ptr<GameEntity> Entity;
    void OnPointerClick(const Engine::PointerEventData& e) override;
    void OnPointerDown(const Engine::PointerEventData& e) override;
    void OnPointerUp(const Engine::PointerEventData& e) override;

protected:
    void OnDestroy() override { Entity.reset(); }
};

class DrevoEventCom : public IGameCom {
public:
    static constexpr std::string_view MSG_Click = "Click@DrevoEventCom";
    static constexpr std::string_view MSG_Down = "Down@DrevoEventCom";
    static constexpr std::string_view MSG_Up = "Up@DrevoEventCom";
    static const ComType& Type();
    void OnInit(const std::shared_ptr<GameEntity>& entity) override;
    void OnDestroy() override { entity.reset(); }

private:
    std::shared_ptr<GameEntity> entity;
};

// The engine UI's event system, which skips a frame's pointers while UnderPirelKit is
// set and the touch is on the other UI toolkit.
class EventSystemPro : public Engine::EventSystem {
public:
    bool UnderPirelKit = false;
    // Whether the current touch is on the other UI toolkit (the toolkit sets it; none: never).
    static inline std::function<bool()> TouchOnToolkit;

protected:
    bool SkipFrame() override { return UnderPirelKit && TouchOnToolkit && TouchOnToolkit(); }
};

}  // namespace Vantor::Kandu::UI
