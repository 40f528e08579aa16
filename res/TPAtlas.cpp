/*
 * Turns a packed texture's JSON description into sub-images that can be looked up by file name.
 * Parse reads the text into plain structs through small typed readers, which throw on a value of
 * the wrong kind; Parse catches that and returns it as an error text. AddTPAtlas then checks the
 * size and builds one entry per usable frame, with its rectangle already converted to bottom-up
 * texture coordinates. Lookups hand out shared entries, and a set of atlases asks its members in
 * turn.
 */
#include "res/TPAtlas.h"

#include <nlohmann/json.hpp>

#include "lite/JsonText.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Atlas {

using nlohmann::json;
using Vantor::Sys::Log;

namespace {

struct BadField {
    std::string what;
};

// Read as the object mapper does: a missing key or null gives the default.
const json* Field(const json& j, const char* key) {
    // A value that is not an object counts as having no fields, so a pivot or meta of another kind
    // reads as all defaults.
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() || it->is_null() ? nullptr : &*it;
}

int32_t Int(const json& j, const char* key) {
    auto* f = Field(j, key);
    if (!f) return 0;
    if (f->is_number_integer()) {
        auto v = f->get<int64_t>();
        if (v < INT32_MIN || v > INT32_MAX) throw BadField{std::string(key) + " is out of range"};
        return static_cast<int32_t>(v);
    }
    if (f->is_number_float()) {
        double d = f->get<double>();
        // Written as a negated range test so that NaN fails it too. The cast below then drops the
        // fraction: 12.9 gives 12.
        if (!(d >= INT32_MIN && d <= INT32_MAX)) throw BadField{std::string(key) + " is out of range"};
        return static_cast<int32_t>(d);
    }
    throw BadField{std::string(key) + " is not a number"};
}

float Float(const json& j, const char* key) {
    auto* f = Field(j, key);
    if (!f) return 0;
    if (!f->is_number()) throw BadField{std::string(key) + " is not a number"};
    return f->get<float>();
}

bool Bool(const json& j, const char* key) {
    auto* f = Field(j, key);
    if (!f) return false;
    if (!f->is_boolean()) throw BadField{std::string(key) + " is not a boolean"};
    return f->get<bool>();
}

std::string Text(const json& j, const char* key) {
    auto* f = Field(j, key);
    if (!f) return {};
    if (f->is_string()) return f->get<std::string>();
    // A number is taken as its JSON text, so a scale written as 0.5 or as "0.5" reads the same.
    if (f->is_number() || f->is_boolean()) return f->dump();
    throw BadField{std::string(key) + " is not a text"};
}

TPRect RectOf(const json& j, const char* key) {
    auto* f = Field(j, key);
    if (!f) return {};
    if (!f->is_object()) throw BadField{std::string(key) + " is not an object"};
    return {Int(*f, "x"), Int(*f, "y"), Int(*f, "w"), Int(*f, "h")};
}

}  // namespace

std::optional<TPTexture> TPTexture::Parse(std::string_view text, std::string& error) {
    json root = Vantor::Json::Parse(text);
    if (root.is_discarded() || !root.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    try {
        TPTexture t;
        if (auto* frames = Field(root, "frames")) {
            if (!frames->is_array()) throw BadField{"frames is not a list"};
            for (auto& f : *frames) {
                if (!f.is_object()) throw BadField{"a frame is not an object"};
                TPFrame fr;
                fr.filename = Text(f, "filename");
                fr.frame = RectOf(f, "frame");
                fr.rotated = Bool(f, "rotated");
                fr.trimmed = Bool(f, "trimmed");
                fr.spriteSourceSize = RectOf(f, "spriteSourceSize");
                fr.sourceSize = RectOf(f, "sourceSize");
                if (auto* p = Field(f, "pivot")) fr.pivot = {Float(*p, "x"), Float(*p, "y")};
                t.frames.push_back(std::move(fr));
            }
        }
        if (auto* m = Field(root, "meta")) {
            t.meta.app = Text(*m, "app");
            t.meta.version = Text(*m, "version");
            t.meta.image = Text(*m, "image");
            t.meta.format = Text(*m, "format");
            t.meta.size = RectOf(*m, "size");
            t.meta.scale = Text(*m, "scale");
            t.meta.smartupdate = Text(*m, "smartupdate");
        }
        return t;
    } catch (const BadField& b) {
        error = b.what;
        return std::nullopt;
    }
}

TPAtlasTexture::TPAtlasTexture(std::shared_ptr<Engine::Texture2D> tex, const TPTextureMeta& meta, const TPFrame& frame)
    : texture(std::move(tex)),
      textureSize(static_cast<float>(meta.size.w), static_cast<float>(meta.size.h)),
      pixelRect(static_cast<float>(frame.frame.x), static_cast<float>(frame.frame.y), static_cast<float>(frame.frame.w),
                static_cast<float>(frame.frame.h)) {
    // Frame y runs down from the top and texture y up from the bottom, so the frame's lower edge
    // becomes the rectangle's y. In a 256x128 atlas, a 32x16 frame at (64, 32) gives x 64/256 =
    // 0.25, y (128-32-16)/128 = 0.625, and 0.125 for both width and height.
    const float W = textureSize.x, H = textureSize.y;
    textureRect = Engine::Rect(pixelRect.x / W, (H - pixelRect.y - pixelRect.height) / H, pixelRect.width / W,
                               pixelRect.height / H);
}

std::vector<Engine::Vector2>& TPAtlasTexture::AdjustUV(std::vector<Engine::Vector2>& data) const {
    // For a rectangle at (0.25, 0.625) sized 0.125 each way, (0.5, 0.5) becomes (0.3125, 0.6875).
    // The input is overwritten, so a second call on the same array maps it twice.
    for (auto& p : data) p = {textureRect.x + p.x * textureRect.width, textureRect.y + p.y * textureRect.height};
    return data;
}

void TPAtlas::AddTPAtlas(std::shared_ptr<Engine::Texture2D> texture, std::string_view text) {
    std::string error;
    auto desc = TPTexture::Parse(text, error);
    if (!desc) {
        Log::Error("Invalid atlas data : " + error);
        return;
    }
    // The size divides the frame coordinates, and a missing meta block reads as 0x0, so this test
    // must come before an entry is built.
    if (desc->meta.size.w <= 0 || desc->meta.size.h <= 0) {
        Log::Error("Invalid atlas size : " + std::to_string(desc->meta.size.w) + "x" + std::to_string(desc->meta.size.h));
        return;
    }
    for (auto& f : desc->frames) {
        // A rotated frame lies turned in the texture; a rectangle cannot map it.
        if (f.rotated) {
            Log::Error("Rotated atlas frame is not supported : " + f.filename);
            continue;
        }
        items[f.filename] = std::make_shared<TPAtlasTexture>(texture, desc->meta, f);
    }
}

std::shared_ptr<IAtlasTexture> TPAtlas::FindTexture(std::string_view name) const {
    auto it = items.find(std::string(name));
    return it == items.end() ? nullptr : it->second;
}

void AtlasSet::AddAtlas(std::shared_ptr<IAtlas> atlas) {
    if (atlas) atlases.push_back(std::move(atlas));
}

std::shared_ptr<IAtlasTexture> AtlasSet::FindTexture(std::string_view name) const {
    // The order of adding is the priority: an earlier atlas hides the same name in a later one,
    // whereas within one TPAtlas the later frame wins.
    for (auto& a : atlases)
        if (auto t = a->FindTexture(name)) return t;
    return nullptr;
}

}  // namespace Vantor::Kandu::Atlas
