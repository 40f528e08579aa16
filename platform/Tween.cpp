/*
 * Animates values over time: a tween turns elapsed time into progress, bends it with an ease curve
 * and hands the result to Apply. A driver object calls the manager once a frame, and the manager
 * steps its listed tweens and drops those that have ended. Step deals with target, pause and
 * delay, Goto with starting and finishing, and Place with loop and progress. A sequence is itself
 * a tween whose Apply places its children on one timeline, so the manager stops stepping a child
 * once it is adopted. The factories register what they build at once.
 */
#include "platform/Tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Debug.h"
#include "engine/Object.h"
#include "engine/SpriteRenderer.h"
#include "engine/Time.h"
#include "engine/Transform.h"

namespace Tween {

// ---------------------------------------------------------------- ease curves

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// Four parabolas of the same steepness, each shifted to its own low point. Because n equals d
// squared, neighbouring pieces meet at 1: at t = 1/d the first gives n/(d*d) = 1, and the second
// gives 0.25 + 0.75 = 1. Changing one constant alone opens a jump in the curve.
float OutBounce(float t) {
    const float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
    if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}
}  // namespace

float Evaluate(Ease ease, float t) {
    // The ends are returned exactly because some formulas miss them: InExpo at 0 would give 2^-10,
    // about 0.001, and the value would start with a small jump. Between the ends the result may
    // leave 0..1: OutBack at 0.5 gives about 1.088, so users of the eased value must cope with
    // overshoot.
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
    switch (ease) {
        case Ease::Unset:
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine: return std::sin(t * kPi / 2);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
        case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutQuart: return 1 - std::pow(1 - t, 4.0f);
        case Ease::InOutQuart: return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.0f) / 2;
        case Ease::InQuint: return t * t * t * t * t;
        case Ease::OutQuint: return 1 - std::pow(1 - t, 5.0f);
        case Ease::InOutQuint: return t < 0.5f ? 16 * t * t * t * t * t : 1 - std::pow(-2 * t + 2, 5.0f) / 2;
        case Ease::InExpo: return std::pow(2.0f, 10 * t - 10);
        case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
        case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                            : (std::sqrt(1 - std::pow(-2 * t + 2, 2.0f)) + 1) / 2;
        case Ease::InElastic:
            return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * (2 * kPi / 3));
        case Ease::OutElastic: return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * kPi / 3)) + 1;
        case Ease::InOutElastic: {
            const float c5 = 2 * kPi / 4.5f;
            return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c5)) / 2
                            : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c5)) / 2 + 1;
        }
        case Ease::InBack: return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack: return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        case Ease::InBounce: return 1 - OutBounce(1 - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce: return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    }
    return t;
}

// ---------------------------------------------------------------- value kinds

