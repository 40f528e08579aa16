/*
 * Mirrors the map document as a tree of engine objects and keeps the two in step through the
 * observer calls. The constructor registers the view and builds the tree; after that a rebuild
 * starts over, an expansion adds the new cells, and a cell change compares one cell's objects with
 * the model and replaces what differs. cells_ follows the column and row order of gridList, which
 * is how a changed cell finds its object. Data flows from the document to the objects; the view
 * sets nothing in the document but its observer pointer.
 */
#include "tools/mapeditor/MapSceneView.h"

#include <string>

#include "engine/Transform.h"

namespace Tarvo::Tools::MapEditor {

using Engine::GameObject;
using Engine::LayerMask;

namespace {

// Looks the layer up by name and, when it is missing, gives the name to the first unnamed layer
// from 8 to 31, so later calls find the same one. With no unnamed layer left the result is layer
// 0.
int32_t NamedLayer(std::string_view name) {
    int32_t l = LayerMask::LayerByName(name);
    if (l >= 0) return l;
    // The first unnamed user layer takes the name.
    for (int32_t i = 8; i < 32; ++i)
        if (LayerMask::LayerToName(i).empty()) {
            LayerMask::SetLayerName(i, std::string(name));
            return i;
        }
    return 0;
}

std::shared_ptr<GameObject> Child(const std::shared_ptr<GameObject>& parent, const char* name, int32_t layer) {
    auto o = GameObject::Create(name);
    o->setLayer(layer);
    o->SetParent(parent, false);
    return o;
}

// Works on a copy of the child list, so destroying cannot disturb the loop. Destruction is
// immediate because OnCellChanged takes the holder's first child for the current one; an old child
// still waiting there would be mistaken for it.
void DestroyChildren(const std::shared_ptr<GameObject>& holder) {
    auto children = holder->children();
    for (auto& c : children) Engine::Object::DestroyImmediate(c);
}

constexpr const char* kEdgeNames[4] = {"tile_top", "tile_right", "tile_bottom", "tile_left"};

}  // namespace

int32_t MapSceneView::GridLayer() { return NamedLayer(MapManager::GridLayer); }
int32_t MapSceneView::LineLayer() { return NamedLayer(MapManager::LineLayer); }

MapSceneView::MapSceneView(MapManager& map) : map_(map) {
    map_.observer = this;
    OnMapRebuilt();
}

MapSceneView::~MapSceneView() {
    // Another listener may have taken the observer slot since; only this view's own registration
    // is removed.
    if (map_.observer == this) map_.observer = nullptr;
    Clear();
}

void MapSceneView::Clear() {
    cells_.clear();
    if (Engine::IsAlive(gridParent_)) Engine::Object::DestroyImmediate(gridParent_);
    if (Engine::IsAlive(lineParent_)) Engine::Object::DestroyImmediate(lineParent_);
    gridParent_.reset();
    lineParent_.reset();
}

std::shared_ptr<GameObject> MapSceneView::CellObject(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || static_cast<size_t>(x) >= cells_.size()) return nullptr;
    auto& col = cells_[static_cast<size_t>(x)];
    return static_cast<size_t>(y) < col.size() ? col[static_cast<size_t>(y)] : nullptr;
}

// Appends to column x, so the cells of a column must be built in rising y. The object is stored
// before OnCellChanged runs, because that call looks it up again through CellObject.
void MapSceneView::BuildCell(Grid& grid, int32_t x) {
    int32_t layer = GridLayer();
    auto o = GameObject::Create(grid.name);
    o->setLayer(layer);
    o->SetParent(gridParent_, false);
    o->transform()->setLocalPosition(Engine::Vector3(grid.MPos.x, grid.MPos.y, 0));
    Child(o, "Tile", layer);
    Child(o, "Group", layer);
    Child(o, "Item", layer);
    cells_[static_cast<size_t>(x)].push_back(o);
    if (grid.grass || grid.itemPicture) OnCellChanged(grid);
}

