// Stored assets of the engine layer: text assets, textures (PNG through libpng),
// sprites and audio clips. Headless: textures keep their pixels in memory, audio
// clips keep their length and format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AssetType.h"
#include "engine/Vector.h"

namespace Engine {

class TextAsset : public Asset {
public:
    static constexpr std::string_view StaticTypeName = "TextAsset";
    std::string_view TypeName() const override { return StaticTypeName; }

    TextAsset(std::string name, std::vector<uint8_t> bytes);
    const std::vector<uint8_t>& bytes() const noexcept { return bytes_; }
    // The bytes as UTF-8 text, without a leading byte-order mark.
    std::string text() const;

private:
    std::vector<uint8_t> bytes_;
};

enum class TextureFormat : int32_t { Alpha8 = 1, RGB24 = 3, RGBA32 = 4, ARGB32 = 5, BGRA32 = 14 };

// A 2D texture. Pixels are kept as Color32 rows from the bottom row up, whatever the
// declared format; the format is what the texture was made with.
class Texture2D : public Asset {
public:
    static constexpr std::string_view StaticTypeName = "Texture2D";
    std::string_view TypeName() const override { return StaticTypeName; }
    // Largest width or height.
    static constexpr int MaxSize = 16384;

    // Throws std::invalid_argument for a size outside 1..MaxSize.
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = true);

    // A texture decoded from PNG bytes; null (and an engine error line) when they do not decode.
    static std::shared_ptr<Texture2D> FromPNG(std::string name, std::span<const uint8_t> png);

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    TextureFormat format() const noexcept { return format_; }
    int mipmapCount() const noexcept;

    Color32 GetPixel(int x, int y) const;  // clamped to the edges
    void SetPixel(int x, int y, Color32 c);  // outside the texture: ignored
    const std::vector<Color32>& GetPixels32() const noexcept { return pixels_; }
    // Throws std::invalid_argument when the count is not width × height.
    void SetPixels32(std::vector<Color32> colors);
    // A block of pixels; throws std::out_of_range when it is not inside the texture.
    std::vector<Color32> GetPixels32(int x, int y, int blockWidth, int blockHeight) const;
    void SetPixels32(int x, int y, int blockWidth, int blockHeight, std::span<const Color32> colors);

    // Uploads changed pixels (headless: counts the uploads).
    void Apply() { ++applyCount_; }
    int applyCount() const noexcept { return applyCount_; }

    // Replaces size, format (RGBA32) and pixels with a decoded PNG; false, leaving the
    // texture as it was, when the bytes do not decode.
    bool LoadImage(std::span<const uint8_t> data);
    // The pixels as an 8-bit RGBA PNG.
    std::vector<uint8_t> EncodeToPNG() const;

private:
    int width_;
    int height_;
    TextureFormat format_;
    bool mipChain_;
    int applyCount_ = 0;
    std::vector<Color32> pixels_;
};

// A rectangle of a texture with a pivot, drawn at `pixelsPerUnit` texture pixels per
// world unit.
class Sprite : public Asset {
public:
    static constexpr std::string_view StaticTypeName = "Sprite";
    std::string_view TypeName() const override { return StaticTypeName; }

    // `rect` in texture pixels from the lower left, `pivot` normalised to the rectangle.
    // Null (and an engine error line) without a texture, for a rectangle that is empty
    // or not inside the texture, or for pixelsPerUnit ≤ 0.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                          float pixelsPerUnit = 100.0f);

    const std::shared_ptr<Texture2D>& texture() const noexcept { return texture_; }
    Rect rect() const noexcept { return rect_; }
    Rect textureRect() const noexcept { return rect_; }
    // The pivot in pixels from the rectangle's lower left.
    Vector2 pivot() const noexcept { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
    Vector2 normalizedPivot() const noexcept { return pivot_; }
    float pixelsPerUnit() const noexcept { return ppu_; }
    // The borders a sliced image keeps unstretched, in pixels: left, bottom, right, top.
    Vector4 border() const noexcept { return border_; }
    void setBorder(Vector4 b) noexcept { border_ = b; }

    Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float ppu)
        : texture_(std::move(texture)), rect_(rect), pivot_(pivot), ppu_(ppu) {}

private:
    std::shared_ptr<Texture2D> texture_;
    Rect rect_;
    Vector2 pivot_;
    float ppu_;
    Vector4 border_;
};

// A sound: its sample frames, channels and rate (headless: no sample data is kept).
class AudioClip : public Asset {
public:
    static constexpr std::string_view StaticTypeName = "AudioClip";
    std::string_view TypeName() const override { return StaticTypeName; }

    // Null for samples < 0, channels < 1 or frequency < 1.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency);
    // A clip read from a RIFF/WAVE file (PCM or IEEE float); null (and an engine error
    // line) when the bytes are not such a file.
    static std::shared_ptr<AudioClip> FromWav(std::string name, std::span<const uint8_t> wav);

    int samples() const noexcept { return samples_; }
    int channels() const noexcept { return channels_; }
    int frequency() const noexcept { return frequency_; }
    // Seconds.
    float length() const noexcept { return static_cast<float>(static_cast<double>(samples_) / frequency_); }

    AudioClip(int samples, int channels, int frequency) : samples_(samples), channels_(channels), frequency_(frequency) {}

private:
    int samples_;
    int channels_;
    int frequency_;
};

}  // namespace Engine
