// A process-wide index over loaded asset bundles: synchronous loads, queued
// asynchronous loads that merge identical requests (at most one started per frame,
// three running), and weakly cached textures and sprites made from image assets.
// Becomes active on first use.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/AssetBundle.h"
#include "engine/Assets.h"
#include "lite/Delegate.h"

namespace Vantor::Kandu::Res {

using ObjectCallback = std::function<void(std::shared_ptr<Engine::Object>)>;

class ABItemInfo {
public:
    ABItemInfo(std::string resName, std::shared_ptr<Engine::AssetBundle> bundle, std::string name)
        : resName(std::move(resName)), Bundle(std::move(bundle)), Name(std::move(name)) {}

    const std::string& ResName() const noexcept { return resName; }
    // By full path.
    std::shared_ptr<Engine::Object> LoadAsset() const;
    // Calls back with the asset, or null ("Cannot find Asset : " logged), always.
    void AsyncLoadAsset(ObjectCallback callback) const;

    std::string resName;
    std::shared_ptr<Engine::AssetBundle> Bundle;
    std::string Name;
};

class ABAsyncRequest {
public:
    ABAsyncRequest(std::shared_ptr<ABItemInfo> info, ObjectCallback callback) : itemInfo(std::move(info)) {
        AddCallback(std::move(callback));
    }
    const std::shared_ptr<ABItemInfo>& ItemInfo() const noexcept { return itemInfo; }
    void AddCallback(ObjectCallback callback) {
        if (callback) Callbacks.push_back(std::move(callback));
    }
    // Calls each callback in order, guarded, then empties the list.
    void ExecuteCallbacks(const std::shared_ptr<Engine::Object>& obj);

    std::shared_ptr<ABItemInfo> itemInfo;
    std::vector<ObjectCallback> Callbacks;
};

class ABBus {
public:
    // Extra prefixes tried when a name is not found; none at start.
    static inline std::optional<std::vector<std::string>> PrefixList;
    static inline int32_t AsyncLoadCount = 0;
    static inline int32_t AsyncLoadMax = 3;
    static inline int32_t AsyncLoadLoop = 0;

    static void AddAssetBundle(const std::string& key, std::shared_ptr<Engine::AssetBundle> bundle);
    // The bundle that holds the named asset, or null.
    static std::shared_ptr<Engine::AssetBundle> FindAssetBundle(std::string_view name);
    // The resource name registered for the lower-cased short name, or none.
    static std::optional<std::string> FindAssetPathByName(std::string_view name);
    static bool HasAsset(std::string_view name);

    static std::shared_ptr<Engine::Object> LoadAsset(std::string_view name);
    // Calls back with the asset, or with null when there is none.
    static void LoadAsset(std::string_view name, ObjectCallback callback);
    static std::shared_ptr<Engine::Texture2D> LoadTexture2DData(std::string_view name);
    static void LoadTexture2DData(std::string_view name, std::function<void(std::shared_ptr<Engine::Texture2D>)> callback);
    static std::shared_ptr<Engine::Sprite> LoadSpriteData(std::string_view name);
    static void LoadSpriteData(std::string_view name, std::function<void(std::shared_ptr<Engine::Sprite>)> callback);

    // On the frame beat: starts at most one queued load.
    static void OnFrame();

    // Lower-cased; cut before the last "." unless the first "." leads; "assets/resources/" dropped.
    static std::string makeResName(std::string_view name);
    // Text after the last "/", cut before the first ".".
    static std::string ShortName(std::string_view path);

    static size_t QueuedCount() noexcept { return asyncQueue.size(); }
    static bool IsLoading(std::string_view resName) { return asyncMap.count(std::string(resName)) > 0; }

    // Tests: back to the state before first use.
    static void ResetForTests();

private:
    static void EnsureInit();
    static std::shared_ptr<ABItemInfo> getItemInfo(const std::string& resName);
    static std::shared_ptr<Engine::Texture2D> CachedTexture(const std::string& key);
    static std::shared_ptr<Engine::Texture2D> MakeTexture(const std::string& key, const std::string& resName,
                                                          const std::shared_ptr<Engine::Object>& asset);
    static std::shared_ptr<Engine::Sprite> MakeSprite(const std::string& key, const std::string& resName,
                                                      const std::shared_ptr<Engine::Texture2D>& tex);

    static inline bool inited = false;
    static inline Vantor::Action onFrameHandler;
    static inline uint32_t generation = 0;
    static inline std::unordered_map<std::string, std::shared_ptr<Engine::AssetBundle>> bundles;
    static inline std::unordered_map<std::string, std::shared_ptr<ABItemInfo>> items;
    static inline std::unordered_map<std::string, std::string> items_shortNameMap;
    static inline std::unordered_map<std::string, std::shared_ptr<ABAsyncRequest>> asyncMap;
    static inline std::deque<std::shared_ptr<ABAsyncRequest>> asyncQueue;
    static inline std::unordered_map<std::string, std::weak_ptr<Engine::Object>> resPool;
};

}  // namespace Vantor::Kandu::Res
