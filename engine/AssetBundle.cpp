/*
 * Opens a zip archive held in memory as a set of named assets and decodes an asset when it is
 * first asked for. LoadFromMemory checks the manifest and fills the entry table and its two name
 * maps; LoadAsset resolves a name through Find, and LoadEntry reads, decodes and caches the
 * object. The archive reads from the bundle's own byte buffer, so the buffer must outlive the zip
 * handle, and a null handle marks an unloaded bundle. Asynchronous requests wait in a shared
 * pending list and run the same synchronous code when they complete, inside the call that polls or
 * completes them.
 */
#include "engine/AssetBundle.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/Assets.h"
#include "engine/Debug.h"
#include "engine/OutsideJson.h"
#include "engine/Time.h"

namespace Engine {

namespace {

// Holds plain pointers that own nothing: the constructor adds an operation, and Complete or the
// destructor takes it out, so no entry outlives its object.
std::vector<AsyncLoadOperation*>& PendingList() {
    static std::vector<AsyncLoadOperation*> list;
    return list;
}


// Lets Find skip the lower-cased copy when the name has no capitals.
bool HasUpper(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// File name without directory and extension.
std::string_view Stem(std::string_view path) {
    // The folder goes first, so a dot in a folder name is not taken for an extension: "v1.2/main"
    // gives "main". Just the last extension is cut, so "a.tar.gz" gives "a.tar".
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    if (auto dot = path.rfind('.'); dot != std::string_view::npos) path = path.substr(0, dot);
    return path;
}

// Uncompressed entries above this are refused.
constexpr zip_uint64_t MaxEntrySize = 512ull << 20;

}  // namespace

// ---- asynchronous loads ----

AsyncLoadOperation::AsyncLoadOperation() : startFrame_(Time::frameCount()) { PendingList().push_back(this); }

// Covers a request dropped before it finished; after Complete the pointer is already gone and this
// erases nothing.
AsyncLoadOperation::~AsyncLoadOperation() { std::erase(PendingList(), this); }

// Polling drives the load: the first call at or after the due frame does the whole work inside
// this const method, hence the cast. With a setting of 1, a load started in frame 10 completes
// when asked in frame 11. The setting is read on each call, so changing it also affects loads
// already started.
bool AsyncLoadOperation::isDone() const {
    if (AsyncOperation::isDone()) return true;
    if (asyncFrames_ >= 0 && Time::frameCount() >= startFrame_ + static_cast<uint64_t>(asyncFrames_))
        const_cast<AsyncLoadOperation*>(this)->Complete();
    return AsyncOperation::isDone();
}

// Leaves the pending list before the work starts, so a CompleteAsyncLoads called from within
// Finish does not pick this load up again.
void AsyncLoadOperation::Complete() {
    if (AsyncOperation::isDone()) return;
    std::erase(PendingList(), this);
    // Keep this alive while it works, when someone holds it.
    auto self = weak_from_this().lock();
    try {
        Finish();
    } catch (...) {
        // A load that throws still ends as done, with its result left null; otherwise a routine
        // waiting on isDone would wait forever.
        Debug::LogException(std::current_exception(), "AsyncLoadOperation");
    }
    SetDone();
}

// Hands out owning pointers, so the operations stay alive while the caller walks the result. An
// operation that no shared_ptr holds is skipped.
std::vector<std::shared_ptr<AsyncLoadOperation>> AsyncLoadOperation::Pending() {
    std::vector<std::shared_ptr<AsyncLoadOperation>> out;
    for (auto* op : PendingList())
        if (auto p = op->weak_from_this().lock()) out.push_back(std::move(p));
    return out;
}

// Walks a snapshot, because each Complete erases from the live list. Loads started by this pass
// are not part of it and stay pending.
void AsyncLoadOperation::CompleteAsyncLoads() {
    for (auto& op : Pending()) op->Complete();
}

// Asks the base class and not the override, so reading the result never starts the work: it stays
// null until isDone or Complete has finished the load.
std::shared_ptr<Object> AssetBundleRequest::asset() const { return AsyncOperation::isDone() ? asset_ : nullptr; }

// A bundle unloaded between the request and this point leaves the asset null without an error
// line. Dropping the reference afterwards keeps a finished request from holding the bundle alive.
// The type is kept by address, so the AssetType given to the request must live until here.
void AssetBundleRequest::Finish() {
    if (bundle_ && !bundle_->isUnloaded()) asset_ = bundle_->LoadAsset(name_, *type_);
    bundle_.reset();
}

std::shared_ptr<AssetBundle> AssetBundleCreateRequest::assetBundle() const {
    return AsyncOperation::isDone() ? bundle_ : nullptr;
}

void AssetBundleCreateRequest::Finish() { bundle_ = AssetBundle::LoadFromMemory(std::move(bytes_)); }

// ---- bundles ----

namespace {

// Thrown by the manifest checks and caught in LoadFromMemory, which logs the reason and returns
// null.
struct BadBundle {
    std::string why;
};

// The order is x, y, width, height, as AssetBundleBuilder writes it.
Rect ReadRect(const nlohmann::json& j) {
    if (!j.is_array() || j.size() != 4 || !std::all_of(j.begin(), j.end(), [](auto& v) { return v.is_number(); }))
        throw BadBundle{"a rect is not 4 numbers"};
    return Rect(j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>());
}

Vector2 ReadPivot(const nlohmann::json& j) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
        throw BadBundle{"a pivot is not 2 numbers"};
    return Vector2(j[0].get<float>(), j[1].get<float>());
}

}  // namespace

// Changes ASCII letters alone, whatever the locale; other bytes, such as those of UTF-8 letters,
// pass through. The manifest paths, the lookups and the builder's duplicate check all rely on this
// same folding.
std::string AssetBundle::LowerPath(std::string_view path) {
    std::string out(path);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// All or nothing: one bad record rejects the whole bundle. Asset data is merely checked for
// presence here; a damaged PNG or WAV shows up later, in LoadEntry.
std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes) {
    auto bundle = std::make_shared<AssetBundle>();
    bundle->bytes_ = std::move(bytes);
    try {
        if (bundle->bytes_.empty()) throw BadBundle{"no data"};
        zip_error_t err;
        zip_error_init(&err);
        // The 0 tells libzip not to take over the buffer. It is not copied either, so bytes_ must
        // stay unchanged until the archive is discarded.
        zip_source_t* src = zip_source_buffer_create(bundle->bytes_.data(), bundle->bytes_.size(), 0, &err);
        if (!src) {
            std::string why = zip_error_strerror(&err);
            zip_error_fini(&err);
            throw BadBundle{why};
        }
        // On success the archive owns the source; on failure it is still ours to free.
        // ZIP_CHECKCONS makes libzip refuse archives whose headers disagree with each other.
        bundle->zip_ = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
        if (!bundle->zip_) {
            zip_source_free(src);
            std::string why = std::string("not a zip archive (") + zip_error_strerror(&err) + ")";
            zip_error_fini(&err);
            throw BadBundle{why};
        }
        zip_error_fini(&err);

        std::vector<uint8_t> manifestBytes;
        if (!bundle->ReadEntry(std::string(ManifestEntry), manifestBytes)) throw BadBundle{"no manifest"};
        auto manifest = OutsideJson::Parse(
            std::string_view(reinterpret_cast<const char*>(manifestBytes.data()), manifestBytes.size()));
        if (manifest.is_discarded() || !manifest.is_object())
            throw BadBundle{"the manifest is not a JSON object (or nests too deep)"};
        if (manifest.value("format", 0) != 1) throw BadBundle{"unknown manifest format"};
        if (auto n = manifest.find("name"); n != manifest.end() && n->is_string()) bundle->setName(n->get<std::string>());
        auto assets = manifest.find("assets");
        if (assets == manifest.end() || !assets->is_array()) throw BadBundle{"the manifest has no asset list"};

        for (auto& a : *assets) {
            if (!a.is_object()) throw BadBundle{"an asset record is not an object"};
            Entry e;
            auto path = a.find("path");
            if (path == a.end() || !path->is_string() || path->get_ref<const std::string&>().empty())
                throw BadBundle{"an asset has no path"};
            e.path = AssetBundle::LowerPath(path->get<std::string>());
            const std::string type = a.value("type", std::string());
            if (type == "TextAsset") e.kind = Kind::Text;
            else if (type == "Texture2D") e.kind = Kind::Texture;
            else if (type == "Sprite") e.kind = Kind::Sprite;
            else if (type == "AudioClip") e.kind = Kind::Audio;
            else throw BadBundle{"unknown asset type \"" + type + "\" of " + e.path};
            // The default name comes from the path as written, so "assets/UI/Main.bytes" is named
            // "Main" although its lookup path is "assets/ui/main.bytes".
            e.assetName = a.contains("name") && a["name"].is_string() ? a["name"].get<std::string>()
                                                                      : std::string(Stem(path->get<std::string>()));
            if (e.kind == Kind::Sprite && a.contains("texture")) {
                if (!a["texture"].is_string()) throw BadBundle{"the texture of " + e.path + " is not a path"};
                e.texturePath = AssetBundle::LowerPath(a["texture"].get<std::string>());
            } else {
                // The entry name keeps its letter case, because zip_name_locate without flags
                // compares exactly.
                e.file = a.contains("file") && a["file"].is_string() ? a["file"].get<std::string>() : path->get<std::string>();
                if (zip_name_locate(bundle->zip_, e.file.c_str(), 0) < 0)
                    throw BadBundle{"the data of " + e.path + " is missing"};
            }
            e.mipmaps = a.value("mipmaps", false);
            if (a.contains("rect")) e.rect = ReadRect(a["rect"]);
            if (a.contains("pivot")) e.pivot = ReadPivot(a["pivot"]);
            if (a.contains("pixelsPerUnit")) {
                if (!a["pixelsPerUnit"].is_number()) throw BadBundle{"pixelsPerUnit of " + e.path + " is not a number"};
                e.pixelsPerUnit = a["pixelsPerUnit"].get<float>();
            }
            if (bundle->byPath_.count(e.path)) throw BadBundle{"the path " + e.path + " is listed twice"};
            const size_t index = bundle->entries_.size();
            bundle->byPath_.emplace(e.path, index);
            // emplace keeps the first owner of a short name: with "a/icon.png" listed before
            // "b/icon.png", "icon" finds the former and the latter needs its full path.
            bundle->byShortName_.emplace(std::string(Stem(e.path)), index);
            bundle->names_.push_back(e.path);
            bundle->entries_.push_back(std::move(e));
        }
        // Needs a second pass, since a sprite may be listed before its texture. LoadEntry relies
        // on this check: its path lookup cannot miss, and its recursion stops after one level
        // because textures have no texturePath.
        for (auto& e : bundle->entries_) {
            if (e.texturePath.empty()) continue;
            auto it = bundle->byPath_.find(e.texturePath);
            if (it == bundle->byPath_.end() || bundle->entries_[it->second].kind != Kind::Texture)
                throw BadBundle{"the texture of " + e.path + " is not a texture of the bundle"};
        }
    } catch (const BadBundle& b) {
        Debug::LogError("AssetBundle.LoadFromMemory: invalid asset bundle: " + b.why);
        return nullptr;
    } catch (const std::exception& ex) {
        // Takes the JSON library's own exceptions too, such as a "format" that holds text. The
        // half-built bundle is released on return, and its destructor discards the archive.
        Debug::LogError(std::string("AssetBundle.LoadFromMemory: invalid asset bundle: ") + ex.what());
        return nullptr;
    }
    return bundle;
}

// Nothing is parsed yet; bytes that are no bundle give a null result once the request is done.
std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::vector<uint8_t> bytes) {
    return std::make_shared<AssetBundleCreateRequest>(std::move(bytes));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Debug::LogError("AssetBundle.LoadFromFile: cannot open " + path);
        return nullptr;
    }
    // The extra parentheses keep this line from being read as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LoadFromMemory(std::move(bytes));
}

