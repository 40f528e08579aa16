// Post effects of a camera (a circular hole with a soft edge, a two-pass blur) and the
// development camera that the input axes move.
#pragma once

#include <memory>

#include "engine/Object.h"
#include "engine/RenderTexture.h"

class CircleHoleCom : public Engine::Behaviour, public Engine::IRenderImage {
public:
    std::shared_ptr<Engine::Material> Material;
    float X = 0.5f;
    float Y = 0.5f;
    float Radius = 0.5f;
    float FadeRate = 0.1f;

    void OnRenderImage(const std::shared_ptr<Engine::RenderTexture>& src,
                       const std::shared_ptr<Engine::RenderTexture>& dst) override;
};

class GaussianBlurCom : public Engine::Behaviour, public Engine::IRenderImage {
public:
    std::shared_ptr<Engine::Material> Material;
    float BlurSize = 3;
    // Blur iterations; fewer than 1 count as 1 (the result is always blurred once).
    int32_t Intertor = 2;

    void OnRenderImage(const std::shared_ptr<Engine::RenderTexture>& src,
                       const std::shared_ptr<Engine::RenderTexture>& dst) override;
};

class EffectSceneCamera : public Engine::Behaviour {
public:
    // Moves by (-Horizontal × yspeed, -Vertical × xspeed, 0) each fixed step.
    void FixedUpdate() override;
    float xspeed() const noexcept { return xspeed_; }
    float yspeed() const noexcept { return yspeed_; }
    // What a scene sets for its camera.
    void SetSpeeds(float xspeed, float yspeed) noexcept { xspeed_ = xspeed, yspeed_ = yspeed; }

private:
    float xspeed_ = 0.5f;
    float yspeed_ = 0.5f;
};
