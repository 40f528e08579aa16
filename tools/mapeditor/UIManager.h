// The map editor's dialog manager: opens its dialogs from the UI package "MapUI" under
// a root of its own, keys each open dialog by its class name and a number that grows
// over the whole run ("MainPanel.1", "GridsPanel.2", ...), and shows the shared
// background while a dialog other than the main toolbar is open. Simpler than the
// game's dialog manager: no queue, no transitions, no messages.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "engine/Object.h"
#include "platform/PirelUI.h"

namespace MapEditor::UI {

class IDialog {
public:
    virtual ~IDialog() = default;
    // root: the dialog's view.
    virtual void OnCreate(const std::shared_ptr<Pirel::UIComponent>& root) = 0;
    virtual void OnDestroy() = 0;
};

struct DialogInfo {
    std::shared_ptr<IDialog> Dialog;
    std::shared_ptr<Pirel::UIComponent> ViewCom;
};

class UIManager {
public:
    // The number of the next dialog.
    static inline int32_t IDIndex = 1;
    std::string Package = "MapUI";
    // The open dialogs by key.
    std::map<std::string, DialogInfo> table;
    std::shared_ptr<Pirel::UIComponent> root;
    std::shared_ptr<Pirel::UIObject> bg;

    // Makes `root` from the package object "root" (sized like the UI root, batched) on
    // the UI root and takes its child "bg"; logs an error when the package lacks them.
    UIManager();
    // Its root goes with it (the dialogs' views with it).
    ~UIManager();
    UIManager(const UIManager&) = delete;
    UIManager& operator=(const UIManager&) = delete;

    // Opens a dialog object; the key of the new dialog ("" when nothing was opened).
    template <class T>
    std::string Open(const std::shared_ptr<T>& obj, bool needbg) {
        if (!obj) return {};
        std::shared_ptr<IDialog> dialog;
        if constexpr (std::is_base_of_v<IDialog, T>) dialog = obj;
        return OpenNamed(ClassName(typeid(*obj)), dialog, ObjectText(obj), needbg);
    }
    // Open by class name (what Open does once it knows the class).
    std::string OpenNamed(const std::string& className, const std::shared_ptr<IDialog>& dialog,
                          const std::string& objectText, bool needbg);

    // Closes the dialog keyed by the view's name.
    void Close(const std::shared_ptr<Pirel::UIObject>& view);
    // Closes the newest open dialog of that class (the highest number); nothing when
    // none is open.
    template <class T>
    void Close() {
        CloseType(ClassName(typeid(T)));
    }
    void CloseType(std::string_view typeName);
    void CloseByKey(const std::string& key);
    void hideAll();

    // A new package object as a component (null, with an error line, when the package has none).
    std::shared_ptr<Pirel::UIComponent> CreateObject(const std::string& name) const;
    // A package object centred on (x, y) on `root`.
    std::shared_ptr<Pirel::UIComponent> AddObject(const std::string& name, float x, float y);

    // The key of the newest open dialog of the class, or "".
    std::string FindKey(std::string_view typeName) const;
    template <class T>
    std::shared_ptr<T> Find() const {
        auto k = FindKey(ClassName(typeid(T)));
        if (k.empty()) return nullptr;
        return std::dynamic_pointer_cast<T>(table.at(k).Dialog);
    }
    bool IsOpen(std::string_view typeName) const { return !FindKey(typeName).empty(); }

    // A key's class and number ("ItemsPanel.12": "ItemsPanel", 12).
    static std::string KeyClass(std::string_view key);
    static std::optional<int64_t> KeyNumber(std::string_view key);
    static std::string ClassName(const std::type_info& type) { return Engine::ShortTypeName(type); }

private:
    template <class T>
    static std::string ObjectText(const std::shared_ptr<T>& obj) {
        if constexpr (std::is_base_of_v<Engine::Object, T>) return obj->ToString();
        else return ClassName(typeid(*obj));
    }
};

}  // namespace MapEditor::UI