// The body runs before the members are destroyed, so bytes_ still exists while libzip lets go of
// it.
AssetBundle::~AssetBundle() {
    if (zip_) zip_discard(zip_);
}

bool AssetBundle::ReadEntry(const std::string& file, std::vector<uint8_t>& out) const {
    if (!zip_) return false;
    zip_int64_t index = zip_name_locate(zip_, file.c_str(), 0);
    if (index < 0) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    // The size is checked before memory is reserved for it; an entry of exactly MaxEntrySize still
    // passes.
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > MaxEntrySize)
        return false;
    zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
    if (!f) return false;
    out.resize(static_cast<size_t>(st.size));
    zip_uint64_t got = 0;
    // zip_fread may return less than asked. An empty entry skips the loop and counts as read.
    while (got < st.size) {
        zip_int64_t n = zip_fread(f, out.data() + got, st.size - got);
        if (n <= 0) break;
        got += static_cast<zip_uint64_t>(n);
    }
    // A CRC mismatch shows at close; the entry is closed however the read ended.
    const bool closed = zip_fclose(f) == 0;
    const bool ok = got == st.size && closed;
    if (!ok) out.clear();
    return ok;
}

// A full path wins over a short name. "main" finds "assets/ui/main.bytes", while "main.bytes"
// matches neither its path nor its short name.
std::optional<size_t> AssetBundle::Find(std::string_view name) const {
    if (name.empty()) return std::nullopt;
    std::string lowered;
    if (HasUpper(name)) {
        lowered = AssetBundle::LowerPath(name);
        name = lowered;
    }
    if (auto it = byPath_.find(name); it != byPath_.end()) return it->second;
    if (auto it = byShortName_.find(name); it != byShortName_.end()) return it->second;
    return std::nullopt;
}

