// Development check: reports engine objects that carry a behaviour slot whose script
// is missing.
#pragma once

#include <memory>

#include "engine/Transform.h"

namespace Vantor::Kandu::Tools {

class DevHelper {
public:
    // Checks every transform of the active objects in the loaded scene.
    static void CheckMissComponents();
    // One "Miss Componments in [" + full name + "]" line at the engine's error severity
    // for each behaviour slot of the object whose script is missing.
    static void checkMissComponents(const std::shared_ptr<Engine::Transform>& tf);
};

}  // namespace Vantor::Kandu::Tools
