/*
 * Carries out map edits as commands that can be taken back. Excute saves what the cell held and
 * then changes the map through MapManager, or the group labels through MapEditorUtils; Undo and
 * Redo work from those saved values, so Excute has to run first. CommandManager keeps a command
 * just when it reports a change, and moves it between two stacks. Saved values fit only the state
 * in which they were taken, so commands have to be undone newest first.
 */
#include "tools/mapeditor/CommandManager.h"

#include <algorithm>

#include "tools/mapeditor/MapEditorUtils.h"
#include "tools/mapeditor/MapManager.h"

namespace Tarvo::Tools::MapEditor {

using ::MapEditor::Sys::MapEditorUtils;

namespace {

// Settled once, at construction: a later change of MapManager::instance does not redirect existing
// commands. The result may still be null, hence the map_ checks.
MapManager* Doc(MapManager* map) { return map ? map : MapManager::instance; }

}  // namespace

// ---- TileCommand

TileCommand::TileCommand(std::string name, std::shared_ptr<Grid> grid, MapManager* map)
    : Name(std::move(name)), grid(std::move(grid)), map_(Doc(map)) {}

void TileCommand::Excute() {
    if (!grid || !map_) return;
    map_->RemoveTile(*grid);
    // Read after RemoveTile, so Undo depends on that call leaving tileState and state in place.
    oldTileState = grid->tileState;
    oldState = grid->state;
    currentTileState = Name;
    currentState = Name;
    map_->CreateTile(*grid, Name);
    map_->CheckGrassSideShowState(grid->GPos.x, grid->GPos.y);
    grid->tileState = Name;
}

void TileCommand::Undo() {
    if (!grid || !map_) return;
    map_->RemoveTile(*grid);
    // An empty old name means the cell had no tile, and removing the new one is the whole undo.
    if (!oldTileState.empty()) map_->CreateTile(*grid, oldTileState);
    grid->tileState = oldTileState;
    grid->state = oldState;
    map_->CheckGrassSideShowState(grid->GPos.x, grid->GPos.y);
}

void TileCommand::Redo() {
    if (!grid || !map_) return;
    map_->RemoveTile(*grid);
    if (currentTileState.empty()) {
        grid->tileState.clear();
    } else {
        map_->CreateTile(*grid, currentTileState);
        grid->tileState = currentTileState;
    }
    grid->state = currentState;
    map_->CheckGrassSideShowState(grid->GPos.x, grid->GPos.y);
}

// ---- TileGroupCommand

TileGroupCommand::TileGroupCommand(std::string name, std::shared_ptr<Grid> grid, MapManager* map)
    : grid(std::move(grid)), Name(std::move(name)), map_(Doc(map)) {}

void TileGroupCommand::ApplyGroup(const std::string& group) {
    // The label goes with the group; "0" and no group show none.
    if (group.empty() || group == "0") MapEditorUtils::ClearGridgroupUI(grid->GPos);
    else MapEditorUtils::CreateGridgroupUI(group, grid->GPos, grid->MPos);
    // The name is stored as given: "0" shows no label but stays the cell's group, so undo and redo
    // bring back "0" and not an empty group.
    grid->gridGroupState = group;
}

void TileGroupCommand::Excute() {
    if (!grid) return;
    oldState = grid->state;
    oldGroupState = grid->gridGroupState;
    currentGroupState = Name;
    currentState = Name;
    ApplyGroup(Name);
}

void TileGroupCommand::Undo() {
    if (!grid) return;
    ApplyGroup(oldGroupState);
    grid->state = oldState;
}

void TileGroupCommand::Redo() {
    if (!grid) return;
    ApplyGroup(currentGroupState);
    grid->state = currentState;
}

// ---- ItemCommand

ItemCommand::ItemCommand(std::string name, std::shared_ptr<Grid> grid, MapManager* map)
    : grid(std::move(grid)), Name(std::move(name)), map_(Doc(map)) {}

void ItemCommand::Excute() {
    placed_ = false;
    if (!grid || !map_) return;
    // Copied before CreateItem, which receives the cell and may change it. They reach the members
    // only after the item is placed, so a refusal leaves the saved values untouched.
    auto prevItem = grid->itemState, prevState = grid->state;
    auto records = map_->CreateItem(*grid, Name);
    if (!records) return;  // refused: nothing changed
    placed_ = true;
    oldItemState = prevItem;
    oldState = prevState;
    currentItemState = Name;
    currentState = Name;
    // Undo recreates an item from each of these records.
    delectGrid = std::move(*records);
    oldStates.clear();
    oldItemStates.clear();
    for (auto& r : delectGrid) {
        oldStates.push_back(r.state);
        oldItemStates.push_back(r.itemState);
    }
    grid->itemState = Name;
}

void ItemCommand::Undo() {
    if (!grid || !map_) return;
    // The new item goes first, to free its cells for the old items put back below.
    map_->ClearItem(*grid, "");
    // Also true for an empty list, when there is nothing to put back.
    bool allEmpty = std::all_of(delectGrid.begin(), delectGrid.end(), [](const RemovedItem& r) { return r.itemState.empty(); });
    if (!allEmpty)
        for (auto& r : delectGrid) map_->CreateItem(r, r.itemState);
    // Set last, so the saved values win over anything the calls above wrote to the cell.
    grid->itemState = oldItemState;
    grid->state = oldState;
}

void ItemCommand::Redo() {
    if (!grid || !map_) return;
    if (currentItemState.empty()) {
        grid->itemState.clear();
    } else {
        // The result is not kept: the next Undo uses the records from Excute, which fit because
        // the map is back in the state it had then.
        map_->CreateItem(*grid, currentItemState);
        grid->itemState = currentItemState;
    }
    grid->state = currentState;
}

// ---- DelectCommand

DelectCommand::DelectCommand(std::string type, std::shared_ptr<Grid> grid, MapManager* map)
    : grid(std::move(grid)), type(std::move(type)), map_(Doc(map)) {}

// The type picks the layer: "0" the tile, "1" the group, "2" the item. An empty layer or another
// type returns early with changed_ still false.
void DelectCommand::Excute() {
    changed_ = false;
    if (!grid || !map_) return;
    oldState = grid->state;
    if (type == "0") {
        // Either a tile or a leftover name is enough to go on; only a cell with neither is
        // skipped.
        if (!grid->HasTile() && grid->tileState.empty()) return;
        oldtileState = grid->tileState;
        map_->RemoveTile(*grid);
        grid->tileState.clear();
        map_->CheckGrassSideShowState(grid->GPos.x, grid->GPos.y);
        grid->state = "clear_" + type;
    } else if (type == "1") {
        if (grid->gridGroupState.empty()) return;
        oldTileGroupState = grid->gridGroupState;
        MapEditorUtils::ClearGridgroupUI(grid->GPos);
        grid->gridGroupState.clear();
        grid->state = "clear_" + type;
    } else if (type == "2") {
        if (grid->itemState.empty()) return;
        // The records returned here are all that Undo has to rebuild the item from.
        itemMianGrid = map_->ClearItem(*grid, "clear_" + type);
    } else {
        return;
    }
    changed_ = true;
}

void DelectCommand::Undo() {
    if (!grid || !map_) return;
    if (type == "0") {
        if (!oldtileState.empty()) {
            map_->CreateTile(*grid, oldtileState);
            grid->tileState = oldtileState;
            map_->CheckGrassSideShowState(grid->GPos.x, grid->GPos.y);
        }
    } else if (type == "1") {
        if (!oldTileGroupState.empty()) {
            MapEditorUtils::CreateGridgroupUI(oldTileGroupState, grid->GPos, grid->MPos);
            grid->gridGroupState = oldTileGroupState;
        }
    } else if (type == "2") {
        for (auto& r : itemMianGrid) map_->CreateItem(r, r.itemState);
        // Emptied so that a repeated Undo cannot create the items twice.
        itemMianGrid.clear();
    }
    grid->state = oldState;
}

// ---- CommandManager

bool CommandManager::ExcuteCommand(std::shared_ptr<Command> command) {
    if (!command) return false;
    command->Excute();
    // Tested before the stacks are touched, so an edit that did nothing also leaves the redo
    // history intact.
    if (!command->Changed()) return false;
    undoStack.push_back(std::move(command));
    // The undone commands were recorded against a state that this new edit has just replaced.
    redoStack.clear();
    return true;
}

void CommandManager::Undo() {
    if (undoStack.empty()) return;
    auto c = std::move(undoStack.back());
    undoStack.pop_back();
    c->Undo();
    // A command that cannot be redone is dropped here, and its edit has to be made anew.
    if (c->Redoable()) redoStack.push_back(std::move(c));
}

void CommandManager::Redo() {
    if (redoStack.empty()) return;
    auto c = std::move(redoStack.back());
    redoStack.pop_back();
    c->Redo();
    // Pushed directly and not through ExcuteCommand, which would save the old values again and
    // clear the remaining redo entries.
    undoStack.push_back(std::move(c));
}

// Commands share ownership of their cells and keep a plain pointer to their map, so they must be
// dropped before that map goes away.
void CommandManager::ClearAllStack() {
    undoStack.clear();
    redoStack.clear();
}

}  // namespace Tarvo::Tools::MapEditor
