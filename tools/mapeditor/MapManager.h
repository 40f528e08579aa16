// The editor's map document: the header, the cells on the game's lattice, the grid
// lines, the ground tiles with their edges, the items, the picture overlays and the
// camera range; it turns pointer input on the cells into edit commands by the current
// brush, and writes and rebuilds the map's save file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/MathTypes.h"
#include "tools/mapeditor/CommandManager.h"
#include "tools/mapeditor/Grid.h"
#include "tools/mapeditor/MapData.h"
#include "tools/mapeditor/MapFileReader.h"

namespace MapEditor::Sys {
class GroupTypeTable;
}

namespace Tarvo::Tools::MapEditor {

// One grid line from a to b (world points, z 0).
struct GridLine {
    Engine::Vector2 a, b;
};

// The rectangle in which the game's camera may move on the map; (-10, -10) to (10, 10)
// until a map sets it.
struct CameraRange {
    float minX = -10, minY = -10, maxX = 10, maxY = 10;
};

// A picture overlay as the map file holds it. The window's picture component implements
// it; without one the document keeps the file's values as they are.
class IMapPicture {
public:
    virtual ~IMapPicture() = default;
    virtual std::string Name() const = 0;
    // "Name", "PicturePosX", "PicturePosY", "PictureWidth", "PictureHeight".
    virtual nlohmann::ordered_json ToJson() const = 0;
    // A destroyed picture (double click) is left out of the file.
    virtual bool IsDestroyed() const { return false; }
};

// The plain picture: name, position and stored size, as read or as given.
class StoredPicture : public IMapPicture {
public:
    explicit StoredPicture(std::string name) : name_(std::move(name)) {}
    std::string Name() const override { return name_; }
    nlohmann::ordered_json ToJson() const override;
    void InitJson(const nlohmann::json& json);
    float PosX = 0, PosY = 0, Width = 0, Height = 0;

private:
    std::string name_;
};

// Told of the document's changes (the scene view of the map listens).
class IMapObserver {
public:
    virtual ~IMapObserver() = default;
    // The map was made, grown, opened or cleared: every cell and line may be new.
    virtual void OnMapRebuilt() {}
    // The map grew: the cells kept their objects, new cells and new lines came.
    virtual void OnMapExpanded() { OnMapRebuilt(); }
    // A cell's ground, edges, group or item changed.
    virtual void OnCellChanged(Grid&) {}
    // The toolbar's toggles changed.
    virtual void OnVisibilityChanged() {}
};

// Pointer input of one frame over the map, in world units.
struct PointerInput {
    Engine::Vector2 worldPos;
    bool hasPointer = true;  // false: the pointer is off the view
    bool leftDown = false;   // the left button went down this frame
    bool leftHeld = false;   // the left button is held
    bool overUI = false;     // the UI toolkit has a named touch target under the pointer
};

class MapManager {
public:
    // The document of the editor: set by the constructor, cleared by the destructor.
    static inline MapManager* instance = nullptr;

    MapManager();
    ~MapManager();
    MapManager(const MapManager&) = delete;
    MapManager& operator=(const MapManager&) = delete;

    MapData mapData;
    // gridList[x][y] is the cell at grid position (x, y).
    std::vector<std::vector<std::shared_ptr<Grid>>> gridList;
    std::vector<GridLine> lines;
    // The toolbar's toggles; set them through ShowOrHide* so that the view follows.
    bool isShowLine = true;   // the lines are shown
    bool isShowGrid = true;   // the cells (with tiles and edges) are shown
    bool isShowItem = true;   // the items' holders are active
    bool hasPictureParent = false;  // "Pictures" exists once a picture was placed or loaded
    std::vector<std::shared_ptr<IMapPicture>> pictures;
    CameraRange cameraRange;  // the camera's live range
    CommandManager commandMsg;
    std::optional<Engine::Vector2> clickEffect;  // the click marker's position

    static constexpr std::string_view GridLayer = "ME_Grid";
    static constexpr std::string_view LineLayer = "ME_Line";

    // The scene view (or another listener); null: none.
    IMapObserver* observer = nullptr;

    // Makes the window's picture object; by default a StoredPicture.
    std::function<std::shared_ptr<IMapPicture>(const std::string& name, const nlohmann::json* json)> pictureFactory;

