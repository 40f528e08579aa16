/*
 * Runs dialog opens and closes as queued commands. Open, Close and CloseType wrap a request in a
 * command object, and Execute queues it and registers the manager for frames. OnFrame asks the
 * running command through Beat whether it has ended and, if so, starts the next. A command changes
 * dialogs_, whose last entry is the topmost dialog, and calls back into the manager to hide, show,
 * play sounds and send messages. CloseAll goes around the queue and works on the list directly.
 */
#include "ui/UIManager.h"

#include <algorithm>

#include "core/ObjectBus.h"
#include "lite/Log.h"
#include "platform/PirelUI.h"
#include "res/AudioManager.h"

namespace Vantor::Kandu::UI {

using Vantor::Sys::Log;

namespace {

// A view pointer can outlive its view: closing disposes the view yet leaves DialogInfo::View set,
// so a null test alone would let a disposed one through.
bool Usable(const std::shared_ptr<Pirel::UIComponent>& view) { return view && !view->isDisposed(); }

int NextRecordNumber() {
    static int n = 0;
    return ++n;
}

class DialogOpenCmd : public IDialogCmd {
public:
    DialogOpenCmd(std::shared_ptr<DialogInfo> info, DialogRef parent) : info_(std::move(info)), parent_(std::move(parent)) {}

