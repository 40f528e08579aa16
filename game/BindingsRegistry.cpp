// The call bindings of the host classes above the script host, registered with the
// runtime when the game's script environment is created. A folder that adds binding
// tables adds its registration function here.
#include <mutex>

#include "GameBindingsGen.h"
#include "InputBindingsGen.h"
#include "LoadingBindingsGen.h"
#include "NetBindingsGen.h"
#include "PersistBindingsGen.h"
#include "ResBindingsGen.h"
#include "platform/PirelUI.h"
#include "script/HostObjects.h"

namespace Zelk::Tarvo::Game {

void RegisterHostBindings() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The UI layers of the registry reach scripts as UI components (the UI layer binds their members).
        Vantor::Kandu::IL::HostObjects::RegisterClass<Pirel::UIComponent>("Pirel.UIComponent");
        Vantor::Kandu::IL::Bind::RegisterResBindings();
        Vantor::Kandu::IL::Bind::RegisterNetBindings();
        Vantor::Kandu::IL::Bind::RegisterInputBindings();
        Vantor::Kandu::IL::Bind::RegisterPersistBindings();
        Vantor::Kandu::IL::Bind::RegisterLoadingBindings();
        Vantor::Kandu::IL::Bind::RegisterGameBindings();
    });
}

}  // namespace Zelk::Tarvo::Game
