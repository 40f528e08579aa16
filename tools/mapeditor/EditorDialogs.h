// The map editor's dialogs: the main toolbar and the dialogs it opens (pick a ground,
// grid group, item type, item or picture brush; create or change a map; open a map;
// save and export), built on the UI package "MapUI" and managed by the editor's
// UIManager.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "lite/MsgDispatcher.h"
#include "platform/PirelUI.h"
#include "tools/mapeditor/UIManager.h"

namespace MapEditor::UI {

// What the dialogs share: the view, its children by path, closing itself.
class EditorDialog : public IDialog {
public:
    void OnCreate(const std::shared_ptr<Pirel::UIComponent>& root) override;
    void OnDestroy() override {}
    const std::shared_ptr<Pirel::UIComponent>& view() const noexcept { return view_; }
    // The child at a path of names joined by "/" (e.g. "bg/btn_close"), as T; null when
    // missing or of another kind.
    template <class T = Pirel::UIObject>
    std::shared_ptr<T> Get(const std::string& path) const {
        return std::dynamic_pointer_cast<T>(Find(path));
    }
    // Runs f on a click of the child at path (nothing, with an error line, when it is missing).
    void OnClick(const std::string& path, std::function<void()> f);
    void CloseSelf();

protected:
    virtual void Build() = 0;
    std::shared_ptr<Pirel::UIObject> Find(const std::string& path) const;
    // f, called only while this dialog exists (its view may outlive it).
    template <class... A>
    std::function<void(A...)> Guard(std::type_identity_t<std::function<void(A...)>> f) const {
        std::weak_ptr<const int> w = alive_;
        return [w, f = std::move(f)](A... a) {
            if (w.lock()) f(a...);
        };
    }
    std::shared_ptr<Pirel::UIComponent> view_;

private:
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

// A list dialog: list "n3" of buttons selected by the item's name, "n1" OK, "n2" cancel.
class ListDialog : public EditorDialog {
public:
    // The name of the clicked item; empty before any click.
    std::string selected;
    bool hasSelection = false;

protected:
    void Build() override;
    virtual void Fill(Pirel::UIList& list) = 0;
    virtual void OK() = 0;
};

class MainPanel : public EditorDialog {
public:
    ~MainPanel() override;
    void OnDestroy() override;
    // The brush display for a brush ("n6" the loader, "n21" the text).
    void ShowBrush(const std::string& brush);

protected:
    void Build() override;

private:
    std::vector<std::pair<std::string, Vantor::Msg::MsgHandler>> listeners_;
    std::weak_ptr<Vantor::Msg::MsgDispatcher> listenedOn_;
};

class GridsPanel : public ListDialog {
protected:
    void Fill(Pirel::UIList& list) override;
    void OK() override;
};

class GridgroupsPanel : public ListDialog {
protected:
    void Fill(Pirel::UIList& list) override;
    void OK() override;
};

class ItemTypesPanel : public ListDialog {
public:
    // The clicked type as a number: -1 before any click, 0 when the name is not one.
    int32_t selectedType = -1;

protected:
    void Build() override;
    void Fill(Pirel::UIList& list) override;
    void OK() override;
};

class ItemsPanel : public ListDialog {
public:
    explicit ItemsPanel(int32_t type) : type_(type) {}
    int32_t type() const noexcept { return type_; }

protected:
    void Fill(Pirel::UIList& list) override;
    void OK() override;

private:
    int32_t type_;
    std::vector<std::vector<std::string>> rows_;
};

class ListsPanel : public ListDialog {
public:
    int32_t selectedID = -1;

protected:
    void Build() override;
    void Fill(Pirel::UIList& list) override;
    void OK() override;
};

class PicturesPanel : public ListDialog {
protected:
    void Fill(Pirel::UIList& list) override;
    void OK() override;
};

// Type 1: a new map; type 2: the open map's properties.
class PropsPanel : public EditorDialog {
public:
    explicit PropsPanel(int32_t type) : type_(type) {}
    int32_t type() const noexcept { return type_; }
    void OK();

protected:
    void Build() override;

private:
    int32_t type_;
};

class OtherPanel : public EditorDialog {
public:
    // Exports every map of the save folder to the game's tables; false on failure.
    static inline std::function<bool()> ExportAll;

protected:
    void Build() override;
};

class ConfirmPanel : public EditorDialog {
public:
    ConfirmPanel(std::string content, std::function<void()> fun) : content_(std::move(content)), fun_(std::move(fun)) {}

protected:
    void Build() override;

private:
    std::string content_;
    std::function<void()> fun_;
};

class MsgPanel : public EditorDialog {
public:
    explicit MsgPanel(std::string content) : content_(std::move(content)) {}

protected:
    void Build() override;

private:
    std::string content_;
};

// The editor's UI: the package "MapUI" (the built-in description when none was
// loaded), the dialog manager, "txt_red", the toast and the main toolbar.
class EditorUI {
public:
    // Adds the built-in package unless a package "MapUI" is loaded.
    static void EnsurePackage();
    static const char* PackageText();
    // Creates MapEditorConst::UIM, shows "txt_red", installs the toast and opens the
    // main toolbar without background.
    static void Start();
    // Makes the editor scene call Start on its first frame.
    static void Install();
    // The floating toast on the dialog manager's root.
    static void ShowToast(const std::string& content);
};

}  // namespace MapEditor::UI