void MapSceneView::OnMapRebuilt() {
    Clear();
    if (map_.gridList.empty()) return;
    gridParent_ = GameObject::Create("Grids");
    gridParent_->setLayer(GridLayer());
    cells_.resize(map_.gridList.size());
    for (size_t x = 0; x < map_.gridList.size(); ++x) {
        cells_[x].reserve(map_.gridList[x].size());
        for (auto& g : map_.gridList[x]) BuildCell(*g, static_cast<int32_t>(x));
    }
    BuildLines();
    OnVisibilityChanged();
}

void MapSceneView::OnMapExpanded() {
    if (!Engine::IsAlive(gridParent_)) return OnMapRebuilt();
    cells_.resize(map_.gridList.size());
    // Each column goes on from the number of objects it already has. Growing from 3 x 2 to 4 x 3
    // builds y = 2 in columns 0 to 2 and y = 0 to 2 in the new column 3.
    for (size_t x = 0; x < map_.gridList.size(); ++x)
        for (size_t y = cells_[x].size(); y < map_.gridList[x].size(); ++y) BuildCell(*map_.gridList[x][y], static_cast<int32_t>(x));
    if (Engine::IsAlive(lineParent_)) Engine::Object::DestroyImmediate(lineParent_);
    BuildLines();
    OnVisibilityChanged();
}

void MapSceneView::BuildLines() {
    lineParent_ = GameObject::Create("Lines");
    int32_t lineLayer = LineLayer();
    lineParent_->setLayer(lineLayer);
    for (auto& l : map_.lines) {
        auto o = Child(lineParent_, "line", lineLayer);
        auto points = o->AddComponent<GridLinePoints>();
        if (points) {
            points->start = l.a;
            points->end = l.b;
        }
    }
}

void MapSceneView::OnCellChanged(Grid& grid) {
    auto o = CellObject(grid.GPos.x, grid.GPos.y);
    if (!o) return;
    int32_t layer = GridLayer();
    auto tileHolder = o->FindChild("Tile");
    if (tileHolder) {
        std::shared_ptr<GameObject> tile = tileHolder->children().empty() ? nullptr : tileHolder->children().front();
        if (!grid.grass) {
            DestroyChildren(tileHolder);
        } else {
            // The object's name carries the ground id, so a differing name means another ground
            // and the whole tile is built anew; with the same name only the edge flags below are
            // refreshed.
            if (tile && tile->name() != grid.grass->name) {
                DestroyChildren(tileHolder);
                tile.reset();
            }
            if (!tile) {
                tile = GameObject::Create(grid.grass->name);
                tile->setLayer(layer);
                tile->SetParent(tileHolder, false);
                tile->transform()->setLocalPosition(grid.grass->localPosition);
                Child(tile, grid.grass->templateName.c_str(), layer);
                for (auto* n : kEdgeNames) Child(tile, n, layer);
            }
            auto& kids = tile->children();
            // Child 0 is the ground picture, so edge k is child k + 1. This depends on the order
            // in which the children were created above.
            for (size_t k = 0; k < 4 && k + 1 < kids.size(); ++k) kids[k + 1]->SetActiveFlag(grid.grass->edges[k]);
        }
    }
    auto itemHolder = o->FindChild("Item");
    if (itemHolder) {
        std::shared_ptr<GameObject> pic = itemHolder->children().empty() ? nullptr : itemHolder->children().front();
        if (!grid.itemPicture || (pic && pic->name() != grid.itemPicture->name)) {
            DestroyChildren(itemHolder);
            pic.reset();
        }
        if (grid.itemPicture && !pic) {
            pic = Child(itemHolder, grid.itemPicture->name.c_str(), layer);
            // A world position, unlike the tile's local one, so the cell's own offset is not added
            // to it.
            pic->transform()->setPosition(grid.itemPicture->position);
            Child(pic, "Base", layer);
        }
    }
}

// The builders call this last, since freshly made objects do not carry the toggles yet.
void MapSceneView::OnVisibilityChanged() {
    if (Engine::IsAlive(gridParent_)) gridParent_->SetActiveFlag(map_.isShowGrid);
    if (Engine::IsAlive(lineParent_)) lineParent_->SetActiveFlag(map_.isShowLine);
    for (auto& col : cells_)
        for (auto& o : col)
            if (auto item = o->FindChild("Item")) item->SetActiveFlag(map_.isShowItem);
}

}  // namespace Tarvo::Tools::MapEditor