    void Execute(UIManager& uim) override;
    // Ends early when the view is missing or disposed, so a failed open or a CloseAll in
    // mid-transition cannot hold up the queue.
    bool Beat() override { return !Usable(info_->View) || isEnd_; }
    bool IsSame(const DialogInfo& info) const override { return info.TypeName() == info_->TypeName(); }

private:
    std::shared_ptr<DialogInfo> info_;
    DialogRef parent_;
    // Starts true, so an Execute that returns early or throws counts as finished; it is false just
    // while the open transition plays.
    bool isEnd_ = true;
    // Taken when the command is built, so numbers follow the order of queueing and not of opening.
    int number_ = NextRecordNumber();
};

class DialogCloseCmd : public IDialogCmd {
public:
    bool Beat() override { return isEnd_; }
    // A close does not stand for its dialog, so a waiting close does not make IsOpen true.
    bool IsSame(const DialogInfo&) const override { return false; }
    void Execute(UIManager& uim) override {
        auto& list = uim.MutableDialogs();
        // Matching happens when the command runs, not when it was queued, so a close queued right
        // after an open finds the new record. The scan goes from the top down, and the record
        // leaves the list before close() runs, so ShowTop there finds the dialog below.
        for (size_t i = list.size(); i-- > 0;) {
            if (Matches(*list[i])) {
                auto info = list[i];
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                close(uim, info);
                return;
            }
        }
        close(uim, nullptr);
    }

protected:
    virtual bool Matches(const DialogInfo& info) const = 0;
    void close(UIManager& uim, const std::shared_ptr<DialogInfo>& info);
    bool isEnd_ = true;
};

class DialogCloseCmdA : public DialogCloseCmd {
public:
    explicit DialogCloseCmdA(DialogRef dialog) : dialog_(std::move(dialog)) {}

private:
    bool Matches(const DialogInfo& info) const override { return info.Dialog().Same(dialog_); }
    DialogRef dialog_;
};

class DialogCloseCmdB : public DialogCloseCmd {
public:
    explicit DialogCloseCmdB(std::string type) : type_(std::move(type)) {}

private:
    bool Matches(const DialogInfo& info) const override { return info.TypeName() == type_; }
    std::string type_;
};

void DialogOpenCmd::Execute(UIManager& uim) {
    auto& info = *info_;
    if (parent_) {
        // Looked up at run time, so a parent whose own open was queued earlier is listed by now. A
        // missing parent is logged and the dialog opens without one.
        info.ParentDialog = uim.find(parent_);
        if (!info.ParentDialog) Log::Error("Cannot find parent dialog : " + parent_.TypeFullName());
    }
    // The view is made before anything is hidden, so a dialog that cannot open leaves the
    // screen as it was.
    auto view = uim.CreateUI(info.TypeName());
    if (!view) {
        std::string pkgs;
        for (auto& p : uim.Packages()) pkgs += (pkgs.empty() ? "" : ",") + p;
        Log::Error("Cannot find UI View : " + pkgs + " " + info.TypeName());
        return;
    }
    uim.HideAll();
    view->setName(info.TypeName() + "." + std::to_string(number_));
    const UIRect& r = uim.GetUIRect();
    view->SetSize(r.width, r.height);
    view->SetPivot(0.5f, 0.5f, true);
    // The pivot is the middle of the view, so the position is the centre of the rectangle: x = 100
    // and width = 800 give 500.
    view->SetXY(r.x + r.width / 2, r.y + r.height / 2);
    if (auto root = uim.Root()) root->AddChild(view);
    view->setTouchable(false);
    try {
        info.OnCreate(view);
    } catch (...) {
        // The hook failed: its view goes, and what was open before shows again.
        view->Dispose();
        uim.ShowTop();
        throw;
    }
    // Listed after the hook has succeeded, so a throwing OnCreate leaves no record behind. Until
    // here IsOpen knows the type through the running command.
    uim.MutableDialogs().push_back(info_);
    info.Show(uim);
    uim.PlaySound(uim.OpenDialogAudio);
    std::weak_ptr<DialogInfo> weak = info_;
    auto opened = [this, &uim, weak] {
        isEnd_ = true;
        auto rec = weak.lock();
        if (!rec || !Usable(rec->View)) return;
        rec->View->setTouchable(true);
        uim.SendDialogMsg(UIManager::Msg_OpenDialog, *rec);
    };
    if (auto t = view->GetTransition("open")) {
        // Must come before Play: if the transition called back at once, its true would otherwise
        // be overwritten and the queue would go on waiting.
        isEnd_ = false;
        t->Play(opened);
    } else {
        opened();
    }
}

void DialogCloseCmd::close(UIManager& uim, const std::shared_ptr<DialogInfo>& info) {
    if (!info) return;
    auto view = info->View;
    const bool gone = !Usable(view) || view->parent() != uim.Root();
    // A view disposed or moved elsewhere still gets its hook, and the dialog below shows
    // again; only the sound and the message, which are about the view, are left out.
    info->OnDestroy();
    if (gone) {
        uim.ShowTop();
        return;
    }
    uim.PlaySound(uim.CloseDialogAudio);
    std::weak_ptr<DialogInfo> weak = info;
    auto closed = [this, &uim, weak] {
        isEnd_ = true;
        auto rec = weak.lock();
        if (!rec) return;
        if (rec->View) rec->View->Dispose();
        uim.SendDialogMsg(UIManager::Msg_CloseDialog, *rec);
    };
    if (auto t = view->GetTransition("close")) {
        isEnd_ = false;
        // The record must outlive the transition: the callback holds it.
        t->Play([closed, keep = info] { closed(); });
    } else {
        closed();
    }
    // Does not wait for the close transition, so the dialog below is already visible while the
    // closing one plays out.
    uim.ShowTop();
}

}  // namespace

// ---------------------------------------------------------------- DialogInfo

DialogInfo::DialogInfo(DialogRef dialog, bool needBg, bool isFixed)
    : NeedBg(needBg), IsFixed(isFixed), dialog_(std::move(dialog)), typeName_(dialog_.TypeName()) {}

bool DialogInfo::IsShow() const { return Usable(View) && View->visible(); }

void DialogInfo::OnCreate(const std::shared_ptr<Pirel::UIComponent>& root) {
    View = root;
    if (!dialog_) return;
    if (dialog_.script()) {
        IL::ScriptValue arg = IL::Host(root, "Pirel.UIComponent");
        dialog_.CallScript("OnCreate", std::span(&arg, 1));
    } else if (dialog_.dialog()) {
        dialog_.dialog()->OnCreate(root);
    } else {
        Log::Error("Cannot execute IDialog.OnCreate() with " + dialog_.ToText());
    }
}

void DialogInfo::OnDestroy() {
    if (!dialog_) return;
    if (dialog_.script()) {
        dialog_.CallScript("OnDestroy", {});
    } else if (dialog_.dialog()) {
        dialog_.dialog()->OnDestroy();
    } else {
        Log::Error("Cannot execute IDialog.OnDestroy() with " + dialog_.ToText());
    }
}

// Shows the parents and then this dialog. With A as parent of B and B as parent of C, C shows A,
// then B, which shows A again, then itself. The order matters for the background: this dialog sets
// it last, so its own NeedBg decides.
void DialogInfo::Show(UIManager& uim) {
    // Parents first, outermost first; a parent that is no longer listed or whose view is
    // gone is skipped.
    std::vector<DialogInfo*> chain;
    for (DialogInfo* p = ParentDialog.get(); p && chain.size() <= uim.Dialogs().size(); p = p->ParentDialog.get()) {
        if (uim.IsListed(p) && Usable(p->View)) chain.push_back(p);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Show(uim);
    auto& bg = uim.BgImg();
    if (bg) bg->setVisible(NeedBg);
    if (!Usable(View)) return;
    View->setVisible(true);
    if (NeedBg && bg) {
        auto parent = View->parent();
        if (parent && bg->parent() == parent) {
            int v = parent->GetChildIndex(View), b = parent->GetChildIndex(bg);
            // Moving takes the background out first, which shifts what lies above it down by one.
            // Background at 0 and view at 3: it goes to 2 and the view is back at 3. Background at
            // 5 and view at 2: it goes to 2 and the view moves to 3.
            parent->SetChildIndex(bg, v > b ? v - 1 : v);
        }
    }
}

void DialogInfo::Hide(UIManager& uim) {
    if (Usable(View)) View->setVisible(false);
    if (NeedBg && uim.BgImg()) uim.BgImg()->setVisible(false);
}

// ---------------------------------------------------------------- UIManager

UIManager::UIManager(const std::shared_ptr<Pirel::UIComponent>& parent, const std::string& package,
                     const std::string& bgName, UIRect rect)
    : UIManager(parent, std::vector<std::string>{package}, bgName, rect) {}

UIManager::UIManager(const std::shared_ptr<Pirel::UIComponent>& parent, std::vector<std::string> packages,
                     const std::string& bgName, UIRect rect)
    : packages_(std::move(packages)), rect_(rect) {
    root_ = CreateUI(bgName);
    if (!root_) {
        Log::Error("Cannot create background ui : " + bgName);
        return;
    }
    root_->SetSize(rect.width, rect.height);
    root_->SetXY(rect.x, rect.y);
    root_->setBatching(true);
    if (parent) parent->AddChild(root_);
    bg_ = root_->GetChild("bg");
    if (bg_) {
        bg_->setVisible(false);
    } else {
        Log::Error("Cannot find background image : bg");
    }
}

std::shared_ptr<Pirel::UIComponent> UIManager::CreateUI(const std::string& name) const {
    for (auto& pkgName : packages_) {
        auto pkg = Pirel::UIPackage::GetByName(pkgName);
        if (pkg && pkg->HasComponent(name)) return Pirel::UIPackage::CreateObject(pkgName, name);
    }
    return nullptr;
}

void UIManager::Open(const DialogRef& dialog, bool needBg, bool isFixed, const DialogRef& parentDialog) {
    if (!dialog) return;
    auto info = std::make_shared<DialogInfo>(dialog, needBg, isFixed);
    // One dialog per type: a second Open of a type that is queued, running or listed is dropped
    // without a message. That holds while its Close is still waiting, since the record leaves the
    // list when the close runs.
    if (IsOpen(*info)) return;
    Execute(std::make_shared<DialogOpenCmd>(std::move(info), parentDialog));
}

bool UIManager::IsOpen(const DialogInfo& info) const {
    for (auto& d : dialogs_)
        if (d->TypeName() == info.TypeName()) return true;
    // A finished command stays in currentCmd_ until the next OnFrame, so a type whose open just
    // failed still counts as open until then.
    if (currentCmd_ && currentCmd_->IsSame(info)) return true;
    for (auto& c : cmds_)
        if (c->IsSame(info)) return true;
    return false;
}

bool UIManager::IsOpen(const DialogRef& dialog) const { return find(dialog) != nullptr; }
bool UIManager::IsOpenType(const std::string& typeName) const { return findType(typeName) != nullptr; }

void UIManager::Close(const DialogRef& dialog) { Execute(std::make_shared<DialogCloseCmdA>(dialog)); }
void UIManager::CloseType(const std::string& typeName) { Execute(std::make_shared<DialogCloseCmdB>(typeName)); }

DialogRef UIManager::Find(const DialogRef& dialog) const {
    auto r = find(dialog);
    return r ? r->Dialog() : DialogRef();
}

DialogRef UIManager::FindType(const std::string& typeName) const {
    auto r = findType(typeName);
    return r ? r->Dialog() : DialogRef();
}

std::shared_ptr<DialogInfo> UIManager::find(const DialogRef& dialog) const {
    if (!dialog) return nullptr;
    for (auto& d : dialogs_)
        if (d->Dialog().Same(dialog)) return d;
    return nullptr;
}

std::shared_ptr<DialogInfo> UIManager::findType(const std::string& typeName) const {
    for (auto& d : dialogs_)
        if (d->TypeName() == typeName) return d;
    return nullptr;
}

void UIManager::HideAll() {
    for (auto& d : dialogs_)
        if (!d->IsFixed) d->Hide(*this);
}

void UIManager::CloseAll(bool keepFixed) {
    bool keptNeedsBg = false;
    std::vector<std::shared_ptr<DialogInfo>> kept, closing;
    for (auto& d : dialogs_) {
        if (d->IsFixed && keepFixed) {
            keptNeedsBg = keptNeedsBg || d->NeedBg;
            kept.push_back(d);
        } else {
            closing.push_back(d);
        }
    }
    // The list is replaced before the hooks run, so a hook that queries or changes the manager
    // works on the kept dialogs and not on the vector walked here.
    dialogs_ = std::move(kept);
    for (auto& d : closing) {
        d->OnDestroy();
        if (d->View) d->View->Dispose();
        SendDialogMsg(Msg_CloseDialog, *d);
    }
    if (bg_ && !keptNeedsBg) bg_->setVisible(false);
}

void UIManager::Execute(std::shared_ptr<IDialogCmd> cmd) {
    if (!cmd) return;
    cmds_.push_back(std::move(cmd));
    // shared_from_this needs the manager to be owned by a shared_ptr. Registration is repeated
    // with each command, as OnFrame ends with -1 once nothing is left.
    Core::ObjectBus::Add(std::static_pointer_cast<Core::IOnFrame>(shared_from_this()));
}

float UIManager::OnFrame() {
    // The call that finds the running command finished also starts the next, but one call starts
    // no more than one. Three opens without transitions take three calls, and the fourth returns
    // -1.
    if (currentCmd_ && !currentCmd_->Beat()) return 0;
    if (cmds_.empty()) {
        currentCmd_.reset();
        return -1;
    }
    currentCmd_ = std::move(cmds_.front());
    cmds_.pop_front();
    auto keep = currentCmd_;  // the command lives through its own Execute
    keep->Execute(*this);
    return 0;
}

void UIManager::SendDialogMsg(const char* name, const DialogInfo& info) {
    // The dialog travels as a DialogRef inside std::any, so a listener has to any_cast to exactly
    // that type.
    SendMsg(name, "name", info.TypeName(), std::string_view("dialog"), Vantor::Msg::MsgValue(std::any(info.Dialog())));
}

void UIManager::PlaySound(const std::shared_ptr<Engine::AudioClip>& clip) {
    if (AudioPlayer && clip) AudioPlayer->Play(clip, false);
}

void UIManager::ShowTop() {
    if (!dialogs_.empty()) dialogs_.back()->Show(*this);
}

bool UIManager::IsListed(const DialogInfo* info) const noexcept {
    return std::any_of(dialogs_.begin(), dialogs_.end(), [&](auto& d) { return d.get() == info; });
}

}  // namespace Vantor::Kandu::UI
