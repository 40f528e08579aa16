/*
 * Checks how a texture and its JSON description become named regions. TPTexture::Parse reads the
 * description, TPAtlas turns its frames into TPAtlasTexture entries with normalised rectangles,
 * and AtlasSet looks a name up across several atlases. Frames count y from the top while texture
 * coordinates count it from the bottom, so the vertical axis is flipped on the way. Unusable input
 * is logged and leaves the existing entries as they were.
 */
#include <gtest/gtest.h>

#include "res/TPAtlas.h"
#include "support/LogCapture.h"

using namespace Vantor::Kandu::Atlas;
using Engine::Rect;
using Engine::Vector2;

namespace {

// The size given here is what frames are divided by, and it need not match the real texture. The
// frames argument is pasted between the brackets, so several frames must be joined with commas.
std::string Description(int w, int h, const std::string& frames) {
    return R"({"frames": [)" + frames + R"(], "meta": {"app": "packer", "version": "1.0", "image": "a.png",
        "format": "RGBA8888", "size": {"w": )" + std::to_string(w) + R"(, "h": )" + std::to_string(h) +
           R"(}, "scale": "1", "smartupdate": "$x$"}})";
}

// Only the name, the rectangle and the rotation flag vary; source size and pivot are fixed at 4x4
// and 0.5, which the parsing test relies on.
std::string Frame(const std::string& name, int x, int y, int w, int h, bool rotated = false) {
    return R"({"filename": ")" + name + R"(", "frame": {"x": )" + std::to_string(x) + R"(, "y": )" + std::to_string(y) +
           R"(, "w": )" + std::to_string(w) + R"(, "h": )" + std::to_string(h) + R"(}, "rotated": )" +
           (rotated ? "true" : "false") +
           R"(, "trimmed": false, "spriteSourceSize": {"x": 0, "y": 0, "w": 4, "h": 4}, "sourceSize": {"w": 4, "h": 4},
              "pivot": {"x": 0.5, "y": 0.5}})";
}

class AtlasTest : public ::testing::Test {
protected:
    VantorTest::LogCapture log;
    // Only 4x4 pixels, while the descriptions claim up to 1024x512: the expected rectangles hold
    // only if they are computed from the described size.
    std::shared_ptr<Engine::Texture2D> texture = std::make_shared<Engine::Texture2D>(4, 4);
};

}  // namespace

TEST_F(AtlasTest, FramesMapToBottomUpTextureRectangles) {
    TPAtlas atlas;
    atlas.AddTPAtlas(texture, Description(1024, 512, Frame("a.png", 0, 0, 256, 128) + "," + Frame("b.png", 256, 384, 512, 128)));
    auto a = std::dynamic_pointer_cast<TPAtlasTexture>(atlas.FindTexture("a.png"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->TextureData(), texture);
    // The pixel rectangle keeps the description's top-down values; only TextureRect is flipped and
    // scaled.
    EXPECT_EQ(a->PixelRect(), Rect(0, 0, 256, 128));
    // The bottom edge is 1 - (0 + 128) / 512 = 0.75, and the width is 256 / 1024 = 0.25.
    EXPECT_EQ(a->TextureRect(), Rect(0, 0.75f, 0.25f, 0.25f));
    std::vector<Vector2> uv{{1, 1}, {0, 0}, {0.5f, 0.5f}};
    auto& same = a->AdjustUV(uv);
    // The vector is changed in place and returned by reference, so the caller's own coordinates
    // are overwritten.
    EXPECT_EQ(&same, &uv);
    // Each point is scaled by the rectangle's size and moved by its corner: (0.5, 0.5) becomes
    // (0.5 * 0.25, 0.75 + 0.5 * 0.25) = (0.125, 0.875).
    EXPECT_EQ(uv, (std::vector<Vector2>{{0.25f, 1}, {0, 0.75f}, {0.125f, 0.875f}}));
    std::vector<Vector2> empty;
    EXPECT_TRUE(a->AdjustUV(empty).empty());
    // This frame touches the lower edge of the image: 1 - (384 + 128) / 512 = 0.
    EXPECT_EQ(atlas.FindTexture("b.png")->TextureRect(), Rect(0.25f, 0, 0.5f, 0.25f));
    EXPECT_FALSE(atlas.FindTexture("c.png"));
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(AtlasTest, DescriptionsAreReadLikeTheObjectMapperDoes) {
    std::string error;
    auto t = TPTexture::Parse(Description(64, 32, Frame("x", 1, 2, 3, 4, true)), error);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->frames.size(), 1u);
    EXPECT_TRUE(t->frames[0].rotated);
    EXPECT_EQ(t->frames[0].sourceSize.w, 4);
    EXPECT_EQ(t->frames[0].pivot.x, 0.5f);
    EXPECT_EQ(t->meta.app, "packer");
    EXPECT_EQ(t->meta.size.h, 32);
    EXPECT_EQ(t->meta.smartupdate, "$x$");
    auto sparse = TPTexture::Parse(R"({"frames": [{"filename": "y"}]})", error);  // missing fields read as 0
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->frames[0].frame.w, 0);
    EXPECT_EQ(sparse->meta.size.w, 0);
    // Missing fields are tolerated, but a wrong type is not: an empty text, an array as root, a
    // number for the frame list and a string for a coordinate all give null.
    for (const char* bad : {"", "[]", "{\"frames\": 3}", "{\"frames\": [{\"frame\": {\"x\": \"a\"}}]}"})
        EXPECT_FALSE(TPTexture::Parse(bad, error)) << bad;
    // A parser that recurses once per bracket could run out of stack on this input, so the nesting
    // must end in an ordinary parse error.
    const std::string deep = R"({"frames": [{"filename": )" + std::string(100000, '[') + std::string(100000, ']') + "}]}";
    EXPECT_FALSE(TPTexture::Parse(deep, error));  // nested past any description
    EXPECT_EQ(error, "not a JSON object");
}

