/*
 * Keeps the scene builders by name and carries out loads, either at once or from a queue.
 * LoadScene and LoadSceneAsync check the name, then call DoLoad directly or add a Pending entry.
 * ProcessPending works the queue off at the end of each frame, as a hook that Hook registers with
 * Player on the first load.
 */
#include "engine/SceneManager.h"

#include <map>
#include <vector>

#include "engine/Debug.h"
#include "engine/Player.h"
#include "engine/Time.h"

namespace Engine {

namespace {
struct Pending {
    std::string name;
    std::shared_ptr<AsyncOperation> op;
    // End-of-frame passes to let go by first. An async load asked for during a frame starts at 1:
    // that frame's pass lowers it to 0 and the next frame's pass loads.
    int framesLeft;
};
struct State {
    std::map<std::string, SceneManager::Builder> scenes;
    std::vector<SceneManager::ChangedHandler> changed;
    std::vector<Pending> pending;
    std::string active;
    bool hooked = false;
};
State& S() {
    static State s;
    return s;
}

void DoLoad(const std::string& name) {
    State& s = S();
    auto it = s.scenes.find(name);
    if (it == s.scenes.end()) return;
    for (auto& root : Player::RootObjects())
        if (!root->keptAcrossScenes()) Object::DestroyImmediate(root);
    std::string old = s.active;
    // Set before the builder runs, so code in it already sees the new name. If the builder throws,
    // the name stays and the handlers are still told.
    s.active = name;
    Time::MarkSceneLoaded();
    // A copy, so the builder may register its own scene name again while it runs.
    auto build = it->second;
    try {
        build();
    } catch (...) {
        Debug::LogException(std::current_exception(), "LoadScene " + name);
    }
    // A handler added during this loop first hears of the next load.
    auto handlers = s.changed;
    for (auto& h : handlers) h(old, name);
}

void ProcessPending() {
    State& s = S();
    if (s.pending.empty()) return;
    // Taken out so that postponed entries and loads requested by a builder collect in s.pending
    // for a later pass instead of changing the list being walked.
    auto list = std::move(s.pending);
    s.pending.clear();
    for (auto& p : list) {
        if (p.framesLeft > 0) {
            --p.framesLeft;
            s.pending.push_back(std::move(p));
            continue;
        }
        DoLoad(p.name);
        // Marked done only after the build, so a routine waiting on it resumes with the scene in
        // place.
        if (p.op) p.op->SetDone();
    }
}

void Hook() {
    State& s = S();
    if (s.hooked) return;
    s.hooked = true;
    Player::AddEndOfFrameHook(ProcessPending);
}

bool Known(const std::string& name) {
    if (S().scenes.count(name)) return true;
    Debug::LogError("Scene '" + name + "' couldn't be loaded because it has not been added to the build settings");
    return false;
}
}  // namespace

void SceneManager::Register(const std::string& name, Builder build) { S().scenes[name] = std::move(build); }
bool SceneManager::Exists(const std::string& name) { return S().scenes.count(name) > 0; }

void SceneManager::LoadScene(const std::string& name) {
    if (!Known(name)) return;
    Hook();
    if (Player::InFrame()) S().pending.push_back({name, nullptr, 0});
    else DoLoad(name);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
    auto op = std::make_shared<AsyncOperation>();
    if (!Known(name)) return op;
    Hook();
    op->SetProgress(0.1f);
    S().pending.push_back({name, op, Player::InFrame() ? 1 : 0});
    return op;
}

const std::string& SceneManager::ActiveSceneName() { return S().active; }
void SceneManager::AddActiveSceneChanged(ChangedHandler h) { S().changed.push_back(std::move(h)); }

// The hooked flag stays set because Player keeps the hook too; registering again would run
// ProcessPending twice a frame.
void SceneManager::Reset() {
    State& s = S();
    s.scenes.clear();
    s.changed.clear();
    s.pending.clear();
    s.active.clear();
}

}  // namespace Engine
