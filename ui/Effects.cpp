/*
 * Rewrites UI vertex streams for gradients and outlines, flashes a sprite between its colour and
 * white, and sets up materials that play frame animations. The gradients recolour or split the
 * vertices they get, while the outlines ask ApplyShadow for one shifted copy after another and
 * advance through the stream by one source block each time. The flash must save the sprite's
 * colour before its tween starts so that stopping can restore it. Frame animations carry their
 * timing in the material, which lets a replay restart without passing it again.
 */
#include "ui/Effects.h"

#include <algorithm>
#include <cmath>

#include "core/VantorEngine.h"
#include "engine/Object.h"
#include "engine/SpriteRenderer.h"
#include "engine/Time.h"
#include "platform/Tween.h"

namespace Vantor::Kandu::UI::Effect {

using Engine::Color32;
using Engine::UIVertex;

namespace {

// The sums are ints, so 255 + 255 does not wrap before halving; odd sums round down, as 255 and 0
// give 127.
Color32 Mix(Color32 a, Color32 b) noexcept {
    return {static_cast<uint8_t>((a.r + b.r) / 2), static_cast<uint8_t>((a.g + b.g) / 2),
            static_cast<uint8_t>((a.b + b.b) / 2), static_cast<uint8_t>((a.a + b.a) / 2)};
}

Engine::Vector2 Mid(Engine::Vector2 a, Engine::Vector2 b) noexcept { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// Interpolates 8-bit colours: a at t = 0, b at t = 1.
Color32 Lerp(Color32 a, Color32 b, float t) noexcept {
    t = std::clamp(t, 0.0f, 1.0f);
    // The difference is signed, so falling channels work: 200 to 100 at 0.25 gives 175. With t
    // clamped the result stays within 0 to 255.
    auto ch = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x + (y - x) * t); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

}  // namespace

// Divides by 256, so 255 times 255 gives 254 (65025 / 256), not 255; 128 times 128 gives 64.
Color32 Gradient3::Multiply(Color32 a, Color32 b) noexcept {
    return {static_cast<uint8_t>(a.r * b.r / 256), static_cast<uint8_t>(a.g * b.g / 256),
            static_cast<uint8_t>(a.b * b.b / 256), static_cast<uint8_t>(a.a * b.a / 256)};
}

void Gradient3::ModifyMesh(std::vector<UIVertex>& stream) {
    const Color32 top = Engine::ToColor32(colorTop), mid = Engine::ToColor32(colorCenter),
                  bottom = Engine::ToColor32(colorBottom);
    auto paint = [&](UIVertex v, Color32 c) {
        v.color = MultiplyTextColor ? Multiply(v.color, c) : c;
        return v;
    };
    auto centre = [&](const UIVertex& a, const UIVertex& b) {
        UIVertex v;
        v.position = (a.position + b.position) * 0.5f;
        v.normal = (a.normal + b.normal) * 0.5f;
        v.tangent = (a.tangent + b.tangent) * 0.5f;
        v.uv0 = Mid(a.uv0, b.uv0);
        v.uv1 = Mid(a.uv1, b.uv1);
        v.color = MultiplyTextColor ? Multiply(Mix(a.color, b.color), mid) : mid;
        return v;
    };
    std::vector<UIVertex> out;
    out.reserve(stream.size() * 2);
    // Only whole groups of six: a trailing partial group is left out.
    for (size_t i = 0; i + 5 < stream.size(); i += 6) {
        const UIVertex *s = &stream[i];
        UIVertex T0 = paint(s[0], top), T1 = paint(s[1], top);
        UIVertex B2 = paint(s[3], bottom), B3 = paint(s[4], bottom);
        // Corners 0 and 1 form the top edge, 3 and 4 the bottom one. L halves the side from 0 to
        // 4, R the side from 1 to 2.
        UIVertex L = centre(s[0], s[4]), R = centre(s[1], s[2]);
        // Four triangles, all wound the same way: T0 T1 R and R L T0 above the middle line, L R B2
        // and B2 B3 L below it.
        for (const UIVertex* v : {&T0, &T1, &R, &R, &L, &T0, &L, &R, &B2, &B2, &B3, &L}) out.push_back(*v);
    }
    stream.swap(out);
}

void Gradient::ModifyMesh(std::vector<UIVertex>& stream) {
    if (stream.empty()) return;
    auto axis = [this](const UIVertex& v) { return isHorizontal ? v.position.x : v.position.y; };
    float lo = axis(stream[0]), hi = lo;
    for (const auto& v : stream) {
        lo = std::min(lo, axis(v));
        hi = std::max(hi, axis(v));
    }
    const float h = hi - lo;
    for (auto& v : stream) {
        float t = 1;
        // For y from 10 to 30, a vertex at 15 gets t = 0.25, a quarter of the way from endColor to
        // startColor. The horizontal form is reversed, so startColor is at the lowest x.
        if (h > 0) t = isHorizontal ? (h - (axis(v) - lo)) / h : (axis(v) - lo) / h;
        v.color = Lerp(endColor, startColor, t);
    }
}

void CircleOutline::setCircleCount(int v) {
    // At least 1, because ModifyMesh divides by the count.
    m_circleCount = std::max(v, 1);
    SetGraphicDirty();
}
void CircleOutline::setFirstSample(int v) {
    m_firstSample = std::max(v, 2);
    SetGraphicDirty();
}
void CircleOutline::setSampleIncrement(int v) {
    m_sampleIncrement = std::max(v, 1);
    SetGraphicDirty();
}

void CircleOutline::ModifyMesh(std::vector<UIVertex>& stream) {
    const size_t n = stream.size();
    // Sum of an arithmetic series: 2 circles, first 4, increment 2 gives 2 * (8 + 2) / 2 = 10,
    // that is 4 + 6. Computed as long long because the product can outgrow an int.
    const long long copies = (static_cast<long long>(m_circleCount) *
                              (2LL * m_firstSample + (m_circleCount - 1LL) * m_sampleIncrement)) / 2;
    stream.reserve(n * static_cast<size_t>(1 + copies));
    const Color32 c = Engine::ToColor32(effectColor());
    const Engine::Vector2 d = effectDistance();
    size_t start = 0;
    for (int k = 1; k <= m_circleCount; ++k) {
        const int samples = m_firstSample + (k - 1) * m_sampleIncrement;
        const float rx = static_cast<float>(k) / m_circleCount * d.x;
        const float ry = static_cast<float>(k) / m_circleCount * d.y;
        const double step = 2 * M_PI / samples;
        // Odd circles start half a step round, so samples of neighbouring circles do not both
        // begin at angle 0.
        double phi = (k % 2 == 1) ? step / 2 : 0;
        for (int j = 0; j < samples; ++j) {
            // The loop expects each call to add n vertices, because the next one works on the n
            // that follow.
            ApplyShadow(stream, c, start, start + n, rx * static_cast<float>(std::cos(phi)),
                        ry * static_cast<float>(std::sin(phi)));
            start += n;
            phi += step;
        }
    }
}

void Outline8::ModifyMesh(std::vector<UIVertex>& stream) {
    const size_t n = stream.size();
    stream.reserve(n * 9);
    const Color32 c = Engine::ToColor32(effectColor());
    const Engine::Vector2 d = effectDistance();
    size_t start = 0;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0) continue;
            ApplyShadow(stream, c, start, start + n, d.x * dx, d.y * dy);
            start += n;
        }
    }
}

}  // namespace Vantor::Kandu::UI::Effect

