/*
 * Plays mouse and touch input into the 2D stage frame by frame and checks which node receives
 * which message, in what order. SpriteAt places nodes, Record listens on the stage for messages
 * that bubble up, Mouse sets the input state, Frames lets the engine act on it, and Take hands
 * over what was recorded since the last call. A sprite needs one frame after its creation before
 * it can be hit, so tests run a frame before the first press. Other tests cover camera setup, node
 * lookup and a stage without its layer.
 */
#include <gtest/gtest.h>

#include "core/VantorEngine.h"
#include "engine/Camera.h"
#include "engine/Physics2D.h"
#include "engine/Transform.h"
#include "stage/StageFixture.h"

using namespace Vantor::Kandu::D2;
using Engine::Vector2;
using Vantor::Kandu::Core::VantorEngine;
using Vantor::Msg::MsgDataPtr;

namespace {

class GameStageTest : public VantorTest::StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        StartCore();
    }
    // A 100 × 100 pixel sprite centred on the stage point.
    std::shared_ptr<GameSprite> SpriteAt(const std::string& name, Vector2 stagePos, bool drag = false) {
        auto s = GameSprite::Create(name);
        s->SetImage(MakeSprite(100, 100));
        s->SetPos(stagePos);
        s->SetCanDrag(drag);
        return s;
    }
    // Records every stage message as "Name(self)" (they all bubble to the stage).
    void Record() {
        // Listeners attach to the stage that is current now, so after a reset this has to be
        // called again on the new stage.
        auto stage = GameStage::Current();
        for (const char* m : {GameEvent::Click, GameEvent::DoubleClick, GameEvent::Down, GameEvent::Up,
                              GameEvent::DragStart, GameEvent::DragEnd, GameEvent::DragMove, GameEvent::PointerIn,
                              GameEvent::PointerMove, GameEvent::PointerOut}) {
            stage->AddListener(m, [this](const MsgDataPtr& msg) {
                // Message names may carry a suffix after '@', which is cut off. Without one, find
                // gives npos and substr keeps the whole name.
                std::string n = msg->Name().substr(0, msg->Name().find('@'));
                auto self = msg->Get<std::shared_ptr<GameNode>>("self");
                got.push_back(n + "(" + (self && *self ? (*self)->Name() : "?") + ")");
                pos.push_back(Game2DExt::GetVector2(msg, "pos"));
            });
        }
    }
    // Only sets the input state. Nothing is dispatched until a frame runs.
    void Mouse(Vector2 screen, bool held) {
        Engine::Input::SetMousePosition(screen);
        Engine::Input::SetMouseButton(0, held);
    }
    // Empties the names but not pos, so indexes into pos keep counting from the start of the
    // recording.
    std::vector<std::string> Take() {
        auto g = std::move(got);
        got.clear();
        return g;
    }
    std::vector<std::string> got;
    std::vector<Vector2> pos;
};

using Seq = std::vector<std::string>;

}  // namespace

