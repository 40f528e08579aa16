// The command line's session over the editor's model: one open map document with its
// undo and redo stacks, the save folder, the tables and the export folder. Each command
// is a list of words ("paint 2 3 5 --to 4 6"); it prints what it changed and raises
// CommandError on bad input, leaving the map as it was.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class MapEditorScene;

namespace MapEdit {

class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Folders {
    // The editor's asset folder: tables in <assets>/Data and <assets>/Tools/MapEditor/Data,
    // maps in <assets>/Tools/MapEditor/Save, the export in <assets>/Tools/MapEditor/Export.
    std::string assets = "Assets";
    // Each replaces its part of that layout when given.
    std::vector<std::string> tables;
    std::string saves;
    std::string exportFolder;
};

// One cell as the command line compares it before and after a command.
struct CellView {
    std::string ground, group, item;
    int32_t side = -1;  // -1: no ground tile
    bool operator==(const CellView&) const = default;
};

class Session {
public:
    // What the commands print goes to `out`; log records and the engine's console lines
    // go to `err` (the session installs both sinks).
    Session(const Folders& folders, std::ostream& out, std::ostream& err);
    ~Session();

    // Runs one command; false for "quit". Raises CommandError (bad input or a refused
    // edit) and CLI::Error (words the parser refuses).
    bool Run(const std::vector<std::string>& words);
    // The command list for --help.
    static std::string CommandHelp();

    // Whether the open map has edits that no save has written yet.
    bool HasUnsavedEdits() const noexcept { return dirty_; }
    // Writes a note to the error stream when the open map has unsaved edits.
    void NoteUnsaved(const char* what);

    const std::string& SaveFolder() const noexcept { return saveFolder_; }
    const std::string& ExportFolder() const noexcept { return exportFolder_; }

private:
    struct Snapshot {
        int32_t width = 0, height = 0;
        std::vector<CellView> cells;  // x * height + y
    };
    Snapshot Take() const;
    // Prints every cell that differs; the number of such cells.
    size_t PrintChanges(const Snapshot& before, const Snapshot& after);
    void RequireMap() const;
    void RequireCell(int32_t x, int32_t y) const;
    // Applies a brush to every cell of a rectangle as a drag of the editor would.
    void Brush(const std::string& brush, int32_t x, int32_t y, std::optional<std::pair<int32_t, int32_t>> to);
    void PrintHeader();

    std::unique_ptr<MapEditorScene> scene_;
    std::ostream& out_;
    std::ostream& err_;
    std::string saveFolder_;
    std::string exportFolder_;
    bool dirty_ = false;
};

// Splits a line into words: blanks separate, "..." and '...' quote, a backslash escapes
// the next character, and '#' outside quotes starts a comment. Raises CommandError for an
// unclosed quote.
std::vector<std::string> SplitWords(const std::string& line);

}  // namespace MapEdit
