/*
 * Checks how scene loads replace root objects, report the change and behave when asked for in the
 * middle of a frame. Scenes are registered as small builder functions, each creating one
 * recognisable root that the tests then look up by name.
 */
#include <gtest/gtest.h>

#include "engine/Debug.h"
#include "engine/Player.h"
#include "engine/SceneManager.h"

using namespace Engine;

namespace {
class SceneManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Player::Reset();
        SceneManager::Reset();
        // Messages of every severity are collected. The handler captures this, so TearDown removes
        // it before the fixture goes away.
        Debug::SetHandler([this](LogSeverity, std::string_view t) { logs.emplace_back(t); });
        SceneManager::Register("A", [] { GameObject::Create("a-root"); });
        SceneManager::Register("B", [] { GameObject::Create("b-root"); });
    }
    void TearDown() override {
        Debug::SetHandler(nullptr);
        SceneManager::Reset();
        Player::Reset();
    }
    std::vector<std::string> logs;
};

// Asks for its target again in each frame while enabled.
struct Loader : Behaviour {
    std::string target;
    void Update() override { SceneManager::LoadScene(target); }
};
}  // namespace

TEST_F(SceneManagerTest, LoadReplacesRootsButKeepsPersistentObjects) {
    auto kept = GameObject::Create("kept");
    GameObject::KeepAcrossScenes(kept);
    std::vector<std::string> changes;
    SceneManager::AddActiveSceneChanged([&](const std::string& a, const std::string& b) { changes.push_back(a + ">" + b); });
    SceneManager::LoadScene("A");
    EXPECT_TRUE(GameObject::Find("a-root"));
    SceneManager::LoadScene("B");
    EXPECT_FALSE(GameObject::Find("a-root"));
    EXPECT_TRUE(GameObject::Find("b-root"));
    EXPECT_TRUE(IsAlive(kept));
    // The first change has an empty old name, since no scene was active before A.
    EXPECT_EQ(changes, (std::vector<std::string>{">A", "A>B"}));
    EXPECT_EQ(SceneManager::ActiveSceneName(), "B");
}

TEST_F(SceneManagerTest, LoadDuringAFrameCompletesBeforeTheNextFrame) {
    auto go = GameObject::Create("loader");
    // The loader must persist, or loading A would destroy it along with the other roots.
    GameObject::KeepAcrossScenes(go);
    go->AddComponent<Loader>()->target = "A";
    Player::Tick(0.1);
    EXPECT_TRUE(GameObject::Find("a-root"));
    // Left enabled, it would request A again during the tick that should finish loading B.
    go->GetComponent<Loader>()->setEnabled(false);
    auto op = SceneManager::LoadSceneAsync("B");
    EXPECT_FALSE(op->isDone());
    Player::Tick(0.1);
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(SceneManager::ActiveSceneName(), "B");
}

TEST_F(SceneManagerTest, UnknownSceneIsLoggedAndIgnored) {
    SceneManager::LoadScene("A");
    SceneManager::LoadScene("Nope");
    EXPECT_EQ(SceneManager::ActiveSceneName(), "A");
    // A count of one also shows that the valid load of A logged nothing.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("Nope"), std::string::npos);
}
