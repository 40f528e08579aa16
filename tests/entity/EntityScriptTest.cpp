// Entities from C#: a script component beside host ones, tags, a tween driven by the
// frames, and the end of it all (tests/entity/scripts/*.cs).
#include <gtest/gtest.h>

#include "EntityBindingsGen.h"
#include "EntityFixture.h"
#include "script/BindingHits.h"
#include "script/ScrivoEnv.h"
#include "support/LogCapture.h"
#include "support/ScriptAssembly.h"

namespace IL = Vantor::Kandu::IL;
using Vantor::Kandu::Entity::GameEntity;
using Vantor::Kandu::Entity::Com::GameObjectCom;

namespace {

IL::ScrivoEnv& Scripts() {
    static std::shared_ptr<IL::ScrivoEnv> env = [] {
        auto e = IL::ScrivoEnv::New();
        IL::Bind::RegisterEntityBindings();
        EXPECT_TRUE(VantorTest::LoadTestScripts(*e, VANTOR_TEST_SCRIPTS));
        return e;
    }();
    return *env;
}

class EntityScriptTest : public VantorTest::EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        StartCore(false);
        Scripts();
    }
    static std::string Call(const char* cls, const char* method) {
        std::vector<IL::ScriptValue> args;
        auto r = Scripts().ExecuteStaticMethod(std::string("Zelk.Tarvo.EntityTest.") + cls, method, &args);
        auto* s = std::get_if<std::string>(&r);
        return s ? *s : std::string("<no text>");
    }
};

}  // namespace

TEST_F(EntityScriptTest, AScriptBuildsTagsMovesAndDestroysAnEntity) {
    EXPECT_EQ(Call("EntityScripts", "Build"),
              "Vantor.Kandu.Entity.GameEntity(hero,BrainCom,LegsCom,GameObjectCom,HeightCom)|True True True|"
              "hero height_root hero|unit,player|1");
    // The host sees what the script built.
    auto hero = GameEntity::Get("hero");
    ASSERT_TRUE(hero);
    auto body = hero->GetCom<GameObjectCom>();
    ASSERT_TRUE(body && body->GO());
    EXPECT_EQ(hero->MainCom().ClassName(), "BrainCom");

    // The tween moves the body frame by frame from the first frame on: (0, 0) to (10, 4)
    // over one second (60 frames), z kept.
    Call("EntityScripts", "Move");
    struct Row {
        int frames;
        float x, y;
    };
    for (Row r : {Row{1, 0.1667f, 0.0667f}, Row{14, 2.5f, 1.0f}, Row{30, 7.5f, 3.0f}, Row{14, 9.8333f, 3.9333f}}) {
        Frames(r.frames, 1.0 / 60);
        auto p = body->Pos();
        EXPECT_NEAR(p.x, r.x, 0.001f) << "after " << r.frames;
        EXPECT_NEAR(p.y, r.y, 0.001f);
        EXPECT_FLOAT_EQ(p.z, 5.0f);
    }
    Frames(2, 1.0 / 60);
    EXPECT_EQ(Call("EntityScripts", "Where"), "(10.00, 4.00, 5.00)");

    VantorTest::LogCapture logs;
    EXPECT_EQ(Call("EntityScripts", "Destroy"),
              "init hero main=True;legs hero;arrived (10.00, 4.00);destroy hero destroyed=True|"
              "True True True unit,player 0 <Destroyed>");
    // The failing OnDestroy of the second script component is logged; the host ones still ended.
    std::string errors;
    for (auto& r : logs.Records())
        if (r.type == Vantor::Sys::LogType::Error) errors += r.msg + " / " + r.exMessage + "\n";
    EXPECT_NE(errors.find("legs fail to end"), std::string::npos) << errors;
    EXPECT_FALSE(body->GO());
}

// The proxy turns the engine object's life into entity messages, in order (a destroyed
// object is disabled first), and its destruction ends the entity; nothing follows later.
TEST_F(EntityScriptTest, AnEngineObjectsLifeReachesItsEntity) {
    EXPECT_EQ(Call("EntityScripts", "ProxyStart"), "OnEnable,OnStrt,OnDisable,OnEnable,OnDisable,OnDestroy|True True");
    Frames(1);
    EXPECT_EQ(Call("EntityScripts", "ProxyEnd"), "OnEnable,OnStrt,OnDisable,OnEnable,OnDisable,OnDestroy|True");
    EXPECT_FALSE(GameEntity::Get("proxied"));
}

// Every member of the entity layer's api list, called from a script with its result checked.
TEST_F(EntityScriptTest, EveryListedEntityMemberIsCalled) {
    EXPECT_EQ(Call("ApiScripts", "Everything"), "ok");
    Call("EntityScripts", "ProxyStart");
    size_t lines = 0;
    auto uncalled = IL::BindingHits::Uncalled(VANTOR_API_MAP, {"entity"}, &lines);
    EXPECT_GT(lines, 50u);
    std::string all;
    for (auto& u : uncalled) all += "\n  " + u;
    EXPECT_TRUE(uncalled.empty()) << uncalled.size() << " bound members no script called:" << all;
}
