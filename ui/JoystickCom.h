// The virtual joystick: a press and drag on its rectangle becomes a direction. A
// background image marks the centre, a point image follows the finger up to MaxDis,
// JoystickEvent reports the angle while the finger is farther than MinDis, and
// JoystickStopEvent the moment it comes back or lets go.
#pragma once

#include <cmath>
#include <limits>
#include <memory>

#include "core/EventSource.h"
#include "engine/Canvas.h"
#include "engine/EventSystem.h"
#include "engine/PointerEvents.h"
#include "engine/SpriteRenderer.h"

namespace Vantor::Kandu::UI::Joy {

class JoystickCom : public Engine::Behaviour, public Engine::PointerListener {
public:
    using GameObjectPtr = std::shared_ptr<Engine::GameObject>;

    std::shared_ptr<Engine::Sprite> BgImage, PointImage;
    std::shared_ptr<Engine::Sprite> DefaultBgImage, DefaultPointImage;
    int32_t BgSize = 300;
    int32_t PointSize = 200;
    int32_t MinDis = 1;
    int32_t MaxDis = 100;
    Engine::Vector2 InitialPos{0, 0};
    bool FixedBg = false;
    bool AlwaysShow = false;

    Core::EventSource<GameObjectPtr, float> JoystickEvent;
    Core::EventSource<GameObjectPtr> JoystickStopEvent;

    // The last direction in radians; NaN while none is given.
    float Angle() const noexcept { return angle; }
    bool Running() const noexcept { return running; }
    const GameObjectPtr& BgObject() const noexcept { return imgJoyBg; }
    const GameObjectPtr& PointObject() const noexcept { return imgJoyPoint; }

    // Builds (or finds) the two images; may run again.
    void Init();
    // Destroys both images, clears both events and forgets the canvas (the engine's
    // destruction of the behaviour does not call it).
    void OnDestory();

    void OnBeginDrag(const Engine::PointerEventData& e) override { Press(e); }
    void OnEndDrag(const Engine::PointerEventData& e) override { Release(e, false); }
    void OnDrag(const Engine::PointerEventData& e) override;
    void OnPointerDown(const Engine::PointerEventData& e) override { Press(e); }
    void OnPointerUp(const Engine::PointerEventData& e) override { Release(e, true); }

protected:
    void Start() override;

private:
    bool SamePress(Engine::Vector2 p) const;
    Engine::Vector2 ToLocal(Engine::Vector2 screen) const;
    void Press(const Engine::PointerEventData& e);
    void Release(const Engine::PointerEventData& e, bool pointerUp);
    void MovePoint(Engine::Vector2 p);
    void StopJoy();
    void Show(bool inUse);

    std::shared_ptr<Engine::Canvas> canvas;
    bool running = false;
    float angle = std::numeric_limits<float>::quiet_NaN();
    Engine::Vector2 pressPos{-1, -1};
    GameObjectPtr imgJoyBg, imgJoyPoint;
};

}  // namespace Vantor::Kandu::UI::Joy
