/*
 * Drives UI element components through a headless frame loop and checks what reaches the engine
 * rectangle, the entity's messages and the log. Each test builds an entity, adds an image
 * component and gives it a canvas through Init, since only then does it have a rectangle to place.
 * The move and pointer tests then subscribe with Listen and step frames, comparing the shared
 * `messages` and `records` lists after each stage. `messages` is cleared between stages while
 * `records` keeps growing, so indexes into `records` count from the start of the test.
 */
#include <gtest/gtest.h>

#include "UIFixture.h"
#include "core/VantorEngine.h"

using namespace Vantor::Kandu::UI;
using Engine::Vector2;
using Vantor::Kandu::Entity::GameEntity;
using Vantor::Kandu::Entity::Com::GameObjectCom;
using VantorTest::TestArea;
using VantorTest::UIFixture;

namespace {
class DrevoComsTest : public UIFixture {
protected:
    // 1080×1920 screen at ortho 5: src (-2.8125, -5, 5.625, 10), dst (0, 0, 562.5, 1000).
    std::shared_ptr<TestArea> area = std::make_shared<TestArea>(Engine::Rect(-2.8125f, -5, 5.625f, 10),
                                                                Engine::Rect(0, 0, 562.5f, 1000));
    // The sprite covers its whole texture, so an image's expected Size is simply w by h.
    static std::shared_ptr<Engine::Sprite> Sprite(int w, int h) {
        auto tex = std::make_shared<Engine::Texture2D>(w, h);
        return Engine::Sprite::Create(tex, Engine::Rect(0, 0, float(w), float(h)), {0.5f, 0.5f});
    }
    // Positions mapped through the area go through float scaling and need a tolerance; without an
    // area the tests compare exactly.
    static void ExpectNear(Vector2 a, Vector2 b) {
        EXPECT_NEAR(a.x, b.x, 1e-4f);
        EXPECT_NEAR(a.y, b.y, 1e-4f);
    }
};
}  // namespace

TEST_F(DrevoComsTest, PositionsMapThroughTheAreaByPlace) {
    auto e = GameEntity::New("img");
    auto img = e->NewCom<DrevoImageCom>();
    ASSERT_TRUE(img);
    EXPECT_EQ(e->GetCom<DrevoObjectCom>(), img);  // found by its base type
    EXPECT_FALSE(img->Transform());               // no rectangle until Init takes it
    img->Pos({10, 20});                           // stored only
    EXPECT_EQ(img->Pos(), Vector2(10, 20));
    img->Init(nullptr, area);  // no canvas: refused, nothing breaks
    EXPECT_TRUE(log.Contains("DrevoObjectCom.Init needs a canvas"));
    EXPECT_FALSE(img->Area());

    img->Init(Sprite(256, 128), canvas, area);
    ASSERT_TRUE(img->Transform());
    EXPECT_EQ(img->GO()->parent(), canvas->gameObject());
    // The (10, 20) stored before Init is gone: a position has to be set after Init to last.
    EXPECT_EQ(img->Pos(), Vector2(0, 0));
    EXPECT_EQ(img->Size(), Vector2(256, 128));
    // Size stays in logical units, while the rectangle gets what the area makes of them.
    ExpectNear(img->Transform()->size(), area->RealSize({256, 128}));
    // One logical unit is 5.625 / 562.5 = 0.01 world units, and y runs downwards: x = -2.8125 +
    // 2.8125 = 0, y = 5 - 5 = 0.
    img->Pos({281.25f, 500});  // the centre of the surface is the world origin
    ExpectNear(img->Transform()->anchoredPos(), {0, 0});
    img->Pos({0, 0});
    ExpectNear(img->Transform()->anchoredPos(), {-2.8125f, 5});
    img->Angel(30);
    EXPECT_NEAR(img->Transform()->eulerAngles().z, 30, 1e-3f);

    // Under another element the same logical position maps as an offset.
    auto pe = GameEntity::New("panel");
    auto panel = pe->NewCom<DrevoImageCom>();
    panel->Init(Sprite(8, 8), canvas, area);
    // Set while still on the canvas, where it maps to (-1.8125, 4). SetParent itself must
    // therefore map it again, now without the area's origin: (1, -1).
    img->Pos({100, 100});
    img->SetParent(panel);
    EXPECT_EQ(img->Parent(), panel);
    EXPECT_EQ(img->GO()->parent(), panel->GO());
    ExpectNear(img->Transform()->anchoredPos(), area->RealOffset({100, 100}));
    ExpectNear(img->Transform()->anchoredPos(), {1, -1});
    img->SetParent(nullptr);
    EXPECT_TRUE(log.Contains("Parent cannot is empty"));

    img->Img(nullptr);
    // Without a sprite the size falls back to 1 by 1, neither zero nor the old sprite's size.
    EXPECT_EQ(img->Size(), Vector2(1, 1));
    EXPECT_FALSE(img->Img());
}

