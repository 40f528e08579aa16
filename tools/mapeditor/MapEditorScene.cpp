/*
 * Brings the editor up in two steps: the constructor creates the map document and the store, and
 * Start() fills the global state that the editor's helpers read. The order in Start() matters,
 * because the tables load through the resource manager and the UI hook runs last, when everything
 * else is in place.
 */
#include "tools/mapeditor/MapEditorScene.h"

#include "core/LogAppenders.h"
#include "core/VantorEngine.h"
#include "entity/GameEntity.h"
#include "game/GameConst.h"
#include "lite/Log.h"
#include "res/DevelopAssetSource.h"
#include "res/ResManager.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapEditorUtils.h"

using MapEditor::Sys::MapEditorConst;
using MapEditor::Sys::MapEditorUtils;

MapEditorScene::MapEditorScene(Options options)
    : options_(std::move(options)),
      map_(std::make_unique<Tarvo::Tools::MapEditor::MapManager>()),
      store_(std::make_unique<Tarvo::Tools::MapEditor::SceneDataManager>()) {
    MapEditorConst::AssetsPath = options_.assetsPath;
}

MapEditorScene::~MapEditorScene() = default;

void MapEditorScene::Start() {
    if (options_.startEngine) {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Kandu::Core::KanduLogAppender>());
        Vantor::Kandu::Core::VantorEngine::Start(Vantor::Kandu::Core::Platform::Android, true);
    }
    // Set again because the path is global and may have changed since the constructor ran.
    MapEditorConst::AssetsPath = options_.assetsPath;
    MapEditorConst::MEGE = Vantor::Kandu::Entity::GameEntity::GetOrNew("MapEditor");
    auto source = std::make_shared<Vantor::Kandu::Res::Source::DevelopAssetSource>(
        std::vector<std::string>{options_.assetsPath + "/Data", MapEditorConst::EditorDataFolder()});
    Zelk::Tarvo::Game::GameConst::Res = std::make_shared<Vantor::Kandu::Res::ResManager>(source);
    // GetData reads through GameConst::Res; before that is set, both tables would come out empty.
    MapEditorConst::ItemsData = MapEditorUtils::GetData("10_item");
    MapEditorConst::GridsData = MapEditorUtils::GetData("13_block");
    MapEditorUtils::GUITable.clear();
    if (StartUI) StartUI();
}
