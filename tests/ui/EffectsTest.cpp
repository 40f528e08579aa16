/*
 * Checks what the mesh effects do to the triangle list of a UI graphic, then a sprite flash and
 * the frame-animation materials. The mesh tests attach an effect to a quad, call Rebuild and read
 * triangles(), or pass a vertex list straight to ModifyMesh. Quads are six vertices, so expected
 * sizes are multiples of six. The flash and material tests call StartCore first and then step time
 * with Frames, since their results depend on elapsed seconds.
 */
#include <gtest/gtest.h>

#include "core/VantorEngine.h"
#include "engine/Object.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "engine/Transform.h"
#include "support/EngineFixture.h"
#include "ui/Effects.h"

using namespace Vantor::Kandu::UI::Effect;
using Engine::Color32;
using Engine::UIVertex;

namespace {

class EffectsTest : public VantorTest::EngineFixture {
protected:
    // One 100×100 image quad, as the engine hands it to the effects.
    std::shared_ptr<Engine::Image> Quad(Engine::Color c = Engine::Color::white()) {
        auto go = Engine::GameObject::Create("quad");
        auto img = go->AddComponent<Engine::Image>();
        img->setColor(c);
        return img;
    }
};

Color32 C(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a}; }

}  // namespace

TEST_F(EffectsTest, MultiplyTruncatesAndGradientsColourTheirEdges) {
    // The expected values fit a product divided by 256 with the fraction cut off, so white times
    // white loses one step: 255 * 255 / 256 = 254. Below, 128 * 128 / 256 = 64, 255 * 2 / 256 = 1
    // and 10 * 100 / 256 = 3.
    EXPECT_EQ(Gradient3::Multiply(C(255, 255, 255, 255), C(255, 255, 255, 255)), C(254, 254, 254, 254));
    EXPECT_EQ(Gradient3::Multiply(C(128, 0, 255, 10), C(128, 255, 2, 100)), C(64, 0, 1, 3));

    auto img = Quad();
    auto g = img->gameObject()->AddComponent<Gradient>();
    img->Rebuild();
    const auto& t = img->triangles();
    ASSERT_EQ(t.size(), 6u);
    // The quad is centred on its origin, so the sign of y tells the top edge from the bottom one.
    // A failure prints the y of the vertex.
    for (const auto& v : t) EXPECT_EQ(v.color, v.position.y > 0 ? g->startColor : g->endColor) << v.position.y;
    g->isHorizontal = true;
    img->Rebuild();
    // Horizontal runs from left to right, so the sign of x now picks the colour.
    for (const auto& v : img->triangles()) EXPECT_EQ(v.color, v.position.x < 0 ? g->startColor : g->endColor);
    // All vertices on one line: the start colour.
    img->rectTransform()->setSize(Engine::Vector2(0, 0));
    // With a zero size there is no extent to place a vertex along, so this covers the case where
    // the gradient has no range.
    img->Rebuild();
    for (const auto& v : img->triangles()) EXPECT_EQ(v.color, g->startColor);
}

TEST_F(EffectsTest, Gradient3MakesFourTrianglesThroughTheMiddleOfEachQuad) {
    auto img = Quad(Engine::Color(1, 1, 1, 1));
    auto g = img->gameObject()->AddComponent<Gradient3>();
    img->Rebuild();
    const auto& t = img->triangles();
    // Two triangles become four: six vertices in, twelve out.
    ASSERT_EQ(t.size(), 12u);
    const Color32 top(255, 0, 0, 255), mid(0, 0, 255, 255), bottom(0, 255, 0, 255);
    // Read in threes. The first two triangles fill the upper half between the top edge and the
    // middle line, the last two the lower half. R and L are the points added on the right and left
    // edges, and they carry the middle colour.
    const Color32 want[12] = {top, top, mid, mid, mid, top, mid, mid, bottom, bottom, bottom, mid};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(t[i].color, want[i]) << i;
    EXPECT_FLOAT_EQ(t[2].position.y, 0.0f);   // R: the middle of the right edge
    EXPECT_FLOAT_EQ(t[2].position.x, 50.0f);
    EXPECT_FLOAT_EQ(t[4].position.x, -50.0f);  // L
    g->MultiplyTextColor = true;
    img->Rebuild();
    // The vertex's own white is now multiplied in instead of being replaced, so red comes out as
    // 254, 0, 0, 254 because of the truncation checked above.
    EXPECT_EQ(img->triangles()[0].color, Gradient3::Multiply(C(255, 255, 255, 255), top));

    // A trailing partial group is left out, never read past.
    std::vector<UIVertex> partial(9);
    // Nine vertices hold one full group of six, which becomes twelve. The other three do not show
    // up in the result.
    g->ModifyMesh(partial);
    EXPECT_EQ(partial.size(), 12u);
}

