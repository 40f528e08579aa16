#include <gtest/gtest.h>

#include <any>

#include "core/ObjectBus.h"
#include "platform/PirelUI.h"
#include "support/EngineFixture.h"
#include "ui/UIManager.h"

using namespace Vantor::Kandu::UI;
using Pirel::UIComponent;

namespace {

std::vector<std::string>* events = nullptr;

struct RecDialog : IDialog {
    void OnCreate(const std::shared_ptr<UIComponent>& root) override {
        if (events) events->push_back("create " + root->name().substr(0, root->name().find('.')));
        if (failCreate) throw std::runtime_error("create failed");
    }
    void OnDestroy() override {
        if (events) events->push_back("destroy " + DialogRef::Of(std::shared_ptr<IDialog>(this, [](IDialog*) {})).TypeName());
    }
    bool failCreate = false;
};
struct DlgA : RecDialog {};
struct DlgB : RecDialog {};
struct DlgC : RecDialog {};
struct DlgSlow : RecDialog {};
struct DlgMissing : RecDialog {};

// Views: DlgSlow opens and closes through 0.05 s transitions (3 frames of 1/60 s).
const char* kPackage = R"({"name":"Game","components":[
  {"name":"Bg","width":1080,"height":1920,"children":[{"name":"bg"}]},
  {"name":"DlgA"},{"name":"DlgB"},{"name":"DlgC"},
  {"name":"DlgSlow","transitions":[{"name":"open","duration":0.05},{"name":"close","duration":0.05}]},
  {"name":"Picture","kind":"image"}]})";

class UIManagerTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        Pirel::UIRoot::Reset();
        StartCore(false);
        ASSERT_TRUE(Pirel::UIPackage::AddPackageFromText(kPackage));
        parent = UIComponent::Create("layer");
        uim = std::make_shared<UIManager>(parent, "Game", "Bg", UIRect{0, 0, 1080, 1920});
        events = &ev;
        uim->AddListener(UIManager::Msg_OpenDialog, [this](const Vantor::Msg::MsgDataPtr& m) {
            ev.push_back("msg open " + m->GetString("name"));
        });
        uim->AddListener(UIManager::Msg_CloseDialog, [this](const Vantor::Msg::MsgDataPtr& m) {
            ev.push_back("msg close " + m->GetString("name"));
        });
    }
    void TearDown() override {
        events = nullptr;
        uim.reset();
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        Pirel::UIRoot::Reset();
        EngineFixture::TearDown();
    }
    template <class T>
    std::shared_ptr<T> Open(bool needBg = true, bool fixed = false, DialogRef parentDlg = {}) {
        auto d = std::make_shared<T>();
        uim->Open(DialogRef::Of(d), needBg, fixed, parentDlg);
        return d;
    }
    // "A+ B-": the listed dialogs bottom to top, + visible, - hidden; then the
    // background's place among Root's children ("bg@1").
    std::string Screen() {
        std::string s;
        for (auto& d : uim->Dialogs()) s += d->TypeName() + (d->IsShow() ? "+ " : "- ");
        auto bg = uim->BgImg();
        s += bg->visible() ? "bg@" + std::to_string(uim->Root()->GetChildIndex(bg)) : "nobg";
        return s;
    }
    std::shared_ptr<UIComponent> parent;
    std::shared_ptr<UIManager> uim;
    std::vector<std::string> ev;
};

}  // namespace