bool AssetBundle::Contains(std::string_view name) const { return !isUnloaded() && Find(name).has_value(); }

// The cached pointer makes repeated loads return the same object. A failed load leaves it null, so
// the next request tries again.
std::shared_ptr<Object> AssetBundle::LoadEntry(size_t index) {
    Entry& e = entries_[index];
    if (e.loaded) return e.loaded;
    std::shared_ptr<Object> obj;
    std::vector<uint8_t> data;
    if (e.texturePath.empty() && !ReadEntry(e.file, data)) {
        Debug::LogError("AssetBundle " + name() + ": cannot read the data of " + e.path);
        return nullptr;
    }
    switch (e.kind) {
        case Kind::Text:
            obj = std::make_shared<TextAsset>(e.assetName, std::move(data));
            break;
        case Kind::Texture: {
            auto tex = Texture2D::FromPNG(e.assetName, data);
            if (tex && e.mipmaps) {
                auto withMips = std::make_shared<Texture2D>(tex->width(), tex->height(), TextureFormat::RGBA32, true);
                withMips->setName(tex->name());
                withMips->SetPixels32(tex->GetPixels32());
                tex = withMips;
            }
            obj = tex;
            break;
        }
        case Kind::Sprite: {
            std::shared_ptr<Texture2D> tex;
            // Going through LoadEntry lets sprites cut from one atlas share a single cached
            // texture.
            if (!e.texturePath.empty()) tex = std::dynamic_pointer_cast<Texture2D>(LoadEntry(byPath_.at(e.texturePath)));
            else tex = Texture2D::FromPNG(e.assetName, data);
            if (!tex) break;
            // Without a rect the sprite covers its whole texture: 64 by 32 pixels give (0, 0, 64,
            // 32).
            Rect r = e.rect.value_or(Rect(0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())));
            auto sprite = Sprite::Create(tex, r, e.pivot, e.pixelsPerUnit);
            if (sprite) sprite->setName(e.assetName);
            obj = sprite;
            break;
        }
        case Kind::Audio:
            obj = AudioClip::FromWav(e.assetName, data);
            break;
    }
    e.loaded = obj;
    return obj;
}

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view name, const AssetType& type) {
    if (isUnloaded()) {
        Debug::LogError("AssetBundle " + this->name() + " is unloaded; cannot load " + std::string(name));
        return nullptr;
    }
    auto index = Find(name);
    if (!index) return nullptr;
    auto obj = LoadEntry(*index);
    if (type.IsInstance(obj)) return obj;
    // A sprite's texture is a second asset at the same path.
    if (auto* s = dynamic_cast<Sprite*>(obj.get()); s && type.IsInstance(s->texture().get())) return s->texture();
    return nullptr;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, const AssetType& type) {
    if (isUnloaded()) {
        Debug::LogError("AssetBundle " + this->name() + " is unloaded; cannot load " + std::string(name));
        return nullptr;
    }
    // shared_from_this needs a bundle owned by a shared_ptr, as LoadFromMemory makes it. The
    // request keeps the bundle alive and copies the name, whose view may not last.
    return std::make_shared<AssetBundleRequest>(std::static_pointer_cast<AssetBundle>(shared_from_this()),
                                                std::string(name), type);
}

// The archive goes before the bytes it reads from. Names and entries stay, so GetAllAssetNames
// still answers, and a second call finds nothing left to release.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (unloadAllLoadedObjects)
        for (auto& e : entries_)
            if (e.loaded) Object::DestroyImmediate(e.loaded);
    for (auto& e : entries_) e.loaded.reset();
    if (zip_) zip_discard(zip_);
    zip_ = nullptr;
    bytes_.clear();
    bytes_.shrink_to_fit();
    destroyed_ = true;
}

}  // namespace Engine