TEST_F(GameStageTest, SetsUpCameraAreaAndLayer) {
    auto mainObj = Engine::GameObject::Create("Main");
    mainObj->setTag("MainCamera");
    auto main = mainObj->AddComponent<Engine::Camera>();
    auto stage = GameStage::Current();
    EXPECT_EQ(stage->RenderLayer(), kLayer);
    // The layer's bit is missing from the main camera's mask and is the only bit in the stage
    // camera's, so stage nodes are not drawn by both.
    EXPECT_EQ(main->cullingMask() & (1 << kLayer), 0);
    auto cam = stage->Camera();
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->gameObject()->name(), "2DCamera");
    EXPECT_TRUE(cam->gameObject()->keptAcrossScenes());
    EXPECT_TRUE(cam->orthographic());
    EXPECT_EQ(cam->orthographicSize(), 5);
    EXPECT_EQ(cam->clearFlags(), Engine::CameraClearFlags::Depth);
    EXPECT_EQ(cam->nearClipPlane(), -10000);
    EXPECT_EQ(cam->farClipPlane(), 10000);
    EXPECT_EQ(cam->cullingMask(), 1 << kLayer);
    EXPECT_EQ(stage->Size(), Vector2(562.5f, 1000));
    EXPECT_EQ(stage->Area().DstRect().width, 562.5f);
    // The middle of the screen maps to the middle of the stage: 540 * 562.5 / 1080 = 281.25.
    Vector2 s = stage->ScreenToStage({540, 960});
    EXPECT_NEAR(s.x, 281.25f, 1e-3);
    EXPECT_NEAR(s.y, 500, 1e-3);
    stage->Resize(nullptr);  // ignored
    FixedWidthScreenAdapter fixed(720);
    stage->Resize(&fixed);
    EXPECT_EQ(stage->Size(), Vector2(720, 1280));

    // A second Create only logs an error. The existing stage stays current.
    GameStage::Create();
    EXPECT_EQ(log.Errors(), Seq{"Current stage is not null"});
    EXPECT_EQ(GameStage::Current(), stage);
    EXPECT_EQ(stage->Find(std::vector<std::string>{}), nullptr);
}

