// The tween library (headless): tweens that move a value from where it is to an end
// value over a duration with an ease curve, through a getter and a setter or on an
// engine object (position, scale, size, rotation, colour); loops (restart or back and
// forth, -1 for ever); callbacks on update, completion and kill; sequences that append
// and join tweens. The manager steps every running tween once a frame with the
// engine's scaled frame time (a hidden behaviour drives it); tests may step it
// directly with `TweenManager::Update(dt)`. A tween bound to a target object ends
// (without completing) once the target is destroyed. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/MathTypes.h"

namespace Engine {
class Object;
class Transform;
class RectTransform;
class SpriteRenderer;
class Graphic;
}  // namespace Engine

namespace Tween {

struct TweenSettings {
    bool recycleAllByDefault = false;
    bool useSafeMode = true;
    int defaultCapacity = 200;
};

// Ease curves. 1 (Linear) is the default of every tween; 0 (Unset) reads as Linear.
enum class Ease : int32_t {
    Unset = 0,
    Linear = 1,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
};
// The eased progress for a linear progress t in [0, 1]; ends at 0 and 1 exactly.
float Evaluate(Ease ease, float t);

// Restart: every loop runs start → end. Yoyo: odd loops run end → start.
enum class LoopType : int32_t { Restart = 0, Yoyo = 1 };

class Sequence;

// A running animation. Setters return the tween itself so that calls chain.
class Tweener : public std::enable_shared_from_this<Tweener> {
public:
    using Callback = std::function<void()>;
    virtual ~Tweener() = default;

    std::shared_ptr<Tweener> SetEase(Ease ease);
    // `loops` passes of the tween (-1: for ever; 0 counts as 1).
    std::shared_ptr<Tweener> SetLoops(int32_t loops, LoopType type = LoopType::Restart);
    std::shared_ptr<Tweener> SetDelay(float seconds);
    // The tween ends (not completed: no completion callback) once the object is destroyed.
    std::shared_ptr<Tweener> SetTarget(const std::shared_ptr<Engine::Object>& target);
    std::shared_ptr<Tweener> OnUpdate(Callback cb);
    std::shared_ptr<Tweener> OnComplete(Callback cb);
    // After completion or a kill, once.
    std::shared_ptr<Tweener> OnKill(Callback cb);
    std::shared_ptr<Tweener> Pause();
    std::shared_ptr<Tweener> Play();

    // Ends the tween; with `complete` it first jumps to its end value and runs its
    // completion callback. Nothing happens on a tween that already ended.
    void Kill(bool complete = false);
    // The same as Kill(true).
    void Complete() { Kill(true); }

    Ease ease() const noexcept { return ease_; }
    int32_t loops() const noexcept { return loops_; }
    LoopType loopType() const noexcept { return loopType_; }
    float duration() const noexcept { return duration_; }
    float delay() const noexcept { return delay_; }
    // Seconds played, loops included (the delay not).
    float elapsed() const noexcept { return elapsed_; }
    int32_t completedLoops() const noexcept;
    // Running or paused, not yet ended.
    bool IsActive() const noexcept { return !ended_; }
    bool IsPlaying() const noexcept { return !ended_ && !paused_; }
    bool IsComplete() const noexcept { return completed_; }
    bool IsInSequence() const noexcept { return inSequence_; }
    // Every pass together; -1 for endless tweens.
    float FullDuration() const noexcept;

protected:
    friend class TweenManager;
    friend class Sequence;
    explicit Tweener(float duration);
    // Called on the first step: takes the start value.
    virtual void Startup() {}
    // Writes the value for the eased progress.
    virtual void Apply(float eased) = 0;
    // After the tween ended, completed or not.
    virtual void OnEnded() {}
    // Moves the tween to `time` seconds of play (clamped at its end); runs the callbacks
    // that the move passes. False once it ended (completed or its target is gone).
    bool Goto(float time);
    // One frame of `dt` seconds: the delay first, then play.
    bool Step(float dt);
    bool TargetGone() const;
    void Finish(bool completed);
    void Place(float time);

