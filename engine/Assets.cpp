/*
 * Turns raw bytes into text, textures, sprites and audio clips, checking sizes before it allocates
 * or copies. A texture is one block of width times height colours, indexed as y * width + x with
 * the bottom row first. PNG reading and writing go through libpng with a negative row stride,
 * which flips the rows between that order and the file's. The static factories answer bad input
 * with null instead of an exception.
 */
#include "engine/Assets.h"

#include <png.h>

#include <algorithm>
#include <climits>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/Debug.h"

namespace Engine {

TextAsset::TextAsset(std::string name, std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    setName(std::move(name));
}

std::string TextAsset::text() const {
    size_t skip = 0;
    if (bytes_.size() >= 3 && bytes_[0] == 0xEF && bytes_[1] == 0xBB && bytes_[2] == 0xBF) skip = 3;
    return std::string(reinterpret_cast<const char*>(bytes_.data()) + skip, bytes_.size() - skip);
}

namespace {
// Runs before the pixel buffer is sized, because a negative int cast to size_t would ask for an
// enormous allocation. With both sides capped at 16384 the product stays within 268,435,456
// pixels.
void CheckSize(int w, int h) {
    if (w < 1 || h < 1 || w > Texture2D::MaxSize || h > Texture2D::MaxSize)
        throw std::invalid_argument("Texture2D: size " + std::to_string(w) + "x" + std::to_string(h) + " is out of range");
}
}  // namespace

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : width_(width), height_(height), format_(format), mipChain_(mipChain) {
    CheckSize(width, height);
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), Color32{});
}

int Texture2D::mipmapCount() const noexcept {
    if (!mipChain_) return 1;
    int n = 1;
    // Halves the longer side until it reaches 1, adding a level per step: 256x64 takes 8 halvings
    // and so has 9 levels, while a longest side of 5 goes 5, 2, 1 for 3 levels.
    for (int s = std::max(width_, height_); s > 1; s >>= 1) ++n;
    return n;
}

Color32 Texture2D::GetPixel(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Texture2D::SetPixel(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

void Texture2D::SetPixels32(std::vector<Color32> colors) {
    // Keeps pixels_ at width times height, which the indexing in the other pixel methods relies
    // on.
    if (colors.size() != pixels_.size())
        throw std::invalid_argument("Texture2D.SetPixels32: " + std::to_string(colors.size()) + " colours for " +
                                    std::to_string(pixels_.size()) + " pixels");
    pixels_ = std::move(colors);
}

namespace {
// Compares x with width - w, not x + w with width, so a large x cannot overflow. In a texture 4
// wide, a block 3 wide fits at x 0 or 1. An empty block passes, even at x equal to width.
bool BlockInside(int x, int y, int w, int h, int width, int height) {
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x <= width - w && y <= height - h;
}
}  // namespace

std::vector<Color32> Texture2D::GetPixels32(int x, int y, int w, int h) const {
    if (!BlockInside(x, y, w, h, width_, height_)) throw std::out_of_range("Texture2D.GetPixels32: block outside the texture");
    std::vector<Color32> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int row = 0; row < h; ++row)
        std::memcpy(out.data() + static_cast<size_t>(row) * w, pixels_.data() + static_cast<size_t>(y + row) * width_ + x,
                    sizeof(Color32) * static_cast<size_t>(w));
    return out;
}

void Texture2D::SetPixels32(int x, int y, int w, int h, std::span<const Color32> colors) {
    if (!BlockInside(x, y, w, h, width_, height_)) throw std::out_of_range("Texture2D.SetPixels32: block outside the texture");
    if (colors.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
        throw std::invalid_argument("Texture2D.SetPixels32: colour count does not match the block");
    for (int row = 0; row < h; ++row)
        std::memcpy(pixels_.data() + static_cast<size_t>(y + row) * width_ + x, colors.data() + static_cast<size_t>(row) * w,
                    sizeof(Color32) * static_cast<size_t>(w));
}

namespace {
// Decodes PNG bytes into RGBA rows from the bottom up.
bool DecodePNG(std::span<const uint8_t> data, int& w, int& h, std::vector<Color32>& out, std::string& error) {
    if (data.empty()) {
        error = "no data";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Reads only the header, so the size limit below can reject a huge image before pixel memory
    // is allocated.
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        error = image.message;
        return false;
    }
    if (image.width < 1 || image.height < 1 || image.width > static_cast<png_uint_32>(Texture2D::MaxSize) ||
        image.height > static_cast<png_uint_32>(Texture2D::MaxSize)) {
        error = "image size " + std::to_string(image.width) + "x" + std::to_string(image.height) + " is out of range";
        png_image_free(&image);
        return false;
    }
    // Asks libpng to convert the file's pixels to 8-bit RGBA. Set before the stride, whose macro
    // counts this format's channels: a width of 3 gives 12, negated to -12.
    image.format = PNG_FORMAT_RGBA;
    std::vector<Color32> pixels(static_cast<size_t>(image.width) * image.height);
    // libpng writes four bytes per pixel straight into the vector, which works only if Color32 has
    // no padding.
    static_assert(sizeof(Color32) == 4);
    // A negative stride writes the last image row first: rows from the bottom up.
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    out = std::move(pixels);
    return true;
}
}  // namespace

bool Texture2D::LoadImage(std::span<const uint8_t> data) {
    int w = 0, h = 0;
    std::vector<Color32> pixels;
    std::string error;
    if (!DecodePNG(data, w, h, pixels, error)) return false;
    // Decoding went into locals, so a failure has changed nothing. mipChain_ is kept, and
    // mipmapCount follows the new size.
    width_ = w;
    height_ = h;
    format_ = TextureFormat::RGBA32;
    pixels_ = std::move(pixels);
    return true;
}

std::shared_ptr<Texture2D> Texture2D::FromPNG(std::string name, std::span<const uint8_t> png) {
    int w = 0, h = 0;
    std::vector<Color32> pixels;
    std::string error;
    if (!DecodePNG(png, w, h, pixels, error)) {
        Debug::LogError("Cannot decode image " + name + ": " + error);
        return nullptr;
    }
    auto tex = std::make_shared<Texture2D>(w, h, TextureFormat::RGBA32, false);
    tex->setName(std::move(name));
    tex->pixels_ = std::move(pixels);
    return tex;
}

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_RGBA;
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    png_alloc_size_t size = 0;
    // This pass only measures the encoded size; the next one writes into a buffer of that size. A
    // failure in either returns an empty vector.
    if (!png_image_write_get_memory_size(image, size, 0, pixels_.data(), stride, nullptr)) {
        png_image_free(&image);
        return {};
    }
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels_.data(), stride, nullptr)) {
        png_image_free(&image);
        return {};
    }
    out.resize(size);
    return out;
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit) {
    if (!texture || texture->IsDestroyed()) {
        Debug::LogError("Sprite.Create: no texture");
        return nullptr;
    }
    // Comparisons with NaN are false, so a NaN rectangle would slip through the range checks
    // below. The pivot need only be finite: values outside 0..1 are accepted.
    const bool finite = std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
                        std::isfinite(rect.height) && std::isfinite(pivot.x) && std::isfinite(pivot.y);
    if (!finite || rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 ||
        rect.xMax() > static_cast<float>(texture->width()) || rect.yMax() > static_cast<float>(texture->height())) {
        Debug::LogError("Sprite.Create: the rectangle is not inside the texture " + texture->name());
        return nullptr;
    }
    if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit)) {
        Debug::LogError("Sprite.Create: pixelsPerUnit must be above 0");
        return nullptr;
    }
    auto s = std::make_shared<Sprite>(std::move(texture), rect, pivot, pixelsPerUnit);
    // The texture argument was moved from above, so the name is read back through the sprite.
    s->setName(s->texture()->name());
    return s;
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency) {
    // A clip of 0 samples is allowed; a frequency of at least 1 keeps length() from dividing by
    // zero.
    if (lengthSamples < 0 || channels < 1 || frequency < 1) return nullptr;
    auto c = std::make_shared<AudioClip>(lengthSamples, channels, frequency);
    c->setName(std::move(name));
    return c;
}