TEST_F(EffectsTest, OutlinesAddShadowCopiesBeneathTheGraphic) {
    auto img = Quad(Engine::Color(1, 1, 1, 0.5f));
    auto circle = img->gameObject()->AddComponent<CircleOutline>();
    circle->setEffectColor(Engine::Color(0, 0, 0, 1));
    circle->setEffectDistance(Engine::Vector2(2, -2));
    img->Rebuild();
    // A copy, not a reference, so the list stays as it was while the setters below change the
    // component.
    auto t = img->triangles();
    ASSERT_EQ(t.size(), 66u);  // 2 rings of 4 and 6 samples: 10 copies and the quad
    // The ten copies fill indices 0 to 59. The graphic has to come after them to be drawn on top,
    // and it keeps its own colour: alpha 0.5 is stored as 128.
    for (size_t i = 60; i < 66; ++i) {
        EXPECT_EQ(t[i].color, C(255, 255, 255, 128)) << "the unshifted quad is last";
    }
    EXPECT_EQ(t[0].color.a, 255 * 128 / 255);  // the copies take the graphic's alpha
    // Ring 1 starts half a step round (odd ring), at radius 1 per axis.
    const float h = static_cast<float>(std::sqrt(0.5));
    // Vertices 0 and 60 are the same corner, in the first copy and in the original. Half of a
    // quarter turn is 45 degrees, and the inner of two rings has half the distance of 2, so the
    // shift is 0.7071 * 1.
    EXPECT_NEAR(t[0].position.x - t[60].position.x, h * 1.0f, 1e-4);
    // Each setter raises a value that is too small to its lower limit: 0 circles become 1, a first
    // sample of 1 becomes 2 and an increment of -3 becomes 1.
    circle->setCircleCount(0);
    circle->setFirstSample(1);
    circle->setSampleIncrement(-3);
    EXPECT_EQ(circle->circleCount(), 1);
    EXPECT_EQ(circle->firstSample(), 2);
    EXPECT_EQ(circle->sampleIncrement(), 1);
    EXPECT_TRUE(img->verticesDirty());
    // Both outlines sit on the same object, so the circle is switched off to keep its copies out
    // of the count: (8 + 1) * 6 = 54.
    circle->setEnabled(false);
    auto eight = img->gameObject()->AddComponent<Outline8>();
    img->Rebuild();
    t = img->triangles();
    ASSERT_EQ(t.size(), 54u);
    EXPECT_EQ(t[53].color.a, 128);
    // Eight offsets in their order: (-1,-1), (-1,0), (-1,1), (0,-1), (0,1), (1,-1), (1,0), (1,1).
    // The k-th copy of vertex 0 sits at index 0 after it moved k times.
    eight->setEffectDistance(Engine::Vector2(1, 1));
    std::vector<UIVertex> one(1);
    // Calling the effect directly on a single vertex at the origin makes each position in the
    // result equal to the offset that was applied.
    eight->ModifyMesh(one);
    ASSERT_EQ(one.size(), 9u);
    const float want[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    // Copy k ends at index 8 - 1 - k... each copy moves the block to the end: copy k of the
    // original vertex lies at index k (0 for the first shift).
    for (int k = 0; k < 8; ++k) {
        EXPECT_FLOAT_EQ(one[k].position.x, want[k][0]) << k;
        EXPECT_FLOAT_EQ(one[k].position.y, want[k][1]) << k;
    }
    // The original vertex ends up last and unmoved, so the graphic lies over its eight copies.
    EXPECT_FLOAT_EQ(one[8].position.x, 0);
}

TEST_F(EffectsTest, InactiveEffectsDoNothing) {
    auto img = Quad();
    auto e = img->gameObject()->AddComponent<Outline8>();
    e->setEnabled(false);
    img->Rebuild();
    EXPECT_EQ(img->triangles().size(), 6u);
    // Enabling marks the vertices dirty, and the next frame rebuilds the mesh without an explicit
    // Rebuild call.
    e->setEnabled(true);
    EXPECT_TRUE(img->verticesDirty());
    Frames(1);
    EXPECT_EQ(img->triangles().size(), 54u);
}

TEST_F(EffectsTest, TextGlyphsTakeTheEffectsToo) {
    auto go = Engine::GameObject::Create("title");
    auto text = go->AddComponent<Engine::Text>();
    text->setText("Hi");
    go->AddComponent<CircleOutline>();
    text->Rebuild();
    // Two letters give two quads, and each grows to 66 vertices as the image quad did, here with
    // the outline's default settings.
    EXPECT_EQ(text->triangles().size(), 2u * 66u);
}

TEST_F(EffectsTest, FlashLoopsToWhiteAndStopRestoresTheColour) {
    StartCore(false);
    auto go = Engine::GameObject::Create("gem");
    auto sr = go->AddComponent<Engine::SpriteRenderer>();
    sr->setColor(Engine::Color(0, 0, 0, 1));
    Vantor::Kandu::Effect::ImageFlashEffect flash(go);
    EXPECT_EQ(flash.StartEffect(), &flash);
    EXPECT_TRUE(flash.Running());
    // 30 frames of 1/60 s are 0.5 s. Black reaching 0.5 by then means that one fade takes about a
    // second.
    Frames(30, 1.0 / 60);  // half a second: half way to white
    EXPECT_NEAR(sr->color().r, 0.5f, 0.05f);
    // 1.5 s have now passed in total, half a second beyond the first arrival at white, and the
    // value is 0.5 again.
    Frames(60, 1.0 / 60);  // one more second: back at the start (the loop reverses)
    EXPECT_NEAR(sr->color().r, 0.5f, 0.05f);
    // Stopping in the middle of a fade puts back the colour the sprite had at the start, not the
    // one it shows now.
    flash.StopEffect();
    EXPECT_FALSE(flash.Running());
    EXPECT_EQ(sr->color(), Engine::Color(0, 0, 0, 1));
    // More frames must not bring the flash back, so no update may be left running after the stop.
    Frames(10);
    EXPECT_EQ(sr->color(), Engine::Color(0, 0, 0, 1));
    Vantor::Kandu::Effect::ImageFlashEffect none(Engine::GameObject::Create("plain"));
    // This object has no sprite renderer, so there is nothing to tint and the effect does not
    // count as running.
    none.StartEffect();
    EXPECT_FALSE(none.Running());
}

TEST_F(EffectsTest, FrameMaterialsAndTheirCallbacks) {
    using Vantor::Kandu::Shader::ShaderUtils;
    StartCore(false);
    auto m = ShaderUtils::MakeUVFramesMaterial(64, 32, 10, 0.1f);
    EXPECT_EQ(m->shader(), Engine::Shader::Find("Vantor/UI/UVFramesShader"));
    EXPECT_EQ(m->GetInt("_FrameWidth"), 64);
    EXPECT_EQ(m->GetInt("_FrameHeight"), 32);
    EXPECT_EQ(m->GetInt("_FrameCount"), 10);
    EXPECT_FLOAT_EQ(m->GetFloat("_FrameInterval"), 0.1f);
    // The start time and the play count were not passed, so these two check the defaults.
    EXPECT_FLOAT_EQ(m->GetFloat("_StartTime"), 0.0f);
    EXPECT_EQ(m->GetInt("_PlayTimes"), 0);

    auto img = Quad();
    int calls = 0;
    ShaderUtils::SetUVFramesShader(img, 64, 32, 10, 0.1f, 0, [&] { ++calls; });
    auto first = img->material();
    std::weak_ptr<Engine::Material> firstWeak = first;
    // The test's own reference has to go first, or the weak pointer could not expire whatever the
    // image does.
    first.reset();
    ShaderUtils::SetUVFramesShader(img, 64, 32, 10, 0.1f, 2, [&] { ++calls; });
    EXPECT_TRUE(firstWeak.expired()) << "the earlier material is released";
    // Ten frames of 0.1 s played twice last 2.0 s. At 1.9 s the callback is not due yet, and the
    // next 0.2 s carry the clock past the end.
    Frames(100, 0.019);  // 1.9 s
    EXPECT_EQ(calls, 0);
    Frames(10, 0.02);
    EXPECT_EQ(calls, 1);
    // Four more seconds add no call, so the callback fires once per run and the one given with the
    // replaced material stays silent.
    Frames(200, 0.02);
    EXPECT_EQ(calls, 1);

    ShaderUtils::ReplayUVFrames(img, 1, [&] { ++calls; });
    // The steps above add up to 6.1 s, so a start time over 5 shows that the replay begins from
    // the present and not from zero.
    EXPECT_GT(img->material()->GetFloat("_StartTime"), 5.0f);
    EXPECT_EQ(img->material()->GetInt("_PlayTimes"), 1);
    // One play of ten frames lasts 1.0 s, and these 1.2 s cover it.
    Frames(60, 0.02);
    EXPECT_EQ(calls, 2);

    auto sprite = std::make_shared<Engine::Sprite>(std::make_shared<Engine::Texture2D>(64, 32), Engine::Rect(0, 0, 64, 32),
                                                   Engine::Vector2(0.5f, 0.5f), 100.0f);
    ShaderUtils::SetUVFramesShader4Image(img->gameObject(), sprite, 64, 32, 4, 0.1f);
    EXPECT_EQ(img->sprite(), sprite);
    EXPECT_EQ(img->material()->GetInt("_FrameCount"), 4);
    auto bare = Engine::GameObject::Create("bare");
    ShaderUtils::SetUVFramesShader4RawImage(bare, nullptr, 1, 1, 1, 1);  // no raw image: nothing
    auto raw = bare->AddComponent<Engine::RawImage>();
    auto tex = std::make_shared<Engine::Texture2D>(8, 8);
    // The same call takes effect once the object has a raw image, setting both its texture and its
    // material.
    ShaderUtils::SetUVFramesShader4RawImage(bare, tex, 8, 8, 2, 0.5f);
    EXPECT_EQ(raw->texture(), tex);
    EXPECT_EQ(raw->material()->GetInt("_FrameCount"), 2);
}
