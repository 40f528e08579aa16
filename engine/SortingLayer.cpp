/*
 * Keeps the sorting layer names in one process-wide list, where a name's position is its place in
 * the draw order.
 */
#include <algorithm>

#include "engine/SpriteRenderer.h"

namespace Engine {

namespace {
std::vector<std::string>& Layers() {
    // Built on the first call, so code running during static initialisation already finds
    // "Default" at 0.
    static std::vector<std::string> names{"Default"};
    return names;
}
}  // namespace

int32_t SortingLayer::IndexOf(std::string_view name) {
    const auto& l = Layers();
    auto it = std::find(l.begin(), l.end(), name);
    return it == l.end() ? -1 : static_cast<int32_t>(it - l.begin());
}

const std::vector<std::string>& SortingLayer::Names() { return Layers(); }

void SortingLayer::Add(std::string name) {
    if (name.empty() || IndexOf(name) >= 0) return;
    Layers().push_back(std::move(name));
}

void SortingLayer::ResetLayers() { Layers() = {"Default"}; }

}  // namespace Engine
