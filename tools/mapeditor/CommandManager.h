// Edit commands on one cell with undo and redo: painting ground, assigning a grid
// group, placing an item, clearing one layer. The map document records them in its
// CommandManager.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tools/mapeditor/Grid.h"

namespace Tarvo::Tools::MapEditor {

class MapManager;

class Command {
public:
    virtual ~Command() = default;
    virtual void Excute() = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    // Whether the last Excute changed the map; one that changed nothing is not recorded.
    virtual bool Changed() const { return true; }
    // Whether Redo can apply the command again (a clear cannot).
    virtual bool Redoable() const { return true; }
};

// Paints ground `Name` on a cell.
class TileCommand : public Command {
public:
    TileCommand(std::string name, std::shared_ptr<Grid> grid, MapManager* map = nullptr);
    void Excute() override;
    void Undo() override;
    void Redo() override;

    std::string Name;
    std::shared_ptr<Grid> grid;
    std::string oldTileState, currentTileState, oldState, currentState;

private:
    MapManager* map_;
};

// Assigns grid group `Name` to a cell ("0" removes the label and is stored as the group);
// undo and redo restore the label with the group.
class TileGroupCommand : public Command {
public:
    TileGroupCommand(std::string name, std::shared_ptr<Grid> grid, MapManager* map = nullptr);
    void Excute() override;
    void Undo() override;
    void Redo() override;

    std::shared_ptr<Grid> grid;
    std::string Name;
    std::string oldState, currentState, oldGroupState, currentGroupState;

private:
    void ApplyGroup(const std::string& group);
    MapManager* map_;
};

// Places item `Name` with the cell as anchor; a refused placement changes nothing.
class ItemCommand : public Command {
public:
    ItemCommand(std::string name, std::shared_ptr<Grid> grid, MapManager* map = nullptr);
    void Excute() override;
    void Undo() override;
    void Redo() override;
    bool Changed() const override { return placed_; }

    std::shared_ptr<Grid> grid;
    std::string Name;
    std::vector<std::string> oldStates;
    std::string oldState, currentState;
    std::vector<std::string> oldItemStates;
    std::string oldItemState, currentItemState;
    std::vector<RemovedItem> delectGrid;  // the items the placement displaced

private:
    MapManager* map_;
    bool placed_ = false;
};

// Clears one layer of a cell: type "0" ground, "1" grid group, "2" item.
class DelectCommand : public Command {
public:
    DelectCommand(std::string type, std::shared_ptr<Grid> grid, MapManager* map = nullptr);
    void Excute() override;
    void Undo() override;
    void Redo() override {}
    bool Changed() const override { return changed_; }
    bool Redoable() const override { return false; }

    std::shared_ptr<Grid> grid;
    std::string type;
    std::string oldtileState, newtileState, oldState, newState, oldItemState, newItemState;
    std::string oldTileGroupState, newTileGroupState;
    std::vector<RemovedItem> itemMianGrid;  // the removed item

private:
    MapManager* map_;
    bool changed_ = false;
};

class CommandManager {
public:
    CommandManager() {
        undoStack.reserve(100);
        redoStack.reserve(100);
    }
    // Executes the command; when it changed the map, pushes it on the undo stack and
    // empties the redo stack. Returns whether it was recorded.
    bool ExcuteCommand(std::shared_ptr<Command> command);
    // Pops and undoes the last command; pushes it on the redo stack unless it cannot be
    // redone. Nothing on an empty stack.
    void Undo();
    // Pops, redoes and pushes back on the undo stack. Nothing on an empty stack.
    void Redo();
    void ClearAllStack();

    size_t UndoCount() const noexcept { return undoStack.size(); }
    size_t RedoCount() const noexcept { return redoStack.size(); }

    std::vector<std::shared_ptr<Command>> undoStack;  // top at the back
    std::vector<std::shared_ptr<Command>> redoStack;
};

}  // namespace Tarvo::Tools::MapEditor
