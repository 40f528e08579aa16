/*
 * Exercises the UI library without a screen: packages written as JSON text are turned into
 * component trees, whose child order, scaling, transitions and widgets are then checked. The root,
 * the package loader and the screen source are static state, so the fixture resets the player and
 * the root around each test, and a test that installs a loader or a screen source removes it at
 * its end. Time passes only through the player's ticks, and user input is played by direct calls
 * on the widgets.
 */
#include <gtest/gtest.h>

#include "engine/Player.h"
#include "platform/PirelUI.h"

using namespace Pirel;

namespace {
// Package and component share one name, so CreateObject is given it twice. The 0.25 s of "open" is
// what the ticks of the transition test are measured against.
const char* kPackage = R"({"name":"StartupUI","components":[
  {"name":"StartupUI","width":1080,"height":1920,
   "children":[{"type":"loader","name":"bg"},{"type":"loader","name":"logo"},{"type":"text","name":"txtMsg","text":"hi"}],
   "transitions":[{"name":"open","duration":0.25}]}]})";

class PirelUITest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Player::Reset(); UIRoot::Reset(); }
    void TearDown() override { UIRoot::Reset(); Engine::Player::Reset(); }
};
}  // namespace

TEST_F(PirelUITest, PackagesCreateComponentsByName) {
    ASSERT_TRUE(UIPackage::AddPackageFromText(kPackage));
    auto ui = UIPackage::CreateObject("StartupUI", "StartupUI");
    ASSERT_TRUE(ui);
    EXPECT_EQ(ui->numChildren(), 3);
    // The cast succeeds only if the "type" in the JSON chose the class of the child.
    EXPECT_TRUE(std::dynamic_pointer_cast<UILoader>(ui->GetChild("bg")));
    EXPECT_EQ(std::dynamic_pointer_cast<UITextField>(ui->GetChild("txtMsg"))->text(), "hi");
    EXPECT_FALSE(UIPackage::CreateObject("StartupUI", "Missing"));
    EXPECT_FALSE(UIPackage::CreateObject("Nope", "StartupUI"));
    EXPECT_FALSE(UIPackage::AddPackageFromText("not json"));
    // The loader maps a package path to its text; nullopt means there is none, and AddPackage then
    // returns false.
    UIPackage::SetLoader([](const std::string& p) -> std::optional<std::string> {
        if (p == "UI/StartupUI") return std::string(kPackage);
        return std::nullopt;
    });
    EXPECT_TRUE(UIPackage::AddPackage("UI/StartupUI"));
    EXPECT_FALSE(UIPackage::AddPackage("UI/Other"));
    UIPackage::SetLoader(nullptr);
}

// A package from a bundle is outside data: one nested past any real description (its
// component would be copied level by level) is refused like one that is no JSON.
TEST_F(PirelUITest, APackageNestedTooDeepIsRefused) {
    // The brackets are balanced and the outer object is closed, so the depth is the only reason to
    // refuse it. Nothing of a refused package may stay registered, which the lookup of "c" checks.
    const std::string deep = R"({"name":"Deep","components":[{"name":"c","children":)" + std::string(100000, '[') +
                             std::string(100000, ']') + "}]}";
    EXPECT_FALSE(UIPackage::AddPackageFromText(deep));
    EXPECT_FALSE(UIPackage::CreateObject("Deep", "c"));
}

// The order goes from a, b to c, a, b after the insert at 0. Index 99 is past the end and is
// clamped to the last place, giving a, b, c. Disposing b also takes it out of its parent, leaving
// two children.
TEST_F(PirelUITest, ChildOrderAndDisposal) {
    auto parent = UIComponent::Create("p");
    auto a = UIComponent::Create("a"), b = UIComponent::Create("b"), c = UIComponent::Create("c");
    parent->AddChild(a);
    parent->AddChild(b);
    parent->AddChildAt(c, 0);
    EXPECT_EQ(parent->GetChildIndex(c), 0);
    parent->SetChildIndex(c, 99);
    EXPECT_EQ(parent->GetChildAt(2), c);
    b->Dispose();
    EXPECT_TRUE(b->isDisposed());
    EXPECT_EQ(parent->numChildren(), 2);
    EXPECT_FALSE(b->parent());
}

TEST_F(PirelUITest, RootScaleFollowsTheMatchRule) {
    // MatchWidth divides the screen width by the design width, 1536 / 1080, and MatchHeight the
    // heights, 1080 / 1920 = 0.5625. For 540 x 960 both ratios are 0.5, so any mix of them gives
    // 0.5. The root's width is the screen's divided by the scale: 1536 becomes 1080 again.
    struct Case { float w, h; ScreenMatchMode mode; float scale; };
    const Case cases[] = {{1536, 2048, ScreenMatchMode::MatchWidth, 1536.f / 1080},
                          {1920, 1080, ScreenMatchMode::MatchHeight, 1080.f / 1920},
                          {540, 960, ScreenMatchMode::MatchWidthOrHeight, 0.5f}};
    for (auto& c : cases) {
        UIRoot::SetScreenSource([&] { return Engine::Vector2(c.w, c.h); });
        UIRoot::SetContentScaleFactor(1080, 1920, c.mode);
        EXPECT_FLOAT_EQ(UIRoot::contentScaleFactor(), c.scale);
        EXPECT_FLOAT_EQ(UIRoot::inst()->width(), c.w / c.scale);
    }
    // The source refers to an element of cases, so it has to go before that array does.
    UIRoot::SetScreenSource(nullptr);
}

