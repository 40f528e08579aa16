/*
 * Records baked lightmaps and the renderer settings that refer to them, and puts both back into a
 * scene later. Recording copies the scene's lightmap list and, per named object tree, each lit
 * renderer's indices and offsets. Restoring first appends the recorded maps to the current scene's
 * list and remembers where they begin; renderers are then matched by name and their indices
 * shifted by that start. Apply the maps before recovering renderers, because the shift comes from
 * that step. Two small components at the end set a fixed lightmap list and save or restore one
 * renderer's values.
 */
#include "res/LightmapAsset.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "engine/Debug.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Res {

using Vantor::Sys::Log;

namespace {
// Walks depth first, so an object's own renderers come before those of its children. A destroyed
// object is skipped together with everything below it.
void Collect(const std::shared_ptr<Engine::GameObject>& go, std::vector<std::shared_ptr<Engine::Renderer>>& out) {
    if (!Engine::IsAlive(go)) return;
    for (auto& r : go->GetComponents<Engine::Renderer>()) out.push_back(r);
    for (auto& child : go->children()) Collect(child, out);
}

std::string Join(const std::vector<std::string>& parts) {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) s += ",";
        s += parts[i];
    }
    return s;
}

// A renderer without a game object gets an empty name instead of a null access.
std::string ObjectName(const Engine::Renderer& r) {
    auto go = r.gameObject();
    return go ? go->name() : std::string();
}
}  // namespace

// A null or destroyed root gives an empty list, which callers treat as nothing found.
std::vector<std::shared_ptr<Engine::Renderer>> RenderersInTree(const std::shared_ptr<Engine::GameObject>& root) {
    std::vector<std::shared_ptr<Engine::Renderer>> out;
    Collect(root, out);
    return out;
}

LightmapItemData::LightmapItemData(std::string name, const Engine::Renderer& renderer)
    : Name(std::move(name)),
      SubName(ObjectName(renderer)),
      LightmapIndex(renderer.lightmapIndex),
      LightmapScaleOffset(renderer.lightmapScaleOffset),
      RealtimeLightmapIndex(renderer.realtimeLightmapIndex),
      RealtimeLightmapScaleOffset(renderer.realtimeLightmapScaleOffset) {}

// Stored indices count from the first recorded map, so they are moved to where those maps sit in
// the scene: start 3 and stored index 1 give 4. Scale and offset describe a region inside one map
// and are copied unchanged.
void LightmapItemData::ApplyTo(const std::shared_ptr<Engine::Renderer>& renderer, int32_t startIndex) const {
    if (!Engine::IsAlive(renderer)) return;
    // A stored asset may hold any numbers: an index that does not fit means no lightmap.
    auto shifted = [&](int32_t index) {
        // Summed in 64 bits because two 32-bit values can overflow. Start 2 plus index 2147483647
        // is 2147483649, which does not fit, so it is logged and becomes -1.
        const int64_t sum = int64_t{startIndex} + index;
        if (sum >= INT32_MIN && sum <= INT32_MAX) return static_cast<int32_t>(sum);
        Log::Error("Lightmap index out of range : " + Name + "," + SubName + " " + std::to_string(index) + " + " +
                   std::to_string(startIndex));
        return int32_t{-1};
    };
    renderer->lightmapIndex = shifted(LightmapIndex);
    renderer->lightmapScaleOffset = LightmapScaleOffset;
    renderer->realtimeLightmapIndex = shifted(RealtimeLightmapIndex);
    renderer->realtimeLightmapScaleOffset = RealtimeLightmapScaleOffset;
}

void LightmapAsset::AddCurrentSceneLightmap() {
    auto maps = Engine::LightmapSettings::lightmaps();
    // Returns before touching the members, so an earlier recording survives a scene without
    // lightmaps.
    if (maps.empty()) {
        Log::Error("Cannot find lightmap data");
        return;
    }
    LightmapCount = static_cast<int32_t>(maps.size());
    // Both lists get one slot per map, including null ones, because renderers refer to maps by
    // position. If the second of three maps is null, its slot stays empty and the third keeps
    // index 2.
    LightmapLight.assign(maps.size(), nullptr);
    LightmapDir.assign(maps.size(), nullptr);
    for (size_t i = 0; i < maps.size(); ++i) {
        if (!maps[i]) continue;
        LightmapLight[i] = maps[i]->lightmapColor;
        LightmapDir[i] = maps[i]->lightmapDir;
    }
    LightmapsMode = static_cast<int32_t>(Engine::LightmapSettings::lightmapsMode());
}

void LightmapAsset::AddLightmapData(const std::string& name, const std::shared_ptr<Engine::GameObject>& t) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    bool any = false;
    for (auto& r : RenderersInTree(t)) {
        // Renderers with neither a baked nor a realtime lightmap have nothing to restore.
        if (r->lightmapIndex < 0 && r->realtimeLightmapIndex < 0) continue;
        const std::string objName = ObjectName(*r);
        // Names are the only link back to a renderer. A repeated name is reported and left out of
        // the summary, but its item is still stored; on recovery the last item of that name takes
        // effect.
        if (!seen.insert(objName).second) Log::Error("Same name : " + name + "," + objName);
        else names.push_back(objName);
        LightmapItems.emplace_back(name, *r);
        any = true;
    }
    if (!any) Log::Error("Cannot find lightmap data : " + name);
    else Log::Debug("Add lightmap data : " + name + ", renderers : " + Join(names));
}

