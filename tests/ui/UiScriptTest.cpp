/*
 * Drives the UI layer from scripts: a test wraps engine objects as host values, passes them to a
 * static script method, lets frames pass and checks the C++ objects and what the script returns.
 * The tests share one script environment, while the fixture resets the object bus and the UI root
 * around each of them. Scripts keep state between calls, so a starting call comes before the one
 * that reports or stops. The longer scenarios are free functions because the last test runs them
 * again before it looks for bound members no script called.
 */
#include <gtest/gtest.h>

#include "UiScriptEnv.h"
#include "core/ObjectBus.h"
#include "platform/PirelUI.h"
#include "script/BindingHits.h"
#include "script/HostObjects.h"
#include "support/EngineFixture.h"
#include "engine/Assets.h"
#include "engine/Player.h"
#include "engine/SpriteRenderer.h"
#include "engine/Material.h"
#include "ui/RichText.h"
#include "ui/UIManager.h"

namespace IL = Vantor::Kandu::IL;
using Vantor::Kandu::UI::UIManager;

namespace {

class UiScriptTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        Pirel::UIRoot::Reset();
        StartCore(false);
        // Called for its effect: the first call registers the bindings and loads the scripts,
        // later ones return the same environment, so it is not renewed between tests.
        VantorTest::UiScripts();
    }
    void TearDown() override {
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        Pirel::UIRoot::Reset();
        EngineFixture::TearDown();
    }
    // args is taken by value so that its address can be passed on; a call without arguments hands
    // over an empty list, not null.
    static IL::ScriptValue Call(const char* method, std::vector<IL::ScriptValue> args = {}) {
        return VantorTest::UiScripts().ExecuteStaticMethod("Zelk.Tarvo.UiTest.DialogScripts", method, &args);
    }
};

}  // namespace

// A script opens two dialogs, closes one by its type and looks a text up.
TEST_F(UiScriptTest, ScriptsOpenAndCloseDialogs) {
    ASSERT_TRUE(Pirel::UIPackage::AddPackageFromText(
        R"({"name":"Game","components":[{"name":"Bg","children":[{"name":"bg"}]},{"name":"ShopDialog"},{"name":"BagDialog"}]})"));
    auto layer = Pirel::UIComponent::Create("dialog_layer");
    auto made = Call("Start", {IL::Host(layer, "Pirel.UIComponent")});
    ASSERT_TRUE(std::holds_alternative<IL::HostValue>(made));
    // The cast is unchecked, so Start must return a UIManager; the assert above only shows that
    // some host object came back.
    auto uim = std::static_pointer_cast<UIManager>(std::get<IL::HostValue>(made).ptr);
    std::vector<std::string> msgs;
    // Start has only queued its two opens and no frame has run, so listeners added here still hear
    // both.
    for (const char* m : {UIManager::Msg_OpenDialog, UIManager::Msg_CloseDialog})
        uim->AddListener(m, [&msgs, m](const Vantor::Msg::MsgDataPtr& d) {
            msgs.push_back(std::string(m).substr(0, 4) + " " + d->GetString("name"));
        });
    // One command starts per frame, so three frames cover the two queued opens with one to spare.
    Frames(3);
    Call("CloseShop");
    Frames(2);
    EXPECT_EQ(msgs, (std::vector<std::string>{"Open ShopDialog", "Open BagDialog", "Clos ShopDialog"}));
    auto report = Call("Report", {std::string("key,en,zh\nlang,English,Chinese\nhello,Hello,Nihao\n")});
    ASSERT_TRUE(std::holds_alternative<std::string>(report));
    // "queued 2" dates from before the first frame, "listed 1" is the bag dialog left after the
    // shop closed, and "Nihao" is the zh column of the hello row.
    EXPECT_EQ(std::get<std::string>(report),
              "queued 2|create ShopDialog|create BagDialog|destroy shop|listed 1 True True False True 2|Nihao");
}

