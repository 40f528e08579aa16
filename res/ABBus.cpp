/*
 * Indexes the assets of added bundles under normalised names and serves loads from that index,
 * either at once or through a queue worked off by a frame handler. Adding a bundle fills the
 * index, and a lookup tries the plain name before the configured prefixes. Queued loads of one
 * resource share a single request, whose callbacks run together when the asset arrives. Textures
 * are decoded from text assets and sprites are built on those textures, both remembered in a weak
 * pool. All of this state is static and used without a lock, so calls belong on one thread.
 */
#include "res/ABBus.h"

#include "core/VantorEngine.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Res {

using Vantor::Kandu::Core::VantorEngine;
using Vantor::Sys::Log;

namespace {
// Lowers ASCII letters only; other bytes, such as those of UTF-8 text, pass through unchanged
// whatever the locale.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
// Both prefixes are compared with names that are already lowered, so they must stay in lower case.
constexpr std::string_view ResourcesPrefix = "assets/resources/";
constexpr std::string_view AtlasPrefix = "assets/atlas/";
}  // namespace

// ---- records ----

std::shared_ptr<Engine::Object> ABItemInfo::LoadAsset() const {
    return Engine::IsAlive(Bundle) ? Bundle->LoadAsset(Name) : nullptr;
}

// The callback sits in a shared holder because several paths can end the load: no request, the
// finished operation, or an operation that is already done on return.
void ABItemInfo::AsyncLoadAsset(ObjectCallback callback) const {
    auto pending = std::make_shared<ObjectCallback>(std::move(callback));
    // A copy, so that the late answer does not depend on this record still existing.
    const std::string path = Name;
    auto finish = [pending, path](std::shared_ptr<Engine::Object> asset) {
        if (!asset) Log::Error("Cannot find Asset : " + path);
        // Emptying the holder before the call makes the callback run at most once, even if it
        // leads back here.
        if (auto cb = std::exchange(*pending, nullptr)) cb(asset);
    };
    auto request = Engine::IsAlive(Bundle) ? Bundle->LoadAssetAsync(Name) : nullptr;
    if (!request) {
        finish(nullptr);
        return;
    }
    auto handle = VantorEngine::StartAsyncOperation<Engine::AssetBundleRequest>(
        request, [finish](std::shared_ptr<Engine::AssetBundleRequest> r) { finish(r ? r->asset() : nullptr); });
    // The engine is not running: the routine never steps, so end the load here.
    if (handle->done && *pending) finish(nullptr);
}

// The list is detached first, so a callback that adds to this request cannot disturb the loop.
void ABAsyncRequest::ExecuteCallbacks(const std::shared_ptr<Engine::Object>& obj) {
    auto list = std::move(Callbacks);
    Callbacks.clear();
    for (auto& cb : list) {
        // Caught one by one: a throwing callback does not keep the later ones from their answer.
        try {
            cb(obj);
        } catch (...) {
            Log::ErrorCurrent("Execute Callback Error");
        }
    }
}

// ---- names ----

std::string ABBus::makeResName(std::string_view name) {
    // Lowers the name, cuts the last extension and drops the resources prefix:
    // "Assets/Resources/UI/Main.prefab" becomes "ui/main", and "a.b.png" becomes "a.b". A name
    // that starts with a dot keeps its extension.
    std::string n = Lower(name);
    if (auto first = n.find('.'); first != std::string::npos && first > 0) n.resize(n.rfind('.'));
    if (n.starts_with(ResourcesPrefix)) n.erase(0, ResourcesPrefix.size());
    return n;
}

// Unlike makeResName this cuts at the first dot of the last path part: "ui/icon.v2.png" gives
// "icon".
std::string ABBus::ShortName(std::string_view path) {
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    if (auto dot = path.find('.'); dot != std::string_view::npos) path = path.substr(0, dot);
    return std::string(path);
}

// ---- index ----

void ABBus::EnsureInit() {
    if (inited) return;
    inited = true;
    AsyncLoadMax = 3;
    // Kept in a field because ResetForTests needs the same handler to unsubscribe.
    onFrameHandler = Vantor::Action(&ABBus::OnFrame);
    VantorEngine::BEAT_BY_FRAME += onFrameHandler;
}

void ABBus::ResetForTests() {
    if (inited) VantorEngine::BEAT_BY_FRAME -= onFrameHandler;
    onFrameHandler = nullptr;
    inited = false;
    // Answers of loads begun before the reset carry the old number and are dropped in OnFrame, so
    // they cannot lower the fresh counter.
    ++generation;
    PrefixList.reset();
    bundles.clear();
    items.clear();
    items_shortNameMap.clear();
    asyncMap.clear();
    asyncQueue.clear();
    resPool.clear();
    AsyncLoadCount = 0;
    AsyncLoadMax = 3;
    AsyncLoadLoop = 0;
}

