// Assets served from engine asset bundles loaded into memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/AssetBundle.h"
#include "res/ResManager.h"

namespace Vantor::Kandu::Res::Source {

struct ABItemInfo {
    std::string resName;
    std::shared_ptr<Engine::AssetBundle> Bundle;
    // The asset's full path inside the bundle.
    std::string Name;
};

class AssetBundleSource : public IAssetSource {
public:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    template <class V>
    using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

    AssetBundleSource() = default;
    ~AssetBundleSource() override = default;

    // Indexes every asset of the bundle under its resource name; the first record of a name stays.
    void AddAssetBundle(const std::string& key, std::shared_ptr<Engine::AssetBundle> bundle);
    std::shared_ptr<Engine::AssetBundle> GetAssetBundle(std::string_view key) const;
    // Empties the tables without unloading.
    void Clear();

    std::shared_ptr<Engine::Object> Load(std::string_view name, const Engine::AssetType& assetType) override;
    void AsyncLoad(std::string_view name, const Engine::AssetType& assetType, LoadCallback callback) override;
    // Unloads every bundle, keeping the assets already loaded from them, and empties the tables.
    void Dispose() override;
    float OnFrame() { return 0; }

    const NameMap<std::shared_ptr<Engine::AssetBundle>>& Bundles() const noexcept { return bundles; }
    const NameMap<ABItemInfo>& Items() const noexcept { return items; }

    // Full path lower-cased, cut to the file name without directory and extension.
    static std::string ResName(std::string_view path);

private:
    NameMap<std::shared_ptr<Engine::AssetBundle>> bundles;
    NameMap<ABItemInfo> items;
};

}  // namespace Vantor::Kandu::Res::Source
