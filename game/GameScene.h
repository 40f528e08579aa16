// Scene behaviours that forward a scene's life to the script class of the same name,
// and the scene loader the scripts use.
#pragma once

#include <memory>
#include <string>

#include "engine/Object.h"
#include "lite/MsgData.h"

namespace Zelk::Tarvo::Game {

class GameScene : public Engine::Behaviour {
public:
    static constexpr const char* STARTUP = "StartupScene";
    static constexpr const char* ERROR = "ErrorScene";
    static constexpr const char* LOADING = "LoadingScene";
    static constexpr const char* GAME = "GameScene";
    static constexpr const char* INIT = "InitScene";
    static constexpr const char* LOGIN = "LoginScene";
    static constexpr const char* MAP = "MapScene";

    // The hand-over record of the last scene load.
    static std::shared_ptr<Vantor::Msg::MsgData> Data() noexcept { return data_; }
    // Starts loading the scene and returns its new hand-over record ("Load:" + name).
    static std::shared_ptr<Vantor::Msg::MsgData> Load(const std::string& sceneName, bool isAsync = false);

    const std::string& SceneName() const noexcept { return sceneName_; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    static void ResetForTests() { data_.reset(); }

protected:
    explicit GameScene(std::string sceneName) : sceneName_(std::move(sceneName)) {}

private:
    void Forward(const char* method);
    static inline std::shared_ptr<Vantor::Msg::MsgData> data_;
    std::string sceneName_;
};

class InitScene : public GameScene {
public:
    InitScene() : GameScene("InitScene") {}
};
class LoadingScene : public GameScene {
public:
    LoadingScene() : GameScene("LoadingScene") {}
};
class LoginScene : public GameScene {
public:
    LoginScene() : GameScene("LoginScene") {}
};
class MapScene : public GameScene {
public:
    MapScene() : GameScene("MapScene") {}
};

// Game-wide events for "Zelk.Tarvo.ScriptMain"; nothing in the host installs them.
class PublicEventHandle {
public:
    static void onSceneChanged(const std::string& srcScene, const std::string& destScene);
    static void OnInitGame();
};

}  // namespace Zelk::Tarvo::Game
