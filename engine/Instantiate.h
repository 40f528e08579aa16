// Copies of engine objects: a template's hierarchy with names, tags, layers, active
// flags, local placement, and the sprite renderers and images on it.
#pragma once

#include <memory>

#include "engine/Object.h"

namespace Engine {

// A new root object copied from `original` (none for a missing one); its world
// placement is the original's.
std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<GameObject>& original);

}  // namespace Engine
