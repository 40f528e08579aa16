/*
 * Serves assets by short resource name out of bundles that are already in memory. Adding a bundle
 * records each of its asset paths under the reduced name, and both kinds of load look that name up
 * and then ask the owning bundle for the full path. Bundles also sit in a second table by key,
 * which disposal walks to unload them. The asynchronous path runs on the engine's routines and
 * answers its callback one time.
 */
#include "res/AssetBundleSource.h"

#include "core/VantorEngine.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Res::Source {

using Vantor::Kandu::Core::VantorEngine;
using Vantor::Sys::Log;

std::string AssetBundleSource::ResName(std::string_view path) { return ResManager::BaseName(path); }

void AssetBundleSource::AddAssetBundle(const std::string& key, std::shared_ptr<Engine::AssetBundle> bundle) {
    if (!Engine::IsAlive(bundle)) {
        Log::Error("AssetBundle is null : " + key);
        return;
    }
    bundles[key] = bundle;
    for (const std::string& path : bundle->GetAllAssetNames()) {
        std::string resName = ResName(path);
        // The directory and extension are gone by now, so "ui/Icon.png" and "fx/icon.png" both
        // become "icon". The second is logged and skipped, and loads keep reaching the first.
        auto it = items.find(resName);
        if (it != items.end()) {
            const ABItemInfo& first = it->second;
            Log::Error("Repeated resource : " + first.resName + "@" + (first.Bundle ? first.Bundle->name() : std::string()) +
                       ", " + resName + "@" + bundle->name());
            continue;
        }
        items.emplace(resName, ABItemInfo{resName, bundle, path});
    }
}

std::shared_ptr<Engine::AssetBundle> AssetBundleSource::GetAssetBundle(std::string_view key) const {
    auto it = bundles.find(key);
    return it == bundles.end() ? nullptr : it->second;
}

void AssetBundleSource::Clear() {
    bundles.clear();
    items.clear();
}

// The name is looked up as given, so callers must pass it in the reduced form that ResName
// produces.
std::shared_ptr<Engine::Object> AssetBundleSource::Load(std::string_view name, const Engine::AssetType& assetType) {
    auto it = items.find(name);
    if (it == items.end()) {
        Log::Error("Cannot load asset : " + std::string(name));
        return nullptr;
    }
    return it->second.Bundle->LoadAsset(it->second.Name, assetType);
}

void AssetBundleSource::AsyncLoad(std::string_view name, const Engine::AssetType& assetType, LoadCallback callback) {
    auto it = items.find(name);
    if (it == items.end()) {
        if (callback) callback(nullptr);
        return;
    }
    auto request = it->second.Bundle->LoadAssetAsync(it->second.Name, assetType);
    if (!request) {
        if (callback) callback(nullptr);
        return;
    }
    // Called back once, also when the engine is not running and the routine never steps.
    auto pending = std::make_shared<LoadCallback>(std::move(callback));
    // The routine and the check below share one holder. Whichever runs first swaps the callback
    // out and leaves null behind, so the other finds nothing to call.
    auto handle = VantorEngine::StartAsyncOperation<Engine::AssetBundleRequest>(
        request, [pending](std::shared_ptr<Engine::AssetBundleRequest> r) {
            auto cb = std::exchange(*pending, nullptr);
            if (cb) cb(r ? r->asset() : nullptr);
        });
    // An operation that is already done while the holder is still full never delivered a result,
    // so the caller gets null here instead of waiting forever.
    if (handle->done && *pending) std::exchange(*pending, nullptr)(nullptr);
}

void AssetBundleSource::Dispose() {
    for (auto& [key, bundle] : bundles)
        if (bundle) bundle->Unload(false);
    bundles.clear();
    // Index records hold their own references to the bundles, so both tables must be emptied to
    // let them go.
    items.clear();
}

}  // namespace Vantor::Kandu::Res::Source
