#include "res/ResManager.h"

#include "lite/Log.h"
#include "lite/Utf16.h"
#include "lite/ZipReader.h"

namespace Vantor::Kandu::Res {

using Vantor::Sys::Log;

void ResManager::SetSource(std::shared_ptr<IAssetSource> value) {
    // Setting the source it already has must not leave it disposed behind the manager.
    if (value == source) return;
    if (source) source->Dispose();
    source = std::move(value);
}

namespace {
std::string Lower(std::string_view s) {
    std::string n(s);
    for (auto& c : n)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return n;
}
}  // namespace

std::string ResManager::BaseName(std::string_view path) {
    // Cut first, then lower.
    size_t start = path.rfind('/');
    start = start == std::string_view::npos ? 0 : start + 1;
    size_t end = path.rfind('.');
    if (end == std::string_view::npos || end < start) end = path.size();
    return Lower(path.substr(start, end - start));
}

std::string ResManager::NormalizeName(std::string_view name) {
    // Only a name with a "." is cut to its file name without extension.
    return name.find('.') != std::string_view::npos ? BaseName(name) : Lower(name);
}

std::shared_ptr<Engine::Object> ResManager::Load(std::string_view name, const Engine::AssetType& type) {
    if (name.empty() || !source) return nullptr;
    return source->Load(NormalizeName(name), type);
}

std::optional<std::string> ResManager::LoadText(std::string_view name) {
    auto ta = Load<Engine::TextAsset>(name);
    if (!ta) return std::nullopt;
    return ta->text();
}

std::optional<std::string> ResManager::LoadZipText(std::string_view name, std::string_view filename) {
    auto ta = Load<Engine::TextAsset>(name);
    if (!ta) return std::nullopt;
    // The archive's errors reach the caller; the reader closes when it goes out of scope.
    Vantor::Tools::Zip::ZipReader zip(ta->bytes(), std::string(name));
    if (!zip.hasFile(filename)) return std::nullopt;
    const auto bytes = zip.decompressFile(filename);
    return Vantor::Text::ToValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

namespace {
std::shared_ptr<Engine::Texture2D> TextureOfSprite(const Engine::Sprite& sprite) {
    const Engine::Rect r = sprite.rect();
    const int x = static_cast<int>(r.x), y = static_cast<int>(r.y);
    const int w = static_cast<int>(r.width), h = static_cast<int>(r.height);
    auto tex = std::make_shared<Engine::Texture2D>(w, h, Engine::TextureFormat::BGRA32, false);
    tex->setName(sprite.name());
    tex->SetPixels32(sprite.texture()->GetPixels32(x, y, w, h));
    tex->Apply();
    return tex;
}
}  // namespace

std::shared_ptr<Engine::Texture2D> ResManager::LoadTexture2DData(std::string_view name) {
    std::string key = "[Texture2D]";
    key.append(name);
    if (auto it = resPool.find(key); it != resPool.end()) {
        auto live = std::dynamic_pointer_cast<Engine::Texture2D>(it->second.lock());
        if (Engine::IsAlive(live)) return live;
    }
    auto asset = Load(name, Engine::AssetType::Of<Engine::Object>());
    if (!asset) {
        Log::Error("Cannot find TextAsset : " + std::string(name));
        return nullptr;
    }
    std::shared_ptr<Engine::Texture2D> tex;
    if (auto t = std::dynamic_pointer_cast<Engine::Texture2D>(asset)) {
        tex = t;
    } else if (auto s = std::dynamic_pointer_cast<Engine::Sprite>(asset)) {
        tex = TextureOfSprite(*s);
    } else if (auto ta = std::dynamic_pointer_cast<Engine::TextAsset>(asset)) {
        tex = std::make_shared<Engine::Texture2D>(2, 2);
        tex->setName(ta->name());
        // An asset that is not an image gives no texture rather than a blank one.
        if (!tex->LoadImage(ta->bytes())) {
            Log::Error("Cannot decode image : " + std::string(name));
            return nullptr;
        }
    } else {
        Log::Error("Unknow Texture2D resource type : " + Engine::ToString(*asset));
        return nullptr;
    }
    // Drop dead entries now and then, so the cache does not grow with names long gone.
    static size_t pruneAt = 64;
    if (resPool.size() >= pruneAt) {
        std::erase_if(resPool, [](auto& kv) { return kv.second.expired(); });
        pruneAt = resPool.size() * 2 + 64;
    }
    resPool[std::move(key)] = tex;
    return tex;
}

size_t ResManager::PoolCount() {
    std::erase_if(resPool, [](auto& kv) { return kv.second.expired(); });
    return resPool.size();
}

}  // namespace Vantor::Kandu::Res