TEST_F(UIManagerTest, OneCommandStartsPerFrameAndWaitsForTheOpenTransition) {
    ASSERT_TRUE(uim->Root());
    EXPECT_EQ(uim->Root()->parent(), parent);
    EXPECT_FALSE(uim->BgImg()->visible());
    Open<DlgSlow>();
    Open<DlgA>();
    Open<DlgA>();  // same type queued: ignored
    EXPECT_EQ(uim->CmdQueueCount(), 2);
    EXPECT_TRUE(uim->Dialogs().empty());

    Frames(1);  // the slow dialog starts: listed, shown, not touchable yet
    ASSERT_EQ(uim->Dialogs().size(), 1u);
    auto slow = uim->Dialogs()[0];
    EXPECT_TRUE(slow->IsShow());
    EXPECT_FALSE(slow->View->touchable());
    EXPECT_EQ(slow->View->name().rfind("DlgSlow.", 0), 0u);
    EXPECT_EQ(slow->View->pivotX(), 0.5f);
    EXPECT_TRUE(slow->View->pivotAsAnchor());
    EXPECT_EQ(slow->View->x(), 540);
    EXPECT_EQ(slow->View->y(), 960);
    EXPECT_EQ(ev, (std::vector<std::string>{"create DlgSlow"}));
    Frames(1);
    EXPECT_EQ(uim->Dialogs().size(), 1u);  // DlgA waits for the transition
    Frames(4);
    EXPECT_TRUE(slow->View->touchable());
    ASSERT_EQ(uim->Dialogs().size(), 2u);
    EXPECT_TRUE(uim->Dialogs()[1]->View->touchable());  // no transition: at once
    EXPECT_FALSE(slow->IsShow());                        // hidden by the newer dialog
    EXPECT_EQ(ev, (std::vector<std::string>{"create DlgSlow", "msg open DlgSlow", "create DlgA", "msg open DlgA"}));
    EXPECT_EQ(Screen(), "DlgSlow- DlgA+ bg@1");
    EXPECT_TRUE(uim->IsOpenType("DlgA"));
    Frames(1);
    EXPECT_FALSE(Vantor::Kandu::Core::ObjectBus::Exist(std::static_pointer_cast<Vantor::Kandu::Core::IOnFrame>(uim)));
}

TEST_F(UIManagerTest, VisibilityAndBackgroundFollowFixedNeedBgAndParents) {
    auto a = Open<DlgA>(true, true);  // fixed
    Frames(2);
    EXPECT_EQ(Screen(), "DlgA+ bg@0");
    Open<DlgB>(false);  // no background: it hides the background, the fixed dialog stays
    Frames(2);
    EXPECT_EQ(Screen(), "DlgA+ DlgB+ nobg");
    Open<DlgC>(true, false, DialogRef::Of(a));  // a child of A: A shown again below it
    Frames(2);
    EXPECT_EQ(Screen(), "DlgA+ DlgB- DlgC+ bg@2");
    uim->CloseType("DlgC");
    Frames(2);
    EXPECT_EQ(Screen(), "DlgA+ DlgB+ nobg");  // the new top shows, with its own background rule
    uim->CloseType("DlgB");
    Frames(2);
    EXPECT_EQ(Screen(), "DlgA+ bg@0");
    uim->CloseType("DlgA");
    Frames(2);
    EXPECT_EQ(Screen(), "bg@0");  // the last close leaves the background as it was
    EXPECT_EQ(ev.back(), "msg close DlgA");
}

TEST_F(UIManagerTest, ClosesFindTheirRecord) {
    auto a = Open<DlgA>();
    auto b = Open<DlgB>();
    auto slow = Open<DlgSlow>();
    Frames(10);
    ASSERT_EQ(uim->Dialogs().size(), 3u);
    EXPECT_TRUE(uim->IsOpen(DialogRef::Of(b)));
    EXPECT_TRUE(uim->Find(DialogRef::Of(std::static_pointer_cast<IDialog>(b))).Same(DialogRef::Of(b)));
    EXPECT_FALSE(uim->IsOpen(DialogRef::Of(std::make_shared<DlgB>())));  // another object of the type

    ev.clear();
    uim->Close(DialogRef::Of(b));
    Frames(2);
    EXPECT_EQ(Screen(), "DlgA- DlgSlow+ bg@1");
    EXPECT_EQ(ev, (std::vector<std::string>{"destroy DlgB", "msg close DlgB"}));

    ev.clear();
    uim->CloseType("DlgSlow");  // a close transition holds the queue
    uim->CloseType("DlgNone");
    Frames(1);
    EXPECT_EQ(Screen(), "DlgA+ bg@0");
    EXPECT_EQ(ev, (std::vector<std::string>{"destroy DlgSlow"}));
    Frames(4);
    EXPECT_EQ(ev, (std::vector<std::string>{"destroy DlgSlow", "msg close DlgSlow"}));
    EXPECT_EQ(uim->CmdQueueCount(), 0);

    // A view disposed elsewhere: the hook still runs and the dialog below shows again,
    // but no message is sent about a view that is already gone.
    auto c = Open<DlgC>();
    Frames(2);
    EXPECT_EQ(Screen(), "DlgA- DlgC+ bg@1");
    ev.clear();
    uim->Dialogs().back()->View->Dispose();
    uim->Close(DialogRef::Of(c));
    Frames(2);
    EXPECT_EQ(ev, (std::vector<std::string>{"destroy DlgC"}));
    EXPECT_EQ(Screen(), "DlgA+ bg@0");
}

