/*
 * Checks a manager that shows UI views at world positions, sorts them by depth, ties them to
 * owners and keeps a single slot for an operation view. The test views and the owner entities
 * write into one shared list, so the tests can compare the exact order of hooks and messages.
 * Opening builds the view from the package component with the same name as the view's type.
 * Sorting and close transitions need frames to pass, while the close hooks run at once.
 */
#include <gtest/gtest.h>

#include <any>

#include "core/ObjectBus.h"
#include "lite/MsgDispatcher.h"
#include "platform/PirelUI.h"
#include "support/EngineFixture.h"
#include "ui/SceneUIManager.h"

using namespace Vantor::Kandu::SceneUI;
using Vantor::Kandu::UI::DialogRef;
using Pirel::UIComponent;

namespace {

// Points to the running test's list. It is null outside a test, and the hooks then record nothing.
std::vector<std::string>* events = nullptr;

struct View : ISceneUI {
    explicit View(std::string n = "") : tag(std::move(n)) {}
    void OnInit(const std::shared_ptr<UIComponent>& v) override {
        // A weak reference, so a test view does not keep its component alive and disposal can be
        // observed.
        view = v;
        // Written before the throw, so a failing view still leaves its "init" entry.
        if (events) events->push_back("init " + tag);
        if (failInit) throw std::runtime_error("init failed");
    }
    void OnDestroy() override {
        if (events) events->push_back("destroy " + tag);
    }
    std::string tag;
    std::weak_ptr<UIComponent> view;
    bool failInit = false;
};
struct Marker : View {
    using View::View;
};
// The second base is what puts this view into the operation slot; the other views can be open side
// by side.
struct Menu : View, ISceneOperation {
    using View::View;
};
struct Fading : View {
    using View::View;
};

// There is no component for the plain View type, which the failure test relies on. Fading has a
// close transition of 0.05 s.
const char* kPackage = R"({"name":"Scene","components":[
  {"name":"Marker","children":[{"name":"icon"}]},{"name":"Menu","children":[{"name":"button"}]},
  {"name":"Fading","transitions":[{"name":"close","duration":0.05}]}]})";

// An owner entity that records the messages it receives.
struct Owner : Vantor::Msg::MsgDispatcher {
    explicit Owner(std::string n, std::vector<std::string>& log) : name(std::move(n)) {
        for (const char* m : {SceneUIManager::Msg_OpenOperationDialog, SceneUIManager::Msg_CloseOperationDialog}) {
            AddListener(m, [this, &log, m](const Vantor::Msg::MsgDataPtr& d) {
                auto dialog = *d->Get<DialogRef>("dialog");
                // The cast is unchecked, so a dialog opened for an Owner has to be a View.
                auto* v = static_cast<View*>(dialog.sceneUI().get());
                // The first four letters keep the entries short: "Open" for opening and "Clos" for
                // closing.
                log.push_back(std::string(m).substr(0, 4) + " " + name + " " + v->tag);
            });
        }
    }
    std::string name;
};

class SceneUIManagerTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        Pirel::UIRoot::Reset();
        StartCore(false);
        ASSERT_TRUE(Pirel::UIPackage::AddPackageFromText(kPackage));
        // The counter is static and carries on between tests, so it is reset to make view names
        // start at 0.
        SceneUIManager::IDIndex = 0;
        sm = SceneUIManager::Create("SceneUI", "Scene");
        events = &ev;
        a = std::make_shared<Owner>("a", ev);
        b = std::make_shared<Owner>("b", ev);
    }
    void TearDown() override {
        // Cleared first, so hooks that run while the manager goes away write nothing.
        events = nullptr;
        sm.reset();
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        Pirel::UIRoot::Reset();
        EngineFixture::TearDown();
    }
    template <class T>
    std::shared_ptr<T> Open(float x, float y, std::string tag, OwnerRef owner = nullptr, bool closeOther = false) {
        // Returned to the caller so that a test can later find or close exactly this view.
        auto v = std::make_shared<T>(std::move(tag));
        sm->Open(Engine::Vector3(x, y, 0), 0, DialogRef::Of(v), owner, closeOther);
        return v;
    }
    // The views' tags in the container's child order, back to front.
    std::string Order() {
        std::string s;
        for (auto& c : sm->Panel()->container()->children())
            for (auto& d : sm->Dialogs())
                if (d->View == c) s += static_cast<View*>(d->Dialog.sceneUI().get())->tag;
        return s;
    }
    std::shared_ptr<SceneUIManager> sm;
    std::shared_ptr<Owner> a, b;
    std::vector<std::string> ev;
};

}  // namespace