namespace {
std::shared_ptr<Engine::Sprite> SmileSprite() {
    return std::make_shared<Engine::Sprite>(std::make_shared<Engine::Texture2D>(40, 32), Engine::Rect(0, 0, 40, 32),
                                            Engine::Vector2(0.5f, 0.5f), 100.0f);
}
// A script builds a chat line with a link and an emoticon; a click on the link reaches its handler.
void RunRichTextScript(UiScriptTest* fixture) {
    namespace RT = Vantor::Kandu::UI::RichText;
    auto run = [](const char* method, std::vector<IL::ScriptValue> args) {
        return VantorTest::UiScripts().ExecuteStaticMethod("Zelk.Tarvo.UiTest.RichTextScripts", method, &args);
    };
    auto go = Engine::GameObject::Create("chat");
    auto smile = SmileSprite();
    auto made = run("Build", {IL::Host(go, "Engine.GameObject"), IL::Host(smile, "Engine.Sprite")});
    ASSERT_TRUE(std::holds_alternative<IL::HostValue>(made));
    // go was created without this component, so finding it shows that Build worked on this very
    // object and not on a copy.
    auto com = go->GetComponent<RT::RichTextCom>();
    ASSERT_TRUE(com);
    com->rectTransform()->setSize(Engine::Vector2(400, 100));
    com->Rebuild();
    ASSERT_EQ(com->Elements().size(), 2u);
    auto link = std::dynamic_pointer_cast<RT::LinkElement>(com->Elements()[0]);
    ASSERT_TRUE(link);
    ASSERT_FALSE(link->Boxes().empty());
    (void)fixture;
    Engine::Player::RunFrames(2, 0.01);  // the overlays are placed
    const auto& b = link->Boxes()[0];
    Engine::PointerEventData click;
    // The middle of the link's first box: x 10 and width 20 would give 20.
    click.position = Engine::Vector2(b.x + b.width / 2, b.y + b.height / 2);
    com->OnPointerClick(click);
    auto heard = run("Heard", {IL::Host(com, "Vantor.Kandu.UI.RichText.RichTextCom")});
    ASSERT_TRUE(std::holds_alternative<std::string>(heard));
    EXPECT_EQ(std::get<std::string>(heard), "chat:shop:2|chat 20 43");
    auto width = run("SpriteWidth", {IL::Host(smile, "Engine.Sprite")});
    // std::get throws when the script returns another type, so the result has to be an int32_t as
    // well as equal to the sprite's 40 pixel width.
    EXPECT_EQ(std::get<int32_t>(width), 40);
}

// A script flashes a sprite and plays frame animations on UI images; it hears their ends.
void RunEffectScript(UiScriptTest*) {
    auto run = [](const char* method, std::vector<IL::ScriptValue> args) {
        return VantorTest::UiScripts().ExecuteStaticMethod("Zelk.Tarvo.UiTest.EffectScripts", method, &args);
    };
    auto gem = Engine::GameObject::Create("gem");
    auto sr = gem->AddComponent<Engine::SpriteRenderer>();
    // Black to start with: red measured later can come only from the flash, and after Stop exactly
    // this colour has to be back.
    sr->setColor(Engine::Color(0, 0, 0, 1));
    auto icon = Engine::GameObject::Create("icon");
    auto img = icon->AddComponent<Engine::Image>();
    auto raw = Engine::GameObject::Create("raw");
    auto rawImg = raw->AddComponent<Engine::RawImage>();
    auto tex = std::make_shared<Engine::Texture2D>(8, 8);
    auto frames = SmileSprite();
    auto started = run("Start", {IL::Host(gem, "Engine.GameObject"), IL::Host(icon, "Engine.GameObject"),
                                 IL::Host(frames, "Engine.Sprite"), IL::Host(raw, "Engine.GameObject"),
                                 IL::Host(tex, "Engine.Texture2D")});
    ASSERT_TRUE(std::holds_alternative<std::string>(started));
    EXPECT_EQ(std::get<std::string>(started), "ok");
    // No frame has run since Start, so the sprite, the material value and the texture must be set
    // by the call itself.
    EXPECT_EQ(img->sprite(), frames);
    EXPECT_EQ(img->material()->GetInt("_PlayTimes"), 1);
    EXPECT_EQ(rawImg->texture(), tex);
    Engine::Player::RunFrames(125, 0.02);  // 2.5 s
    EXPECT_GT(sr->color().r, 0.1f) << "the gem flashes";
    auto done = run("Stop", {});
    EXPECT_EQ(std::get<int32_t>(done), 11);
    EXPECT_EQ(sr->color(), Engine::Color(0, 0, 0, 1));
}
}  // namespace


