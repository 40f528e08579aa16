/*
 * Builds small scenes, draws them in the 200 × 200 window and reads single pixels back. Objects
 * are set up first, Frames() steps the engine, DrawFrame() makes the picture, and PixelAt() then
 * sees that last picture. Pixel y counts up from the bottom edge, as the camera's screen
 * coordinates do. Colours are compared through Near(), which allows a small difference per
 * channel, so the scenes use strong, plain colours.
 */
#include <gtest/gtest.h>

#include "DisplayFixture.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/RenderTexture.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "platform/PirelUI.h"
#include "engine/Transform.h"

using Engine::Color32;
using Engine::Vector2;

namespace {

// Swaps red and blue of what its camera drew.
class SwapRedBlue : public Engine::Behaviour, public Engine::IRenderImage {
public:
    // Copies the whole picture first and swaps inside the copy, so src stays as the camera drew
    // it. Only the pixels are carried over; the size is taken to be the same on both sides.
    void OnRenderImage(const std::shared_ptr<Engine::RenderTexture>& src,
                       const std::shared_ptr<Engine::RenderTexture>& dst) override {
        dst->pixels = src->pixels;
        for (auto& p : dst->pixels) std::swap(p.r, p.b);
    }
};

class CanvasDrawTest : public VantorTest::DisplayFixture {
protected:
    // The base resets the engine, input and UI state before a window is opened. If OpenWindow()
    // fails its assertion here, googletest skips the test body, so the tests can use window
    // without a check.
    void SetUp() override {
        DisplayFixture::SetUp();
        OpenWindow();
    }
    // An overlay canvas with one image child of the given size at the screen's centre.
    std::shared_ptr<Engine::Image> ImageOf(Vector2 size) {
        auto canvas = Engine::GameObject::Create("Canvas");
        canvas->AddComponent<Engine::Canvas>();
        auto go = Engine::GameObject::Create("img");
        // With false the child keeps its local placement under the canvas, which leaves it at the
        // centre.
        go->SetParent(canvas, false);
        auto img = go->AddComponent<Engine::Image>();
        img->rectTransform()->setSize(size);
        return img;
    }
};

TEST_F(CanvasDrawTest, ASlicedImageKeepsItsBordersAndStretchesItsMiddle) {
    // 30 × 30: a red frame 10 pixels wide around a green middle.
    auto tex = std::make_shared<Engine::Texture2D>(30, 30);
    // Row by row, 30 × 30 = 900 entries, with pixel (x, y) at y * 30 + x. The frame is symmetric,
    // so the direction of the rows makes no difference.
    std::vector<Color32> px(900);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            px[y * 30 + x] = (x < 10 || x >= 20 || y < 10 || y >= 20) ? Color32(255, 0, 0, 255) : Color32(0, 255, 0, 255);
    tex->SetPixels32(px);
    auto sprite = Engine::Sprite::Create(tex, Engine::Rect(0, 0, 30, 30), {0.5f, 0.5f});
    // The border widths equal the red frame's 10 pixels, so the cuts fall exactly where red meets
    // green.
    sprite->setBorder({10, 10, 10, 10});
    auto img = ImageOf({160, 120});  // x 20..180, y 40..160
    img->setSprite(sprite);
    struct Probe {
        int x, y;
        bool red;
    };
    // Sliced: 10 pixels of frame at every edge. Simple: the frame scales to 53 × 40.
    const Probe sliced[] = {{25, 100, true}, {35, 100, false}, {100, 45, true}, {100, 55, false},
                            {175, 100, true}, {165, 100, false}, {100, 100, false}};
    // (35, 100) and (100, 55) are also probed in the sliced list, with the other colour. Sliced,
    // the frame ends at x 30 and y 50, so both are green. Simple, 10 × 160 / 30 = 53 and 10 × 120
    // / 30 = 40 push it to x 73 and y 80, so both are red.
    const Probe simple[] = {{35, 100, true}, {100, 55, true}, {100, 100, false}};
    img->setType(Engine::ImageType::Sliced);
    Frames(1);
    window->DrawFrame();
    for (const Probe& p : sliced)
        EXPECT_TRUE(Near(window->PixelAt(p.x, p.y), p.red ? Color32(255, 0, 0, 255) : Color32(0, 255, 0, 255)))
            << "sliced at " << p.x << "," << p.y;
    // Another DrawFrame() is enough to show the new type; no engine step is needed in between.
    img->setType(Engine::ImageType::Simple);
    window->DrawFrame();
    for (const Probe& p : simple)
        EXPECT_TRUE(Near(window->PixelAt(p.x, p.y), p.red ? Color32(255, 0, 0, 255) : Color32(0, 255, 0, 255)))
            << "simple at " << p.x << "," << p.y;
}

TEST_F(CanvasDrawTest, TheCamerasImageBehavioursWorkOnWhatItDrewAndNotOnTheOverlay) {
    auto camGo = Engine::GameObject::Create("Main Camera");
    auto cam = camGo->AddComponent<Engine::Camera>();
    cam->setOrthographic(true);
    cam->setClearFlags(Engine::CameraClearFlags::SolidColor);
    // Pure red turns into pure blue when the channels are swapped, so one pixel tells whether the
    // behaviour ran.
    cam->setBackgroundColor(Engine::Color(1, 0, 0, 1));
    cam->setRect(Engine::Rect(0, 0, 0.5f, 1));  // the left half
    // 20 pixels wide at the centre, so it covers x 90..110 and crosses the edge of the camera's
    // half at x 100.
    auto img = ImageOf({20, 20});
    img->setColor(Engine::Color(1, 0, 0, 1));
    auto effect = camGo->AddComponent<SwapRedBlue>();
    Frames(1);
    window->DrawFrame();
    EXPECT_TRUE(Near(window->PixelAt(20, 100), Color32(0, 0, 255, 255))) << "the camera's picture, swapped";
    EXPECT_TRUE(Near(window->PixelAt(150, 100), Color32(0, 0, 0, 255))) << "outside its rectangle: untouched";
    EXPECT_TRUE(Near(window->PixelAt(100, 100), Color32(255, 0, 0, 255))) << "the overlay canvas comes after";
    effect->setEnabled(false);
    window->DrawFrame();
    EXPECT_TRUE(Near(window->PixelAt(20, 100), Color32(255, 0, 0, 255))) << "a disabled behaviour does nothing";
}

TEST_F(CanvasDrawTest, AChineseTextTakesTheSecondFacesAdvanceAndGlyphs) {
    auto cjk = Engine::Font::Fallback();
    ASSERT_TRUE(cjk) << "the Chinese face (Debian package fonts-wqy-microhei)";
    // Equal advances show that the default font hands this character to the fallback face instead
    // of measuring a glyph of its own.
    EXPECT_FLOAT_EQ(Engine::Font::Default()->Advance(U'\u5546', 60), cjk->Advance(U'\u5546', 60));
    EXPECT_GT(Engine::Font::Default()->Advance(U'\u5546', 60), 50) << "a full-width character";
    auto canvas = Engine::GameObject::Create("Canvas");
    canvas->AddComponent<Engine::Canvas>();
    auto go = Engine::GameObject::Create("title");
    go->SetParent(canvas, false);
    auto text = go->AddComponent<Engine::Text>();
    text->rectTransform()->setSize({180, 80});
    text->setFontSize(60);
    // These three bytes are the UTF-8 form of U+5546, the character measured above.
    text->setText("\xe5\x95\x86");  // the character for "trade"
    Frames(1);
    window->DrawFrame();
    // Its cell: the first quad, local to the centred rectangle.
    const auto& v = text->vertices();
    // One character makes one quad of four vertices. Corner 0 gives the left and top edges, 1 the
    // right and 2 the bottom.
    ASSERT_EQ(v.size(), 4u);
    int lit = 0, area = 0;
    // Adding 100, half the window's side, turns positions measured from the centre into window
    // pixels.
    for (int y = static_cast<int>(v[2].position.y) + 100; y < static_cast<int>(v[0].position.y) + 100; ++y)
        for (int x = static_cast<int>(v[0].position.x) + 100; x < static_cast<int>(v[1].position.x) + 100; ++x) {
            ++area;
            lit += window->PixelAt(x, y).r > 128;
        }
    // The character's strokes, not the empty box a face draws for what it lacks.
    EXPECT_GT(lit, area / 5) << lit << " of " << area;
}

// Scene-attached UI: a world-space panel's tree stands at its object, y down from it, one
// container unit its scale in world units, and only for cameras that see its layer.
TEST_F(CanvasDrawTest, AWorldSpacePanelDrawsAtItsObjectForTheCamerasThatSeeIt) {
    auto camGo = Engine::GameObject::Create("Main Camera");
    auto cam = camGo->AddComponent<Engine::Camera>();
    cam->setOrthographic(true);
    // The size is half the height of the view: 2 units over 200 pixels.
    cam->setOrthographicSize(1);  // 100 pixels a unit
    cam->setClearFlags(Engine::CameraClearFlags::SolidColor);
    cam->setBackgroundColor(Engine::Color(0, 0, 0, 1));
    // Moved back along z so that the panel at z 0 lies in front of the camera.
    camGo->transform()->setPosition({0, 0, -10});
    auto go = Engine::GameObject::Create("SceneUI");
    go->transform()->setPosition({0.2f, 0.3f, 0});
    auto& c = go->AddComponent<Pirel::UIPanel>()->container();
    c->setRenderMode(Pirel::RenderMode::WorldSpace);
    c->setScale({0.01f, 0.01f});
    auto view = Pirel::UIComponent::Create("view");
    // 10 container units at a scale of 0.01 are 0.1 world units, so the view starts at x 0.2 + 0.1
    // = 0.3. The loader's 40 × 30 then reaches x 0.7 and, going down, y 0.
    view->SetXY(10, 0);
    c->AddChild(view);
    auto loader = std::make_shared<Pirel::UILoader>();
    loader->SetSize(40, 30);  // world x 0.3 .. 0.7, y 0.3 .. 0.0
    loader->setTexture(Solid(2, 2, Color32(0, 255, 0, 255)));
    view->AddChild(loader);
    Frames(1);
    window->DrawFrame();
    EXPECT_TRUE(Near(window->PixelAt(150, 115), Color32(0, 255, 0, 255))) << "inside: screen 130..170, 100..130";
    EXPECT_TRUE(Near(window->PixelAt(150, 135), Color32(0, 0, 0, 255))) << "above its top";
    EXPECT_TRUE(Near(window->PixelAt(125, 115), Color32(0, 0, 0, 255))) << "left of it";
    go->setLayer(3);
    // Clears bit 3 and leaves the other layers visible. The layer is set on the panel's object
    // alone, and the UI tree below it disappears with it.
    cam->setCullingMask(~(1 << 3));
    window->DrawFrame();
    EXPECT_TRUE(Near(window->PixelAt(150, 115), Color32(0, 0, 0, 255))) << "a layer the camera does not see";
}

}  // namespace
