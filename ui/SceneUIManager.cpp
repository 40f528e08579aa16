/*
 * Shows dialogs as views on a single panel and keeps a record of each until it is closed. Open
 * creates the view, files the record and only then calls the dialog's OnInit. The closing methods
 * all end in CloseRecord, which removes the record before it closes the view and calls OnDestroy,
 * so callbacks see a list without it. The operation slot points at one of the filed records, and
 * its owner gets one message when it closes. Sorting waits for OnFrame, which relies on Create
 * having put the manager on the object bus.
 */
#include "ui/SceneUIManager.h"

#include <algorithm>

#include "core/ObjectBus.h"
#include "engine/Camera.h"
#include "engine/Object.h"
#include "engine/Screen.h"
#include "lite/Exception.h"
#include "lite/Log.h"
#include "lite/MsgDispatcher.h"
#include "platform/PirelUI.h"

namespace Vantor::Kandu::SceneUI {

using Vantor::Sys::Log;

// Numbers the view names and is shared by all managers, so the suffixes do not repeat between
// them.
int64_t SceneUIManager::IDIndex = 0;

namespace {
// Supplies the age used as the last tie-break in Before, apart from the public IDIndex.
int64_t& RecordCounter() {
    static int64_t n = 0;
    return n;
}

// A view without an owner sends nothing.
void SendToOwner(const OwnerRef& owner, const char* msg, const DialogRef& dialog) {
    if (owner) owner->SendMsg(msg, "dialog", Vantor::Msg::MsgValue(std::any(dialog)));
}

// Back to front: higher y, then higher x, then older first. Strict: a record is never
// before itself.
bool Before(const std::shared_ptr<SceneUIInfo>& a, const std::shared_ptr<SceneUIInfo>& b) {
    // A record at y 5 goes before one at y 2, so the latter ends up in front. Pos is the anchor
    // without the height, which plays no part in the order.
    if (a->Pos.y != b->Pos.y) return a->Pos.y > b->Pos.y;
    if (a->Pos.x != b->Pos.x) return a->Pos.x > b->Pos.x;
    return a->Index < b->Index;
}
}  // namespace

// Does not schedule OnFrame; only Create does that, as the bus needs a shared pointer that does
// not exist yet during construction.
SceneUIManager::SceneUIManager(std::string name, std::string package)
    : name_(std::move(name)), package_(std::move(package)) {
    go_ = Engine::GameObject::Create(name_);
    Engine::GameObject::KeepAcrossScenes(go_);
    panel_ = go_->AddComponent<Pirel::UIPanel>();
    auto& c = panel_->container();
    c->setRenderMode(Pirel::RenderMode::WorldSpace);
    const float content = Pirel::UIRoot::contentScaleFactor();
    const Engine::Vector2 stage = Pirel::Stage::scale();
    c->setScale(Engine::Vector2(content * stage.x, content * stage.y));
}

std::shared_ptr<SceneUIManager> SceneUIManager::Create(const std::string& name, const std::string& package) {
    auto m = std::make_shared<SceneUIManager>(name, package);
    Core::ObjectBus::Add(std::static_pointer_cast<Core::IOnFrame>(m));
    return m;
}

// Returns the dialog on success and an empty reference on failure. The dialog's type name doubles
// as the component name looked up in the package.
DialogRef SceneUIManager::Open(Engine::Vector3 gpos, float height, const DialogRef& dialog, const OwnerRef& owner,
                               bool closeOther) {
    // Everything that can fail is checked before the owner's other views are closed.
    if (!dialog) {
        Log::Error("Dialog object is null");
        return {};
    }
    const std::string resName = dialog.TypeName();
    auto pkg = Pirel::UIPackage::GetByName(package_);
    if (!pkg || !pkg->HasComponent(resName)) {
        Log::Error("Cannot find scene UI : " + resName);
        return {};
    }
    // Runs before the new record is filed, so the new view is not among those closed.
    if (owner && closeOther) CloseWithOwner(owner);

    auto& container = panel_->container();
    Engine::Vector3 world(gpos.x, gpos.y + height, gpos.z);
    // Used as it is when there is no main camera.
    Engine::Vector2 screen(world.x, world.y);
    if (auto cam = Engine::Camera::main()) {
        Engine::Vector3 s = cam->WorldToScreenPoint(world);
        screen = Engine::Vector2(s.x, s.y);
    }
    // Flips y from bottom-up to top-down: on a screen 1080 high, 300 becomes 780.
    screen.y = static_cast<float>(Engine::Screen::height()) - screen.y;
    Engine::Vector2 local = container->GlobalToLocal(screen);

    auto view = Pirel::UIPackage::CreateObject(package_, resName);
    if (!view) {
        Log::Error("Cannot find scene UI : " + resName);
        return {};
    }
    view->setName(resName + "_" + std::to_string(IDIndex++));
    view->SetXY(local.x, local.y);
    view->setBatching(true);

    auto info = std::make_shared<SceneUIInfo>();
    info->Index = RecordCounter()++;
    info->Dialog = dialog;
    info->View = view;
    // Keeps the original point; the height was added only to find the screen position.
    info->Pos = gpos;
    info->Height = height;
    info->Owner = owner;
    dialogs_.push_back(info);
    container->AddChild(view);
    // Several opens before the next frame share one sort.
    needSort_ = true;

    if (dialog.IsOperation()) {
        // The previous operation view closes first, so its owner hears of the close before the new
        // owner hears of the open.
        clearOperationDialog();
        operationDialog_ = info;
        SendToOwner(info->Owner, Msg_OpenOperationDialog, info->Dialog);
    }
    if (auto t = view->GetTransition("open")) t->Play();
    // Called last, when the record is filed and the view is in the container, so OnInit may
    // already look up or close its own dialog.
    CallOnInit(dialog, view);
    return dialog;
}

void SceneUIManager::CloseView(const std::shared_ptr<Pirel::UIComponent>& view) {
    if (!view || view->isDisposed()) return;
    if (auto t = view->GetTransition("close")) {
        // A weak reference keeps the callback from holding the view alive if it goes away before
        // the transition ends.
        std::weak_ptr<Pirel::UIComponent> weak = view;
        t->Play([weak] {
            if (auto v = weak.lock()) v->Dispose();
        });
        // The view lives in its container until the transition ends.
    } else {
        view->Dispose();
    }
}

// Callers pass their own copy of the pointer: a reference into dialogs_ or to the slot would be
// invalidated by the erase or the reset below.
void SceneUIManager::CloseRecord(const std::shared_ptr<SceneUIInfo>& info) {
    auto it = std::find(dialogs_.begin(), dialogs_.end(), info);
    // A record already removed is ignored, so a callback that closes a view still waiting in a
    // caller's loop does not make OnDestroy run twice.
    if (it == dialogs_.end()) return;
    // Erased before any callback runs, so closing the same dialog again from OnDestroy finds
    // nothing, and the iterator is not used after the list may have changed.
    dialogs_.erase(it);
    CloseView(info->View);
    CallOnDestroy(info->Dialog);
    // Whichever way the operation view closes, its slot is cleared and its owner told.
    if (operationDialog_ == info) {
        operationDialog_.reset();
        SendToOwner(info->Owner, Msg_CloseOperationDialog, info->Dialog);
    }
}

void SceneUIManager::clearOperationDialog() {
    // The local copy keeps the record alive for the message after the slot and the list have let
    // go of it.
    auto op = operationDialog_;
    if (!op) return;
    operationDialog_.reset();
    CloseRecord(op);  // the record is no longer the slot's: no second message from there
    SendToOwner(op->Owner, Msg_CloseOperationDialog, op->Dialog);
}

void SceneUIManager::Close(const DialogRef& dialog) {
    if (!dialog) return;
    // Matches are collected first because CloseRecord erases from dialogs_, which would break a
    // loop over it.
    std::vector<std::shared_ptr<SceneUIInfo>> matching;
    for (auto& d : dialogs_)
        if (d->Dialog.Same(dialog)) matching.push_back(d);
    for (auto& d : matching) CloseRecord(d);
}

void SceneUIManager::CloseWithOwner(const OwnerRef& owner) {
    // A null owner closes nothing, even though views may have been opened without one.
    if (!owner) return;
    std::vector<std::shared_ptr<SceneUIInfo>> matching;
    for (auto& d : dialogs_)
        if (d->Owner == owner) matching.push_back(d);
    for (auto& d : matching) CloseRecord(d);
}

// Without an entity it closes the operation view whoever owns it; with one, only if that entity is
// the owner. Returns true only if it closed the view.
bool SceneUIManager::CloseOperationDialog(const OwnerRef& entity) {
    if (!operationDialog_) return false;
    auto target = Pirel::Stage::touchTarget();
    auto& view = operationDialog_->View;
    // A touch on something inside the view leaves it open.
    if (target && view && !view->isDisposed() && view->IsAncestorOf(target.get())) return false;
    if (entity && entity != operationDialog_->Owner) return false;
    clearOperationDialog();
    return true;
}

void SceneUIManager::CloseAll() {
    auto all = dialogs_;
    auto op = operationDialog_;
    // Emptied first so that CloseRecord sends no close message; the owner gets a single one after
    // all views are closed.
    operationDialog_.reset();
    for (auto& d : all) CloseRecord(d);
    dialogs_.clear();
    if (op) SendToOwner(op->Owner, Msg_CloseOperationDialog, op->Dialog);
}

// Results follow the current order of dialogs_, which is back to front once OnFrame has sorted it.
std::vector<DialogRef> SceneUIManager::FindWithOwner(const OwnerRef& entity) const {
    std::vector<DialogRef> out;
    if (!entity) return out;
    for (auto& d : dialogs_)
        if (d->Owner == entity) out.push_back(d->Dialog);
    return out;
}

DialogRef SceneUIManager::CurrentOPDialog() const { return operationDialog_ ? operationDialog_->Dialog : DialogRef(); }
std::shared_ptr<Pirel::UIComponent> SceneUIManager::CurrentOPView() const {
    return operationDialog_ ? operationDialog_->View : nullptr;
}

bool SceneUIManager::Touchable() const { return panel_->container()->touchChildren(); }
void SceneUIManager::SetTouchable(bool value) { panel_->container()->setTouchChildren(value); }
bool SceneUIManager::Visible() const { return panel_->container()->visible(); }
void SceneUIManager::SetVisible(bool value) { panel_->container()->setVisible(value); }

// Only Open asks for a sort, since removing a record leaves the others in order. The sorted list
// is then handed to the container as its child order.
float SceneUIManager::OnFrame() {
    if (!needSort_) return 0;
    needSort_ = false;
    std::stable_sort(dialogs_.begin(), dialogs_.end(), Before);
    std::vector<std::shared_ptr<Pirel::UIObject>> order;
    order.reserve(dialogs_.size());
    for (auto& d : dialogs_) order.push_back(d->View);
    panel_->container()->SetChildrenOrder(order);
    return 0;
}

// A script object takes precedence over a native one. Exceptions are logged and stop here, so Open
// still returns the dialog when its OnInit throws.
void SceneUIManager::CallOnInit(const DialogRef& dialog, const std::shared_ptr<Pirel::UIComponent>& view) {
    if (!dialog) return;
    try {
        if (dialog.script()) {
            IL::ScriptValue arg = IL::Host(view, "Pirel.UIComponent");
            dialog.CallScript("OnInit", std::span(&arg, 1));
        } else if (dialog.sceneUI()) {
            dialog.sceneUI()->OnInit(view);
        } else {
            Log::Error("Unknow scene UI object : " + dialog.ToText());
        }
    } catch (...) {
        Log::Error("Execute ISceneUI.OnInit() error", Vantor::Sys::Exception::FromCurrent());
    }
}

// Catching everything lets CloseRecord go on to clear the slot and tell the owner, and lets a loop
// closing several views reach the rest.
void SceneUIManager::CallOnDestroy(const DialogRef& dialog) {
    if (!dialog) return;
    try {
        if (dialog.script()) {
            dialog.CallScript("OnDestroy", {});
        } else if (dialog.sceneUI()) {
            dialog.sceneUI()->OnDestroy();
        } else {
            Log::Error("Unknow scene UI object : " + dialog.ToText());
        }
    } catch (...) {
        Log::Error("Execute ISceneUI.OnDestroy() error", Vantor::Sys::Exception::FromCurrent());
    }
}

}  // namespace Vantor::Kandu::SceneUI
