/*
 * Changes the shared brush and announces it, builds the editor's folder paths, cuts brush strings
 * into kind and id, and resets the editor's state. The state is static, so the whole process
 * shares one brush, one open map and one set of tables.
 */
#include "tools/mapeditor/MapEditorConst.h"

#include "entity/GameEntity.h"
#include "lite/Log.h"
#include "tools/mapeditor/MapEditorUtils.h"

namespace MapEditor::Sys {

using Vantor::Sys::Log;

void MapEditorConst::SetCurrentBrush(std::string_view value) {
    if (Log::DebugEnabled()) Log::Debug("current brush is " + std::string(value));
    currentBrush = std::string(value);
    // Sent after the value is stored, so a listener that reads CurrentBrush() sees the new brush.
    // Without an editor entity the brush still changes, but no message goes out.
    if (MEGE) MEGE->SendMsg(Msg_BrushChange, "value", std::string(value));
}

std::string MapEditorConst::SaveFolder() {
    if (SaveFolderPath.empty()) return AssetsPath + "/Tools/MapEditor/Save/";
    return SaveFolderPath.back() == '/' ? SaveFolderPath : SaveFolderPath + "/";
}

std::string MapEditorConst::EditorDataFolder() { return AssetsPath + "/Tools/MapEditor/Data"; }

std::string MapEditorConst::BrushKind(std::string_view brush) {
    auto p = brush.find('_');
    return std::string(p == std::string_view::npos ? brush : brush.substr(0, p));
}

// "item_1001_2" gives "1001", and "item_" gives an empty id just as "item" does.
std::string MapEditorConst::BrushID(std::string_view brush) {
    auto p = brush.find('_');
    if (p == std::string_view::npos) return {};
    auto rest = brush.substr(p + 1);
    auto q = rest.find('_');
    return std::string(q == std::string_view::npos ? rest : rest.substr(0, q));
}

void MapEditorConst::Reset() {
    UIM.reset();
    // The editor entity goes with its listeners.
    if (MEGE && !MEGE->IsDestroyed()) MEGE->Destroy();
    MEGE.reset();
    CurrentMapID = -1;
    currentBrush.clear();
    ItemsData = Vantor::Data::CSVData();
    ItemData.clear();
    GridsData = Vantor::Data::CSVData();
    MapEditorUtils::GUITable.clear();
    MapEditorUtils::GUIPanelVisible = true;
    MapEditorUtils::Toasts.clear();
}

}  // namespace MapEditor::Sys
