// Writes asset bundles (see AssetBundle.h): the packing tool and tests build them here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Vector.h"

namespace Engine {

class AssetBundleBuilder {
public:
    struct SpriteOptions {
        std::optional<Rect> rect;  // the whole texture when absent
        Vector2 pivot{0.5f, 0.5f};
        float pixelsPerUnit = 100.0f;
    };

    explicit AssetBundleBuilder(std::string name) : name_(std::move(name)) {}

    // The asset type a file gets by its extension: ".png" Texture2D, ".wav" AudioClip,
    // anything else TextAsset.
    static std::string_view TypeForPath(std::string_view path);

    // Each Add throws std::invalid_argument for an empty path, the reserved manifest
    // name or a path already added (paths compare without regard to letter case).
    void AddTextAsset(std::string_view path, std::vector<uint8_t> bytes);
    void AddTexture(std::string_view path, std::vector<uint8_t> png, bool mipmaps = false);
    void AddSprite(std::string_view path, std::vector<uint8_t> png, const SpriteOptions& options);
    // A sprite over a texture asset added to this builder (before Build).
    void AddSprite(std::string_view path, std::string_view texturePath, const SpriteOptions& options);
    void AddAudioClip(std::string_view path, std::vector<uint8_t> wav);
    // By the file's extension.
    void AddFile(std::string_view path, std::vector<uint8_t> bytes);

    size_t Count() const noexcept { return assets_.size(); }
    // The bundle's bytes; throws std::invalid_argument when a sprite names a texture
    // that was not added, std::runtime_error when the archive cannot be written.
    std::vector<uint8_t> Build() const;

private:
    struct Item {
        std::string path;
        std::string type;
        std::vector<uint8_t> data;
        std::string texturePath;
        bool mipmaps = false;
        std::optional<SpriteOptions> sprite;
    };
    void Add(Item item);
    std::string name_;
    std::vector<Item> assets_;
};

}  // namespace Engine
