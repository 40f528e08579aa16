// The map editor's scene: starts the framework for the editor, the editor entity, the
// resource manager over the editor's folders and the tables, and owns the map
// document and the map store.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tools/mapeditor/MapManager.h"
#include "tools/mapeditor/SceneDataManager.h"

class MapEditorScene {
public:
    struct Options {
        // The engine's asset folder (MapEditorConst::AssetsPath).
        std::string assetsPath = "Assets";
        // Installs the editor console sink as the only log sink and starts the engine core
        // (as Android, develop mode); off where the caller has its own (tests, tools).
        bool startEngine = true;
    };

    // The UI package the scene adds when it is made.
    static constexpr const char* UIPackage = "Assets/Tools/MapEditor/Data/ui/MapUI";

    explicit MapEditorScene(Options options);
    MapEditorScene() : MapEditorScene(Options{}) {}
    ~MapEditorScene();

    // The scene's first frame: sink and engine (when asked), the entity "MapEditor", the
    // resource manager over assetsPath + "/Data" and assetsPath + "/Tools/MapEditor/Data",
    // the tables "10_item" and "13_block", the labels' table; then StartUI (the dialog
    // manager, "txt_red" and the main toolbar) when the window set it.
    void Start();
    static inline std::function<void()> StartUI;

    Tarvo::Tools::MapEditor::MapManager& Map() noexcept { return *map_; }
    Tarvo::Tools::MapEditor::SceneDataManager& Store() noexcept { return *store_; }

private:
    Options options_;
    std::unique_ptr<Tarvo::Tools::MapEditor::MapManager> map_;
    std::unique_ptr<Tarvo::Tools::MapEditor::SceneDataManager> store_;
};
