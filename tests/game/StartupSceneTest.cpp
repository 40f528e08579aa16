// The start-up scene in this process, up to its first step: the registry it fills and
// the screen it shows. The init request then goes to a closed port and ends in the
// error scene, so nothing of the run leaks into the next test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "game/GameConst.h"
#include "game/GameScene.h"
#include "game/StartupScene.h"
#include "platform/PirelUI.h"
#include "support/WebFixture.h"

using Zelk::Tarvo::Game::GameConst;
using Zelk::Tarvo::Game::GameScene;
namespace fs = std::filesystem;

namespace {

// Works on a private copy of the demo's resources, because the start-up scene reads ver.json from
// the resource root and the test needs another address in it.
class StartupSceneTest : public VantorTest::WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        GameConst::ResetForTests();
        GameScene::ResetForTests();
        Engine::SceneManager::Reset();
        // The failed request ends by loading this scene; an empty loader is enough, as TearDown
        // only waits for its name to become active.
        Engine::SceneManager::Register(GameScene::ERROR, [] {});
        Pirel::UIRoot::Reset();
        Pirel::UIPackage::RemoveAllPackages();
        fs::copy(fs::path(VANTOR_SOURCE_DIR) / "demo" / "Resources", tmp / "resources", fs::copy_options::recursive);
        // The ordered variant keeps the keys in file order, so the rewritten file differs from the
        // demo's in its address alone.
        auto ver = nlohmann::ordered_json::parse(std::ifstream(VANTOR_SOURCE_DIR "/demo/Resources/ver.json"));
        ver["InitURL"] = "http://127.0.0.1:1/init";
        std::ofstream(tmp / "resources" / "ver.json") << ver.dump();
        // The root is static, so the old one is remembered before it is replaced and put back in
        // TearDown.
        savedRoot = Engine::Resources::Root();
        Engine::Resources::SetRoot((tmp / "resources").string());
    }
    void TearDown() override {
        // Let the init request fail and the error scene load before the next test.
        RunUntil([] { return Engine::SceneManager::ActiveSceneName() == GameScene::ERROR; });
        Pirel::UIPackage::SetLoader(nullptr);
        Pirel::UIPackage::RemoveAllPackages();
        Pirel::UIRoot::Reset();
        Engine::Resources::SetRoot(savedRoot);
        GameConst::ResetForTests();
        Engine::SceneManager::Reset();
        WebFixture::TearDown();
    }
    std::string savedRoot;
};

}  // namespace

TEST_F(StartupSceneTest, FirstStepMakesTheUILayersAndShowsTheLoadingScreen) {
    // Has to precede the scene's first step, which already opens the package that the loading
    // screen comes from.
    StartupScene::InstallUIPackageLoader();
    auto startup = Engine::GameObject::Create("Startup")->AddComponent<StartupScene>();
    // The first frame leaves the registry untouched; the second one runs the step and fills it.
    Frames(1);
    EXPECT_FALSE(GameConst::UILoadingLayer) << "step 1 runs on the behaviour's second frame";
    Frames(1);
    ASSERT_EQ(startup->state(), StartupScene::StartupState::End);

    auto root = Pirel::UIRoot::inst();
    std::vector<std::string> layers;
    for (auto& c : root->children()) layers.push_back(c->name());
    // The whole list is compared in child order, so a swapped, missing or additional layer fails.
    EXPECT_EQ(layers, (std::vector<std::string>{"dialog_layer", "loading_layer", "top_layer"}));
    EXPECT_EQ(root->GetChild("dialog_layer"), GameConst::UIDialogLayer);
    EXPECT_EQ(root->GetChild("top_layer"), GameConst::UITopLayer);
    ASSERT_TRUE(GameConst::UILoadingLayer);
    EXPECT_EQ(GameConst::UILoadingLayer->width(), 100);

    ASSERT_EQ(GameConst::UILoadingLayer->numChildren(), 1);
    auto screen = std::dynamic_pointer_cast<Pirel::UIComponent>(GameConst::UILoadingLayer->GetChildAt(0));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->name(), "StartupUI");
    // The screen is measured against the root, not against the layer that holds it, whose width is
    // 100.
    EXPECT_EQ(screen->width(), root->width());
    EXPECT_EQ(screen->height(), root->height());
    for (const char* name : {"bg", "logo"}) {
        auto loader = std::dynamic_pointer_cast<Pirel::UILoader>(screen->GetChild(name));
        ASSERT_TRUE(loader) << name;
        // A loader without a texture would mean that the screen was built but its image was not
        // found in the package.
        EXPECT_TRUE(loader->texture()) << name;
    }
    // Other engine errors are let through; just those about a missing package count here.
    for (auto& e : engineErrors) EXPECT_EQ(e.find("UI package not found"), std::string::npos) << e;
    EXPECT_FALSE(log.Contains("Cannot create the loading screen StartupUI"));
}
