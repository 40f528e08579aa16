// The call bindings of the host classes above the script host, registered with the
// runtime when the game's script environment is created. A folder that adds binding
// tables adds its registration function here.
#include <mutex>

#include "GameBindingsGen.h"
#include "InputBindingsGen.h"
#include "LoadingBindingsGen.h"
#include "MapBindingsGen.h"
#include "NetBindingsGen.h"
#include "PersistBindingsGen.h"
#include "ResBindingsGen.h"
#include "StageBindingsGen.h"
#include "UiBindingsGen.h"

namespace Zelk::Tarvo::Game {

void RegisterHostBindings() {
    static std::once_flag once;
    std::call_once(once, [] {
        Vantor::Kandu::IL::Bind::RegisterResBindings();
        Vantor::Kandu::IL::Bind::RegisterNetBindings();
        Vantor::Kandu::IL::Bind::RegisterInputBindings();
        Vantor::Kandu::IL::Bind::RegisterPersistBindings();
        Vantor::Kandu::IL::Bind::RegisterLoadingBindings();
        Vantor::Kandu::IL::Bind::RegisterMapBindings();
        Vantor::Kandu::IL::Bind::RegisterUiBindings();
        Vantor::Kandu::IL::Bind::RegisterStageBindings();
        Vantor::Kandu::IL::Bind::RegisterGameBindings();
    });
}

}  // namespace Zelk::Tarvo::Game
