// Asset bundles: our own container, a zip archive holding a manifest ("manifest.json")
// that names each asset's path and type, and the assets' data entries.
//
//   {"format": 1, "name": "ui",
//    "assets": [{"path": "assets/ui/main.bytes", "type": "TextAsset"},
//               {"path": "assets/ui/icon.png", "type": "Sprite", "rect": [0, 0, 32, 32],
//                "pivot": [0.5, 0.5], "pixelsPerUnit": 100},
//               {"path": "assets/ui/btn.png", "type": "Sprite", "texture": "assets/ui/atlas.png",
//                "rect": [32, 0, 16, 16]}]}
//
// Each asset's data is the entry named by its "file" (its path when absent); a sprite
// may instead take its pixels from a texture asset of the same bundle ("texture").
// Types: TextAsset (any bytes), Texture2D (PNG), Sprite (PNG or a texture asset),
// AudioClip (RIFF/WAVE). Paths are matched without regard to letter case; an asset is
// found by its full path or by its file name without extension.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/AssetType.h"
#include "engine/Routine.h"
#include "engine/Vector.h"

struct zip;

namespace Engine {

class AssetBundle;

// An engine load that runs over frames. It finishes `AsyncLoadFrames()` frames after it
// was started (checked when someone asks isDone, as the frame driver's routines do), or,
// while that setting is negative, only through Complete or CompleteAsyncLoads, so a test
// decides when each load ends.
class AsyncLoadOperation : public AsyncOperation, public std::enable_shared_from_this<AsyncLoadOperation> {
public:
    ~AsyncLoadOperation() override;
    bool isDone() const override;
    // Finishes the load now (nothing when it is done).
    void Complete();

    // Frames an asynchronous load takes; 1 at start. Negative: until completed by hand.
    static void SetAsyncLoadFrames(int frames) noexcept { asyncFrames_ = frames; }
    static int AsyncLoadFrames() noexcept { return asyncFrames_; }
    // Loads started and not finished, in the order they were started.
    static std::vector<std::shared_ptr<AsyncLoadOperation>> Pending();
    // Finishes every pending load, oldest first.
    static void CompleteAsyncLoads();

protected:
    AsyncLoadOperation();
    // Does the load's work; runs once.
    virtual void Finish() = 0;

private:
    uint64_t startFrame_;
    static inline int asyncFrames_ = 1;
};

// An asynchronous load of one asset from a bundle.
class AssetBundleRequest final : public AsyncLoadOperation {
public:
    AssetBundleRequest(std::shared_ptr<AssetBundle> bundle, std::string name, const AssetType& type)
        : bundle_(std::move(bundle)), name_(std::move(name)), type_(&type) {}
    // The asset, or null when the load found nothing; null until done.
    std::shared_ptr<Object> asset() const;

protected:
    void Finish() override;

private:
    std::shared_ptr<AssetBundle> bundle_;
    std::string name_;
    const AssetType* type_;
    std::shared_ptr<Object> asset_;
};

// An asynchronous load of a bundle from bytes.
class AssetBundleCreateRequest final : public AsyncLoadOperation {
public:
    explicit AssetBundleCreateRequest(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // The bundle, or null when the bytes are not a bundle; null until done.
    std::shared_ptr<AssetBundle> assetBundle() const;

protected:
    void Finish() override;

private:
    std::vector<uint8_t> bytes_;
    std::shared_ptr<AssetBundle> bundle_;
};

class AssetBundle final : public Asset {
public:
    static constexpr std::string_view StaticTypeName = "AssetBundle";
    std::string_view TypeName() const override { return StaticTypeName; }
    static constexpr std::string_view ManifestEntry = "manifest.json";
    // An asset path as the bundle keeps it: ASCII letters lower-cased.
    static std::string LowerPath(std::string_view path);

    // A bundle over its bytes; null, with an engine error line, when they are not one.
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::vector<uint8_t> bytes);
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);

    ~AssetBundle() override;

    // Full asset paths, lower-cased, in the manifest's order.
    const std::vector<std::string>& GetAllAssetNames() const noexcept { return names_; }
    bool Contains(std::string_view name) const;

    // The asset of that name that is of `type`, or null. Loading again gives the same object.
    std::shared_ptr<Object> LoadAsset(std::string_view name, const AssetType& type = AssetType::Of<Object>());
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view name) {
        return std::dynamic_pointer_cast<T>(LoadAsset(name, AssetType::Of<T>()));
    }
    // Null when the bundle was unloaded.
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name,
                                                       const AssetType& type = AssetType::Of<Object>());

    // Releases the bundle's data. With `unloadAllLoadedObjects` the assets loaded from it
    // are destroyed too; without, they stay valid for whoever holds them.
    void Unload(bool unloadAllLoadedObjects);
    bool isUnloaded() const noexcept { return zip_ == nullptr; }

    enum class Kind { Text, Texture, Sprite, Audio };
    struct Entry {
        std::string path;
        std::string file;
        std::string assetName;
        Kind kind = Kind::Text;
        // Textures.
        bool mipmaps = false;
        // Sprites.
        std::string texturePath;
        std::optional<Rect> rect;
        Vector2 pivot{0.5f, 0.5f};
        float pixelsPerUnit = 100.0f;
        std::shared_ptr<Object> loaded;
    };

    AssetBundle() = default;

protected:
    void DestroyNow() override { Unload(false); }

private:
    std::optional<size_t> Find(std::string_view name) const;
    std::shared_ptr<Object> LoadEntry(size_t index);
    bool ReadEntry(const std::string& file, std::vector<uint8_t>& out) const;

    std::vector<uint8_t> bytes_;
    ::zip* zip_ = nullptr;
    std::vector<Entry> entries_;
    std::vector<std::string> names_;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using NameMap = std::unordered_map<std::string, size_t, NameHash, std::equal_to<>>;
    NameMap byPath_;
    NameMap byShortName_;
};

}  // namespace Engine
