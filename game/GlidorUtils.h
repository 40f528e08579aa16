// Tween helpers of the game: value tweens with a per-update callback, straight and arc
// moves of an engine object, and a colour blink of sprites.
#pragma once

#include <functional>
#include <memory>

#include "engine/MathTypes.h"
#include "engine/Object.h"
#include "platform/Tween.h"

namespace Engine {
class SpriteRenderer;
}

namespace Zelk::Tarvo::Utils {

class GlidorUtils {
public:
    using TweenPtr = std::shared_ptr<Tween::Tweener>;
    using GameObjectPtr = std::shared_ptr<Engine::GameObject>;

    // From `src` to `dst` over `duration`; `fun` (when given) gets the value after each update.
    static TweenPtr To(float src, float dst, float duration, std::function<void(float)> fun);
    static TweenPtr To(Engine::Vector2 src, Engine::Vector2 dst, float duration,
                       std::function<void(Engine::Vector2)> fun);
    static TweenPtr To(Engine::Vector3 src, Engine::Vector3 dst, float duration,
                       std::function<void(Engine::Vector3)> fun);

    // World x and y from `src` to `dst`, z kept; none for a missing object.
    static TweenPtr Move(const GameObjectPtr& go, Engine::Vector2 src, Engine::Vector2 dst, float duration);
    // An arc from `src` to `dst` that rises `height` (stage 0: one hump; 1: a full wave;
    // 2: from the top down to the line); none for a missing object.
    static TweenPtr Move(const GameObjectPtr& go, Engine::Vector2 src, Engine::Vector2 dst, float height,
                         float duration, int32_t stage = 0);

    // A blink of one sprite renderer: to color1, then to color2, each half the duration,
    // back and forth `loops` times (below 0: until killed); none for a missing renderer.
    static std::shared_ptr<Tween::Sequence> DOColor(const std::shared_ptr<Engine::SpriteRenderer>& sprite,
                                                    Engine::Color color1, Engine::Color color2, float duration,
                                                    int32_t loops = -1);
    // The same blink, side by side, for every active sprite renderer of the object and
    // below it; none for a missing object.
    static std::shared_ptr<Tween::Sequence> DOColor(const GameObjectPtr& go, Engine::Color color1,
                                                    Engine::Color color2, float duration, int32_t loops = -1);
};

}  // namespace Zelk::Tarvo::Utils
