/*
 * Loads assets directly from files in development folders, in editor mode only. Adding a folder
 * walks it and indexes each usable file by reduced name with a type taken from its path; nothing
 * is read yet. A load finds the record, reads and decodes the file on first use, caches the object
 * by path and then checks it against the requested type. Asynchronous loads take the same path and
 * answer before returning.
 */
#include "res/DevelopAssetSource.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/VantorEngine.h"
#include "engine/AssetBundleBuilder.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Res::Source {

using Vantor::Kandu::Core::Platform;
using Vantor::Kandu::Core::VantorEngine;
using Vantor::Sys::Log;
namespace fs = std::filesystem;

bool DevelopAssetSource::EditorMode = VantorEngine::BuildPlatform == Platform::Editor;

std::string EditorAssetInfo::ToString() const {
    return "[" + (AssetType ? AssetType->Name() : std::string()) + "]" + AssetPath;
}

DevelopAssetSource::DevelopAssetSource(const std::vector<std::string>& paths) {
    for (auto& p : paths) AddAssetPath(p);
}

namespace {
const Engine::AssetType& TypeOfFile(const std::string& path) {
    auto t = Engine::AssetBundleBuilder::TypeForPath(path);
    if (t == "Texture2D") return Engine::AssetType::Of<Engine::Texture2D>();
    if (t == "AudioClip") return Engine::AssetType::Of<Engine::AudioClip>();
    return Engine::AssetType::Of<Engine::TextAsset>();
}
}  // namespace

void DevelopAssetSource::AddAssetPath(std::string_view path) {
    if (!EditorMode) {
        Log::Error("Create EditorAssetSource must in editor mode");
        return;
    }
    // The error-code overloads keep a missing or unreadable folder from throwing; problems are
    // logged instead.
    std::error_code ec;
    const fs::path root(path);
    if (!fs::is_directory(root, ec)) {
        Log::Error("Cannot find asset folder : " + std::string(path));
        return;
    }
    std::vector<std::string> files;
    // An error while advancing ends the walk, but the files gathered up to then are still indexed
    // below.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string file = it->path().filename().string();
        // Hidden files and .meta side files are not assets. Left in, they would take up names: a
        // ".meta" file could clash with other entries.
        if (file.starts_with(".") || file.ends_with(".meta")) continue;
        files.push_back(it->path().generic_string());
    }
    if (ec) Log::Error("Cannot read asset folder : " + std::string(path) + " (" + ec.message() + ")");
    // Directory order is unspecified, and the first file of a name wins. Sorting makes the winner
    // the same on each machine: "Data/a/icon.png" is kept over "Data/b/icon.png".
    std::sort(files.begin(), files.end());
    for (auto& file : files) {
        std::string name = AssetBundleSource::ResName(file);
        auto it = name2path.find(name);
        if (it != name2path.end()) {
            Log::Error("Repeated resource : " + name + "@" + it->second.AssetPath + ", " + name + "@" + file);
            continue;
        }
        name2path.emplace(name, EditorAssetInfo{file, &TypeOfFile(file)});
    }
}

// The pointer leads into the table. It stays valid when more folders are added, since growing an
// unordered_map does not move its elements.
const EditorAssetInfo* DevelopAssetSource::Find(std::string_view name) const {
    auto it = name2path.find(name);
    return it == name2path.end() ? nullptr : &it->second;
}

std::shared_ptr<Engine::Object> DevelopAssetSource::LoadFile(const EditorAssetInfo& info) {
    // Repeated loads of one file return the same object until Dispose.
    if (auto it = loaded.find(info.AssetPath); it != loaded.end()) return it->second;
    std::ifstream in(info.AssetPath, std::ios::binary);
    if (!in) {
        Log::Error("Cannot read asset : " + info.AssetPath);
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string stem = fs::path(info.AssetPath).stem().string();
    std::shared_ptr<Engine::Object> obj;
    if (info.AssetType->Is<Engine::Texture2D>()) obj = Engine::Texture2D::FromPNG(stem, bytes);
    else if (info.AssetType->Is<Engine::AudioClip>()) obj = Engine::AudioClip::FromWav(stem, bytes);
    else obj = std::make_shared<Engine::TextAsset>(stem, std::move(bytes));
    // A failed decode is not remembered, so the next load reads the file again.
    if (obj) loaded.emplace(info.AssetPath, obj);
    return obj;
}

std::shared_ptr<Engine::Object> DevelopAssetSource::Load(std::string_view name, const Engine::AssetType& assetType) {
    if (!EditorMode) return nullptr;
    const EditorAssetInfo* info = Find(name);
    if (!info) {
        Log::Error("Cannot load asset : " + std::string(name));
        return nullptr;
    }
    auto obj = LoadFile(*info);
    if (assetType.IsInstance(obj)) return obj;
    // Image files are indexed as textures, so a sprite request is met by wrapping the texture.
    if (auto tex = std::dynamic_pointer_cast<Engine::Texture2D>(obj); tex && assetType.Is<Engine::Sprite>()) {
        // Looking up the path creates an empty slot that is filled once, so later requests share
        // one sprite. A 64 by 32 texture gives the rectangle 0, 0, 64, 32 with its pivot in the
        // centre.
        auto& sprite = sprites[info->AssetPath];
        if (!sprite)
            sprite = Engine::Sprite::Create(tex, Engine::Rect(0, 0, static_cast<float>(tex->width()),
                                                              static_cast<float>(tex->height())),
                                            Engine::Vector2(0.5f, 0.5f));
        return sprite;
    }
    // The file was found but cannot serve as the requested type, or could not be loaded; a type
    // mismatch adds no log entry.
    return nullptr;
}

// The callback runs inside this call, so callers must be ready for it before they call.
void DevelopAssetSource::AsyncLoad(std::string_view name, const Engine::AssetType& assetType, LoadCallback callback) {
    auto obj = EditorMode ? Load(name, assetType) : nullptr;
    if (callback) callback(obj);
}

// The name index stays, so assets can be loaded again afterwards, as new objects.
void DevelopAssetSource::Dispose() {
    if (!EditorMode) return;
    loaded.clear();
    sprites.clear();
}

}  // namespace Vantor::Kandu::Res::Source