    // ---- the map
    // Removes the labels, clears the map and the stacks, sets the header and builds
    // width x height cells and the lines. A side below 1 or above MaxMapSide is refused
    // with an error line (nothing changes).
    bool CreateMap(int32_t width, int32_t height, int32_t mapID, std::string mapName);
    void ClearMap();
    // Grows the map (rows on top, columns on the right) and renumbers the ids; a smaller
    // or too large size is refused with an error line.
    bool ExpandMap(int32_t width, int32_t height);
    void ClearLine();
    void ClearAllGrid();
    void DrawLines();
    bool HasMap() const noexcept { return !gridList.empty(); }

    // The cell at (x, y), or null outside the map.
    Grid* GetGrid(int32_t x, int32_t y) const noexcept;
    std::shared_ptr<Grid> GridPtr(int32_t x, int32_t y) const noexcept;
    // The cell whose quad contains the world point, or null: the lattice inverted, then
    // the quads of that cell and its neighbours tested.
    Grid* PickGrid(Engine::Vector2 world) const;

    // ---- brushes and cells
    // Applies the current brush to a cell through a command; false when nothing was done.
    bool CreateTile(Grid& grid);
    // Builds the ground tile of ground id `name` in the cell; the caller sets tileState.
    GroundTile* CreateTile(Grid& grid, const std::string& name);
    // Removes the cell's ground tile.
    void RemoveTile(Grid& grid);
    // Recomputes the edges of (x, y) and of its four neighbours.
    void CheckGrassSideShowState(int32_t x, int32_t y);
    // One frame of pointer input: the click on a cell and the brush's rule.
    void HandlePointer(const PointerInput& input);
    // The click rules for one cell (what HandlePointer does once it found the cell).
    void ClickGrid(Grid& grid, bool leftDown, bool leftHeld);
    void CreateClickEffect(Engine::Vector2 pos) { clickEffect = pos; }
    // The toolbar's toggles.
    void ShowOrHideGrids(bool isOn) {
        isShowGrid = isOn;
        if (observer) observer->OnVisibilityChanged();
    }
    void ShowOrHideItem(bool isOn) {
        isShowItem = isOn;
        if (observer) observer->OnVisibilityChanged();
    }
    void ShowOrHideLines(bool isOn) {
        isShowLine = isOn;
        if (observer) observer->OnVisibilityChanged();
    }

    // ---- items
    // Places item `name` with `grid` as anchor; the records of the items it displaced,
    // or none when it refuses (unknown item, bad size, footprint outside the map).
    std::optional<std::vector<RemovedItem>> CreateItem(Grid& grid, const std::string& name);
    // Places the item again from a removal record, at its anchor.
    std::optional<std::vector<RemovedItem>> CreateItem(const RemovedItem& record, const std::string& name);
    // Removes the item whose footprint holds the cell; `state`, when not empty, becomes
    // the state of the footprint's cells. The record of the removed item, if any.
    std::vector<RemovedItem> ClearItem(Grid& grid, const std::string& state);

    // ---- pictures
    std::shared_ptr<IMapPicture> CreatePicture(const std::string& pictureName, const nlohmann::json* json);
    void ClearAllPicture();

    // ---- the file
    // The root object of the save file.
    nlohmann::ordered_json ToJson();
    // The save file's text (MapJson::Dump of ToJson).
    std::string ToText();
    // The root object with "Grids" left empty.
    nlohmann::ordered_json ToJsonHeader();
    // Checks a parsed root object before anything is replaced; false with an error line
    // naming the first problem (not an object, a bad size, a cell id out of range, ...).
    static bool ValidateJson(const nlohmann::json& json, std::string* why = nullptr);
    static bool ValidateContent(const MapFileContent& content, std::string* why = nullptr);
    // Replaces the open map by the map of a checked root object; false (and the open map
    // as it was) when the object does not pass ValidateJson.
    bool JsonInit(const nlohmann::json& json);
    bool JsonInit(const MapFileContent& content);
    // Writes the map's file safely (temporary file and rename) and, once written,
    // empties the stacks. False, with an error line and the stacks kept, on failure.
    bool Save();
    // The map's file: MapEditorConst::SaveFolder() + id + ".save".
    std::string SavePath() const;

    void Undo() { commandMsg.Undo(); }
    void Redo() { commandMsg.Redo(); }

private:
    void Changed(Grid& grid) {
        if (observer && !bulk_) observer->OnCellChanged(grid);
    }
    void Rebuilt() {
        if (observer && !bulk_) observer->OnMapRebuilt();
    }
    bool bulk_ = false;  // inside a rebuild: one notice at its end
    std::shared_ptr<Grid> NewGrid(int32_t x, int32_t y);
    void RebuildGrid(Grid& grid);
    void SetEdge(Grid& grid, int32_t side, bool on);
};

}  // namespace Tarvo::Tools::MapEditor