template <>
float ValueTweener<float>::Lerp(const float& a, const float& b, float t) { return a + (b - a) * t; }
template <>
double ValueTweener<double>::Lerp(const double& a, const double& b, float t) { return a + (b - a) * double(t); }
template <>
int32_t ValueTweener<int32_t>::Lerp(const int32_t& a, const int32_t& b, float t) {
    // The arithmetic is done in double because the difference of two int32 values can overflow
    // int32. Rounding goes to the nearest whole number, with halves away from zero: from 0 to 10
    // at 0.25 gives 2.5, which becomes 3.
    return static_cast<int32_t>(std::lround(double(a) + (double(b) - double(a)) * double(t)));
}
template <>
Engine::Color ValueTweener<Engine::Color>::Lerp(const Engine::Color& a, const Engine::Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
template <>
Engine::Vector2 ValueTweener<Engine::Vector2>::Lerp(const Engine::Vector2& a, const Engine::Vector2& b, float t) {
    return Engine::Vector2::Lerp(a, b, t);
}
template <>
Engine::Vector3 ValueTweener<Engine::Vector3>::Lerp(const Engine::Vector3& a, const Engine::Vector3& b, float t) {
    return Engine::Vector3::Lerp(a, b, t);
}

// ---------------------------------------------------------------- Tweener

namespace {
// An unset callback is skipped here, so callers need no check of their own.
void Call(const Tweener::Callback& cb, std::string_view where) {
    if (cb) Engine::Debug::Guarded(cb, where);
}
}  // namespace

// A zero, negative, infinite or NaN duration becomes 0, which Place treats as a jump straight to
// the end value. Later divisions by duration_ rely on this, as they test only for 0.
Tweener::Tweener(float duration) : duration_(duration > 0 && std::isfinite(duration) ? duration : 0) {}

std::shared_ptr<Tweener> Tweener::SetEase(Ease ease) {
    ease_ = ease;
    return shared_from_this();
}
std::shared_ptr<Tweener> Tweener::SetLoops(int32_t loops, LoopType type) {
    // Any negative count is stored as -1, meaning endless, and 0 becomes 1. Set this before the
    // tween joins a sequence, because the sequence reads the tween's length at that moment.
    loops_ = loops < 0 ? -1 : std::max(loops, 1);
    loopType_ = type;
    return shared_from_this();
}
std::shared_ptr<Tweener> Tweener::SetDelay(float seconds) {
    // delay_ keeps the full value for a sequence to read on joining, while delayLeft_ is what Step
    // counts down. Calling this on a running tween therefore holds it again from its next step.
    delay_ = delayLeft_ = seconds > 0 && std::isfinite(seconds) ? seconds : 0;
    return shared_from_this();
}
std::shared_ptr<Tweener> Tweener::SetTarget(const std::shared_ptr<Engine::Object>& target) {
    target_ = target;
    // The flag tells a tween that never had a target from one whose target has gone; the weak
    // pointer locks to null in both cases.
    hasTarget_ = target != nullptr;
    return shared_from_this();
}
std::shared_ptr<Tweener> Tweener::OnUpdate(Callback cb) {
    onUpdate_ = std::move(cb);
    return shared_from_this();
}
std::shared_ptr<Tweener> Tweener::OnComplete(Callback cb) {
    onComplete_ = std::move(cb);
    return shared_from_this();
}
std::shared_ptr<Tweener> Tweener::OnKill(Callback cb) {
    onKill_ = std::move(cb);
    return shared_from_this();
}
std::shared_ptr<Tweener> Tweener::Pause() {
    paused_ = true;
    return shared_from_this();
}
std::shared_ptr<Tweener> Tweener::Play() {
    paused_ = false;
    return shared_from_this();
}

int32_t Tweener::completedLoops() const noexcept {
    if (duration_ <= 0) return completed_ ? loops_ : 0;
    // Whole passes only: with a duration of 2 and 5 seconds elapsed this gives 2. The cap keeps
    // rounding in the division from reporting more than the requested loops.
    auto n = static_cast<int32_t>(elapsed_ / duration_);
    return loops_ < 0 ? n : std::min(n, loops_);
}

// The length of all loops without the delay. The -1 for an endless tween is a marker, so callers
// test the sign before they compare times with it.
float Tweener::FullDuration() const noexcept { return loops_ < 0 ? -1.0f : duration_ * float(loops_); }

// An object can be marked destroyed while shared pointers still hold it, so an expired pointer and
// a destroyed object both count as gone.
bool Tweener::TargetGone() const {
    if (!hasTarget_) return false;
    auto t = target_.lock();
    return !t || t->IsDestroyed();
}

// Turns a time into a loop number and the progress within that loop, then applies the eased value.
// With a duration of 2 and 3 loops, time 5 is loop 2 at progress 0.5. It runs no callbacks and
// ends nothing, so a sequence can place the same child again and again.
void Tweener::Place(float time) {
    elapsed_ = time;
    float full = FullDuration();
    float progress;
    int64_t loop;
    if (duration_ <= 0) {
        loop = loops_ < 0 ? 0 : loops_ - 1;
        progress = 1;
    } else if (full >= 0 && time >= full) {
        // The very end belongs to the last loop at progress 1. The general formula would give the
        // start of a loop beyond it, and a restarting tween would snap back to its first value.
        loop = loops_ - 1;
        progress = 1;
    } else {
        loop = static_cast<int64_t>(std::floor(time / duration_));
        progress = (time - float(loop) * duration_) / duration_;
    }
    // Odd loops run backward. Progress is mirrored before easing, so the way back retraces the
    // same curve: a quarter into loop 1 is evaluated at 0.75. An even number of yoyo loops thus
    // finishes at the start value.
    if (loopType_ == LoopType::Yoyo && (loop & 1)) progress = 1 - progress;
    Apply(Evaluate(ease_, progress));
}

// Ends the tween once, whichever path gets here first. Without completion only the kill callback
// runs; with it the completion callback runs first.
void Tweener::Finish(bool completed) {
    if (ended_) return;
    // Both flags are set before anything else runs. A callback that kills this tween again then
    // returns at once, and Sequence::OnEnded reads completed_ to pass it on to its children.
    ended_ = true;
    completed_ = completed;
    OnEnded();
    // Moving the callbacks into locals lets their captures go when this returns. A callback that
    // holds a shared pointer to its own tween would otherwise keep that tween alive forever.
    Callback onComplete = std::move(onComplete_), onKill = std::move(onKill_);
    onUpdate_ = nullptr;
    onComplete_ = nullptr;
    onKill_ = nullptr;
    if (completed) Call(onComplete, "tween completion");
    Call(onKill, "tween kill");
}

// Moves the tween to a time counted after the delay, and tells whether it is still running.
// Startup waits until this first placement, so a delayed tween starts up after its delay.
bool Tweener::Goto(float time) {
    if (ended_) return false;
    if (!started_) {
        started_ = true;
        Startup();
    }
    float full = FullDuration();
    bool done = full >= 0 && time >= full;
    // Time past the end is cut to the end: a long frame that reaches 2.3 in a 2 second tween
    // places it at 2.
    Place(done ? full : time);
    Call(onUpdate_, "tween update");
    if (done) {
        Finish(true);
        return false;
    }
    // The update callback may have killed the tween, so the flag is read again here.
    return !ended_;
}

bool Tweener::Step(float dt) {
    if (ended_) return false;
    // Checked before the pause, so a paused tween still ends when its target goes and does not
    // stay in the manager's list.
    if (TargetGone()) {
        Finish(false);
        return false;
    }
    if (paused_) return true;
    // Written as a negated test so that NaN as well as negative time counts as 0.
    if (!(dt > 0)) dt = 0;
    if (delayLeft_ > 0) {
        delayLeft_ -= dt;
        if (delayLeft_ > 0) return true;
        // The part of the frame left over after the delay goes to the tween: with 0.1 left and a
        // step of 0.25, delayLeft_ falls to -0.15 and the tween advances by 0.15.
        dt = -delayLeft_;
        delayLeft_ = 0;
    }
    return Goto(elapsed_ + dt);
}

// Ends the tween early, on request at its final value. With the target gone there is nothing to
// write to, so completion is then refused and only the kill callback runs.
void Tweener::Kill(bool complete) {
    if (ended_) return;
    if (complete && !TargetGone()) {
        // A tween killed during its delay has not started yet, and Startup has to come before a
        // value is applied.
        if (!started_) {
            started_ = true;
            Startup();
        }
        if (loops_ < 0) {
            // An endless tween completes at the end of a forward pass.
            elapsed_ = duration_;
            Apply(1);
        } else {
            Place(FullDuration());
        }
        Call(onUpdate_, "tween update");
        Finish(true);
    } else {
        Finish(false);
    }
}

// ---------------------------------------------------------------- Sequence

bool Sequence::Adopt(const std::shared_ptr<Tweener>& t) {
    // A started tween is refused because the sequence must control its time from the first
    // placement on. The manager could otherwise have moved it already.
    if (!t || t.get() == this || t->inSequence_ || t->ended_ || t->started_) {
        Engine::Debug::LogError("A tween that is missing, running, ended or in another sequence cannot join a sequence");
        return false;
    }
    if (t->loops_ < 0) {
        Engine::Debug::LogError("An endless tween plays once inside a sequence");
        // A sequence needs a finite length for each child, and FullDuration would return the -1
        // marker here.
        t->loops_ = 1;
    }
    // The manager drops a tween with this mark at its next update, which leaves the sequence as
    // the only one to move it.
    t->inSequence_ = true;
    return true;
}

std::shared_ptr<Sequence> Sequence::Append(const std::shared_ptr<Tweener>& t) {
    if (Adopt(t)) {
        // The child's delay becomes a gap on the timeline: after 1 second of content, a 2 second
        // tween with a 0.5 delay starts at 1.5 and brings the length to 3.5. Length and delay are
        // read now, so configure the child, or fill a nested sequence, before adding it.
        float at = duration_ + t->delay_;
        items_.push_back({t, nullptr, at, false});
        lastStart_ = at;
        duration_ = std::max(duration_, at + t->FullDuration());
    }
    return std::static_pointer_cast<Sequence>(shared_from_this());
}

std::shared_ptr<Sequence> Sequence::Join(const std::shared_ptr<Tweener>& t) {
    if (Adopt(t)) {
        // Counts from the start of the last appended tween, which already includes that tween's
        // delay. lastStart_ is left alone, so several joins in a row share one starting point.
        float at = lastStart_ + t->delay_;
        items_.push_back({t, nullptr, at, false});
        duration_ = std::max(duration_, at + t->FullDuration());
    }
    return std::static_pointer_cast<Sequence>(shared_from_this());
}

std::shared_ptr<Sequence> Sequence::Insert(float at, const std::shared_ptr<Tweener>& t) {
    if (Adopt(t)) {
        // A negative or non-finite position counts as 0. Inserting can lengthen the sequence but
        // does not change where a following Join starts.
        at = (at > 0 && std::isfinite(at) ? at : 0) + t->delay_;
        items_.push_back({t, nullptr, at, false});
        duration_ = std::max(duration_, at + t->FullDuration());
    }
    return std::static_pointer_cast<Sequence>(shared_from_this());
}

std::shared_ptr<Sequence> Sequence::AppendInterval(float seconds) {
    // A pause has no item of its own; it only moves the end. An interval added last still keeps
    // the sequence running for that long.
    if (seconds > 0 && std::isfinite(seconds)) duration_ += seconds;
    return std::static_pointer_cast<Sequence>(shared_from_this());
}

std::shared_ptr<Sequence> Sequence::AppendCallback(Callback cb) {
    // Placed at the current end without lengthening the sequence. Tweens appended later start at
    // the same time or after it, and callbacks sharing a time fire in the order they were added.
    items_.push_back({nullptr, std::move(cb), duration_, false});
    return std::static_pointer_cast<Sequence>(shared_from_this());
}

// Moves the timeline to a position and brings the children in line with it. The sequence's own
// ease has already been applied, so it warps the whole timeline. The position may go backward,
// through a yoyo or a new loop.
void Sequence::Apply(float eased) {
    float local = eased * duration_;
    // Forward, later tweens write last; backward (yoyo), earlier ones do.
    bool backward = local < lastPos_;
    for (size_t n = 0; n < items_.size(); ++n) {
        auto& it = items_[backward ? items_.size() - 1 - n : n];
        if (!it.tween) {
            if (local < it.at) {
                // Seeing a position before the callback's time arms it again, so it can fire on a
                // later forward pass.
                it.fired = false;
            } else if (!it.fired) {
                it.fired = true;
                Call(it.callback, "sequence callback");
            }
            continue;
        }
        Tweener& t = *it.tween;
        if (t.ended_) continue;
        if (t.TargetGone()) {
            t.Finish(false);
            continue;
        }
        // A child whose time has not come is left untouched, so its Startup runs only after
        // earlier children have moved. One that has started is still placed when the position goes
        // back before it; the clamp below then holds it at its beginning.
        if (local < it.at && !t.started_) continue;
        float full = t.FullDuration();
        float ct = std::clamp(local - it.at, 0.0f, full);
        if (!t.started_) {
            t.started_ = true;
            t.Startup();
        }
        t.Place(ct);
        Call(t.onUpdate_, "tween update");
        if (ct >= full) {
            if (!it.fired) {
                it.fired = true;
                // Only the callback runs, not Finish, because an ended child could not be played
                // again in the next loop. The fired mark keeps it to one call until the child is
                // seen short of its end again.
                Call(t.onComplete_, "tween completion");
            }
        } else {
            it.fired = false;
        }
    }
    lastPos_ = local;
}

void Sequence::OnEnded() {
    // The children end with the sequence; their completion already ran on the timeline.
    for (auto& it : items_)
        if (it.tween) {
            // Cleared so that Finish runs just the kill callback. Otherwise a completed sequence
            // would report each child's completion twice.
            it.tween->onComplete_ = nullptr;
            it.tween->Finish(completed_);
        }
}

// ---------------------------------------------------------------- manager

namespace {
bool g_inited = false;
TweenSettings g_settings;
std::vector<std::shared_ptr<Tweener>> g_active;
// Tweens added while the list is being stepped wait here, because growing g_active during the loop
// could move its storage away from the reference in use.
std::vector<std::shared_ptr<Tweener>> g_pending;
bool g_updating = false;

// Steps the tweens once a frame with the scaled frame time.
class TweenDriver final : public Engine::Behaviour {
public:
    void Update() override { TweenManager::Update(Engine::Time::deltaTime()); }
};
std::weak_ptr<Engine::GameObject> g_driver;

// Called on each Add, so a destroyed driver is replaced when the next tween arrives. The pointer
// is weak and does not keep the object alive.
void EnsureDriver() {
    auto go = g_driver.lock();
    if (go && !go->IsDestroyed()) return;
    go = Engine::GameObject::Create("[Tweens]");
    Engine::GameObject::KeepAcrossScenes(go);
    go->AddComponent<TweenDriver>();
    g_driver = go;
}
}  // namespace

void TweenManager::Init(TweenSettings settings) {
    // The first settings win; later calls change nothing until ResetForTests.
    if (g_inited) return;
    g_inited = true;
    g_settings = settings;
}
bool TweenManager::IsInitialized() noexcept { return g_inited; }
const TweenSettings& TweenManager::Settings() noexcept { return g_settings; }

// The factories already call this. Adding the same tween a second time would step it twice per
// frame.
void TweenManager::Add(const std::shared_ptr<Tweener>& t) {
    if (!t) return;
    (g_updating ? g_pending : g_active).push_back(t);
    EnsureDriver();
}

void TweenManager::Update(float dt) {
    // A callback that calls Update again is ignored, as a nested pass would step tweens twice and
    // disturb the compaction.
    if (g_updating) return;
    g_updating = true;
    size_t keep = 0;
    for (size_t i = 0; i < g_active.size(); ++i) {
        auto& t = g_active[i];
        bool alive = !t->inSequence_ && t->Step(dt);
        if (alive) {
            // Survivors slide down over the ended ones and keep their order: if the second of
            // three ends, the third moves from slot 2 to slot 1 and the list is cut to 2.
            if (keep != i) g_active[keep] = std::move(t);
            ++keep;
        }
    }
    g_active.resize(keep);
    g_updating = false;
    if (!g_pending.empty()) {
        for (auto& t : g_pending) g_active.push_back(std::move(t));
        g_pending.clear();
    }
}

int32_t TweenManager::Kill(const Engine::Object* target, bool complete) {
    if (!target) return 0;
    // Matches are collected before any is killed, because the callbacks run by Kill may add tweens
    // and so change the lists. Children are passed over, since their sequence controls them.
    // Killed tweens leave the list at the next update.
    std::vector<std::shared_ptr<Tweener>> hit;
    for (auto* list : {&g_active, &g_pending})
        for (auto& t : *list)
            if (t->hasTarget_ && !t->ended_ && !t->inSequence_ && t->target_.lock().get() == target) hit.push_back(t);
    for (auto& t : hit) t->Kill(complete);
    return static_cast<int32_t>(hit.size());
}

void TweenManager::KillAll(bool complete) {
    // Works on a copy for the same reason, so tweens that callbacks add meanwhile are not killed.
    auto all = g_active;
    all.insert(all.end(), g_pending.begin(), g_pending.end());
    for (auto& t : all)
        if (!t->inSequence_) t->Kill(complete);
}

// Paused and delayed tweens count, and a sequence counts as one whatever it holds.
size_t TweenManager::ActiveCount() noexcept {
    size_t n = 0;
    for (auto* list : {&g_active, &g_pending})
        for (auto& t : *list)
            if (!t->ended_ && !t->inSequence_) ++n;
    return n;
}

void TweenManager::ResetForTests() {
    g_inited = false;
    g_settings = {};
    // The tweens are dropped without Finish, so no completion or kill callbacks run.
    g_active.clear();
    g_pending.clear();
    g_updating = false;
    if (auto go = g_driver.lock()) Engine::Object::DestroyImmediate(go);
    g_driver.reset();
}

// ---------------------------------------------------------------- factories

namespace {
template <class T>
std::shared_ptr<ValueTweener<T>> Start(std::function<T()> get, std::function<void(T)> set, T end, float duration) {
    auto t = std::make_shared<ValueTweener<T>>(std::move(get), std::move(set), end, duration);
    // Registered straight away but not stepped before the next update, which leaves the caller
    // time to chain settings or put the tween in a sequence.
    TweenManager::Add(t);
    return t;
}

// A tween of one property of an object, reaching the object weakly and bound to it.
template <class T, class O>
std::shared_ptr<Tweener> OnObject(const std::shared_ptr<O>& obj, T (*get)(O&), void (*set)(O&, T), T end,
                                  float duration) {
    // A missing or destroyed object gives a null result, so callers must check it before chaining.
    // Adopt accepts null and only logs an error.
    if (!Engine::IsAlive(obj)) return nullptr;
    std::weak_ptr<O> w = obj;
    // Both lambdas hold the object weakly, so a running tween does not prolong its life.
    auto t = Start<T>([w, get]() -> T { auto o = w.lock(); return o ? get(*o) : T{}; },
                      [w, set](T v) { if (auto o = w.lock(); Engine::IsAlive(o)) set(*o, v); }, end, duration);
    t->SetTarget(obj);
    return t;
}
}  // namespace

std::shared_ptr<ValueTweener<float>> To(std::function<float()> get, std::function<void(float)> set, float end,
                                        float duration) {
    return Start<float>(std::move(get), std::move(set), end, duration);
}
std::shared_ptr<ValueTweener<double>> To(std::function<double()> get, std::function<void(double)> set, double end,
                                         float duration) {
    return Start<double>(std::move(get), std::move(set), end, duration);
}
std::shared_ptr<ValueTweener<int32_t>> To(std::function<int32_t()> get, std::function<void(int32_t)> set,
                                          int32_t end, float duration) {
    return Start<int32_t>(std::move(get), std::move(set), end, duration);
}
std::shared_ptr<ValueTweener<Engine::Color>> To(std::function<Engine::Color()> get,
                                                std::function<void(Engine::Color)> set, Engine::Color end,
                                                float duration) {
    return Start<Engine::Color>(std::move(get), std::move(set), end, duration);
}
std::shared_ptr<ValueTweener<Engine::Vector2>> To(std::function<Engine::Vector2()> get,
                                                  std::function<void(Engine::Vector2)> set, Engine::Vector2 end,
                                                  float duration) {
    return Start<Engine::Vector2>(std::move(get), std::move(set), end, duration);
}
std::shared_ptr<ValueTweener<Engine::Vector3>> To(std::function<Engine::Vector3()> get,
                                                  std::function<void(Engine::Vector3)> set, Engine::Vector3 end,
                                                  float duration) {
    return Start<Engine::Vector3>(std::move(get), std::move(set), end, duration);
}

std::shared_ptr<Tweener> MoveTo(const std::shared_ptr<Engine::Transform>& t, Engine::Vector3 end, float duration) {
    return OnObject<Engine::Vector3, Engine::Transform>(
        t, [](Engine::Transform& o) { return o.position(); },
        [](Engine::Transform& o, Engine::Vector3 v) { o.setPosition(v); }, end, duration);
}
std::shared_ptr<Tweener> LocalMoveTo(const std::shared_ptr<Engine::Transform>& t, Engine::Vector3 end,
                                     float duration) {
    return OnObject<Engine::Vector3, Engine::Transform>(
        t, [](Engine::Transform& o) { return o.localPosition(); },
        [](Engine::Transform& o, Engine::Vector3 v) { o.setLocalPosition(v); }, end, duration);
}
std::shared_ptr<Tweener> ScaleTo(const std::shared_ptr<Engine::Transform>& t, Engine::Vector3 end, float duration) {
    return OnObject<Engine::Vector3, Engine::Transform>(
        t, [](Engine::Transform& o) { return o.localScale(); },
        [](Engine::Transform& o, Engine::Vector3 v) { o.setLocalScale(v); }, end, duration);
}
std::shared_ptr<Tweener> RotateTo(const std::shared_ptr<Engine::Transform>& t, Engine::Vector3 end, float duration) {
    if (!Engine::IsAlive(t)) return nullptr;
    // Each axis takes the short way from the angles at the start.
    std::weak_ptr<Engine::Transform> w = t;
    auto from = std::make_shared<Engine::Vector3>();
    auto delta = std::make_shared<Engine::Vector3>();
    // Brings a difference into the range above -180 up to 180. From 350 to 10 the raw -340 becomes
    // 20, and from 10 to 350 the raw 340 becomes -20; an exact half turn goes the positive way.
    auto wrap = [](float d) {
        d = std::fmod(d, 360.0f);
        if (d > 180) d -= 360;
        if (d <= -180) d += 360;
        return d;
    };
    // Tweens one factor from 0 to 1 instead of the angles. The getter stores the start angles and
    // differences in the shared values, and the setter adds the scaled difference, so 350 to 10
    // ends at 370, the same direction as 10.
    auto tw = Start<float>(
        [w, from, delta, end, wrap]() -> float {
            if (auto o = w.lock()) {
                *from = o->eulerAngles();
                *delta = {wrap(end.x - from->x), wrap(end.y - from->y), wrap(end.z - from->z)};
            }
            return 0.0f;
        },
        [w, from, delta](float k) {
            if (auto o = w.lock(); Engine::IsAlive(o)) o->setEulerAngles(*from + *delta * k);
        },
        1.0f, duration);
    tw->SetTarget(t);
    return tw;
}
std::shared_ptr<Tweener> SizeTo(const std::shared_ptr<Engine::RectTransform>& t, Engine::Vector2 end,
                                float duration) {
    return OnObject<Engine::Vector2, Engine::RectTransform>(
        t, [](Engine::RectTransform& o) { return o.size(); },
        [](Engine::RectTransform& o, Engine::Vector2 v) { o.setSize(v); }, end, duration);
}
std::shared_ptr<Tweener> AnchorPosTo(const std::shared_ptr<Engine::RectTransform>& t, Engine::Vector2 end,
                                     float duration) {
    return OnObject<Engine::Vector2, Engine::RectTransform>(
        t, [](Engine::RectTransform& o) { return o.anchoredPos(); },
        [](Engine::RectTransform& o, Engine::Vector2 v) { o.setAnchoredPos(v); }, end, duration);
}
// Alpha is blended along with the other channels, so pass the current alpha in end to leave it
// unchanged.
std::shared_ptr<Tweener> ColorTo(const std::shared_ptr<Engine::SpriteRenderer>& r, Engine::Color end,
                                 float duration) {
    return OnObject<Engine::Color, Engine::SpriteRenderer>(
        r, [](Engine::SpriteRenderer& o) { return o.color(); },
        [](Engine::SpriteRenderer& o, Engine::Color c) { o.setColor(c); }, end, duration);
}
std::shared_ptr<Tweener> ColorTo(const std::shared_ptr<Engine::Graphic>& g, Engine::Color end, float duration) {
    return OnObject<Engine::Color, Engine::Graphic>(
        g, [](Engine::Graphic& o) { return o.color(); }, [](Engine::Graphic& o, Engine::Color c) { o.setColor(c); },
        end, duration);
}

// Fill the sequence before the next update. While empty it has length 0, so its first step would
// complete it, and tweens added after that would not play.
std::shared_ptr<Sequence> NewSequence() {
    auto s = std::make_shared<Sequence>();
    TweenManager::Add(s);
    return s;
}

}  // namespace Tween
