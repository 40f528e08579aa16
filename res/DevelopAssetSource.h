// Assets straight from development asset folders ("Assets/Data"), in the editor only.
// Files are indexed by their file name without extension, lower-cased, and typed by
// their extension: .png Texture2D (also loadable as a Sprite over the whole texture),
// .wav AudioClip, anything else TextAsset.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "res/AssetBundleSource.h"
#include "res/ResManager.h"

namespace Vantor::Kandu::Res::Source {

struct EditorAssetInfo {
    std::string AssetPath;
    const Engine::AssetType* AssetType = nullptr;
    // "[" + the type's name + "]" + the path.
    std::string ToString() const;
};

class DevelopAssetSource : public IAssetSource {
public:
    // True in the editor (desktop builds run as the editor); outside it the source
    // refuses folders and gives nothing.
    static bool EditorMode;

    explicit DevelopAssetSource(const std::vector<std::string>& paths = {});
    void AddAssetPath(std::string_view path);
    int Count() const noexcept { return static_cast<int>(name2path.size()); }
    const EditorAssetInfo* Find(std::string_view name) const;

    std::shared_ptr<Engine::Object> Load(std::string_view name, const Engine::AssetType& assetType) override;
    // Answers at once: the folders have no asynchronous loads.
    void AsyncLoad(std::string_view name, const Engine::AssetType& assetType, LoadCallback callback) override;
    // Forgets the assets it loaded (they stay valid for whoever holds them).
    void Dispose() override;

private:
    std::shared_ptr<Engine::Object> LoadFile(const EditorAssetInfo& info);

    AssetBundleSource::NameMap<EditorAssetInfo> name2path;
    std::unordered_map<std::string, std::shared_ptr<Engine::Object>> loaded;
    std::unordered_map<std::string, std::shared_ptr<Engine::Sprite>> sprites;
};

}  // namespace Vantor::Kandu::Res::Source
