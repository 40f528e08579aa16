// The running scene's baked lightmaps: one colour and one directional texture per slot,
// and the lightmaps mode.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Assets.h"

namespace Engine {

class LightmapData {
public:
    std::shared_ptr<Texture2D> lightmapColor;
    std::shared_ptr<Texture2D> lightmapDir;
};

enum class LightmapsMode : int32_t { NonDirectional = 0, CombinedDirectional = 1 };

class LightmapSettings {
public:
    // A copy of the scene's list (empty when the scene has none).
    static std::vector<std::shared_ptr<LightmapData>> lightmaps() { return lightmaps_; }
    static void setLightmaps(std::vector<std::shared_ptr<LightmapData>> list) { lightmaps_ = std::move(list); }
    static LightmapsMode lightmapsMode() noexcept { return mode_; }
    static void setLightmapsMode(LightmapsMode m) noexcept { mode_ = m; }
    // No lightmaps, non-directional: a fresh scene.
    static void Reset() {
        lightmaps_.clear();
        mode_ = LightmapsMode::NonDirectional;
    }

private:
    static inline std::vector<std::shared_ptr<LightmapData>> lightmaps_;
    static inline LightmapsMode mode_ = LightmapsMode::NonDirectional;
};

}  // namespace Engine