TEST_F(UiScriptTest, ScriptsHearTheLinksOfARichText) { RunRichTextScript(this); }

TEST_F(UiScriptTest, ScriptsFlashSpritesAndPlayFrames) { RunEffectScript(this); }

namespace {
// The engine-UI entity components and the joystick from a script, over 10 frames.
void DrevoFromScripts() {
    // A result that is not a string becomes a text no check expects, so the comparison fails with
    // a readable message where std::get would throw.
    auto run = [](const char* method, std::vector<IL::ScriptValue> args) {
        auto r = VantorTest::UiScripts().ExecuteStaticMethod("Zelk.Tarvo.UiTest.DrevoScripts", method, &args);
        auto* s = std::get_if<std::string>(&r);
        return s ? *s : std::string("<no text>");
    };
    auto smile = SmileSprite();
    EXPECT_EQ(run("Start", {IL::Host(smile, "Engine.Sprite")}), "ok");
    // Finish judges what these ten frames, about 0.17 s, did to the things Start set up.
    Engine::Player::RunFrames(10, 1.0 / 60);
    EXPECT_EQ(run("Finish", {}), "ok");
}
}  // namespace

TEST_F(UiScriptTest, ScriptsMoveEngineUiElementsAndSetUpTheJoystick) { DrevoFromScripts(); }

// Every member of the UI layer's api list, called from a script with its result checked.
TEST_F(UiScriptTest, EveryListedUiMemberIsCalled) {
    ASSERT_TRUE(Pirel::UIPackage::AddPackageFromText(
        R"({"name":"Game","components":[{"name":"Bg","children":[{"name":"bg"}]},{"name":"ShopDialog"},{"name":"BagDialog"}]})"));
    ASSERT_TRUE(Pirel::UIPackage::AddPackageFromText(
        R"({"name":"Scene","components":[{"name":"Pin","children":[{"name":"icon"}]},{"name":"PinMenu"}]})"));
    auto layer = Pirel::UIComponent::Create("api_layer");
    auto run = [&](const char* method, std::vector<IL::ScriptValue> args) {
        return VantorTest::UiScripts().ExecuteStaticMethod("Zelk.Tarvo.UiTest.ApiScripts", method, &args);
    };
    // The shared scenarios run here again, so the check at the end does not rely on other tests
    // having run them earlier in the process.
    RunRichTextScript(this);
    RunEffectScript(this);
    run("OpenDialogs", {IL::Host(layer, "Pirel.UIComponent")});
    // Opens wait in the queue until frames run, so without these Everything would meet dialogs
    // that are not open yet.
    Frames(3);
    auto r = run("Everything", {IL::Host(layer, "Pirel.UIComponent"),
                                std::string("key,en,zh\nlang,English,Chinese\nhello,Hello,Nihao\ncount,{0} items,{0} ge\n")});
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), "ok");
    DrevoFromScripts();
    size_t lines = 0;
    auto uncalled = IL::BindingHits::Uncalled(VANTOR_API_MAP, {"ui"}, &lines);
    // A map with no lines would also give an empty list of uncalled members; the count keeps that
    // from passing.
    EXPECT_GT(lines, 30u);
    std::string all;
    for (auto& u : uncalled) all += "\n  " + u;
    EXPECT_TRUE(uncalled.empty()) << uncalled.size() << " bound members no script called:" << all;
}
