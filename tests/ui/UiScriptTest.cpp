#include <gtest/gtest.h>

#include "UiScriptEnv.h"
#include "core/ObjectBus.h"
#include "platform/PirelUI.h"
#include "script/BindingHits.h"
#include "script/HostObjects.h"
#include "support/EngineFixture.h"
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
        VantorTest::UiScripts();
    }
    void TearDown() override {
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        Pirel::UIRoot::Reset();
        EngineFixture::TearDown();
    }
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
    auto uim = std::static_pointer_cast<UIManager>(std::get<IL::HostValue>(made).ptr);
    std::vector<std::string> msgs;
    for (const char* m : {UIManager::Msg_OpenDialog, UIManager::Msg_CloseDialog})
        uim->AddListener(m, [&msgs, m](const Vantor::Msg::MsgDataPtr& d) {
            msgs.push_back(std::string(m).substr(0, 4) + " " + d->GetString("name"));
        });
    Frames(3);
    Call("CloseShop");
    Frames(2);
    EXPECT_EQ(msgs, (std::vector<std::string>{"Open ShopDialog", "Open BagDialog", "Clos ShopDialog"}));
    auto report = Call("Report", {std::string("key,en,zh\nlang,English,Chinese\nhello,Hello,Nihao\n")});
    ASSERT_TRUE(std::holds_alternative<std::string>(report));
    EXPECT_EQ(std::get<std::string>(report),
              "queued 2|create ShopDialog|create BagDialog|destroy shop|listed 1 True True False True 2|Nihao");
}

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
    run("OpenDialogs", {IL::Host(layer, "Pirel.UIComponent")});
    Frames(3);
    auto r = run("Everything", {IL::Host(layer, "Pirel.UIComponent"),
                                std::string("key,en,zh\nlang,English,Chinese\nhello,Hello,Nihao\ncount,{0} items,{0} ge\n")});
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), "ok");
    size_t lines = 0;
    auto uncalled = IL::BindingHits::Uncalled(VANTOR_API_MAP, {"ui"}, &lines);
    EXPECT_GT(lines, 30u);
    std::string all;
    for (auto& u : uncalled) all += "\n  " + u;
    EXPECT_TRUE(uncalled.empty()) << uncalled.size() << " bound members no script called:" << all;
}