void ABBus::AddAssetBundle(const std::string& key, std::shared_ptr<Engine::AssetBundle> bundle) {
    EnsureInit();
    if (!Engine::IsAlive(bundle)) {
        Log::Error("AssetBundle is null : " + key);
        return;
    }
    bundles[key] = bundle;
    for (const std::string& path : bundle->GetAllAssetNames()) {
        std::string resName = makeResName(path);
        // Paths that differ only in extension collide: "ui/a.png" and "ui/a.txt" both give "ui/a".
        // The collision is logged and the later asset replaces the earlier one.
        if (items.count(resName)) Log::Error("Repeated resource : " + resName);
        items[resName] = std::make_shared<ABItemInfo>(resName, bundle, path);
        items_shortNameMap[ShortName(path)] = resName;
    }
}

// An exact match wins; otherwise the prefixes are tried in list order and the first hit is taken.
std::shared_ptr<ABItemInfo> ABBus::getItemInfo(const std::string& resName) {
    if (auto it = items.find(resName); it != items.end()) return it->second;
    if (!PrefixList) return nullptr;
    const bool atlas = resName.starts_with(AtlasPrefix);
    for (const std::string& p : *PrefixList) {
        // For atlas names the prefix goes behind the atlas folder: with "en/",
        // "assets/atlas/icons" is probed as "assets/atlas/en/icons", while "ui/main" is probed as
        // "en/ui/main".
        std::string probe = atlas ? std::string(AtlasPrefix) + p + resName.substr(AtlasPrefix.size()) : p + resName;
        if (auto it = items.find(probe); it != items.end()) return it->second;
    }
    return nullptr;
}

std::shared_ptr<Engine::AssetBundle> ABBus::FindAssetBundle(std::string_view name) {
    EnsureInit();
    if (name.empty()) return nullptr;
    auto info = getItemInfo(makeResName(name));
    return info ? info->Bundle : nullptr;
}

// Answers with the normalised resource name, so the extension is already gone. Where assets share
// a short name, the one added last is found.
std::optional<std::string> ABBus::FindAssetPathByName(std::string_view name) {
    EnsureInit();
    auto it = items_shortNameMap.find(Lower(name));
    if (it == items_shortNameMap.end()) return std::nullopt;
    return it->second;
}

bool ABBus::HasAsset(std::string_view name) {
    EnsureInit();
    return !name.empty() && getItemInfo(makeResName(name)) != nullptr;
}

// ---- loads ----

std::shared_ptr<Engine::Object> ABBus::LoadAsset(std::string_view name) {
    EnsureInit();
    if (name.empty()) return nullptr;
    auto info = getItemInfo(makeResName(name));
    if (!info) {
        Log::Error("Cannot find resource : " + std::string(name));
        return nullptr;
    }
    return info->LoadAsset();
}

void ABBus::LoadAsset(std::string_view name, ObjectCallback callback) {
    EnsureInit();
    if (name.empty()) return;
    auto info = getItemInfo(makeResName(name));
    if (!info) {
        Log::Error("Cannot find resource : " + std::string(name));
        // Callers wait for their answer; an unknown name answers null.
        if (callback) callback(nullptr);
        return;
    }
    // A request stays in the map until its load ends, so this joins waiting and running loads
    // alike.
    if (auto it = asyncMap.find(info->resName); it != asyncMap.end()) {
        it->second->AddCallback(std::move(callback));
        return;
    }
    auto request = std::make_shared<ABAsyncRequest>(info, std::move(callback));
    asyncQueue.push_back(request);
    asyncMap[info->resName] = request;
}

// Starts at most one queued load per call, and none while AsyncLoadMax loads are running; ten
// queued names therefore need at least ten frames.
void ABBus::OnFrame() {
    if (asyncQueue.empty()) return;
    AsyncLoadLoop = 0;
    if (AsyncLoadCount >= AsyncLoadMax) return;
    auto request = asyncQueue.front();
    asyncQueue.pop_front();
    // Counted before the load starts, since the answer may come inside the call below and count
    // down again.
    ++AsyncLoadCount;
    ++AsyncLoadLoop;
    const uint32_t gen = generation;
    request->itemInfo->AsyncLoadAsset([request, gen](std::shared_ptr<Engine::Object> asset) {
        if (gen != generation) return;
        --AsyncLoadCount;
        // Removed before the callbacks run, so a callback asking for the same name queues a new
        // request instead of joining this finished one.
        if (auto it = asyncMap.find(request->itemInfo->resName); it != asyncMap.end() && it->second == request)
            asyncMap.erase(it);
        request->ExecuteCallbacks(asset);
    });
}

// ---- textures and sprites ----

