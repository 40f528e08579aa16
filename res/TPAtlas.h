// Packed atlases: one texture holding many small images, described by the JSON a
// texture packer writes (the array form: a list of frames and a meta block). Finds a
// sub-image by file name with its pixel and normalised texture rectangles.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Assets.h"
#include "engine/Vector.h"

namespace Vantor::Kandu::Atlas {

struct TPRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};
struct TPPos {
    float x = 0, y = 0;
};
struct TPFrame {
    std::string filename;
    TPRect frame;  // pixels, y downwards from the top
    bool rotated = false;
    bool trimmed = false;
    TPRect spriteSourceSize;
    TPRect sourceSize;
    TPPos pivot;
};
struct TPTextureMeta {
    std::string app, version, image, format;
    TPRect size;
    std::string scale, smartupdate;
};
struct TPTexture {
    std::vector<TPFrame> frames;
    TPTextureMeta meta;
    // Missing fields read as empty, 0 or false; none (with `error` set) for text that is
    // not such a description.
    static std::optional<TPTexture> Parse(std::string_view text, std::string& error);
};

class IAtlasTexture {
public:
    virtual ~IAtlasTexture() = default;
    virtual std::shared_ptr<Engine::Texture2D> TextureData() const = 0;
    // Normalised, with a bottom-up vertical axis.
    virtual Engine::Rect TextureRect() const = 0;
    // Maps each 0-to-1 point into TextureRect, in place; gives back the same array.
    virtual std::vector<Engine::Vector2>& AdjustUV(std::vector<Engine::Vector2>& data) const = 0;
};

class IAtlas {
public:
    virtual ~IAtlas() = default;
    virtual std::shared_ptr<IAtlasTexture> FindTexture(std::string_view name) const = 0;
};

class TPAtlasTexture : public IAtlasTexture {
public:
    TPAtlasTexture(std::shared_ptr<Engine::Texture2D> texture, const TPTextureMeta& meta, const TPFrame& frame);
    Engine::Rect PixelRect() const noexcept { return pixelRect; }
    std::shared_ptr<Engine::Texture2D> TextureData() const override { return texture; }
    Engine::Rect TextureRect() const override { return textureRect; }
    std::vector<Engine::Vector2>& AdjustUV(std::vector<Engine::Vector2>& data) const override;

private:
    std::shared_ptr<Engine::Texture2D> texture;
    Engine::Vector2 textureSize;
    Engine::Rect pixelRect;
    Engine::Rect textureRect;
};

class TPAtlas : public IAtlas {
public:
    TPAtlas() = default;
    // Adds every frame of the description over that texture; a later frame of a name
    // replaces an earlier one. A description that does not parse, or whose size is not
    // above 0, logs an error and adds nothing; a rotated frame logs an error and is left out.
    void AddTPAtlas(std::shared_ptr<Engine::Texture2D> texture, std::string_view text);
    std::shared_ptr<IAtlasTexture> FindTexture(std::string_view name) const override;
    size_t Count() const noexcept { return items.size(); }

private:
    std::unordered_map<std::string, std::shared_ptr<TPAtlasTexture>> items;
};

class AtlasSet : public IAtlas {
public:
    AtlasSet() = default;
    // A null atlas is ignored.
    void AddAtlas(std::shared_ptr<IAtlas> atlas);
    // The first hit in the order the atlases were added, or null.
    std::shared_ptr<IAtlasTexture> FindTexture(std::string_view name) const override;

private:
    std::vector<std::shared_ptr<IAtlas>> atlases;
};

}  // namespace Vantor::Kandu::Atlas