    float duration_;
    float delay_ = 0;
    float delayLeft_ = 0;
    float elapsed_ = 0;
    Ease ease_ = Ease::Linear;
    int32_t loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    bool started_ = false;
    bool paused_ = false;
    bool ended_ = false;
    bool completed_ = false;
    bool inSequence_ = false;
    bool hasTarget_ = false;
    std::weak_ptr<Engine::Object> target_;
    Callback onUpdate_, onComplete_, onKill_;
};

// A tween of one value through a getter and a setter.
template <class T>
class ValueTweener final : public Tweener {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(T)>;
    ValueTweener(Getter get, Setter set, T end, float duration)
        : Tweener(duration), get_(std::move(get)), set_(std::move(set)), end_(end) {}
    const T& startValue() const noexcept { return start_; }
    const T& endValue() const noexcept { return end_; }

protected:
    void Startup() override { if (get_) start_ = get_(); }
    void Apply(float e) override { if (set_) set_(Lerp(start_, end_, e)); }

private:
    static T Lerp(const T& a, const T& b, float t);
    Getter get_;
    Setter set_;
    T start_{};
    T end_;
};

// Tweens played on one timeline: appended ones one after the other, joined ones
// beside the last appended one. Its children belong to it (the manager does not step
// them on their own); loops and yoyo replay the whole timeline.
class Sequence final : public Tweener {
public:
    Sequence() : Tweener(0) {}
    std::shared_ptr<Sequence> Append(const std::shared_ptr<Tweener>& t);
    std::shared_ptr<Sequence> Join(const std::shared_ptr<Tweener>& t);
    std::shared_ptr<Sequence> AppendInterval(float seconds);
    std::shared_ptr<Sequence> AppendCallback(Callback cb);
    size_t Count() const noexcept { return items_.size(); }

protected:
    void Startup() override {}
    void Apply(float eased) override;
    void OnEnded() override;

private:
    struct Item {
        std::shared_ptr<Tweener> tween;  // null for a callback
        Callback callback;
        float at = 0;
        bool fired = false;
    };
    bool Adopt(const std::shared_ptr<Tweener>& t);
    std::vector<Item> items_;
    float lastStart_ = 0;
    float lastPos_ = 0;  // the play head: callbacks fire when it passes them
};

class TweenManager {
public:
    // Idempotent; later calls keep the first settings.
    static void Init(TweenSettings settings = {});
    static bool IsInitialized() noexcept;
    static const TweenSettings& Settings() noexcept;

    // Starts a tween: it is stepped from the next Update on.
    static void Add(const std::shared_ptr<Tweener>& t);
    // Steps every running tween by `dt` scaled seconds (the frame driver does this).
    static void Update(float dt);
    // Ends every tween bound to the target; returns how many.
    static int32_t Kill(const Engine::Object* target, bool complete = false);
    static void KillAll(bool complete = false);
    static size_t ActiveCount() noexcept;

    // Tests: no tweens, no driver, default settings.
    static void ResetForTests();
};

// Value tweens through a getter and a setter, started at once.
std::shared_ptr<ValueTweener<float>> To(std::function<float()> get, std::function<void(float)> set, float end,
                                        float duration);
std::shared_ptr<ValueTweener<double>> To(std::function<double()> get, std::function<void(double)> set, double end,
                                         float duration);
std::shared_ptr<ValueTweener<int32_t>> To(std::function<int32_t()> get, std::function<void(int32_t)> set,
                                          int32_t end, float duration);
std::shared_ptr<ValueTweener<Engine::Color>> To(std::function<Engine::Color()> get,
                                                std::function<void(Engine::Color)> set, Engine::Color end,
                                                float duration);
std::shared_ptr<ValueTweener<Engine::Vector2>> To(std::function<Engine::Vector2()> get,
                                                  std::function<void(Engine::Vector2)> set, Engine::Vector2 end,
                                                  float duration);
std::shared_ptr<ValueTweener<Engine::Vector3>> To(std::function<Engine::Vector3()> get,
                                                  std::function<void(Engine::Vector3)> set, Engine::Vector3 end,
                                                  float duration);

// Object tweens, bound to their object (none for a missing object).
std::shared_ptr<Tweener> MoveTo(const std::shared_ptr<Engine::Transform>& t, Engine::Vector3 end, float duration);
std::shared_ptr<Tweener> LocalMoveTo(const std::shared_ptr<Engine::Transform>& t, Engine::Vector3 end,
                                     float duration);
std::shared_ptr<Tweener> ScaleTo(const std::shared_ptr<Engine::Transform>& t, Engine::Vector3 end, float duration);
// World rotation as Euler angles in degrees, each axis moved the short way round.
std::shared_ptr<Tweener> RotateTo(const std::shared_ptr<Engine::Transform>& t, Engine::Vector3 end, float duration);
std::shared_ptr<Tweener> SizeTo(const std::shared_ptr<Engine::RectTransform>& t, Engine::Vector2 end,
                                float duration);
std::shared_ptr<Tweener> AnchorPosTo(const std::shared_ptr<Engine::RectTransform>& t, Engine::Vector2 end,
                                     float duration);
std::shared_ptr<Tweener> ColorTo(const std::shared_ptr<Engine::SpriteRenderer>& r, Engine::Color end,
                                 float duration);
std::shared_ptr<Tweener> ColorTo(const std::shared_ptr<Engine::Graphic>& g, Engine::Color end, float duration);
// A new empty sequence, started at once.
std::shared_ptr<Sequence> NewSequence();

}  // namespace Tween