TEST_F(SceneUIManagerTest, ViewsSortBackToFrontByWorldPosition) {
    EXPECT_EQ(sm->Panel()->container()->renderMode(), Pirel::RenderMode::WorldSpace);
    EXPECT_TRUE(Engine::IsAlive(sm->GameObject()));
    Open<Marker>(0, 2, "1");
    Open<Marker>(0, 1, "2");   // lower on screen: in front of 1
    Open<Marker>(5, 1, "3");   // same height, further right: behind 2
    Open<Marker>(0, 2, "4");   // same point as 1, newer: in front of 1
    EXPECT_EQ(Order(), "1234");  // not sorted before the next frame
    Frames(1);
    // Higher y comes first, then larger x, then the lower index. At y = 2 that gives 1 before 4,
    // and at y = 1 the view at x = 5 precedes the one at x = 0.
    EXPECT_EQ(Order(), "1432");
    // Names count up across managers.
    auto other = SceneUIManager::Create("Other", "Scene");
    other->Open(Engine::Vector3(0, 0, 0), 0, DialogRef::Of(std::make_shared<Marker>()), nullptr);
    EXPECT_EQ(sm->Dialogs()[0]->View->name(), "Marker_0");
    // The first manager used the numbers 0 to 3, so the next one is 4.
    EXPECT_EQ(other->Dialogs()[0]->View->name(), "Marker_4");
    // Many equal keys: a strict order, nothing out of place.
    for (int i = 0; i < 200; ++i) Open<Marker>(1, 1, "x");
    Frames(1);
    for (size_t i = 1; i < sm->Dialogs().size(); ++i) {
        auto& p = sm->Dialogs()[i - 1];
        auto& q = sm->Dialogs()[i];
        // Holds for each neighbouring pair, which also shows that the dialog list itself is sorted
        // and not just the children of the container.
        EXPECT_TRUE(p->Pos.y > q->Pos.y || (p->Pos.y == q->Pos.y && (p->Pos.x > q->Pos.x || (p->Pos.x == q->Pos.x && p->Index < q->Index))));
    }
}

TEST_F(SceneUIManagerTest, OperationSlotTellsItsOwners) {
    auto m1 = Open<Menu>(0, 0, "m1", a);
    EXPECT_TRUE(sm->CurrentOPDialog().Same(DialogRef::Of(m1)));
    auto m2 = Open<Menu>(0, 0, "m2", b);
    // The slot holds one view, so m1 is closed completely, and its owner told, before m2 opens. An
    // owner hears of an opening before the view's init, and of a closing after its destroy.
    EXPECT_EQ(ev, (std::vector<std::string>{"Open a m1", "init m1", "destroy m1", "Clos a m1", "Open b m2", "init m2"}));
    EXPECT_TRUE(sm->CurrentOPDialog().Same(DialogRef::Of(m2)));
    EXPECT_EQ(sm->Dialogs().size(), 1u);

    // A touch on the view keeps it; another owner cannot close it.
    ev.clear();
    // The button is a child of the view, so a touch inside the view counts as a touch on it.
    Pirel::Stage::SetTouchTarget(sm->CurrentOPView()->GetChild("button"));
    EXPECT_FALSE(sm->CloseOperationDialog());
    // The touch target is static and would keep blocking the closes below.
    Pirel::Stage::SetTouchTarget(nullptr);
    EXPECT_FALSE(sm->CloseOperationDialog(a));
    EXPECT_TRUE(sm->CloseOperationDialog(b));
    EXPECT_FALSE(sm->CurrentOPDialog());
    EXPECT_EQ(ev, (std::vector<std::string>{"destroy m2", "Clos b m2"}));

    // An operation view without an owner sends nothing; closing an operation view's
    // dialog by object clears the slot and tells the owner.
    ev.clear();
    Open<Menu>(0, 0, "free");
    auto m3 = Open<Menu>(0, 0, "m3", a);
    // Closing through the general call has to give the same result as closing the operation slot
    // directly.
    sm->Close(DialogRef::Of(m3));
    EXPECT_FALSE(sm->CurrentOPDialog());
    EXPECT_EQ(ev, (std::vector<std::string>{"init free", "destroy free", "Open a m3", "init m3", "destroy m3", "Clos a m3"}));
}

