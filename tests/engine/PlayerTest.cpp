/*
 * Drives the player by hand through Tick and checks which callbacks run, in what order and how
 * often. Probes append to one shared event list, which tests clear before the step they want to
 * observe. Routine tests log or count from inside the coroutine body instead, and engine errors
 * arrive through the fixture's list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayerFixture.h"
#include "engine/Debug.h"
#include "engine/Player.h"
#include "engine/Time.h"

using namespace Engine;

namespace {

// Global because components are created by AddComponent and hold no reference to the test.
std::vector<std::string> g_events;

struct Probe : Behaviour {
    std::string tag = "p";
    void Awake() override { g_events.push_back(tag + ".Awake"); }
    void OnEnable() override { g_events.push_back(tag + ".OnEnable"); }
    void Start() override { g_events.push_back(tag + ".Start"); }
    void Update() override { g_events.push_back(tag + ".Update"); }
    void FixedUpdate() override { g_events.push_back(tag + ".Fixed"); }
    void OnDisable() override { g_events.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { g_events.push_back(tag + ".OnDestroy"); }
    void OnApplicationPause(bool p) override { g_events.push_back(tag + (p ? ".Pause" : ".Resume")); }
    void OnApplicationQuit() override { g_events.push_back(tag + ".Quit"); }
};

// Fails in every frame it is updated, to show that one component's exception does not stop the
// others.
struct Thrower : Behaviour {
    void Update() override { throw std::runtime_error("boom"); }
};

class PlayerTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // Cleared after the base reset, so that events from tearing down earlier objects cannot
        // leak into this test. The fixed step is pinned because tests count steps.
        g_events.clear();
        Time::setFixedDeltaTime(0.02f);
    }
};

}  // namespace

TEST_F(PlayerTest, LifeEventsInEngineOrder) {
    auto go = GameObject::Create("a");
    go->AddComponent<Probe>();
    // Awake and OnEnable run inside AddComponent, while Start waits for the first frame.
    EXPECT_EQ(g_events, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
    g_events.clear();
    Player::Tick(0.02);
    // A tick of 0.02 holds exactly one fixed step, and that step comes even before Start.
    EXPECT_EQ(g_events, (std::vector<std::string>{"p.Fixed", "p.Start", "p.Update"}));
    g_events.clear();
    go->SetActiveFlag(false);
    Player::Tick(0.02);
    EXPECT_EQ(g_events, (std::vector<std::string>{"p.OnDisable"}));
    g_events.clear();
    Object::Destroy(go);
    EXPECT_TRUE(go->IsDestroyed());  // no frame running: at once
    // No second OnDisable appears, since deactivating the object already sent it.
    EXPECT_EQ(g_events, (std::vector<std::string>{"p.OnDestroy"}));
    EXPECT_FALSE(IsAlive(go));
}

TEST_F(PlayerTest, FixedStepsFollowScaledTime) {
    auto go = GameObject::Create("a");
    go->AddComponent<Probe>();
    g_events.clear();
    Player::Tick(0.05);  // 2 fixed steps, remainder carried
    Player::Tick(0.05);  // 3 more (0.01 + 0.05 = 0.06)
    int fixed = 0;
    for (auto& e : g_events) fixed += e == "p.Fixed";
    EXPECT_EQ(fixed, 5);
    EXPECT_NEAR(Time::time(), 0.1, 1e-9);
    // With scale 0 no scaled time builds up, so a whole second yields no fixed step. Update still
    // runs and the unscaled clock reaches 0.05 + 0.05 + 1.0 = 1.1.
    Time::setTimeScale(0);
    g_events.clear();
    Player::Tick(1.0);
    EXPECT_EQ(g_events, (std::vector<std::string>{"p.Update"}));
    EXPECT_NEAR(Time::timeSinceStart(), 1.1, 1e-9);
    EXPECT_EQ(Time::frameCount(), 3u);
}

TEST_F(PlayerTest, ExceptionsFromCallbacksAreLoggedAndFramesGoOn) {
    auto go = GameObject::Create("a");
    go->AddComponent<Thrower>();
    go->AddComponent<Probe>();
    g_events.clear();
    Player::Tick(0.1);
    Player::Tick(0.1);
    // One error per frame: the thrower stays in use after its first failure.
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("boom"), std::string::npos);
    int updates = 0;
    for (auto& e : g_events) updates += e == "p.Update";
    EXPECT_EQ(updates, 2);
}

TEST_F(PlayerTest, RoutinesWaitFramesSecondsAndOperations) {
    auto go = GameObject::Create("a");
    auto b = go->AddComponent<Probe>();
    auto op = std::make_shared<AsyncOperation>();
    std::vector<std::string> steps;
    // A coroutine lambda reaches its captures through the closure object, so the closure must be a
    // named local that outlives the routine. Calling a temporary lambda would leave the suspended
    // body with dangling captures.
    auto body = [&]() -> Routine {
        steps.push_back("start");
        co_await NextFrame();
        steps.push_back("frame");
        co_await WaitForSeconds(0.5f);
        steps.push_back("waited");
        co_await op;
        steps.push_back("op");
    };
    auto h = b->StartCoroutine(body());
    EXPECT_EQ(steps, (std::vector<std::string>{"start"}));  // first step runs inside the call
    Player::Tick(0.1);
    EXPECT_EQ(steps.back(), "frame");
    // The 0.5 second wait began in the previous tick: 0.3 is too little, and the next tick brings
    // it to 0.6.
    Player::Tick(0.3);
    EXPECT_EQ(steps.back(), "frame");
    Player::Tick(0.3);
    EXPECT_EQ(steps.back(), "waited");
    Player::Tick(0.1);
    EXPECT_EQ(steps.back(), "waited");
    op->SetDone();
    Player::Tick(0.1);
    EXPECT_EQ(steps.back(), "op");
    EXPECT_TRUE(h->done);
}

TEST_F(PlayerTest, StoppedAndDestroyedRoutinesEnd) {
    auto go = GameObject::Create("a");
    auto b = go->AddComponent<Probe>();
    int n = 0;
    auto loop = [&]() -> Routine {
        for (;;) { ++n; co_await NextFrame(); }
    };
    auto h = b->StartCoroutine(loop());
    Player::Tick(0.1);
    // One pass ran inside StartCoroutine and one in the tick.
    EXPECT_EQ(n, 2);
    b->StopCoroutine(h);
    Player::Tick(0.1);
    EXPECT_EQ(n, 2);
    b->StartCoroutine(loop());
    Object::Destroy(go);
    Player::Tick(0.1);
    // The third pass is the first step of the new routine, and destroying its object keeps it from
    // a fourth.
    EXPECT_EQ(n, 3);
}

TEST_F(PlayerTest, PauseQuitAndHierarchy) {
    auto root = GameObject::Create("root");
    auto child = GameObject::Create("child");
    child->SetParent(root);
    EXPECT_EQ(Player::RootObjects().size(), 1u);
    EXPECT_EQ(GameObject::Find("child"), child);
    child->AddComponent<Probe>();
    root->SetActiveFlag(false);
    // The child's own flag was not touched; it is inactive through its parent, and Find skips it
    // for that reason.
    EXPECT_FALSE(child->activeInScene());
    EXPECT_EQ(GameObject::Find("child"), nullptr);
    root->SetActiveFlag(true);
    g_events.clear();
    Player::Pause(true);
    Player::Pause(false);
    Player::Quit();
    // Quit notifies first and then tears the objects down, which disables them before destroying
    // them.
    EXPECT_EQ(g_events, (std::vector<std::string>{"p.Pause", "p.Resume", "p.Quit", "p.OnDisable", "p.OnDestroy"}));
    EXPECT_TRUE(root->IsDestroyed());
    EXPECT_TRUE(child->IsDestroyed());
}
