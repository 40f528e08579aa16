/*
 * Runs test scripts against the stage through the generated bindings. The C++ side passes in a
 * texture, moves the pointer and steps frames, then compares the string a script returns. The
 * script environment is shared by the tests, while the stage and core are reset for each one.
 */
#include <gtest/gtest.h>

#include "StageBindingsGen.h"
#include "core/ObjectBus.h"
#include "script/BindingHits.h"
#include "script/ScrivoEnv.h"
#include "stage/StageFixture.h"
#include "support/ScriptAssembly.h"

namespace IL = Vantor::Kandu::IL;
using Engine::Vector2;
using Vantor::Kandu::D2::GameStage;

namespace {

// Built at the first call and kept for the whole run. Bindings are registered before the scripts
// load, and a failed load is reported in the test that made that first call.
IL::ScrivoEnv& StageScripts() {
    static std::shared_ptr<IL::ScrivoEnv> env = [] {
        auto e = IL::ScrivoEnv::New();
        IL::Bind::RegisterStageBindings();
        EXPECT_TRUE(VantorTest::LoadTestScripts(*e, VANTOR_TEST_SCRIPTS));
        return e;
    }();
    return *env;
}

class StageScriptTest : public VantorTest::StageFixture {
protected:
    // The core starts only after the resets, so it never runs on state from the previous test.
    void SetUp() override {
        StageFixture::SetUp();
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        StartCore(false);
        StageScripts();
    }
    void TearDown() override {
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        StageFixture::TearDown();
    }
    static IL::ScriptValue Call(const char* cls, const char* method, std::vector<IL::ScriptValue> args = {}) {
        return StageScripts().ExecuteStaticMethod(cls, method, &args);
    }
    // Sets input state only; a frame has to run before the stage can react.
    void Mouse(Vector2 screen, bool held) {
        Engine::Input::SetMousePosition(screen);
        Engine::Input::SetMouseButton(0, held);
    }
};

}  // namespace

// A script builds a small stage; the pointer drags its sprite and the script hears the
// messages in order, "self" and "pos" included.
TEST_F(StageScriptTest, AScriptDragsASpriteAndHearsTheMessages) {
    auto tex = std::make_shared<Engine::Texture2D>(100, 100);
    Call("Zelk.Tarvo.StageTest.DragScripts", "Build", {IL::Host(tex, "Engine.Texture2D")});
    Frames(1);
    // Stage point (200, 300) is screen point (384, 1344). Dragging 30 pixels right adds 30 / 1.92
    // = 15.625 units, hence the final x of 215.625.
    const Vector2 at = StageToScreen({200, 300});
    Mouse(at, true);
    Frames(12);
    Mouse(at + Vector2(30, 0), true);
    Frames(2);
    Mouse(at + Vector2(30, 0), false);
    Frames(1);
    auto r = Call("Zelk.Tarvo.StageTest.DragScripts", "Report");
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r),
              "PointDown(A)|DragStart(A)|PointerIn(A)|DragMove(A)|PointerMove(A)|DragMove(A)|PointerMove(A)|"
              "PointerOut(A)|PointUp(A)|DragEnd(A)|A at 215.625,300.000");
}

// Every member of the stage's api list, called from a script with its result checked.
TEST_F(StageScriptTest, EveryListedStageMemberIsCalled) {
    auto tex = std::make_shared<Engine::Texture2D>(256, 128);
    auto r = Call("Zelk.Tarvo.StageTest.ApiScripts", "Everything", {IL::Host(tex, "Engine.Texture2D")});
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), "ok");
    size_t lines = 0;
    auto uncalled = IL::BindingHits::Uncalled(VANTOR_API_MAP, {"stage"}, &lines);
    // Guards the check below: an empty or unread list would have no uncalled members and pass
    // without testing anything.
    EXPECT_GT(lines, 100u);
    std::string all;
    for (auto& u : uncalled) all += "\n  " + u;
    EXPECT_TRUE(uncalled.empty()) << uncalled.size() << " bound members no script called:" << all;
}
