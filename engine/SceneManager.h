// Named scenes: each is a builder that creates the scene's objects. Loading a scene
// destroys the root objects not kept across loads, then builds the new scene.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Routine.h"

namespace Engine {

class SceneManager {
public:
    using Builder = std::function<void()>;
    using ChangedHandler = std::function<void(const std::string& from, const std::string& to)>;

    static void Register(const std::string& name, Builder build);
    static bool Exists(const std::string& name);
    // Loads at once outside a frame, else at the end of the current frame (before the next one).
    static void LoadScene(const std::string& name);
    // Completes at the end of the next frame.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
    static const std::string& ActiveSceneName();
    static void AddActiveSceneChanged(ChangedHandler h);
    // Tests: forget scenes and handlers.
    static void Reset();
};

}  // namespace Engine
