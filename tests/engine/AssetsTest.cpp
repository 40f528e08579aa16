/*
 * Checks the asset types: type handles and names, text, PNG decoding and encoding, pixel blocks,
 * sprites and audio clips. The fixture's debug handler gathers error lines in `errors`, and the
 * tests count them, so a refused image or wave file must both yield null and log. Sample files are
 * read from the source tree through ReadData; the other cases build their input in memory. Pixel
 * row 0 is the bottom row of a texture.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Assets.h"
#include "engine/Debug.h"

using namespace Engine;

namespace {

// The build has to define VANTOR_SOURCE_DIR as the root of the source tree. A file that cannot be
// opened gives an empty vector and no failure here; the ASSERT on the decoded asset is what stops
// the test then.
std::vector<uint8_t> ReadData(const std::string& file) {
    // Binary mode keeps line-end translation on some platforms from altering image and sound
    // bytes.
    std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/tests/engine/data/" + file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only errors are kept, so warnings never disturb the counts. emplace_back builds an owned
        // string from the view, which lets the line outlive the call.
        Debug::SetHandler([this](LogSeverity s, std::string_view t) {
            if (s == LogSeverity::Error) errors.emplace_back(t);
        });
    }
    // The handler captures `this`, so it has to be removed before the fixture is destroyed.
    void TearDown() override { Debug::SetHandler(nullptr); }
    std::vector<std::string> errors;
};

}  // namespace

TEST_F(AssetsTest, TypesMatchTheirSubtypesAndHaveNames) {
    auto tex = std::make_shared<Texture2D>(2, 2);
    tex->setName("bg");
    // Seen through the base class, the texture must still be recognised by its dynamic type.
    const Object& asObject = *tex;
    EXPECT_TRUE(AssetType::Of<Object>().IsInstance(&asObject));
    EXPECT_TRUE(AssetType::Of<Texture2D>().IsInstance(&asObject));
    EXPECT_TRUE(AssetType::Of<Asset>().IsInstance(&asObject));
    EXPECT_FALSE(AssetType::Of<Sprite>().IsInstance(&asObject));
    // Null is an instance of nothing, not even of the base type.
    EXPECT_FALSE(AssetType::Of<Object>().IsInstance(static_cast<const Object*>(nullptr)));
    EXPECT_EQ(AssetType::Of<Texture2D>().Name(), "Texture2D");
    EXPECT_EQ(AssetType::Of<Object>().Name(), "Object");
    EXPECT_EQ(AssetType::Of<GameObject>().Name(), "GameObject");
    EXPECT_EQ(ToString(asObject), "bg (Texture2D)");
    EXPECT_EQ(TypeNameOf(GameObject()), "GameObject");
}

TEST_F(AssetsTest, TextAssetDropsAByteOrderMark) {
    EXPECT_EQ(TextAsset("a", {0xEF, 0xBB, 0xBF, 'h', 'i'}).text(), "hi");
    // The same three bytes after the first character are ordinary text and stay.
    EXPECT_EQ(TextAsset("a", {'h', 0xEF, 0xBB, 0xBF}).text(), "h\xEF\xBB\xBF");
    EXPECT_EQ(TextAsset("a", {}).text(), "");
}

TEST_F(AssetsTest, DecodesPngsWrittenElsewhereBottomRowFirst) {
    // Written by Python's zlib: top row red, green, blue; bottom row white, a half-clear
    // dark pixel and a clear one.
    auto tex = Texture2D::FromPNG("rgba", ReadData("rgba_3x2.png"));
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 3);
    EXPECT_EQ(tex->height(), 2);
    EXPECT_EQ(tex->format(), TextureFormat::RGBA32);
    EXPECT_EQ(tex->name(), "rgba");
    // The file stores its top row first, so its first pixel lands at y = 1 in this two-row
    // texture.
    EXPECT_EQ(tex->GetPixel(0, 1), Color32(255, 0, 0, 255));
    EXPECT_EQ(tex->GetPixel(2, 1), Color32(0, 0, 255, 255));
    EXPECT_EQ(tex->GetPixel(0, 0), Color32(255, 255, 255, 255));
    EXPECT_EQ(tex->GetPixel(1, 0), Color32(10, 20, 30, 128));
    EXPECT_EQ(tex->GetPixel(2, 0), Color32(0, 0, 0, 0));
    // x = -5 becomes 0 and y = 9 becomes 1, which is the red top-left pixel.
    EXPECT_EQ(tex->GetPixel(-5, 9), Color32(255, 0, 0, 255));  // clamped

    auto gray = Texture2D::FromPNG("gray", ReadData("gray_2x2.png"));
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->GetPixel(1, 1), Color32(255, 255, 255, 255));
    // One gray value fills all three colour channels; the alpha becomes opaque.
    EXPECT_EQ(gray->GetPixel(0, 0), Color32(128, 128, 128, 255));
    EXPECT_TRUE(errors.empty());
}

TEST_F(AssetsTest, EncodedPngDecodesToTheSamePixels) {
    // A BGRA source makes a missing channel swap in the encoder show up as exchanged red and blue.
    Texture2D tex(5, 3, TextureFormat::BGRA32, false);
    // Red follows x, green follows y and alpha falls with x, so a mirrored or flipped image
    // differs: pixel (4, 2) is (160, 160, 7, 251).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) tex.SetPixel(x, y, Color32(uint8_t(x * 40), uint8_t(y * 80), 7, uint8_t(255 - x)));
    auto png = tex.EncodeToPNG();
    ASSERT_GT(png.size(), 8u);
    // The first signature byte is not a letter; the name sits in bytes 1 to 3.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    // Starts at another size on purpose, since LoadImage has to resize the texture to the image.
    Texture2D back(1, 1);
    ASSERT_TRUE(back.LoadImage(png));
    EXPECT_EQ(back.width(), 5);
    EXPECT_EQ(back.height(), 3);
    EXPECT_EQ(back.GetPixels32(), tex.GetPixels32());
}

TEST_F(AssetsTest, BytesThatAreNoPngDecodeToNothing) {
    auto png = ReadData("rgba_3x2.png");
    std::vector<std::vector<uint8_t>> bad = {
        {},
        {'h', 'e', 'l', 'l', 'o'},
        std::vector<uint8_t>(png.begin(), png.begin() + 40),  // cut inside the image data
    };
    for (auto& bytes : bad) {
        // Each round starts from zero, which also drops whatever LoadImage logged in the round
        // before.
        errors.clear();
        EXPECT_FALSE(Texture2D::FromPNG("x", bytes));
        ASSERT_EQ(errors.size(), 1u);
        // rfind from position 0 is a prefix test: it returns 0 only if the line starts with this
        // text.
        EXPECT_EQ(errors[0].rfind("Cannot decode image x", 0), 0u) << errors[0];
        Texture2D tex(4, 4);
        EXPECT_FALSE(tex.LoadImage(bytes));
        EXPECT_EQ(tex.width(), 4);  // left as it was
    }
}

TEST_F(AssetsTest, PixelBlocksAreCheckedAgainstTheTexture) {
    Texture2D tex(4, 3);
    EXPECT_THROW(Texture2D(0, 3), std::invalid_argument);
    EXPECT_THROW(Texture2D(Texture2D::MaxSize + 1, 1), std::invalid_argument);
    std::vector<Color32> block(4, Color32(1, 2, 3, 4));
    tex.SetPixels32(1, 1, 2, 2, block);
    // The 2x2 block starts at (1, 1), so its far corner is (2, 2), and (0, 0) stays untouched.
    EXPECT_EQ(tex.GetPixel(2, 2), Color32(1, 2, 3, 4));
    EXPECT_EQ(tex.GetPixel(0, 0), Color32());
    EXPECT_EQ(tex.GetPixels32(1, 1, 2, 2), block);
    // Blocks are not clamped as GetPixel is: x = 3 plus a width of 2 passes the width of 4.
    EXPECT_THROW(tex.GetPixels32(3, 0, 2, 1), std::out_of_range);
    EXPECT_THROW(tex.GetPixels32(0, -1, 1, 1), std::out_of_range);
    // The pixel count must match exactly; four pixels for a 2x1 block are too many, and 11 for the
    // whole 4x3 texture are too few.
    EXPECT_THROW(tex.SetPixels32(0, 0, 2, 1, block), std::invalid_argument);
    EXPECT_THROW(tex.SetPixels32(std::vector<Color32>(11)), std::invalid_argument);
    tex.SetPixel(9, 9, Color32(9, 9, 9, 9));  // ignored
    // The levels are 8x2, 4x1, 2x1 and 1x1: each side halves but never drops below 1.
    EXPECT_EQ(Texture2D(8, 2).mipmapCount(), 4);
    EXPECT_EQ(Texture2D(8, 2, TextureFormat::RGBA32, false).mipmapCount(), 1);
}

TEST_F(AssetsTest, SpritesAreRectanglesInsideTheirTexture) {
    auto tex = std::make_shared<Texture2D>(8, 4);
    tex->setName("atlas");
    // The refused rows are, in order, one past the right edge (6 + 3 > 8), one of zero width, one
    // with a negative x and one with zero pixels per unit.
    struct Case {
        Rect rect;
        float ppu;
        bool ok;
    } cases[] = {
        {{0, 0, 8, 4}, 100, true},  {{2, 1, 3, 2}, 32, true},  {{6, 0, 3, 1}, 100, false},
        {{0, 0, 0, 4}, 100, false}, {{-1, 0, 2, 2}, 100, false}, {{0, 0, 2, 2}, 0, false},
    };
    for (auto& c : cases) {
        auto s = Sprite::Create(tex, c.rect, {0.5f, 0.25f}, c.ppu);
        EXPECT_EQ(s != nullptr, c.ok) << c.rect.x << "," << c.rect.width;
        if (!s) continue;
        EXPECT_EQ(s->texture(), tex);
        EXPECT_EQ(s->rect(), c.rect);
        // The pivot goes in as a fraction of the rectangle and comes out in pixels: for the 3x2
        // case it is (1.5, 0.5).
        EXPECT_EQ(s->pivot(), Vector2(0.5f * c.rect.width, 0.25f * c.rect.height));
        EXPECT_EQ(s->pixelsPerUnit(), c.ppu);
        EXPECT_EQ(s->name(), "atlas");
    }
    // One error for each refused row; the null texture comes after this count.
    EXPECT_EQ(errors.size(), 4u);
    EXPECT_FALSE(Sprite::Create(nullptr, {0, 0, 1, 1}, {}));
}

TEST_F(AssetsTest, AudioClipsReadTheirFormatFromWaveFiles) {
    auto mono = AudioClip::FromWav("tone", ReadData("tone.wav"));  // Python's wave module
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->samples(), 800);
    EXPECT_EQ(mono->channels(), 1);
    EXPECT_EQ(mono->frequency(), 8000);
    // 800 samples at 8000 a second.
    EXPECT_FLOAT_EQ(mono->length(), 0.1f);
    EXPECT_EQ(mono->name(), "tone");
    auto stereo = AudioClip::FromWav("s", ReadData("stereo.wav"));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->samples(), 4410);
    EXPECT_EQ(stereo->channels(), 2);

    auto wav = ReadData("tone.wav");
    auto cut = std::vector<uint8_t>(wav.begin(), wav.begin() + 44 + 100);  // data chunk claims more
    auto shortClip = AudioClip::FromWav("cut", cut);
    ASSERT_TRUE(shortClip);
    // The 100 bytes left after the 44-byte header hold 50 samples of two bytes; the reader takes
    // what is there and does not refuse the clip.
    EXPECT_EQ(shortClip->samples(), 50);

    errors.clear();
    auto notWav = ReadData("rgba_3x2.png");
    EXPECT_FALSE(AudioClip::FromWav("png", notWav));
    // 30 bytes end inside the header, so there is no sound data to fall back on.
    EXPECT_FALSE(AudioClip::FromWav("head", std::vector<uint8_t>(wav.begin(), wav.begin() + 30)));
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_FALSE(AudioClip::Create("bad", 10, 0, 8000));
}