TEST_F(AtlasTest, LaterFramesReplaceAndBadInputAddsNothing) {
    TPAtlas atlas;
    atlas.AddTPAtlas(texture, Description(100, 100, Frame("a", 0, 0, 10, 10) + "," + Frame("a", 50, 50, 10, 10)));
    // The second "a" wins within one description: y is 1 - (50 + 10) / 100 = 0.4.
    EXPECT_EQ(atlas.FindTexture("a")->TextureRect(), Rect(0.5f, 0.4f, 0.1f, 0.1f));
    auto other = std::make_shared<Engine::Texture2D>(2, 2);
    atlas.AddTPAtlas(other, Description(10, 10, Frame("a", 0, 0, 5, 5)));  // across descriptions too
    EXPECT_EQ(atlas.FindTexture("a")->TextureData(), other);

    // A rotated frame lies turned in the texture, which a rectangle cannot express.
    atlas.AddTPAtlas(texture, Description(10, 10, Frame("r", 0, 0, 5, 5, true) + "," + Frame("s", 0, 0, 5, 5)));
    EXPECT_FALSE(atlas.FindTexture("r"));
    // Only the rotated frame is left out; the others in the same description are still added.
    EXPECT_TRUE(atlas.FindTexture("s"));
    // A zero width cannot be divided by, so the whole description is refused and "z" is not added.
    atlas.AddTPAtlas(texture, Description(0, 10, Frame("z", 0, 0, 5, 5)));
    atlas.AddTPAtlas(texture, "{broken");
    EXPECT_FALSE(atlas.FindTexture("z"));
    // The two entries are "a" and "s"; replacing "a" twice did not add to the count.
    EXPECT_EQ(atlas.Count(), 2u);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Rotated atlas frame is not supported : r",
                                                      "Invalid atlas size : 0x10", "Invalid atlas data : not a JSON object"}));
}

TEST_F(AtlasTest, ASetSearchesItsAtlasesInTheOrderAdded) {
    auto first = std::make_shared<TPAtlas>();
    auto second = std::make_shared<TPAtlas>();
    first->AddTPAtlas(texture, Description(10, 10, Frame("shared", 0, 0, 1, 1)));
    second->AddTPAtlas(texture, Description(10, 10, Frame("shared", 5, 5, 1, 1) + "," + Frame("own", 0, 0, 2, 2)));
    AtlasSet set;
    // A null atlas is skipped, so the searches below do not run into it.
    set.AddAtlas(nullptr);
    set.AddAtlas(first);
    set.AddAtlas(second);
    // Both atlases hold "shared", and the one added first answers. "own" exists only in the
    // second, so a miss in the first has to continue the search.
    EXPECT_EQ(set.FindTexture("shared"), first->FindTexture("shared"));
    EXPECT_EQ(set.FindTexture("own"), second->FindTexture("own"));
    EXPECT_FALSE(set.FindTexture("none"));
    EXPECT_FALSE(AtlasSet().FindTexture("shared"));
}