void LightmapAsset::ApplyToCurrentScene() {
    LightmapCount = static_cast<int32_t>(LightmapLight.size());
    // The size must be read before the list is moved from below. With four maps in the scene, the
    // recorded ones start at index 4.
    auto current = Engine::LightmapSettings::lightmaps();
    // The recorded lightmaps go after the scene's, wherever the scene's list ends now.
    startLightmapIndex = static_cast<int32_t>(current.size());
    std::vector<std::shared_ptr<Engine::LightmapData>> list = std::move(current);
    list.reserve(static_cast<size_t>(startLightmapIndex) + static_cast<size_t>(LightmapCount));
    for (size_t i = 0; i < LightmapLight.size(); ++i) {
        auto data = std::make_shared<Engine::LightmapData>();
        data->lightmapColor = LightmapLight[i];
        // The direction list may be shorter than the light list, which alone sets the count;
        // missing entries become null.
        data->lightmapDir = i < LightmapDir.size() ? LightmapDir[i] : nullptr;
        list.push_back(std::move(data));
    }
    Engine::LightmapSettings::setLightmaps(std::move(list));
    Engine::LightmapSettings::setLightmapsMode(static_cast<Engine::LightmapsMode>(LightmapsMode));
    // Built on the first call only, from the items held at that time. Items with an equal name
    // pair overwrite one another, so the last one stays.
    if (!lightmapIndex) {
        lightmapIndex.emplace();
        for (auto& item : LightmapItems) (*lightmapIndex)[item.Name + "," + item.SubName] = item;
    }
}

// Uses the lookup table once the maps have been applied, and otherwise scans the stored items.
// Either way several renderers of the same name all receive the same settings.
void LightmapAsset::RecoverLightmapData(const std::string& name, const std::shared_ptr<Engine::GameObject>& t) {
    auto renderers = RenderersInTree(t);
    if (renderers.empty()) {
        Log::Error("Cannot find Renderer : " + name + "," + (t ? t->name() : std::string()));
        return;
    }
    bool applied = false;
    if (lightmapIndex) {
        for (auto& r : renderers) {
            // The key must be joined exactly as when the table was built: name "room" and object
            // "wall" give "room,wall".
            auto it = lightmapIndex->find(name + "," + ObjectName(*r));
            if (it == lightmapIndex->end()) continue;
            it->second.ApplyTo(r, startLightmapIndex);
            applied = true;
        }
    } else {
        // Items are applied in stored order, so a later duplicate overwrites an earlier one, which
        // matches the table's result.
        for (auto& item : LightmapItems) {
            if (item.Name != name) continue;
            for (auto& r : renderers) {
                if (ObjectName(*r) != item.SubName) continue;
                item.ApplyTo(r, startLightmapIndex);
                applied = true;
            }
        }
    }
    // One match is enough to count as success; renderers left without data are not reported. With
    // no match, the names from both sides are logged so they can be compared.
    if (applied) return;
    std::vector<std::string> rendererNames, itemNames;
    for (auto& r : renderers) rendererNames.push_back(ObjectName(*r));
    for (auto& item : LightmapItems)
        if (item.Name == name) itemNames.push_back(item.SubName);
    Log::Error("Cannot find lightmap data : " + name + ", Renderers : " + Join(rendererNames) +
               ", LightmapData : " + Join(itemNames));
}

// Replaces the scene's whole lightmap list instead of adding to it.
void SerializedLightmapSetting::Start() {
    Engine::LightmapSettings::setLightmapsMode(static_cast<Engine::LightmapsMode>(mode));
    // The longer list sets the count. Three far and two near textures give three entries, the last
    // without a direction map.
    const size_t n = std::max(lightmapFar.size(), lightmapNear.size());
    std::vector<std::shared_ptr<Engine::LightmapData>> list;
    for (size_t i = 0; i < n; ++i) {
        auto data = std::make_shared<Engine::LightmapData>();
        if (i < lightmapFar.size()) data->lightmapColor = lightmapFar[i];
        if (i < lightmapNear.size()) data->lightmapDir = lightmapNear[i];
        list.push_back(std::move(data));
    }
    Engine::LightmapSettings::setLightmaps(std::move(list));
    // The component has done its work after one run, so it removes itself; the lightmap settings
    // hold the new list.
    Engine::Object::Destroy(shared_from_this());
}

// Keeps the baked index and offset only, not the realtime pair. Without a renderer on the object,
// the stored values stay as they were.
void MeshLightMapSetting::SaveSettings() {
    auto go = gameObject();
    auto r = go ? go->GetComponent<Engine::Renderer>() : nullptr;
    if (!r) return;
    lightmapIndex = r->lightmapIndex;
    lightmapScaleOffset = r->lightmapScaleOffset;
}

// Writes the saved index back as it is, with no shift, so it fits only while the scene's lightmap
// list has the same order as when it was saved.
void MeshLightMapSetting::LoadSettings() {
    auto go = gameObject();
    auto r = go ? go->GetComponent<Engine::Renderer>() : nullptr;
    if (!r) return;
    r->lightmapIndex = lightmapIndex;
    r->lightmapScaleOffset = lightmapScaleOffset;
}

void MeshLightMapSetting::OnDestory() { Engine::Debug::Log("destory"); }

}  // namespace Vantor::Kandu::Res