// After 0.1 s the 0.25 s transition is still running; 0.2 s more brings it to 0.3 s and the
// callback runs once. The second play is cut off by Dispose, so even a full second adds no call.
TEST_F(PirelUITest, TransitionsCompleteOnFramesAndDieSilentlyOnDispose) {
    UIPackage::AddPackageFromText(kPackage);
    auto ui = UIPackage::CreateObject("StartupUI", "StartupUI");
    UIRoot::inst()->AddChild(ui);
    int done = 0;
    ui->GetTransition("open")->Play([&] { ++done; });
    Engine::Player::Tick(0.1);
    EXPECT_EQ(done, 0);
    Engine::Player::Tick(0.2);
    EXPECT_EQ(done, 1);
    ui->GetTransition("open")->Play([&] { ++done; });
    ui->Dispose();
    Engine::Player::Tick(1.0);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(ui->GetTransition("close"));
}

namespace {
// Panel holds one widget of each kind under test. Row is the list's item and extends a button,
// which is why the list code below may cast its items to UIButton.
const char* kWidgets = R"({"name":"W","components":[
  {"name":"Panel","children":[
    {"type":"button","name":"ok","title":"OK","children":[{"type":"text","name":"title"}]},
    {"type":"button","name":"chk","mode":"check"},
    {"type":"combo","name":"cb","items":["a","b","c"]},
    {"type":"input","name":"num","restrict":"[0-9]"},
    {"type":"list","name":"lst","item":"Row"}]},
  {"name":"Row","extension":"button","children":[{"type":"text","name":"title"}]}]})";
}  // namespace

// The widgets the tools' dialogs are made of: what a user's click, choice or typing does,
// and what is refused (hidden or disposed widgets, characters outside a restriction).
TEST_F(PirelUITest, WidgetsAnswerClicksChoicesAndTyping) {
    ASSERT_TRUE(UIPackage::AddPackageFromText(kWidgets));
    auto p = UIPackage::CreateObject("W", "Panel");
    ASSERT_TRUE(p);
    auto ok = std::dynamic_pointer_cast<UIButton>(p->GetChild("ok"));
    auto chk = std::dynamic_pointer_cast<UIButton>(p->GetChild("chk"));
    auto cb = std::dynamic_pointer_cast<UIComboBox>(p->GetChild("cb"));
    auto num = std::dynamic_pointer_cast<UITextInput>(p->GetChild("num"));
    auto lst = std::dynamic_pointer_cast<UIList>(p->GetChild("lst"));
    ASSERT_TRUE(ok && chk && cb && num && lst);
    EXPECT_EQ(ok->title(), "OK");

    int clicks = 0, changes = 0;
    // Add returns the token that Remove needs. Of the three clicks only the first counts: the
    // second finds the button hidden, the third finds no handler.
    int token = ok->onClick().Add([&] { ++clicks; });
    ok->Click();
    ok->setVisible(false);
    ok->Click();  // hidden: ignored
    ok->setVisible(true);
    ok->onClick().Remove(token);
    ok->Click();
    EXPECT_EQ(clicks, 1);

    chk->onChanged().Add([&] { ++changes; });
    // In check mode each click flips the selection and reports a change, so two clicks end
    // unselected with two changes.
    chk->Click();
    EXPECT_TRUE(chk->selected());
    chk->Click();
    EXPECT_FALSE(chk->selected());
    EXPECT_EQ(changes, 2);

    changes = 0;
    cb->onChanged().Add([&] { ++changes; });
    EXPECT_EQ(cb->selectedIndex(), 0);
    EXPECT_TRUE(cb->Choose(2));
    // Three items make 2 the last valid index. A refused choice keeps the selection and reports no
    // change.
    EXPECT_FALSE(cb->Choose(3));
    EXPECT_EQ(cb->selectedIndex(), 2);
    EXPECT_EQ(changes, 1);

    // Type replaces the whole text, so "6" follows "123" and not "1236". It returns true even when
    // every character is dropped, and the full-width digits are outside [0-9].
    struct Typed { const char* in; const char* kept; } typed[] = {
        {"12a3", "123"}, {"４５6", "6"}, {"", ""}, {"x", ""}};
    for (auto& t : typed) {
        EXPECT_TRUE(num->Type(t.in));
        EXPECT_EQ(num->text(), t.kept) << t.in;
    }
    num->setEditable(false);
    EXPECT_FALSE(num->Type("9"));
    EXPECT_EQ(num->text(), "");

    std::vector<std::string> clicked;
    // Called with each item's index, so the names and titles are numbered from 0.
    lst->setItemRenderer([](int i, const std::shared_ptr<UIObject>& item) {
        item->setName("r" + std::to_string(i));
        std::static_pointer_cast<UIButton>(item)->setTitle("row " + std::to_string(i));
    });
    lst->onClickItem().Add([&](const std::shared_ptr<UIObject>& item) { clicked.push_back(item->name()); });
    lst->setNumItems(3);
    lst->setNumItems(2);  // made anew
    ASSERT_EQ(lst->numItems(), 2);
    EXPECT_EQ(std::static_pointer_cast<UIButton>(lst->GetChildAt(1))->title(), "row 1");
    // With two items left, index 1 is the last; index 2 is refused and reports no click.
    EXPECT_TRUE(lst->ClickItem(1));
    EXPECT_FALSE(lst->ClickItem(2));
    EXPECT_EQ(clicked, std::vector<std::string>{"r1"});
    p->Dispose();
    // The test still holds the combo box, but disposing the panel disposed its children too, so
    // the choice is refused.
    EXPECT_FALSE(cb->Choose(0));
}