namespace Vantor::Kandu::Effect {

ImageFlashEffect::ImageFlashEffect(const std::shared_ptr<Engine::GameObject>& go) {
    if (go) sr = go->GetComponent<Engine::SpriteRenderer>();
}

ImageFlashEffect::~ImageFlashEffect() { StopEffect(); }

IGameEffect* ImageFlashEffect::StartEffect() {
    auto r = sr.lock();
    // A second start while flashing must do nothing, or it would save a half-white colour as the
    // one to restore.
    if (hander || !r) return this;
    color = r->color();
    hander = Tween::ColorTo(r, Engine::Color::white(), 1.0f);
    if (hander) hander->SetLoops(-1, Tween::LoopType::Yoyo);
    return this;
}

void ImageFlashEffect::StopEffect() {
    if (!hander) return;
    // Killed before the colour is put back, so the tween cannot write over it.
    hander->Kill(false);
    hander.reset();
    if (auto r = sr.lock()) r->setColor(color);
}

}  // namespace Vantor::Kandu::Effect

namespace Vantor::Kandu::Shader {

namespace {
void After(float seconds, ShaderUtils::Callback cb) {
    if (!cb) return;
    Core::VantorEngine::DelayInvoke(seconds, std::move(cb));
}
}  // namespace

std::shared_ptr<Engine::Material> ShaderUtils::MakeUVFramesMaterial(int frameWidth, int frameHeight, int frameCount,
                                                                    float frameInterval, int playTimes) {
    auto m = std::make_shared<Engine::Material>(Engine::Shader::Find(ShaderName));
    m->SetInt("_FrameWidth", frameWidth);
    m->SetInt("_FrameHeight", frameHeight);
    m->SetInt("_FrameCount", frameCount);
    m->SetFloat("_FrameInterval", frameInterval);
    // With playTimes 0 the start time is 0; otherwise play counts from the present time.
    m->SetFloat("_StartTime", playTimes == 0 ? 0.0f : static_cast<float>(Engine::Time::timeSinceSceneLoad()));
    m->SetInt("_PlayTimes", playTimes);
    return m;
}

void ShaderUtils::SetUVFramesShader(const std::shared_ptr<Engine::Graphic>& graphic, int frameWidth,
                                    int frameHeight, int frameCount, float frameInterval, int playTimes,
                                    Callback callback) {
    if (!graphic) return;
    // The graphic's own material: the one made before is released with it.
    graphic->setMaterial(MakeUVFramesMaterial(frameWidth, frameHeight, frameCount, frameInterval, playTimes));
    // 8 frames of 0.1 s played twice call back after 1.6 s. With playTimes 0 the callback is
    // dropped.
    if (playTimes > 0) After(static_cast<float>(frameCount) * frameInterval * static_cast<float>(playTimes), std::move(callback));
}

void ShaderUtils::ReplayUVFrames(const std::shared_ptr<Engine::Graphic>& graphic, int playTimes, Callback callback) {
    // Interval and count are read back from the material below, so it has to be one that carries
    // the properties MakeUVFramesMaterial sets.
    if (!graphic || !graphic->material()) return;
    auto& m = graphic->material();
    m->SetFloat("_StartTime", static_cast<float>(Engine::Time::timeSinceSceneLoad()));
    m->SetInt("_PlayTimes", playTimes);
    if (playTimes > 0)
        After(m->GetFloat("_FrameInterval") * static_cast<float>(m->GetInt("_FrameCount")) * static_cast<float>(playTimes),
              std::move(callback));
}

void ShaderUtils::SetUVFramesShader4Image(const std::shared_ptr<Engine::GameObject>& go,
                                          std::shared_ptr<Engine::Sprite> sprite, int frameWidth, int frameHeight,
                                          int frameCount, float frameInterval, int playTimes, Callback callback) {
    auto img = go ? go->GetComponent<Engine::Image>() : nullptr;
    // Without an image component nothing is set and the callback is not scheduled.
    if (!img) return;
    img->setSprite(std::move(sprite));
    SetUVFramesShader(img, frameWidth, frameHeight, frameCount, frameInterval, playTimes, std::move(callback));
}

void ShaderUtils::SetUVFramesShader4RawImage(const std::shared_ptr<Engine::GameObject>& go,
                                             std::shared_ptr<Engine::Texture2D> texture, int frameWidth,
                                             int frameHeight, int frameCount, float frameInterval, int playTimes,
                                             Callback callback) {
    auto img = go ? go->GetComponent<Engine::RawImage>() : nullptr;
    if (!img) return;
    img->setTexture(std::move(texture));
    SetUVFramesShader(img, frameWidth, frameHeight, frameCount, frameInterval, playTimes, std::move(callback));
}

}  // namespace Vantor::Kandu::Shader
