// The drop-table bench's scene behaviour: on its first frame it points the game's
// resource manager at the development asset folders, then loads the bench's script
// assembly with its symbols from the packaged folder into a script domain of its own,
// registers the conversion of script actions to GUI callbacks and calls the script's
// "Init". The bench's UI (DropUIManager) forwards its buttons to the script.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "tools/dropbench/BenchDomain.h"

class DropTest : public Engine::Behaviour {
public:
    // Where the bench reads from. The folders are the development asset folders of the
    // game's resource manager; the files are named within the packaged folder
    // (Engine::Application::packagedFolder()). The symbols are the .mdb data of mcs,
    // under the name the bench asks for.
    struct Settings {
        std::vector<std::string> assetFolders{"Assets/Data", "Assets/Tools/MapEditor/Data"};
        std::string assemblyFile = "/Pellix.dll";
        std::string symbolsFile = "/Pellix.pdb";
    };
    static Settings& settings();

    // The bench's script domain (the last bench's).
    static inline std::shared_ptr<Tarvo::Tools::DropTable::BenchDomain> appdomain;

    // Over the assembly's bytes and its symbols' bytes while the bench lives.
    std::unique_ptr<std::istringstream> fs;
    std::unique_ptr<std::istringstream> p;

    // True once the routine has run to its end (loaded or not).
    bool Booted() const noexcept { return booted_; }

    void Start() override;
    void OnDestroy() override;

    static constexpr const char* kEntryType = "Zelk.Tarvo.Editor.DropTest.DropTestInit";
    static constexpr const char* kLoadFailed =
        "加载热更DLL失败，请确保已经通过VS打开Assets/Samples/Scrivo/1.6/Demo/Pellix/Pellix.sln编译过热更DLL";

private:
    Engine::Routine Boot();
    bool booted_ = false;
};
