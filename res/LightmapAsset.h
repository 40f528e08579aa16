// Baked lighting kept as assets: a LightmapAsset records a scene's lightmaps and the
// per-renderer lightmap data of object trees, and later appends those lightmaps to the
// running scene and re-targets renderers loaded into it. Also the scene and renderer
// components that install stored lightmap settings, and a stored list of materials.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/AssetType.h"
#include "engine/Assets.h"
#include "engine/Lightmap.h"
#include "engine/Object.h"
#include "engine/Renderer.h"

namespace Engine {
class Material;
}

namespace Vantor::Kandu::Res {

class LightmapItemData {
public:
    LightmapItemData() = default;
    // Records the renderer's lightmap data under the group name and its object's name.
    LightmapItemData(std::string name, const Engine::Renderer& renderer);
    // Lightmap indices offset by startIndex; nothing on a destroyed renderer.
    void ApplyTo(const std::shared_ptr<Engine::Renderer>& renderer, int32_t startIndex) const;

    std::string Name;
    std::string SubName;
    int32_t LightmapIndex = -1;
    Engine::Vector4 LightmapScaleOffset{1, 1, 0, 0};
    int32_t RealtimeLightmapIndex = -1;
    Engine::Vector4 RealtimeLightmapScaleOffset{1, 1, 0, 0};
};

class LightmapAsset : public Engine::Asset {
public:
    static constexpr std::string_view StaticTypeName = "LightmapAsset";
    std::string_view TypeName() const override { return StaticTypeName; }

    // Records the running scene's lightmaps and mode.
    void AddCurrentSceneLightmap();
    // Records every renderer under t (inactive ones too) that uses a lightmap.
    void AddLightmapData(const std::string& name, const std::shared_ptr<Engine::GameObject>& t);
    // Appends the recorded lightmaps to the running scene's.
    void ApplyToCurrentScene();
    // Gives the renderers under t their recorded data of group `name`.
    void RecoverLightmapData(const std::string& name, const std::shared_ptr<Engine::GameObject>& t);

    int32_t LightmapCount = 0;
    std::vector<std::shared_ptr<Engine::Texture2D>> LightmapLight;
    std::vector<std::shared_ptr<Engine::Texture2D>> LightmapDir;
    int32_t LightmapsMode = 0;
    std::vector<LightmapItemData> LightmapItems;
    int32_t startLightmapIndex = 0;
    // Built on the first apply: key Name + "," + SubName.
    std::optional<std::unordered_map<std::string, LightmapItemData>> lightmapIndex;
};

// On its first frame, installs the lightmaps it keeps as the scene's, then removes itself.
class SerializedLightmapSetting : public Engine::Behaviour {
public:
    void Start() override;

    std::vector<std::shared_ptr<Engine::Texture2D>> lightmapFar;   // colour
    std::vector<std::shared_ptr<Engine::Texture2D>> lightmapNear;  // directional
    int32_t mode = 0;
};

// Keeps the lightmap data of the renderer on its own object, and puts it back on its first frame.
class MeshLightMapSetting : public Engine::Behaviour {
public:
    void SaveSettings();
    void LoadSettings();
    void Start() override { LoadSettings(); }
    void OnDestory();

    int32_t lightmapIndex = -1;
    Engine::Vector4 lightmapScaleOffset{1, 1, 0, 0};
};

// A stored list of materials.
class MaterialAsset : public Engine::Asset {
public:
    static constexpr std::string_view StaticTypeName = "MaterialAsset";
    std::string_view TypeName() const override { return StaticTypeName; }

    std::vector<std::shared_ptr<Engine::Material>> Materials;
};

// The renderers of the tree under root, inactive ones included, root first.
std::vector<std::shared_ptr<Engine::Renderer>> RenderersInTree(const std::shared_ptr<Engine::GameObject>& root);

}  // namespace Vantor::Kandu::Res
