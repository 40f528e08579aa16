// The dialog manager: opens and closes the game's dialogs on the UI toolkit, one queued
// command starting per frame, each waiting for its transition before the next starts.
// It keeps the open dialogs bottom to top, one shared background placed right below the
// topmost dialog that wants it, and plays the open and close sounds.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/IDialog.h"
#include "core/IOnFrame.h"
#include "lite/MsgDispatcher.h"
#include "ui/DialogRef.h"

namespace Pirel {
class UIComponent;
class UIObject;
}  // namespace Pirel
namespace Engine {
class AudioClip;
}
namespace Vantor::Kandu::Audio {
class AudioManager;
}

namespace Vantor::Kandu::UI {

class UIManager;

struct UIRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// The record of one dialog.
class DialogInfo : public IDialog {
public:
    explicit DialogInfo(DialogRef dialog, bool needBg = true, bool isFixed = false);

    const DialogRef& Dialog() const noexcept { return dialog_; }
    std::shared_ptr<Pirel::UIComponent> View;
    const std::string& TypeName() const noexcept { return typeName_; }
    bool NeedBg = true;
    bool IsFixed = false;
    bool IsShow() const;
    std::shared_ptr<DialogInfo> ParentDialog;

    // The dialog's hooks: a script object's methods by name, a native dialog's interface.
    void OnCreate(const std::shared_ptr<Pirel::UIComponent>& root) override;
    void OnDestroy() override;
    void Show(UIManager& uim);
    void Hide(UIManager& uim);

private:
    DialogRef dialog_;
    std::string typeName_;
};

class IDialogCmd {
public:
    virtual ~IDialogCmd() = default;
    virtual void Execute(UIManager& uim) = 0;
    virtual bool Beat() = 0;
    virtual bool IsSame(const DialogInfo& info) const = 0;
};

class UIManager : public Vantor::Msg::MsgDispatcher,
                  public Core::IOnFrame,
                  public std::enable_shared_from_this<UIManager> {
public:
    static constexpr const char* Msg_OpenDialog = "OpenDailog@UIManager";
    static constexpr const char* Msg_CloseDialog = "CloseDialog@UIManager";

    UIManager(const std::shared_ptr<Pirel::UIComponent>& parent, const std::string& package,
              const std::string& bgName, UIRect rect);
    UIManager(const std::shared_ptr<Pirel::UIComponent>& parent, std::vector<std::string> packages,
              const std::string& bgName, UIRect rect);

    std::shared_ptr<Audio::AudioManager> AudioPlayer;
    std::shared_ptr<Engine::AudioClip> OpenDialogAudio;
    std::shared_ptr<Engine::AudioClip> CloseDialogAudio;

    const std::vector<std::shared_ptr<DialogInfo>>& Dialogs() const noexcept { return dialogs_; }
    const std::shared_ptr<Pirel::UIComponent>& Root() const noexcept { return root_; }
    const std::shared_ptr<Pirel::UIObject>& BgImg() const noexcept { return bg_; }
    const std::vector<std::string>& Packages() const noexcept { return packages_; }
    const UIRect& GetUIRect() const noexcept { return rect_; }

    // A new component of that name from the first package that has it as a component.
    std::shared_ptr<Pirel::UIComponent> CreateUI(const std::string& name) const;

    void Open(const DialogRef& dialog, bool needBg = true, bool isFixed = false, const DialogRef& parentDialog = {});
    // Queued, running or listed.
    bool IsOpen(const DialogInfo& info) const;
    // Listed (queued commands do not count).
    bool IsOpen(const DialogRef& dialog) const;
    bool IsOpenType(const std::string& typeName) const;
    // Closes that very object / the topmost dialog of that type (class name without namespace).
    void Close(const DialogRef& dialog);
    void CloseType(const std::string& typeName);
    // The listed record's dialog, or none.
    DialogRef Find(const DialogRef& dialog) const;
    DialogRef FindType(const std::string& typeName) const;
    std::shared_ptr<DialogInfo> find(const DialogRef& dialog) const;
    std::shared_ptr<DialogInfo> findType(const std::string& typeName) const;
    void HideAll();
    // At once: no commands, sounds or transitions.
    void CloseAll(bool keepFixed = true);
    void Execute(std::shared_ptr<IDialogCmd> cmd);
    int CmdQueueCount() const noexcept { return static_cast<int>(cmds_.size()); }
    float OnFrame() override;

    // Used by the commands.
    std::vector<std::shared_ptr<DialogInfo>>& MutableDialogs() noexcept { return dialogs_; }
    void SendDialogMsg(const char* name, const DialogInfo& info);
    void PlaySound(const std::shared_ptr<Engine::AudioClip>& clip);
    // Shows the topmost listed dialog (and its parents), if any.
    void ShowTop();
    bool IsListed(const DialogInfo* info) const noexcept;

private:
    std::vector<std::string> packages_;
    UIRect rect_;
    std::shared_ptr<Pirel::UIComponent> root_;
    std::shared_ptr<Pirel::UIObject> bg_;
    std::vector<std::shared_ptr<DialogInfo>> dialogs_;
    std::deque<std::shared_ptr<IDialogCmd>> cmds_;
    std::shared_ptr<IDialogCmd> currentCmd_;
};

}  // namespace Vantor::Kandu::UI
