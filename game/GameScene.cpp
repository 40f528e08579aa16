/*
 * Links scene events to static script methods: a scene's hooks pass through Forward to the script
 * class named after the scene, while game-wide events go to ScriptMain. Without a script
 * environment these calls do nothing.
 */
#include "game/GameScene.h"

#include "engine/SceneManager.h"
#include "game/GameConst.h"
#include "game/GameScriptEnv.h"

namespace Zelk::Tarvo::Game {

std::shared_ptr<Vantor::Msg::MsgData> GameScene::Load(const std::string& sceneName, bool isAsync) {
    data_ = std::make_shared<Vantor::Msg::MsgData>("Load:" + sceneName);
    // The local copy keeps this load's record for the caller, even if loading runs code that
    // starts another load and replaces data_.
    auto record = data_;
    if (isAsync) Engine::SceneManager::LoadSceneAsync(sceneName);
    else Engine::SceneManager::LoadScene(sceneName);
    return record;
}

void GameScene::Forward(const char* method) {
    if (auto script = GameConst::Script) script->ExecuteStaticMethod("Zelk.Tarvo." + sceneName_, method);
}

void GameScene::Awake() { Forward("OnAwake"); }
void GameScene::Start() { Forward("OnStart"); }
void GameScene::OnDestroy() { Forward("OnDestroy"); }

void PublicEventHandle::onSceneChanged(const std::string& srcScene, const std::string& destScene) {
    if (auto script = GameConst::Script) {
        std::vector<Vantor::Kandu::IL::ScriptValue> args{srcScene, destScene};
        script->ExecuteStaticMethod("Zelk.Tarvo.ScriptMain", "OnSceneChanged", &args);
    }
}

void PublicEventHandle::OnInitGame() {
    if (auto script = GameConst::Script) script->ExecuteStaticMethod("Zelk.Tarvo.ScriptMain", "OnInitGame");
}

}  // namespace Zelk::Tarvo::Game
