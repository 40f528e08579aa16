/*
 * Builds dialog views from package objects, tracks the open ones in a table and takes them down
 * again. A dialog's key is also its view's name, which is how Close gets from a view back to the
 * entry. Opening attaches the view, runs OnCreate and then enters the dialog in the table; closing
 * removes the entry first, then runs OnDestroy and disposes the view. The shared background is
 * hidden again once a close leaves a single entry.
 */
#include "tools/mapeditor/UIManager.h"

#include <charconv>

#include "lite/Log.h"

namespace MapEditor::UI {

using Vantor::Sys::Log;

UIManager::UIManager() {
    root = Pirel::UIPackage::CreateObject(Package, "root");
    if (!root) {
        Log::Error("Cannot create the editor's UI root from package " + Package);
        // A plain component is used instead, so that the sizing below and later AddChild calls
        // still have a root.
        root = Pirel::UIComponent::Create("root");
    }
    auto groot = Pirel::UIRoot::inst();
    root->SetSize(groot->width(), groot->height());
    root->setBatching(true);
    groot->AddChild(root);
    bg = root->GetChild("bg");
    if (!bg) Log::Error("Cannot find the editor's background image : bg");
}

UIManager::~UIManager() {
    if (root) root->Dispose();
}

std::string UIManager::OpenNamed(const std::string& className, const std::shared_ptr<IDialog>& dialog,
                                 const std::string& objectText, bool needbg) {
    if (bg) bg->setVisible(needbg);
    Log::Debug("table count: " + std::to_string(table.size()));
    std::string key = className + "." + std::to_string(IDIndex);
    // The number is used up even if the view cannot be created, so a key is not handed out twice:
    // a failed second open makes the next key end in ".3".
    ++IDIndex;
    auto view = Pirel::UIPackage::CreateObject(Package, className);
    if (!view) {
        Log::Error("Cannot find the editor's dialog view : " + className);
        // Undoes the background change made above when at most one dialog is open; with more open
        // it stays as needbg set it.
        if (bg && table.size() <= 1) bg->setVisible(false);
        return {};
    }
    view->setName(key);
    auto groot = Pirel::UIRoot::inst();
    view->SetSize(groot->width(), groot->height());
    // Index 0 puts the main panel ahead of root's other children, bg included; other dialogs go to
    // the end.
    if (className == "MainPanel") root->AddChildAt(view, 0);
    else root->AddChild(view);
    if (!dialog) {
        Log::Error("object is not IDialog! object: " + objectText);
        return {};
    }
    // The table has no entry yet, so FindKey called from inside OnCreate does not see this dialog.
    dialog->OnCreate(view);
    table[key] = DialogInfo{dialog, view};
    return key;
}

void UIManager::Close(const std::shared_ptr<Pirel::UIObject>& view) {
    if (!view) return;
    CloseByKey(view->name());
}

void UIManager::CloseByKey(const std::string& key) {
    auto it = table.find(key);
    if (it != table.end()) {
        // The copy keeps dialog and view alive past the erase. Erasing before OnDestroy means a
        // nested close of the same key finds no entry and cannot run the teardown twice.
        DialogInfo info = it->second;
        table.erase(it);
        if (info.Dialog) info.Dialog->OnDestroy();
        if (info.ViewCom) info.ViewCom->Dispose();
    } else {
        Log::Error("Can't find DialogInfo! dialogID: " + key);
    }
    if (table.size() == 1 && bg) bg->setVisible(false);
}

std::string UIManager::KeyClass(std::string_view key) {
    // Splitting at the last dot keeps dots inside a class name: "A.B.12" gives "A.B".
    auto dot = key.rfind('.');
    return std::string(dot == std::string_view::npos ? key : key.substr(0, dot));
}

std::optional<int64_t> UIManager::KeyNumber(std::string_view key) {
    auto dot = key.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    int64_t n = 0;
    auto num = key.substr(dot + 1);
    auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
    // The whole rest must be digits that fit: "GridsPanel.12x" and "GridsPanel." both give none.
    if (ec != std::errc() || p != num.data() + num.size() || num.empty()) return std::nullopt;
    return n;
}

std::string UIManager::FindKey(std::string_view typeName) const {
    std::string best;
    int64_t bestNo = -1;
    // The map sorts keys as text, with "GridsPanel.10" before "GridsPanel.9", so the numbers are
    // compared instead of taking the last match.
    for (auto& [key, info] : table) {
        if (KeyClass(key) != typeName) continue;
        int64_t no = KeyNumber(key).value_or(0);
        if (best.empty() || no > bestNo) {
            best = key;
            bestNo = no;
        }
    }
    return best;
}

void UIManager::CloseType(std::string_view typeName) {
    Log::Debug("【Close dialog】dialog name is : " + std::string(typeName));
    auto key = FindKey(typeName);
    if (!key.empty()) CloseByKey(key);
}

void UIManager::hideAll() {
    // Only visibility changes; the entries stay, so IsOpen still reports these dialogs.
    for (auto& [key, info] : table)
        if (info.ViewCom) info.ViewCom->setVisible(false);
}

std::shared_ptr<Pirel::UIComponent> UIManager::CreateObject(const std::string& name) const {
    auto c = Pirel::UIPackage::CreateObject(Package, name);
    if (!c) Log::Error("Cannot find the package object " + Package + "/" + name);
    return c;
}

std::shared_ptr<Pirel::UIComponent> UIManager::AddObject(const std::string& name, float x, float y) {
    auto c = CreateObject(name);
    if (!c) return nullptr;
    c->SetPivot(0.5f, 0.5f, true);
    c->SetXY(x, y);
    // The object gets no table entry, so hideAll and the close calls do not reach it.
    root->AddChild(c);
    return c;
}

}  // namespace MapEditor::UI