// A timeline of moves, frame by frame: which messages and callbacks each step gives.
TEST_F(DrevoComsTest, MovesSendStartAndEndAndStopSilently) {
    auto e = GameEntity::New("mover");
    auto obj = e->NewCom<DrevoImageCom>();
    // With no area the logical position goes to the rectangle unchanged, hence the exact
    // comparisons below.
    obj->Init(Sprite(4, 4), canvas, nullptr);
    auto mv = e->NewCom<DrevoObjMoveCom>();
    Listen(e, {std::string(DrevoObjMoveCom::MSG_MoveStart), std::string(DrevoObjMoveCom::MSG_MoveEnd)});
    std::vector<std::string> calls;
    const double dt = 0.25;

    mv->MoveTo({100, 0}, 1.0f, [&] { calls.push_back("first"); });
    // Two frames of 0.25 s bring the one-second move only halfway, so it is still running when the
    // next one replaces it.
    Frames(2, dt);
    EXPECT_EQ(messages, (std::vector<std::string>{"MoveStart@DrevoObjMoveCom"}));
    mv->MoveTo({0, 100}, 0.5f, [&] { calls.push_back("second"); });  // replaces the first
    // Read before another frame runs, so this is the point where the first move was cut off; the
    // end message must report it as its start.
    Vector2 secondStart = obj->Pos();
    Frames(4, dt);
    // Two starts but one end: a replaced move sends no MoveEnd and its callback is never called.
    EXPECT_EQ(messages, (std::vector<std::string>{"MoveStart@DrevoObjMoveCom", "MoveStart@DrevoObjMoveCom",
                                                  "MoveEnd@DrevoObjMoveCom"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    EXPECT_EQ(obj->Pos(), Vector2(0, 100));
    EXPECT_EQ(obj->Transform()->anchoredPos(), Vector2(0, 100));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(*records[2]->Get<Vector2>("start"), secondStart);
    EXPECT_EQ(*records[2]->Get<Vector2>("end"), Vector2(0, 100));
    EXPECT_FALSE(mv->Handler());

    messages.clear();
    calls.clear();
    // From (0, 100) at 100 units a second the way back takes one second, so Stop after one frame
    // lands mid-move. The eight frames after it would expose a late end.
    mv->MoveToWithSpeed({0, 0}, 100, [&] { calls.push_back("third"); });
    Frames(1, dt);
    mv->Stop();
    Frames(8, dt);
    EXPECT_EQ(messages, (std::vector<std::string>{"MoveStart@DrevoObjMoveCom"}));
    EXPECT_TRUE(calls.empty());
    mv->MoveToWithSpeed({5, 5}, 0);
    mv->MoveToWithSpeed({5, 5}, -3);
    // The one message is the stopped move's start; a speed of zero or below is refused before
    // anything is sent.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(log.Contains("Move speed must be above 0"));

    // Destroying the entity mid-move ends the move: nothing writes into the element.
    mv->MoveTo({500, 500}, 1.0f, [&] { calls.push_back("late"); });
    Frames(1, dt);
    // Held separately so the rectangle can still be read once the entity is destroyed.
    auto rt = obj->Transform();
    Vector2 at = rt->anchoredPos();
    e->Destroy();
    Frames(8, dt);
    EXPECT_EQ(rt->anchoredPos(), at);
    EXPECT_TRUE(calls.empty());
    // Counts the tweens of the whole manager, so a move left running without its element would
    // show here.
    EXPECT_EQ(Tween::TweenManager::ActiveCount(), 0u);
}

TEST_F(DrevoComsTest, PointerEventsBecomeEntityMessages) {
    auto e = GameEntity::New("button");
    auto img = e->NewCom<DrevoImageCom>();
    img->Init(Sprite(200, 200), canvas, nullptr);
    img->Pos({0, 0});
    e->NewCom<DrevoEventCom>();
    auto es = Engine::GameObject::Create("es")->AddComponent<EventSystemPro>();
    Listen(e, {"Click@DrevoEventCom", "Down@DrevoEventCom", "Up@DrevoEventCom"});
    struct Step {
        bool held;
        Vector2 pos;
        std::vector<std::string> expect;
    };
    const Vector2 centre(540, 960);
    // The steps form one sequence, each starting from the button state the last one left. `held`
    // is a level, so Down and Up come from its change between frames. A 2-pixel drift still
    // clicks, with Up sent before Click.
    std::vector<Step> steps = {
        {false, centre, {}},
        {true, centre, {"Down@DrevoEventCom"}},
        {true, centre + Vector2(2, 0), {}},
        {false, centre + Vector2(2, 0), {"Up@DrevoEventCom", "Click@DrevoEventCom"}},
        {true, {10, 10}, {}},  // a press beside the element
        {false, {10, 10}, {}},
        {true, centre, {"Down@DrevoEventCom"}},
        {true, centre + Vector2(300, 0), {}},  // dragged off: released elsewhere, no click
        {false, centre + Vector2(300, 0), {"Up@DrevoEventCom"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        // Cleared per step, so `expect` lists only what that single frame sent.
        messages.clear();
        Engine::Input::SetMousePosition(steps[i].pos);
        Engine::Input::SetMouseButton(0, steps[i].held);
        Frames(1);
        EXPECT_EQ(messages, steps[i].expect) << "step " << i;
    }
    ASSERT_FALSE(records.empty());
    // The last record is the Up of the drag, released 300 pixels to the right, yet its press
    // position is still where the button went down.
    auto* ev = records.back()->Get<Engine::PointerEventData>("event");
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->pressPosition, centre);

    // While the touch is on the other toolkit and UnderPirelKit is set, the frame is skipped.
    bool onToolkit = true;
    // Captures `onToolkit` by reference, so flipping the variable below changes the answer without
    // setting the hook again.
    EventSystemPro::TouchOnToolkit = [&] { return onToolkit; };
    es->UnderPirelKit = true;
    messages.clear();
    Engine::Input::SetMousePosition(centre);
    Engine::Input::SetMouseButton(0, true);
    Frames(1);
    Engine::Input::SetMouseButton(0, false);
    Frames(1);
    EXPECT_TRUE(messages.empty());
    onToolkit = false;
    // The press and release in the skipped frames left no state behind: this counts as a fresh
    // press.
    Engine::Input::SetMouseButton(0, true);
    Frames(1);
    EXPECT_EQ(messages, (std::vector<std::string>{"Down@DrevoEventCom"}));
    // The opposite mix, touch on the toolkit but flag off: the release is handled, so skipping
    // needs both conditions.
    es->UnderPirelKit = false;
    onToolkit = true;
    Engine::Input::SetMouseButton(0, false);
    Frames(1);
    EXPECT_EQ(messages, (std::vector<std::string>{"Down@DrevoEventCom", "Up@DrevoEventCom", "Click@DrevoEventCom"}));

    // The provider forgets the entity with its engine object.
    auto go = img->GO();
    auto provider = go->GetComponent<ClickEventProvider>();
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->Entity, e);
    e->Destroy();
    Frames(1);
    EXPECT_FALSE(provider->Entity);
}
