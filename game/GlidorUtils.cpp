/*
 * Turns start and end values into running tweens. The numeric overloads share one template that
 * keeps the current value in a heap cell, reached by the getter, the setter and the update
 * callback. Both moves build on those overloads: the straight one tweens the position itself, the
 * arc one tweens a progress from 0 to 1 and works the position out from it. Colour blinks go
 * another way, as pairs of colour tweens on one looping sequence.
 */
#include "game/GlidorUtils.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "core/KanduExtension.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"

namespace Zelk::Tarvo::Utils {

using Engine::Vector2;
using Engine::Vector3;
using Vantor::Kandu::KanduExtension;

namespace {
template <class T>
GlidorUtils::TweenPtr ValueTo(T src, T dst, float duration, std::function<void(T)> fun) {
    // The value needs shared storage because the lambdas run after this function has returned;
    // each holds its own reference to it.
    auto value = std::make_shared<T>(src);
    auto t = Tween::To([value]() { return *value; }, [value](T v) { *value = v; }, dst, duration);
    if (fun) t->OnUpdate([value, fun = std::move(fun)]() { fun(*value); });
    return t;
}
}  // namespace

GlidorUtils::TweenPtr GlidorUtils::To(float src, float dst, float duration, std::function<void(float)> fun) {
    return ValueTo<float>(src, dst, duration, std::move(fun));
}
GlidorUtils::TweenPtr GlidorUtils::To(Vector2 src, Vector2 dst, float duration, std::function<void(Vector2)> fun) {
    return ValueTo<Vector2>(src, dst, duration, std::move(fun));
}
GlidorUtils::TweenPtr GlidorUtils::To(Vector3 src, Vector3 dst, float duration, std::function<void(Vector3)> fun) {
    return ValueTo<Vector3>(src, dst, duration, std::move(fun));
}

GlidorUtils::TweenPtr GlidorUtils::Move(const GameObjectPtr& go, Vector2 src, Vector2 dst, float duration) {
    if (!Engine::IsAlive(go)) return nullptr;
    // A weak pointer, so a running tween does not keep the object alive; an update after its death
    // does nothing.
    std::weak_ptr<Engine::GameObject> w = go;
    auto t = To(src, dst, duration, [w](Vector2 v) {
        if (auto g = w.lock(); Engine::IsAlive(g)) KanduExtension::PosXY(g, v);
    });
    // The move ends with its object.
    t->SetTarget(go);
    return t;
}

GlidorUtils::TweenPtr GlidorUtils::Move(const GameObjectPtr& go, Vector2 src, Vector2 dst, float height,
                                        float duration, int32_t stage) {
    if (!Engine::IsAlive(go)) return nullptr;
    float len = Vector2::Distance(src, dst);
    // From a point to itself there is no direction: the arc stays above the point.
    Vector2 dir = len > 0 ? Vector2((dst.x - src.x) / len, (dst.y - src.y) / len) : Vector2();
    std::weak_ptr<Engine::GameObject> w = go;
    const float pi = std::numbers::pi_v<float>;
    auto t = To(0.0f, 1.0f, duration, [w, src, dir, len, height, stage, pi](float k) {
        auto g = w.lock();
        if (!Engine::IsAlive(g)) return;
        // Stage 1 peaks at k = 0.25 and dips to -height at k = 0.75. Stage 2 runs from pi/2 to pi,
        // so it starts at full height. Other values give the single hump.
        float angle = stage == 2 ? (k + 1) * pi / 2 : stage == 1 ? 2 * pi * k : pi * k;
        float b = std::sin(angle);
        // The lift goes into z as well as y. From (0, 0) to (4, 0) with height 2, stage 0 at k =
        // 0.5 gives (2, 2, 2).
        KanduExtension::Pos(g, {src.x + dir.x * len * k, src.y + dir.y * len * k + b * height, b * height});
    });
    t->SetTarget(go);
    return t;
}

namespace {
// The two halves of one blink at 0 and duration / 2 of the timeline.
void AddBlink(const std::shared_ptr<Tween::Sequence>& seq, const std::shared_ptr<Engine::SpriteRenderer>& sr,
              Engine::Color c1, Engine::Color c2, float duration) {
    auto a = Tween::ColorTo(sr, c1, duration / 2);
    auto b = Tween::ColorTo(sr, c2, duration / 2);
    if (!a || !b) return;
    a->SetEase(Tween::Ease::Linear);
    b->SetEase(Tween::Ease::Linear);
    seq->Insert(0, a);
    seq->Insert(duration / 2, b);
}

void SetBlinkLoops(const std::shared_ptr<Tween::Sequence>& seq, int32_t loops) {
    // Yoyo counts the way there and the way back as separate loops, hence the doubling: 3 blinks
    // are 6 passes.
    seq->SetLoops(loops < 0 ? -1 : loops * 2, Tween::LoopType::Yoyo);
}
}  // namespace

std::shared_ptr<Tween::Sequence> GlidorUtils::DOColor(const std::shared_ptr<Engine::SpriteRenderer>& sprite,
                                                      Engine::Color color1, Engine::Color color2, float duration,
                                                      int32_t loops) {
    if (!Engine::IsAlive(sprite)) return nullptr;
    auto seq = Tween::NewSequence();
    AddBlink(seq, sprite, color1, color2, duration);
    SetBlinkLoops(seq, loops);
    return seq;
}

std::shared_ptr<Tween::Sequence> GlidorUtils::DOColor(const GameObjectPtr& go, Engine::Color color1,
                                                      Engine::Color color2, float duration, int32_t loops) {
    if (!Engine::IsAlive(go)) return nullptr;
    std::vector<std::shared_ptr<Engine::SpriteRenderer>> renderers;
    go->GetComponentsInChildren(renderers);
    auto seq = Tween::NewSequence();
    // Every blink runs on one timeline, side by side.
    for (auto& sr : renderers)
        if (sr->enabled()) AddBlink(seq, sr, color1, color2, duration);
    SetBlinkLoops(seq, loops);
    // With no enabled renderer the sequence comes back empty, not null.
    return seq;
}

}  // namespace Zelk::Tarvo::Utils