TEST_F(UIManagerTest, CloseAllKeepsFixedDialogsAndTheirBackground) {
    for (bool keepFixed : {true, false}) {
        SCOPED_TRACE(keepFixed);
        Open<DlgA>(true, true);
        Open<DlgB>(false, true);
        Open<DlgC>();
        Frames(4);
        ev.clear();
        uim->CloseAll(keepFixed);
        if (keepFixed) {
            EXPECT_EQ(Screen(), "DlgA+ DlgB+ bg@2");  // the background stays where it was
            EXPECT_EQ(ev, (std::vector<std::string>{"destroy DlgC", "msg close DlgC"}));
            uim->CloseAll(false);
        }
        EXPECT_EQ(Screen(), "nobg");
        EXPECT_EQ(uim->Root()->numChildren(), 1);  // only the background is left
    }
}

TEST_F(UIManagerTest, AFailedOpenLeavesTheScreenAsItWas) {
    Open<DlgA>();
    Frames(2);
    Open<DlgMissing>();
    Frames(2);
    EXPECT_TRUE(log.Contains("Cannot find UI View : Game DlgMissing"));
    EXPECT_EQ(Screen(), "DlgA+ bg@0");

    // A hook that throws: its view goes, what was open shows again, and the manager
    // carries on with the next command once it is scheduled again.
    auto b = std::make_shared<DlgB>();
    b->failCreate = true;
    uim->Open(DialogRef::Of(b));
    Frames(2);
    EXPECT_EQ(Screen(), "DlgA+ bg@0");
    EXPECT_EQ(uim->Root()->numChildren(), 2);
    Open<DlgC>();
    Frames(2);
    EXPECT_EQ(Screen(), "DlgA- DlgC+ bg@1");

    // A parent closed meanwhile is not shown again through its child.
    uim->CloseAll(false);
    Frames(1);
    auto child = std::make_shared<DlgB>();
    Open<DlgA>();
    Frames(2);
    auto pa = uim->Dialogs()[0];
    uim->Open(DialogRef::Of(child), true, false, pa->Dialog());
    Frames(2);
    EXPECT_TRUE(pa->View->visible());  // shown again below its child
    pa->View->Dispose();
    pa->View->setVisible(false);
    uim->Dialogs().back()->Show(*uim);
    EXPECT_FALSE(pa->View->visible());  // a disposed parent is left alone
}

TEST_F(UIManagerTest, ViewsComeFromTheFirstPackageHoldingAComponent) {
    ASSERT_TRUE(Pirel::UIPackage::AddPackageFromText(R"({"name":"Extra","components":[{"name":"DlgMissing"},{"name":"Picture"}]})"));
    UIManager two(parent, std::vector<std::string>{"Game", "Extra"}, "Bg", UIRect{0, 0, 10, 10});
    EXPECT_TRUE(two.CreateUI("DlgMissing"));
    EXPECT_TRUE(two.CreateUI("Picture"));  // "Game" holds it as an image: "Extra" answers
    EXPECT_FALSE(uim->CreateUI("Picture"));
    UIManager none(parent, "Game", "NoSuchBg", UIRect{});
    EXPECT_FALSE(none.Root());
    EXPECT_TRUE(log.Contains("Cannot create background ui : NoSuchBg"));
}