std::shared_ptr<Engine::Texture2D> ABBus::CachedTexture(const std::string& key) {
    auto it = resPool.find(key);
    if (it == resPool.end()) return nullptr;
    // The pool holds weak references: an entry whose texture has been released or destroyed counts
    // as a miss and is built again.
    auto tex = std::dynamic_pointer_cast<Engine::Texture2D>(it->second.lock());
    return Engine::IsAlive(tex) ? tex : nullptr;
}

// Takes the encoded image from the bytes of a text asset. Only a decoded texture enters the pool,
// so a failure is tried afresh on the next call.
std::shared_ptr<Engine::Texture2D> ABBus::MakeTexture(const std::string& key, const std::string& resName,
                                                      const std::shared_ptr<Engine::Object>& asset) {
    if (!asset) {
        Log::Error("Cannot find TextAsset : " + resName);
        return nullptr;
    }
    auto ta = std::dynamic_pointer_cast<Engine::TextAsset>(asset);
    if (!ta) {
        Log::Error("Asset type error : " + Engine::TypeNameOf(*asset));
        return nullptr;
    }
    auto tex = std::make_shared<Engine::Texture2D>(2, 2);
    tex->setName(ta->name());
    if (!tex->LoadImage(ta->bytes())) {
        Log::Error("Cannot decode image : " + resName);
        return nullptr;
    }
    resPool[key] = tex;
    return tex;
}

std::shared_ptr<Engine::Texture2D> ABBus::LoadTexture2DData(std::string_view name) {
    EnsureInit();
    const std::string resName = makeResName(name);
    // The tag keeps a texture and a sprite of the same resource apart in the shared pool.
    const std::string key = "[Texture2D]" + resName;
    if (auto tex = CachedTexture(key)) return tex;
    return MakeTexture(key, resName, LoadAsset(name));
}

void ABBus::LoadTexture2DData(std::string_view name, std::function<void(std::shared_ptr<Engine::Texture2D>)> callback) {
    EnsureInit();
    if (!callback) return;
    const std::string resName = makeResName(name);
    const std::string key = "[Texture2D]" + resName;
    if (auto tex = CachedTexture(key)) {
        callback(tex);
        return;
    }
    LoadAsset(name, [callback, key, resName](std::shared_ptr<Engine::Object> asset) {
        // Looked up again because the pool may have changed during the wait: of two callers
        // sharing one load, the first decodes the texture and the second reuses it while it is
        // alive.
        if (auto tex = CachedTexture(key)) {
            callback(tex);
            return;
        }
        callback(MakeTexture(key, resName, asset));
    });
}

std::shared_ptr<Engine::Sprite> ABBus::MakeSprite(const std::string& key, const std::string& resName,
                                                  const std::shared_ptr<Engine::Texture2D>& tex) {
    if (!tex) {
        Log::Error("Cannot find Texture : " + resName);
        return nullptr;
    }
    // The sprite covers the whole texture: 64 by 32 pixels give the rectangle (0, 0, 64, 32).
    auto sprite = Engine::Sprite::Create(
        tex, Engine::Rect(0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())),
        Engine::Vector2(0.5f, 0.5f));
    if (!sprite) {
        Log::Error("Create Sprite Error : " + resName);
        return nullptr;
    }
    resPool[key] = sprite;
    return sprite;
}

std::shared_ptr<Engine::Sprite> ABBus::LoadSpriteData(std::string_view name) {
    EnsureInit();
    const std::string resName = makeResName(name);
    const std::string key = "[Sprite]" + resName;
    if (auto it = resPool.find(key); it != resPool.end())
        if (auto s = std::dynamic_pointer_cast<Engine::Sprite>(it->second.lock()); Engine::IsAlive(s)) return s;
    return MakeSprite(key, resName, LoadTexture2DData(name));
}

void ABBus::LoadSpriteData(std::string_view name, std::function<void(std::shared_ptr<Engine::Sprite>)> callback) {
    EnsureInit();
    if (!callback) return;
    const std::string resName = makeResName(name);
    const std::string key = "[Sprite]" + resName;
    // Captures the key by value, as the lookup runs once now and again when the texture arrives.
    auto cached = [key]() -> std::shared_ptr<Engine::Sprite> {
        auto it = resPool.find(key);
        if (it == resPool.end()) return nullptr;
        auto s = std::dynamic_pointer_cast<Engine::Sprite>(it->second.lock());
        return Engine::IsAlive(s) ? s : nullptr;
    };
    if (auto s = cached()) {
        callback(s);
        return;
    }
    LoadTexture2DData(name, [callback, cached, key, resName](std::shared_ptr<Engine::Texture2D> tex) {
        if (auto s = cached()) {
            callback(s);
            return;
        }
        // A failed texture arrives as null; MakeSprite logs it and the caller still gets a null
        // answer.
        callback(MakeSprite(key, resName, tex));
    });
}

}  // namespace Vantor::Kandu::Res
