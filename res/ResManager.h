// The one front through which the host and the scripts load assets by a bare name:
// it normalises the name and asks its asset source, and adds text and texture helpers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/AssetType.h"
#include "engine/Assets.h"

namespace Vantor::Kandu::Res {

// Where assets come from.
class IAssetSource {
public:
    using LoadCallback = std::function<void(std::shared_ptr<Engine::Object>)>;
    virtual ~IAssetSource() = default;
    // The asset of that (normalised) name and type, or null.
    virtual std::shared_ptr<Engine::Object> Load(std::string_view name, const Engine::AssetType& assetType) = 0;
    // Calls back with the asset or null, always.
    virtual void AsyncLoad(std::string_view name, const Engine::AssetType& assetType, LoadCallback callback) = 0;
    virtual void Dispose() = 0;
};

class ResManager {
public:
    explicit ResManager(std::shared_ptr<IAssetSource> source = nullptr) : source(std::move(source)) {}

    const std::shared_ptr<IAssetSource>& Source() const noexcept { return source; }
    // Disposes the previous source, then holds the new one.
    void SetSource(std::shared_ptr<IAssetSource> value);

    // The asset of that name and type, or null.
    std::shared_ptr<Engine::Object> Load(std::string_view name, const Engine::AssetType& type);
    template <class T>
    std::shared_ptr<T> Load(std::string_view name) {
        return std::dynamic_pointer_cast<T>(Load(name, Engine::AssetType::Of<T>()));
    }
    // The text of the text asset of that name, or none.
    std::optional<std::string> LoadText(std::string_view name);
    // The text of one entry (found without regard to letter case) of a zip archive
    // stored as a text asset, or none when there is no such asset or entry. The entry's
    // bytes are read as UTF-8; an archive that does not read raises its error.
    std::optional<std::string> LoadZipText(std::string_view name, std::string_view filename);
    // A texture made from the texture, sprite or encoded-image asset of that name, or
    // null; kept in a weak cache shared by all managers.
    std::shared_ptr<Engine::Texture2D> LoadTexture2DData(std::string_view name);

    // Lower-cased; a name with a "." becomes its file name without directory and extension.
    static std::string NormalizeName(std::string_view name);
    // The file name without directory and extension, lower-cased: the name under which a
    // bundle source indexes an asset path.
    static std::string BaseName(std::string_view path);

    // Live entries of the texture cache; dead ones are dropped.
    static size_t PoolCount();

private:
    std::shared_ptr<IAssetSource> source;
    static inline std::unordered_map<std::string, std::weak_ptr<Engine::Object>> resPool;
};

}  // namespace Vantor::Kandu::Res
