// The headless frame driver: tests and the client program step frames, fixed steps,
// pause, focus and quit through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Object.h"

namespace Engine {

class Player {
public:
    // One frame of `dt` real seconds: fixed steps, Start of new behaviours, Update,
    // routines, LateUpdate, then deferred destroys. What a callback throws is logged
    // and the frame goes on.
    static void Tick(double dt);
    static void RunFrames(int count, double dt) { for (int i = 0; i < count; ++i) Tick(dt); }
    static bool InFrame() noexcept { return inFrame_; }

    static void Pause(bool paused);
    static void Focus(bool focused);
    // OnApplicationQuit on every behaviour, then every object is destroyed.
    static void Quit();
    static bool QuitRequested() noexcept { return quit_; }

    // The running scene's root objects.
    static std::vector<std::shared_ptr<GameObject>> RootObjects();
    // Destroys every object and resets time: a fresh engine for the next test.
    static void Reset();
    // Runs at the end of every frame, after the deferred destroys (scene loads use it).
    static void AddEndOfFrameHook(std::function<void()> hook);

private:
    friend class Object;
    friend class GameObject;
    friend class Behaviour;
    friend class Transform;
    // The root objects in their order (sibling moves of root objects change it).
    static std::vector<std::shared_ptr<GameObject>>& Roots();
    static void Register(const std::shared_ptr<Behaviour>& b);
    static void AddRoot(const std::shared_ptr<GameObject>& go);
    static void RemoveRoot(const GameObject* go);
    static void QueueDestroy(const std::shared_ptr<Object>& obj);
    static void ForEachBehaviour(void (*fn)(Behaviour&, bool), bool arg);
    static std::vector<std::shared_ptr<Behaviour>> LiveBehaviours();
    static inline bool inFrame_ = false;
    static inline bool quit_ = false;
    static inline double fixedAccum_ = 0;
};

}  // namespace Engine
