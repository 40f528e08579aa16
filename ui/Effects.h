// UI mesh effects (gradients and outlines over a graphic's triangle list, six vertices per
// quad), a sprite flash, and frame-animation materials for UI images.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Material.h"

namespace Engine {
class GameObject;
class SpriteRenderer;
class Sprite;
class Texture2D;
}  // namespace Engine
namespace Tween {
class Tweener;
}

namespace Vantor::Kandu::UI::Effect {

// Three colours per quad, top to bottom: each quad becomes four triangles through its
// left and right middle points.
class Gradient3 : public Engine::MeshEffect {
public:
    Engine::Color colorTop = Engine::Color::red();
    Engine::Color colorCenter = Engine::Color::blue();
    Engine::Color colorBottom = Engine::Color::green();
    bool MultiplyTextColor = false;

    // Channel-wise (a × b) / 256, truncated: 255 × 255 gives 254.
    static Engine::Color32 Multiply(Engine::Color32 a, Engine::Color32 b) noexcept;
    void ModifyMesh(std::vector<Engine::UIVertex>& stream) override;
};

// Two colours over the whole graphic: the top (or left) edge gets startColor, the bottom
// (or right) edge endColor. All vertices on one axis coordinate take startColor.
class Gradient : public Engine::MeshEffect {
public:
    Engine::Color32 startColor{255, 255, 255, 255};
    Engine::Color32 endColor{0, 0, 0, 255};
    bool isHorizontal = false;

    void ModifyMesh(std::vector<Engine::UIVertex>& stream) override;
};

// Rings of shadow copies around the graphic.
class CircleOutline : public Engine::ShadowEffect {
public:
    int circleCount() const noexcept { return m_circleCount; }
    void setCircleCount(int v);
    int firstSample() const noexcept { return m_firstSample; }
    void setFirstSample(int v);
    int sampleIncrement() const noexcept { return m_sampleIncrement; }
    void setSampleIncrement(int v);

    void ModifyMesh(std::vector<Engine::UIVertex>& stream) override;

private:
    int m_circleCount = 2;
    int m_firstSample = 4;
    int m_sampleIncrement = 2;
};

// Eight shadow copies around the graphic.
class Outline8 : public Engine::ShadowEffect {
public:
    void ModifyMesh(std::vector<Engine::UIVertex>& stream) override;
};

}  // namespace Vantor::Kandu::UI::Effect

namespace Vantor::Kandu::Effect {

class IGameEffect {
public:
    virtual ~IGameEffect() = default;
    virtual IGameEffect* StartEffect() = 0;
    virtual void StopEffect() = 0;
};

// Flashes a sprite renderer to white and back, for ever, until stopped.
class ImageFlashEffect : public IGameEffect, public std::enable_shared_from_this<ImageFlashEffect> {
public:
    explicit ImageFlashEffect(const std::shared_ptr<Engine::GameObject>& go);
    ~ImageFlashEffect() override;
    IGameEffect* StartEffect() override;
    void StopEffect() override;
    bool Running() const noexcept { return static_cast<bool>(hander); }

private:
    std::weak_ptr<Engine::SpriteRenderer> sr;
    Engine::Color color;
    std::shared_ptr<Tween::Tweener> hander;
};

}  // namespace Vantor::Kandu::Effect

namespace Vantor::Kandu::Shader {

// Frame-animation materials on the shader "Vantor/UI/UVFramesShader": one pass of the
// frames takes _FrameCount × _FrameInterval seconds from _StartTime (seconds since the
// scene was loaded); _PlayTimes passes are played when it is above 0.
class ShaderUtils {
public:
    static constexpr const char* ShaderName = "Vantor/UI/UVFramesShader";
    using Callback = std::function<void()>;

    static std::shared_ptr<Engine::Material> MakeUVFramesMaterial(int frameWidth, int frameHeight, int frameCount,
                                                                  float frameInterval, int playTimes = 0);
    // A new material on the graphic (the one it made for the graphic before is released);
    // with playTimes > 0 the callback runs once when the passes are over.
    static void SetUVFramesShader(const std::shared_ptr<Engine::Graphic>& graphic, int frameWidth, int frameHeight,
                                  int frameCount, float frameInterval, int playTimes = 0, Callback callback = nullptr);
    // Plays the graphic's current material again from now.
    static void ReplayUVFrames(const std::shared_ptr<Engine::Graphic>& graphic, int playTimes = 0,
                               Callback callback = nullptr);
    static void SetUVFramesShader4Image(const std::shared_ptr<Engine::GameObject>& go,
                                        std::shared_ptr<Engine::Sprite> sprite, int frameWidth, int frameHeight,
                                        int frameCount, float frameInterval, int playTimes = 0,
                                        Callback callback = nullptr);
    static void SetUVFramesShader4RawImage(const std::shared_ptr<Engine::GameObject>& go,
                                           std::shared_ptr<Engine::Texture2D> texture, int frameWidth,
                                           int frameHeight, int frameCount, float frameInterval, int playTimes = 0,
                                           Callback callback = nullptr);
};

}  // namespace Vantor::Kandu::Shader
