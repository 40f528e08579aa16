// The map document as engine objects: the parent "Grids" (layer "ME_Grid") with one object
// per cell, named like the cell, with its children "Tile", "Group" and "Item"; a ground
// tile "tile_" + id under "Tile" with the ground picture and the edges "tile_top",
// "tile_right", "tile_bottom", "tile_left" as children 0 to 4, each edge active by the
// model's flag; an item's picture "item_" + id with its "Base" under the anchor's "Item";
// the parent "Lines" (layer "ME_Line") with one object "line" per grid line. The view
// follows the document's changes; the document never reads it.
#pragma once

#include <memory>
#include <vector>

#include "engine/Object.h"
#include "tools/mapeditor/MapManager.h"

namespace Tarvo::Tools::MapEditor {

// The two ends of one grid line (world points), drawn 0.05 wide with "lineMaterial".
class GridLinePoints : public Engine::Component {
public:
    Engine::Vector2 start, end;
    float width = 0.05f;
};

class MapSceneView : public IMapObserver {
public:
    // Listens to the document and builds its objects now.
    explicit MapSceneView(MapManager& map);
    ~MapSceneView() override;
    MapSceneView(const MapSceneView&) = delete;
    MapSceneView& operator=(const MapSceneView&) = delete;

    void OnMapRebuilt() override;
    void OnMapExpanded() override;
    void OnCellChanged(Grid& grid) override;
    void OnVisibilityChanged() override;

    // The objects of the view; null when the map has none.
    const std::shared_ptr<Engine::GameObject>& GridParent() const noexcept { return gridParent_; }
    const std::shared_ptr<Engine::GameObject>& LineParent() const noexcept { return lineParent_; }
    std::shared_ptr<Engine::GameObject> CellObject(int32_t x, int32_t y) const;

    // The layers of the view's objects (named in the project's layer table when missing).
    static int32_t GridLayer();
    static int32_t LineLayer();

private:
    void BuildCell(Grid& grid, int32_t x);
    void BuildLines();
    void Clear();

    MapManager& map_;
    std::shared_ptr<Engine::GameObject> gridParent_, lineParent_;
    std::vector<std::vector<std::shared_ptr<Engine::GameObject>>> cells_;
};

}  // namespace Tarvo::Tools::MapEditor
