// A cache of materials, one per (texture, shader) pair.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "engine/Material.h"

namespace Vantor::Kandu::Tools {

class MaterialManager {
public:
    // The cached material of the pair; a new one (with `shader`, main texture `texture`)
    // when there is none or the cached one has been destroyed. None, with an error
    // logged, for a missing shader.
    std::shared_ptr<Engine::Material> GetOrNew(const std::shared_ptr<Engine::Object>& texture,
                                               const std::shared_ptr<Engine::Shader>& shader);
    // Forgets every material; the materials themselves are not destroyed.
    void Clear() { materials.clear(); }
    size_t Count() const noexcept { return materials.size(); }

private:
    // Keyed by the pair of identities (texture 0 for none): two pairs never share a key.
    std::map<std::pair<int32_t, int32_t>, std::shared_ptr<Engine::Material>> materials;
};

}  // namespace Vantor::Kandu::Tools
