/*
 * Collects assets in memory and packs them into the zip container that AssetBundle reads. The Add
 * methods funnel into Add, which refuses bad paths at once; Build then writes the manifest and the
 * data entries into a memory buffer and returns its bytes. Build changes none of the collected
 * assets, so it can be called again after more are added. Errors are thrown as exceptions:
 * invalid_argument for bad input, runtime_error when libzip fails.
 */
#include "engine/AssetBundleBuilder.h"

#include <zip.h>

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/AssetBundle.h"

namespace Engine {

namespace {

// Only the text is lower-cased, so the suffix must be given in lower case: "ICON.PNG" ends with
// ".png".
bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && AssetBundle::LowerPath(s.substr(s.size() - suffix.size())) == suffix;
}

// Entries get one fixed time, so that the same input builds the same bytes.
constexpr time_t EntryTime = 315532800;  // 1980-01-01, the zip format's first day

}  // namespace

// Never answers "Sprite": a PNG added through AddFile becomes a texture, and a sprite needs
// AddSprite.
std::string_view AssetBundleBuilder::TypeForPath(std::string_view path) {
    if (EndsWith(path, ".png")) return "Texture2D";
    if (EndsWith(path, ".wav")) return "AudioClip";
    return "TextAsset";
}

// Throws before the list changes, so a refused item leaves the builder as it was. Paths are
// compared without letter case because the reader rejects such duplicates, and the manifest's name
// is barred because an asset's path is also its entry name.
void AssetBundleBuilder::Add(Item item) {
    if (item.path.empty()) throw std::invalid_argument("asset path is empty");
    if (AssetBundle::LowerPath(item.path) == AssetBundle::ManifestEntry)
        throw std::invalid_argument("asset path " + item.path + " is reserved");
    for (auto& a : assets_)
        if (AssetBundle::LowerPath(a.path) == AssetBundle::LowerPath(item.path)) throw std::invalid_argument("asset path " + item.path + " is added twice");
    assets_.push_back(std::move(item));
}

void AssetBundleBuilder::AddTextAsset(std::string_view path, std::vector<uint8_t> bytes) {
    Add({std::string(path), "TextAsset", std::move(bytes), {}, false, std::nullopt});
}

void AssetBundleBuilder::AddTexture(std::string_view path, std::vector<uint8_t> png, bool mipmaps) {
    Add({std::string(path), "Texture2D", std::move(png), {}, mipmaps, std::nullopt});
}

void AssetBundleBuilder::AddSprite(std::string_view path, std::vector<uint8_t> png, const SpriteOptions& options) {
    Add({std::string(path), "Sprite", std::move(png), {}, false, options});
}

// The texture may be added later; Build checks that it is there.
void AssetBundleBuilder::AddSprite(std::string_view path, std::string_view texturePath, const SpriteOptions& options) {
    if (texturePath.empty()) throw std::invalid_argument("sprite " + std::string(path) + " names no texture");
    Add({std::string(path), "Sprite", {}, std::string(texturePath), false, options});
}

void AssetBundleBuilder::AddAudioClip(std::string_view path, std::vector<uint8_t> wav) {
    Add({std::string(path), "AudioClip", std::move(wav), {}, false, std::nullopt});
}

void AssetBundleBuilder::AddFile(std::string_view path, std::vector<uint8_t> bytes) {
    auto type = TypeForPath(path);
    if (type == "Texture2D") AddTexture(path, std::move(bytes));
    else if (type == "AudioClip") AddAudioClip(path, std::move(bytes));
    else AddTextAsset(path, std::move(bytes));
}

