/*
 * Serves shared materials from a map keyed by instance ids, building one only when the pair's slot
 * holds no live material.
 */
#include "core/MaterialManager.h"

#include "lite/Log.h"

namespace Vantor::Kandu::Tools {

std::shared_ptr<Engine::Material> MaterialManager::GetOrNew(const std::shared_ptr<Engine::Object>& texture,
                                                            const std::shared_ptr<Engine::Shader>& shader) {
    if (!shader) {
        Sys::Log::Error("MaterialManager.GetOrNew: the shader is null");
        return nullptr;
    }
    std::pair<int32_t, int32_t> key(texture ? texture->GetInstanceID() : 0, shader->GetInstanceID());
    auto& slot = materials[key];
    // Indexing leaves a null slot for a new key, so this one test covers both absent and destroyed
    // materials.
    if (!Engine::IsAlive(slot)) {
        slot = std::make_shared<Engine::Material>(shader);
        slot->setMainTexture(texture);
    }
    return slot;
}

}  // namespace Vantor::Kandu::Tools
