/*
 * Both image effects copy their fields into Material and draw src to dst through it; without a
 * Material they pass the image on unchanged. The blur also needs two temporary textures, which it
 * releases at the end. Apart from these, a camera is moved by the input axes each fixed step.
 */
#include "game/CameraEffects.h"

#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Transform.h"

using Engine::Graphics;
using Engine::RenderTexture;

void CircleHoleCom::OnRenderImage(const std::shared_ptr<RenderTexture>& src, const std::shared_ptr<RenderTexture>& dst) {
    if (!Material) return Graphics::Blit(src, dst);
    Material->SetFloat("_PosX", X);
    Material->SetFloat("_PosY", Y);
    Material->SetFloat("_Radius", Radius);
    Material->SetFloat("_Fade", FadeRate);
    const float h = static_cast<float>(Engine::Screen::height());
    // 1920 by 1080 gives about 1.78; a height of 0 gives 1 instead of a division by zero.
    Material->SetFloat("_Ratio", h > 0 ? static_cast<float>(Engine::Screen::width()) / h : 1.0f);
    Graphics::Blit(src, dst, Material, 0);
}

void GaussianBlurCom::OnRenderImage(const std::shared_ptr<RenderTexture>& src, const std::shared_ptr<RenderTexture>& dst) {
    if (!Material || !src) return Graphics::Blit(src, dst);
    Material->SetFloat("_BlurSize", BlurSize);
    auto a = RenderTexture::GetTemporary(src->width(), src->height(), 0, src->format());
    auto b = RenderTexture::GetTemporary(src->width(), src->height(), 0, src->format());
    a->filterMode = Engine::FilterMode::Bilinear;
    b->filterMode = Engine::FilterMode::Bilinear;
    const int32_t n = Intertor < 1 ? 1 : Intertor;
    for (int32_t i = 0; i < n; ++i) {
        // The first round reads src, later ones read b: n = 2 runs src, a, b, a, b.
        Graphics::Blit(i == 0 ? src : b, a, Material, 0);
        Graphics::Blit(a, b, Material, 1);
    }
    Graphics::Blit(b, dst);
    RenderTexture::ReleaseTemporary(a);
    RenderTexture::ReleaseTemporary(b);
}

void EffectSceneCamera::FixedUpdate() {
    auto t = transform();
    auto p = t->position();
    p.x += -Engine::Input::GetAxis("Horizontal") * yspeed_;
    p.y += -Engine::Input::GetAxis("Vertical") * xspeed_;
    t->setPosition(p);
}