std::vector<uint8_t> AssetBundleBuilder::Build() const {
    nlohmann::ordered_json manifest;
    manifest["format"] = 1;
    manifest["name"] = name_;
    auto list = nlohmann::ordered_json::array();
    for (auto& a : assets_) {
        nlohmann::ordered_json j;
        j["path"] = a.path;
        j["type"] = a.type;
        // Written just when set, since the reader takes a missing value as false.
        if (a.mipmaps) j["mipmaps"] = true;
        if (!a.texturePath.empty()) {
            // Searches the whole list, so the order of adding does not matter, and ignores letter
            // case as the reader does.
            bool found = std::any_of(assets_.begin(), assets_.end(), [&](const Item& t) {
                return t.type == "Texture2D" && AssetBundle::LowerPath(t.path) == AssetBundle::LowerPath(a.texturePath);
            });
            if (!found) throw std::invalid_argument("sprite " + a.path + " names the texture " + a.texturePath + ", which is not added");
            j["texture"] = a.texturePath;
        }
        if (a.sprite) {
            // A missing rect is left out, and the reader then uses the whole texture.
            if (a.sprite->rect) {
                auto& r = *a.sprite->rect;
                j["rect"] = {r.x, r.y, r.width, r.height};
            }
            j["pivot"] = {a.sprite->pivot.x, a.sprite->pivot.y};
            j["pixelsPerUnit"] = a.sprite->pixelsPerUnit;
        }
        list.push_back(std::move(j));
    }
    manifest["assets"] = std::move(list);
    const std::string manifestText = manifest.dump(1);

    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!buffer) throw std::runtime_error(std::string("cannot make a zip buffer: ") + zip_error_strerror(&err));
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
    if (!z) {
        zip_source_free(buffer);
        std::string why = zip_error_strerror(&err);
        zip_error_fini(&err);
        throw std::runtime_error("cannot open a zip buffer: " + why);
    }
    zip_error_fini(&err);
    // Closing or discarding the archive drops its reference to the buffer. This extra one keeps
    // the buffer alive so the result can be read back.
    zip_source_keep(buffer);

    // The message is built first, because zip_strerror's text belongs to the archive being
    // discarded. It ends by throwing, so the code after a call to it does not run.
    auto fail = [&](const std::string& what) {
        std::string why = what + ": " + zip_strerror(z);
        zip_discard(z);
        zip_source_free(buffer);
        throw std::runtime_error(why);
    };
    auto addEntry = [&](const std::string& name, const void* data, size_t size, bool store) {
        // libzip does not copy the data and reads it in zip_close, so manifestText and the assets
        // must stay unchanged until then.
        zip_source_t* s = zip_source_buffer(z, data, size, 0);
        if (!s) fail("cannot add " + name);
        zip_int64_t index = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The archive takes over the source only when the add succeeds.
            zip_source_free(s);
            fail("cannot add " + name);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(z, i, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9) != 0 ||
            zip_file_set_mtime(z, i, EntryTime, 0) != 0)
            fail("cannot set up " + name);
    };
    addEntry(std::string(AssetBundle::ManifestEntry), manifestText.data(), manifestText.size(), false);
    // PNG data is stored as it is, being compressed already; the rest is deflated. A sprite that
    // names a texture has no entry of its own. Entry names keep the path's letter case, matching
    // the manifest's "path", which the reader uses when no "file" is given.
    for (auto& a : assets_)
        if (a.texturePath.empty()) addEntry(a.path, a.data.data(), a.data.size(), a.type == "Texture2D" || a.type == "Sprite");
    // A failed zip_close leaves the archive open, so fail can still discard it.
    if (zip_close(z) != 0) fail("cannot write the archive");

    std::vector<uint8_t> out;
    if (zip_source_open(buffer) != 0) {
        zip_source_free(buffer);
        throw std::runtime_error("cannot read the archive back");
    }
    uint8_t chunk[65536];
    zip_int64_t n;
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + n);
    zip_source_close(buffer);
    zip_source_free(buffer);
    // Tested after the buffer is released, so a read error leaks nothing; 0 is the normal end of
    // the data.
    if (n < 0) throw std::runtime_error("cannot read the archive back");
    return out;
}

}  // namespace Engine
