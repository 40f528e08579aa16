// The C++ side of the bound resource members (res/bind/*.bind).
#include "ResBindingsGen.h"

namespace Vantor::Kandu::IL::Bind {

std::optional<std::string> ResManager_LoadText(Vantor::Kandu::Res::ResManager& self, std::optional<std::string> name) {
    return self.LoadText(name.value_or(std::string()));
}

}  // namespace Vantor::Kandu::IL::Bind