namespace {
// Little-endian, byte by byte, so neither alignment nor host byte order matters: 44 AC 00 00 gives
// 44100. The top byte is cast first because shifting it as an int could reach the sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

// Walks the chunks from byte 12 and returns at the first data chunk, so the format chunk must come
// before it. The frame count comes from the chunk's size; the samples themselves are not read.
std::shared_ptr<AudioClip> AudioClip::FromWav(std::string name, std::span<const uint8_t> wav) {
    auto fail = [&](const char* why) -> std::shared_ptr<AudioClip> {
        Debug::LogError("Cannot read audio " + name + ": " + why);
        return nullptr;
    };
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file");
    size_t pos = 12;
    bool haveFmt = false;
    uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    while (pos + 8 <= wav.size()) {
        const uint8_t* chunk = wav.data() + pos;
        const uint32_t size = U32(chunk + 4);
        const size_t body = pos + 8;
        const size_t avail = wav.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || avail < 16) return fail("short format chunk");
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            rate = U32(chunk + 12);
            blockAlign = U16(chunk + 20);
            bits = U16(chunk + 22);
            // An extensible header holds its actual format code at the start of the sub-format
            // field, 24 bytes into the body. In a shorter chunk 0xFFFE stays and the data branch
            // refuses it.
            if (format == 0xFFFE && size >= 40 && avail >= 40) format = U16(chunk + 32);
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFmt) return fail("data before format");
            if (format != 1 && format != 3) return fail("not PCM or float samples");
            // Bits round up to whole bytes: 16-bit stereo needs 2 * ((16 + 7) / 8) = 4 bytes per
            // frame. The blockAlign test also rules out a zero divisor below.
            if (channels < 1 || rate < 1 || blockAlign < 1 || bits < 8 || blockAlign != channels * ((bits + 7) / 8))
                return fail("bad sample format");
            // A streamed file may declare more data than it holds: count what is there.
            const size_t bytes = std::min<size_t>(size, avail);
            // The division drops an incomplete last frame: 10 bytes at 4 per frame count as 2.
            const size_t frames = bytes / blockAlign;
            if (frames > static_cast<size_t>(INT32_MAX) || rate > static_cast<uint32_t>(INT32_MAX))
                return fail("too long");
            return Create(std::move(name), static_cast<int>(frames), channels, static_cast<int>(rate));
        }
        if (size > avail) break;
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        pos = body + size + (size & 1);
    }
    return fail("no data chunk");
}

}  // namespace Engine
