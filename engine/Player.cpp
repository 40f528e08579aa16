/*
 * Drives the engine one frame at a time over four shared lists: root objects, behaviours, objects
 * waiting for destruction and end-of-frame hooks. Tick moves the clocks and the input first, then
 * takes one snapshot of the live behaviours and leads it through fixed steps, Start, Update,
 * routines and LateUpdate. Only after that does it empty the destroy queue and run the hooks, so a
 * hook finds the queued objects already gone. The root list and the queue share ownership of their
 * objects, while behaviours are held weakly.
 */
#include "engine/Player.h"

#include <algorithm>

#include "engine/Debug.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Time.h"

namespace Engine {

namespace {
std::vector<std::shared_ptr<GameObject>> g_roots;
std::vector<std::weak_ptr<Behaviour>> g_behaviours;
std::vector<std::shared_ptr<Object>> g_destroyQueue;
std::vector<std::function<void()>> g_endOfFrameHooks;
}  // namespace

void Player::Register(const std::shared_ptr<Behaviour>& b) { g_behaviours.push_back(b); }
void Player::AddRoot(const std::shared_ptr<GameObject>& go) { g_roots.push_back(go); }
void Player::RemoveRoot(const GameObject* go) {
    std::erase_if(g_roots, [go](const std::shared_ptr<GameObject>& x) { return x.get() == go; });
}
void Player::QueueDestroy(const std::shared_ptr<Object>& obj) { g_destroyQueue.push_back(obj); }
std::vector<std::shared_ptr<GameObject>> Player::RootObjects() { return g_roots; }
std::vector<std::shared_ptr<GameObject>>& Player::Roots() { return g_roots; }

std::vector<std::shared_ptr<Behaviour>> Player::LiveBehaviours() {
    std::vector<std::shared_ptr<Behaviour>> out;
    out.reserve(g_behaviours.size());
    bool dead = false;
    for (auto& w : g_behaviours) {
        auto b = w.lock();
        if (b && !b->IsDestroyed()) out.push_back(std::move(b));
        else dead = true;
    }
    // A second pass over the list is made only when the loop met an expired or destroyed entry.
    if (dead) std::erase_if(g_behaviours, [](const std::weak_ptr<Behaviour>& w) {
        auto b = w.lock();
        return !b || b->IsDestroyed();
    });
    return out;
}

void Player::Tick(double dt) {
    if (dt < 0) dt = 0;
    Time::unscaledDelta_ = dt;
    Time::delta_ = dt * Time::timeScale_;
    Time::time_ += Time::delta_;
    Time::realtime_ += dt;
    ++Time::frames_;
    Input::BeginFrame(static_cast<float>(dt));
    inFrame_ = true;

    // The shared pointers keep these behaviours in memory for the whole frame, even if a callback
    // destroys one. A behaviour registered during the frame is not in the list, so its Start waits
    // for the next Tick.
    auto live = LiveBehaviours();
    fixedAccum_ += Time::delta_;
    // The remainder carries over: with a fixed step of 0.02 and a delta of 0.05, two steps run and
    // 0.01 is left for the next frame.
    while (fixedAccum_ >= Time::fixedDelta_) {
        fixedAccum_ -= Time::fixedDelta_;
        for (auto& b : live)
            if (b->enabledInScene()) Debug::Guarded([&] { b->FixedUpdate(); }, "FixedUpdate");
    }
    for (auto& b : live) {
        if (!b->started_ && b->enabledInScene()) {
            // Set before the call, so a Start that throws is not run again on the next frame.
            b->started_ = true;
            Debug::Guarded([&] { b->Start(); }, "Start");
        }
    }
    for (auto& b : live)
        if (b->started_ && b->enabledInScene()) Debug::Guarded([&] { b->Update(); }, "Update");
    for (auto& b : live) {
        auto go = b->gameObject();
        if (!b->IsDestroyed() && go && go->activeInScene()) b->StepRoutines();
    }
    for (auto& b : live)
        if (b->started_ && b->enabledInScene()) Debug::Guarded([&] { b->LateUpdate(); }, "LateUpdate");

    // Cleared before the destroys and hooks, so a LoadScene called from one of them loads at once
    // instead of queueing.
    inFrame_ = false;
    while (!g_destroyQueue.empty()) {
        // Moved out first, because a destroy may queue further objects and growing the vector
        // under the loop would break it. The outer loop takes those up before the hooks run.
        auto queue = std::move(g_destroyQueue);
        g_destroyQueue.clear();
        for (auto& o : queue) Object::DestroyImmediate(o);
    }
    for (auto& hook : g_endOfFrameHooks) Debug::Guarded(hook, "EndOfFrame");
}

void Player::AddEndOfFrameHook(std::function<void()> hook) { g_endOfFrameHooks.push_back(std::move(hook)); }

void Player::Pause(bool paused) {
    for (auto& b : LiveBehaviours()) Debug::Guarded([&] { b->OnApplicationPause(paused); }, "OnApplicationPause");
}

void Player::Focus(bool focused) {
    for (auto& b : LiveBehaviours()) Debug::Guarded([&] { b->OnApplicationFocus(focused); }, "OnApplicationFocus");
}

void Player::Quit() {
    quit_ = true;
    for (auto& b : LiveBehaviours()) Debug::Guarded([&] { b->OnApplicationQuit(); }, "OnApplicationQuit");
    auto roots = g_roots;
    for (auto& r : roots) Object::DestroyImmediate(r);
}

// The end-of-frame hooks are kept on purpose of use: SceneManager registers its hook once, and
// queued loads depend on it.
void Player::Reset() {
    auto roots = g_roots;
    for (auto& r : roots) Object::DestroyImmediate(r);
    g_roots.clear();
    g_behaviours.clear();
    g_destroyQueue.clear();
    Time::time_ = Time::delta_ = Time::unscaledDelta_ = Time::realtime_ = Time::sceneStart_ = 0;
    Time::timeScale_ = 1.0f;
    Time::frames_ = 0;
    fixedAccum_ = 0;
    Input::Reset();
    quit_ = false;
    inFrame_ = false;
    Screen::ResetForTests();
    LayerMask::ResetLayers();
}

}  // namespace Engine