TEST_F(GameStageTest, FindWalksNamesFromTheStage) {
    auto a = GameDisplayNode::Create("a");
    auto b = GameDisplayNode::Create("b");
    b->SetParent(a);
    auto stage = GameStage::Current();
    // The first name stands for the stage and is not compared, so "anything" works as well as
    // "2DStage". Later names must each match a direct child: b is not found without a, and an
    // unknown c ends the search even though b exists.
    struct Case {
        std::vector<std::string> names;
        std::shared_ptr<GameNode> found;
    } cases[] = {
        {{"2DStage", "a", "b"}, b}, {{"anything", "a"}, a}, {{"x"}, stage}, {{}, nullptr},
        {{"2DStage", "b"}, nullptr}, {{"2DStage", "a", "c", "b"}, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(stage->Find(c.names), c.found);
}

TEST_F(GameStageTest, PressDragAndReleaseOfADraggableSprite) {
    auto a = SpriteAt("A", {200, 300}, true);
    Record();
    Frames(1);  // placed by the refresh
    const Vector2 at = StageToScreen({200, 300});
    Mouse(at, true);
    Frames(1);
    // The drag starts at the press, in the same frame; hover follows on the frame beat.
    EXPECT_EQ(Take(), (Seq{"PointDown(A)", "DragStart(A)", "PointerIn(A)"}));
    // The indexes follow the messages above: 0 is the press, in stage units, and 2 is the hover.
    EXPECT_NEAR(pos[0].x, 200, 1e-3);
    EXPECT_NEAR(pos[0].y, 300, 1e-3);
    EXPECT_EQ(pos[2], at);  // hover messages carry screen pixels
    EXPECT_EQ(GameStage::Current()->DragTarget(), a);

    Frames(12);  // past the recogniser's drag time
    Mouse(at + Vector2(30, 0), true);
    Frames(1);
    // 30 screen pixels are 30 * 562.5 / 1080 = 15.625 stage units, so x goes from 200 to 215.625.
    EXPECT_NEAR(a->StagePos().x, 215.625f, 1e-3);
    EXPECT_NEAR(a->StagePos().y, 300, 1e-3);
    Seq moved = Take();
    ASSERT_GE(moved.size(), 1u);
    EXPECT_EQ(moved.front(), "DragMove(A)");
    // The stage position is already new. One more frame lets the refresh carry it over to the
    // transform.
    Frames(1);
    EXPECT_NEAR(a->GO()->transform()->position().x, GameStage::Current()->StageToWorld({215.625f, 300}).x, 1e-5);

    // Drops whatever the extra frame recorded, so that only the release is compared below.
    Take();
    Mouse(at + Vector2(30, 0), false);
    Frames(1);
    // PointerOut goes before PointUp on release.
    EXPECT_EQ(Take(), (Seq{"PointerOut(A)", "PointUp(A)", "DragEnd(A)"}));
    EXPECT_EQ(GameStage::Current()->DragTarget(), nullptr);
    Frames(2);
    EXPECT_EQ(Take(), Seq{});  // no hover without a press
}

TEST_F(GameStageTest, AClickOnADraggableSpriteEndsItsDrag) {
    SpriteAt("A", {200, 300}, true);
    Record();
    Frames(1);
    Mouse(StageToScreen({200, 300}), true);
    Frames(1);
    Mouse(StageToScreen({200, 300}), false);
    Frames(1);
    // With no movement and a short press, a Click follows the end of the drag. The long, moved
    // press in the previous test gives none.
    EXPECT_EQ(Take(), (Seq{"PointDown(A)", "DragStart(A)", "PointerIn(A)", "PointerOut(A)", "PointUp(A)",
                           "DragEnd(A)", "Click(A)"}));
}

TEST_F(GameStageTest, PressOnNothingGoesToTheStage) {
    SpriteAt("A", {200, 300});
    Record();
    Frames(1);
    Mouse(StageToScreen({450, 900}), true);
    Frames(1);
    Mouse(StageToScreen({450, 900}), false);
    Frames(1);
    // The stage itself is the target when no node lies under the pointer, so it gets the full set
    // of messages.
    EXPECT_EQ(Take(), (Seq{"PointDown(2DStage)", "PointerIn(2DStage)", "PointerOut(2DStage)", "PointUp(2DStage)",
                           "Click(2DStage)"}));
}

TEST_F(GameStageTest, HoverMovesFromNodeToNodeInOneFrame) {
    SpriteAt("A", {100, 300});
    SpriteAt("B", {300, 300});
    Record();
    Frames(1);
    Mouse(StageToScreen({100, 300}), true);
    Frames(1);
    Take();
    Mouse(StageToScreen({300, 300}), true);
    Frames(12);
    Seq s = Take();
    ASSERT_GE(s.size(), 2u);
    // The old node is left before the new one is entered, so a listener never sees two nodes
    // hovered at once.
    EXPECT_EQ(s[0], "PointerOut(A)");
    EXPECT_EQ(s[1], "PointerIn(B)");
}

TEST_F(GameStageTest, PickingTakesTheVisibleFrontNode) {
    auto a = SpriteAt("A", {200, 300});
    auto b = SpriteAt("B", {220, 300});  // later: drawn over A
    auto stage = GameStage::Current();
    Frames(1);
    // The centres are 20 units apart and this point is halfway between them, inside both sprites.
    const Vector2 both = StageToScreen({210, 300});
    // Whatever order the query gives, the front node wins.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stage->FindUnderPoint(both), b);
    // The second argument leaves a node out of the search, which gives the next one behind it.
    EXPECT_EQ(stage->FindUnderPoint(both, b.get()), a);
    // Hiding a node or disabling its mouse input counts at once, while the change of order below
    // is followed by a frame before it is checked.
    b->SetVisible(false);
    EXPECT_EQ(stage->FindUnderPoint(both), a);
    b->SetVisible(true);
    stage->MoveChild(b, 0);
    Frames(1);
    EXPECT_EQ(stage->FindUnderPoint(both), a);
    a->SetMouseEnabled(false);
    EXPECT_EQ(stage->FindUnderPoint(both), b);
    a->Destroy();
    Frames(1);
    EXPECT_EQ(stage->FindUnderPoint(both), b);
    b->SetVisible(false);
    EXPECT_EQ(stage->FindUnderPoint(both), stage);
    // A node not yet placed by a refresh is not picked.
    auto c = SpriteAt("C", {210, 300});
    EXPECT_EQ(stage->FindUnderPoint(both), stage);
    Frames(1);
    EXPECT_EQ(stage->FindUnderPoint(both), c);
}

TEST_F(GameStageTest, PressesOnTheUiPickNothingUnlessFiltered) {
    SpriteAt("A", {200, 300});
    Record();
    Frames(1);
    auto button = Pirel::UIComponent::Create("HudButton");
    Pirel::Stage::SetTouchTarget(button);
    const Vector2 at = StageToScreen({200, 300});
    Mouse(at, true);
    Frames(1);
    Mouse(at, false);
    Frames(1);
    EXPECT_EQ(Take(), Seq{});
    GameStage::Current()->AddTouchFilter("HudButton");
    // Adding the same name twice keeps a single entry.
    GameStage::Current()->AddTouchFilter("HudButton");
    EXPECT_EQ(GameStage::Current()->TouchFilter().size(), 1u);
    Mouse(at, true);
    Frames(1);
    // The UI component is still the touch target, but its name is now in the filter, so the press
    // reaches the sprite beneath. A is not draggable, hence no DragStart.
    EXPECT_EQ(Take(), (Seq{"PointDown(A)", "PointerIn(A)"}));
}

TEST_F(GameStageTest, ACancelledMessageStopsBubbling) {
    auto a = SpriteAt("A", {200, 300});
    // Cancelling at the sprite keeps the press from the stage, where the recorder listens. The
    // hover is a separate message and still gets through.
    a->AddListener(GameEvent::Down, [](const MsgDataPtr& m) { m->IsCanceled = true; });
    Record();
    Frames(1);
    Mouse(StageToScreen({200, 300}), true);
    Frames(1);
    EXPECT_EQ(Take(), Seq{"PointerIn(A)"});
}

TEST_F(GameStageTest, TouchPlatformsUseTheTouchRecognisers) {
    // The engine is stopped before the shared state is reset, then started as Android. Sprites and
    // listeners are made afterwards because they belong to the new stage.
    VantorEngine::Stop();
    Vantor::Kandu::Core::VantorEngine::ResetForTests();
    GameStage::ResetForTests();
    VantorEngine::Start(Vantor::Kandu::Core::Platform::Android, true);
    SpriteAt("A", {200, 300});
    Record();
    Frames(1);
    Engine::Input::SetTouch(Engine::TouchInput(0, StageToScreen({200, 300})));
    Frames(1);
    Engine::Input::ReleaseTouch(0);
    Frames(2);  // the touch ends, then leaves the list
    EXPECT_EQ(Take(), (Seq{"PointDown(A)", "PointerIn(A)", "PointerOut(A)", "PointUp(A)", "Click(A)"}));
}

namespace {
class NoLayerTest : public VantorTest::StageFixture {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp runs, since StartCore then brings up the stage
        // without its layer.
        withLayer = false;
        StageFixture::SetUp();
        StartCore();
    }
};
}  // namespace

TEST_F(NoLayerTest, WithoutTheLayerTheStageIsInertButSafe) {
    auto s = GameSprite::Create("s");
    s->SetImage(MakeSprite(64, 64));
    auto stage = GameStage::Current();
    EXPECT_EQ(log.Errors(), Seq{"Please add layer : 2D"});
    EXPECT_EQ(stage->Camera(), nullptr);
    EXPECT_FALSE(stage->HasArea());
    // Without an area the conversions return their input unchanged.
    EXPECT_EQ(stage->ScreenToStage({10, 20}), Vector2(10, 20));
    EXPECT_EQ(stage->StageToWorld({10, 20}), Vector2(10, 20));
    EXPECT_EQ(stage->FindUnderPoint({0, 0}), stage);
    // A held press over several frames must do no harm while there is no camera to pick with.
    Engine::Input::SetMousePosition({0, 0});
    Engine::Input::SetMouseButton(0, true);
    Frames(3);
    stage->RefreshStage();  // explicit: refreshes without an area too
    EXPECT_NEAR(s->GO()->transform()->position().z, 9997.99f, 0.01f);
    EXPECT_EQ(s->GO()->layer(), 0);
}