TEST_F(SceneUIManagerTest, OwnersCloseTheirViews) {
    Open<Marker>(0, 0, "a1", a);
    Open<Marker>(0, 0, "a2", a);
    Open<Marker>(0, 0, "b1", b);
    EXPECT_EQ(sm->FindWithOwner(a).size(), 2u);
    ev.clear();
    // A view that cannot be made closes nothing.
    sm->Open(Engine::Vector3(), 0, DialogRef::Of(std::make_shared<View>("none")), a, true);
    EXPECT_TRUE(log.Contains("Cannot find scene UI : View"));
    sm->Open(Engine::Vector3(), 0, DialogRef(), a, true);
    EXPECT_TRUE(log.Contains("Dialog object is null"));
    EXPECT_EQ(sm->FindWithOwner(a).size(), 2u);
    Open<Marker>(0, 0, "a3", a, true);
    // The old views go before the new one is initialised. The view owned by b is not touched.
    EXPECT_EQ(ev, (std::vector<std::string>{"destroy a1", "destroy a2", "init a3"}));
    EXPECT_EQ(sm->FindWithOwner(a).size(), 1u);

    // A menu of a's closed with its owner clears the slot too.
    auto menu = Open<Menu>(0, 0, "menu", a);
    ev.clear();
    sm->CloseWithOwner(a);
    EXPECT_FALSE(sm->CurrentOPDialog());
    // The owner gets a message for the menu but none for the plain marker.
    EXPECT_EQ(ev, (std::vector<std::string>{"destroy a3", "destroy menu", "Clos a menu"}));
}

TEST_F(SceneUIManagerTest, CloseAllRunsEveryHookAndFadesViewsOut) {
    auto fading = Open<Fading>(0, 0, "f");
    Open<Marker>(0, 0, "x")->failInit = false;
    auto bad = std::make_shared<Marker>("bad");
    bad->failInit = true;
    // The exception from the hook is caught and logged, and the view stays open. That is why
    // "destroy bad" appears in the list below.
    sm->Open(Engine::Vector3(), 0, DialogRef::Of(bad), nullptr);
    EXPECT_TRUE(log.Contains("Execute ISceneUI.OnInit() error"));
    Open<Menu>(0, 0, "m", b);
    // A strong reference taken before closing, so the component can still be asked about its state
    // afterwards.
    auto fadingView = fading->view.lock();
    ev.clear();
    sm->CloseAll();
    // The dialog list is empty at once, although one view is still fading on screen.
    EXPECT_TRUE(sm->Dialogs().empty());
    EXPECT_EQ(ev, (std::vector<std::string>{"destroy f", "destroy x", "destroy bad", "destroy m", "Clos b m"}));
    ASSERT_TRUE(fadingView);
    EXPECT_FALSE(fadingView->isDisposed());  // its close transition runs first
    Frames(5);
    EXPECT_TRUE(fadingView->isDisposed());
    // Once the transition has run, no child is left behind in the container.
    EXPECT_EQ(sm->Panel()->container()->numChildren(), 0);
}
