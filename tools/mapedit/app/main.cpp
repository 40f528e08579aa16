// mapedit: the map editor's model on the command line, for scripts and CI.
//
//   mapedit [--assets DIR] [--tables DIR]... [--saves DIR] [--export DIR] [--script FILE]
//           [COMMAND ARGS... [; COMMAND ARGS...]...]
//
// Commands run in order on one session (one open map with its undo and redo stacks);
// each prints what it changed. The first bad command ends the run with a message on
// standard error and exit code 1 (2 for words the parser refuses); nothing is saved
// that a "save" before it did not save.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

#include "tools/mapedit/Session.h"

namespace {

int Fail(const std::string& where, const std::string& msg, int code) {
    std::cout.flush();
    std::cerr << "mapedit: " << where << msg << "\n";
    return code;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string s;
    for (auto& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    MapEdit::Folders folders;
    std::string script;
    CLI::App app("The map editor's maps on the command line: edit, save and export them.", "mapedit");
    app.add_option("--assets", folders.assets, "the editor's asset folder (Assets)");
    app.add_option("--tables", folders.tables, "a folder of game tables (10_item.csv, ...), in place of the asset folder's")
        ->allow_extra_args(false);
    app.add_option("--saves", folders.saves, "the save folder of the maps, in place of <assets>/Tools/MapEditor/Save");
    app.add_option("--export", folders.exportFolder, "the export folder, in place of <assets>/Tools/MapEditor/Export");
    app.add_option("--script", script, "a file of commands, one per line ('-': standard input)");
    app.footer(MapEdit::Session::CommandHelp());
    app.prefix_command();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    // The commands: those of the command line, then those of the script.
    std::vector<std::vector<std::string>> commands(1);
    for (auto& w : app.remaining()) {
        if (w == ";") commands.emplace_back();
        else commands.back().push_back(w);
    }
    if (!script.empty()) {
        std::ifstream file;
        if (script != "-") {
            file.open(script);
            if (!file) return Fail("", "cannot read the script " + script, 1);
        }
        std::istream& in = script == "-" ? std::cin : file;
        std::string line;
        int lineNo = 0;
        while (std::getline(in, line)) {
            ++lineNo;
            try {
                commands.emplace_back();
                for (auto& w : MapEdit::SplitWords(line)) {
                    if (w == ";") commands.emplace_back();
                    else commands.back().push_back(w);
                }
            } catch (const MapEdit::CommandError& e) {
                return Fail(script + ":" + std::to_string(lineNo) + ": ", e.what(), 1);
            }
        }
    }
    try {
        MapEdit::Session session(folders, std::cout, std::cerr);
        for (auto& words : commands) {
            if (words.empty()) continue;
            try {
                if (!session.Run(words)) break;
            } catch (const CLI::ParseError& e) {
                const int code = Fail(Joined(words) + ": ", e.what(), 2);
                session.NoteUnsaved("the run stopped");
                return code;
            } catch (const MapEdit::CommandError& e) {
                const int code = Fail(Joined(words) + ": ", e.what(), 1);
                session.NoteUnsaved("the run stopped");
                return code;
            }
            std::cout.flush();
        }
        session.NoteUnsaved("the run ended without a save");
    } catch (const MapEdit::CommandError& e) {
        return Fail("", e.what(), 1);
    } catch (const std::exception& e) {
        return Fail("", std::string("unexpected failure: ") + e.what(), 1);
    }
    return 0;
}
