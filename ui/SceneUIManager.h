// UI views anchored at points of the game world, on one world-space panel, kept in a
// back-to-front order from their world positions; at most one of them is the operation
// view, whose owner hears when it opens and when it is cleared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/IOnFrame.h"
#include "engine/MathTypes.h"
#include "ui/DialogRef.h"

namespace Pirel {
class UIComponent;
class UIPanel;
}  // namespace Pirel
namespace Engine {
class GameObject;
}
namespace Vantor::Msg {
class MsgDispatcher;
}

namespace Vantor::Kandu::SceneUI {

using UI::DialogRef;
// The owner of a view: an entity (any message dispatcher; entities are dispatchers).
using OwnerRef = std::shared_ptr<Vantor::Msg::MsgDispatcher>;

struct SceneUIInfo {
    int64_t Index = 0;
    DialogRef Dialog;
    std::shared_ptr<Pirel::UIComponent> View;
    Engine::Vector3 Pos;
    float Height = 0;
    OwnerRef Owner;
};

class SceneUIManager : public Core::IOnFrame, public std::enable_shared_from_this<SceneUIManager> {
public:
    static constexpr const char* Msg_OpenOperationDialog = "OpenOPerationDialog@SceneUIManager";
    static constexpr const char* Msg_CloseOperationDialog = "CloseOperationDialog@SceneUIManager";

    // Creates the manager, its engine object (kept across scene loads) with the panel, and
    // schedules it for every frame.
    static std::shared_ptr<SceneUIManager> Create(const std::string& name, const std::string& package);

    DialogRef Open(Engine::Vector3 gpos, float height, const DialogRef& dialog, const OwnerRef& owner,
                   bool closeOther = false);
    void Close(const DialogRef& dialog);
    void CloseWithOwner(const OwnerRef& owner);
    bool CloseOperationDialog(const OwnerRef& entity = nullptr);
    void CloseAll();
    std::vector<DialogRef> FindWithOwner(const OwnerRef& entity) const;
    DialogRef CurrentOPDialog() const;
    std::shared_ptr<Pirel::UIComponent> CurrentOPView() const;
    bool Touchable() const;
    void SetTouchable(bool value);
    bool Visible() const;
    void SetVisible(bool value);
    float OnFrame() override;

    static void CallOnInit(const DialogRef& dialog, const std::shared_ptr<Pirel::UIComponent>& view);
    static void CallOnDestroy(const DialogRef& dialog);

    const std::vector<std::shared_ptr<SceneUIInfo>>& Dialogs() const noexcept { return dialogs_; }
    const std::shared_ptr<Engine::GameObject>& GameObject() const noexcept { return go_; }
    const std::shared_ptr<Pirel::UIPanel>& Panel() const noexcept { return panel_; }
    static int64_t IDIndex;

    SceneUIManager(std::string name, std::string package);

private:
    void CloseRecord(const std::shared_ptr<SceneUIInfo>& info);
    void clearOperationDialog();
    static void CloseView(const std::shared_ptr<Pirel::UIComponent>& view);

    std::string name_, package_;
    std::shared_ptr<Engine::GameObject> go_;
    std::shared_ptr<Pirel::UIPanel> panel_;
    std::vector<std::shared_ptr<SceneUIInfo>> dialogs_;
    bool needSort_ = false;
    std::shared_ptr<SceneUIInfo> operationDialog_;
};

}  // namespace Vantor::Kandu::SceneUI
