/*
 * Builds small scenes in a window, runs engine frames, draws a picture and reads pixels back to
 * see what is visible. The sprite cases place one-colour squares at the stage's centre, so the
 * colour under that point tells which node won. The dialog, loader and link cases put toolkit or
 * canvas objects on the same 200 × 200 picture and probe fixed spots. Stage, object bus and layer
 * tables are shared by the whole process, so they are reset before and after each case. Pixel rows
 * count from the bottom, while toolkit positions count from the top.
 */
#include <gtest/gtest.h>

#include "DisplayFixture.h"
#include "core/IDialog.h"
#include "core/ObjectBus.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "stage/GameSprite.h"
#include "stage/GameStage.h"
#include "ui/RichText.h"
#include "ui/UIManager.h"

using namespace Vantor::Kandu::D2;
using Engine::Color32;
using Engine::Vector2;

namespace {

const Color32 kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255), kBlack(0, 0, 0, 255);

class WindowDrawTest : public VantorTest::DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        GameStage::ResetForTests();
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        Engine::LayerMask::ResetLayers();
        // Names go in after the resets, which would otherwise wipe them again.
        Engine::LayerMask::SetLayerName(8, "2D");
        Engine::SortingLayer::ResetLayers();
        // Sorting layers rank in the order they are added, above Default: Back, then Front. The
        // sorting cases depend on this order.
        Engine::SortingLayer::Add("Back");
        Engine::SortingLayer::Add("Front");
        StartCore(false);
        OpenWindow();
    }
    // Repeats the resets of SetUp so that a test of another class in the same process finds
    // nothing left, and does so before the base fixture ends.
    void TearDown() override {
        GameStage::ResetForTests();
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        Engine::SortingLayer::ResetLayers();
        Engine::LayerMask::ResetLayers();
        DisplayFixture::TearDown();
    }
    // A 100 × 100 pixel sprite of one colour at the stage's centre.
    std::shared_ptr<GameSprite> Square(const std::string& name, Color32 c) {
        auto s = GameSprite::Create(name);
        // The rectangle covers the whole texture and the pivot is its middle, so the position set
        // below is the square's centre, which At probes.
        s->SetImage(Engine::Sprite::Create(Solid(100, 100, c), Engine::Rect(0, 0, 100, 100), {0.5f, 0.5f}));
        auto st = GameStage::Current();
        s->SetPos(Vector2(st->Width() / 2, st->Height() / 2));
        return s;
    }
    // Call it again after each change to the scene: PixelAt reads the drawn picture, which does
    // not follow the nodes by itself.
    void Draw() {
        Frames(2);
        window->DrawFrame();
    }
    // The screen pixel under the node's centre.
    Color32 At(const std::shared_ptr<GameSprite>& s) {
        // Goes through the stage's camera, so the probe follows the node through the stage's
        // scaling. The casts below drop fractions, a shift of less than a pixel.
        Engine::Vector3 p = GameStage::Current()->Camera()->WorldToScreenPoint(s->GO()->transform()->position());
        return window->PixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
    }
};

TEST_F(WindowDrawTest, OverlappingSpritesShowTheFrontOneBySortingLayerThenOrderThenDepth) {
    // Layer and order for two overlapping squares. With aInFront the shared centre must be red,
    // otherwise green.
    struct Case {
        const char* what;
        const char* layerA;
        int orderA;
        const char* layerB;
        int orderB;
        bool aInFront;
    };
    // B is created after A, so B lies nearer the camera: depth alone puts B in front.
    const Case cases[] = {
        {"the later layer wins over a higher order", "Front", 0, "Back", 9, true},
        {"in one layer the higher order wins over depth", "Back", 3, "Back", 1, true},
        {"same layer and order: the nearer one", "Back", 2, "Back", 2, false},
        {"an unknown layer draws as Default, below Back", "Nowhere", 5, "Back", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = Square("A", kRed);
        auto b = Square("B", kGreen);
        a->SetSortingLayer(c.layerA);
        a->spriteCom()->setSortingOrder(c.orderA);
        b->SetSortingLayer(c.layerB);
        b->spriteCom()->setSortingOrder(c.orderB);
        Draw();
        // Both squares have the same centre, so the pixel under A belongs to whichever is on top.
        // In the first row A has order 0 and B order 9, yet red is expected because the layer is
        // compared before the order.
        EXPECT_TRUE(Near(At(a), c.aInFront ? kRed : kGreen));
        // Without this the squares of one row would still lie under the probe in the next.
        a->Destroy();
        b->Destroy();
    }
}

TEST_F(WindowDrawTest, AHiddenNodeDrawsNothing) {
    auto back = Square("back", kRed);
    auto front = Square("front", kGreen);
    Draw();
    // Stops the test here on failure: unless green covers red at first, red after hiding would
    // prove nothing.
    ASSERT_TRUE(Near(At(front), kGreen));
    front->SetVisible(false);
    Draw();
    EXPECT_TRUE(Near(At(back), kRed));
    back->SetVisible(false);
    Draw();
    // What the stage camera's clearing leaves: the main camera's picture (none here: black).
    EXPECT_TRUE(Near(At(back), kBlack));
    // The back square stays hidden, so green here can only come from the front one: hiding must be
    // reversible.
    front->SetVisible(true);
    Draw();
    EXPECT_TRUE(Near(At(front), kGreen));
}

// Smallest dialog for the test below. OnCreate gets the dialog's root and gives the loader "panel"
// its picture, so texture must be set before the dialog is opened. The cast gives null if the
// child is absent or no loader, and then nothing is set.
struct Shop : Vantor::Kandu::UI::IDialog {
    void OnCreate(const std::shared_ptr<Pirel::UIComponent>& root) override {
        if (auto panel = std::dynamic_pointer_cast<Pirel::UILoader>(root->GetChild("panel")))
            panel->setTexture(texture);
    }
    void OnDestroy() override {}
    std::shared_ptr<Engine::Texture2D> texture;
};

TEST_F(WindowDrawTest, ADialogShowsOverTheStageWithItsBackground) {
    auto sprite = Square("board", kRed);
    // Stretched over the full stage, so a pixel that no dialog part covers shows red.
    sprite->SetSize(Vector2(GameStage::Current()->Width(), GameStage::Current()->Height()));
    ASSERT_TRUE(Pirel::UIPackage::AddPackageFromText(R"({"name":"Game","components":[
      {"name":"Layer","width":200,"height":200,"children":[{"type":"loader","name":"bg","width":200,"height":200}]},
      {"name":"Shop","width":200,"height":200,"children":[
        {"type":"loader","name":"panel","x":50,"y":20,"width":100,"height":60},
        {"type":"text","name":"title","x":50,"y":120,"width":100,"height":40,"text":"Shop","color":"#FFFF00"}]}]})"));
    auto uim = std::make_shared<Vantor::Kandu::UI::UIManager>(Pirel::UIRoot::inst(), "Game", "Layer",
                                                              Vantor::Kandu::UI::UIRect{0, 0, 200, 200});
    auto bg = std::dynamic_pointer_cast<Pirel::UILoader>(uim->BgImg());
    ASSERT_TRUE(bg);
    // Alpha 128 is about half: red under it becomes 255 × (1 − 128/255) = 127, within the
    // tolerance of the dimmed pixel checked below.
    bg->setTexture(Solid(4, 4, Color32(0, 0, 0, 128)));
    auto shop = std::make_shared<Shop>();
    shop->texture = Solid(8, 8, kBlue);
    Draw();
    EXPECT_TRUE(Near(window->PixelAt(100, 100), kRed)) << "before the dialog: the stage";
    uim->Open(Vantor::Kandu::UI::DialogRef::Of(shop));
    Draw();
    // Panel at y 20..80 from the top: screen rows 120..180 from the bottom.
    EXPECT_TRUE(Near(window->PixelAt(100, 150), kBlue)) << "the dialog's panel";
    EXPECT_TRUE(Near(window->PixelAt(10, 10), Color32(128, 0, 0, 255), 16)) << "the stage dimmed by the background";
    // The title's glyphs: yellow pixels inside its box, none outside the dialog's texts.
    int yellow = 0;
    // The title's box at y 120..160 from the top is rows 40..80 from the bottom. The wide
    // tolerance also counts slightly blended glyph pixels.
    for (int y = 40; y < 80; ++y)
        for (int x = 50; x < 150; ++x) yellow += Near(window->PixelAt(x, y), Color32(255, 255, 0, 255), 40) ? 1 : 0;
    EXPECT_GT(yellow, 20) << "the title is drawn";
    uim->CloseType("Shop");
    Draw();
    // Asks that the blue is gone, not which colour shows instead.
    EXPECT_FALSE(Near(window->PixelAt(100, 150), kBlue)) << "closed: the panel is gone";
}

// A loader shows its toolkit texture's region, not the whole texture, and fades with its
// parent's alpha.
TEST_F(WindowDrawTest, ALoaderShowsItsRegionAtItsParentsAlpha) {
    auto tex = std::make_shared<Engine::Texture2D>(4, 1);  // red on the left, green on the right
    tex->SetPixels32({kRed, kRed, kGreen, kGreen});
    auto box = Pirel::UIComponent::Create("box");
    auto loader = std::make_shared<Pirel::UILoader>();
    loader->SetXY(50, 50);
    loader->SetSize(100, 100);
    auto whole = std::make_shared<Pirel::UITexture>(tex);
    // The region starts at column 2 and is 2 wide, so it holds the two green columns. Stretched
    // over x 50..150, the whole texture would be red at x 60, and the first probe tells the two
    // apart.
    loader->setUITexture(std::make_shared<Pirel::UITexture>(*whole, Engine::Rect(2, 0, 2, 1), false,
                                                            Engine::Vector2(2, 1), Engine::Vector2(0, 0)));
    box->AddChild(loader);
    Pirel::UIRoot::inst()->AddChild(box);
    Draw();
    EXPECT_TRUE(Near(window->PixelAt(60, 100), kGreen)) << "the region's left edge is the texture's green half";
    EXPECT_TRUE(Near(window->PixelAt(140, 100), kGreen));
    // Set on the parent, not on the loader, so the fade has to be inherited: 255 × 0.5 is about
    // 128 green over black.
    box->setAlpha(0.5f);
    Draw();
    EXPECT_TRUE(Near(window->PixelAt(100, 100), Color32(0, 128, 0, 255), 16)) << "half faded over black";
}

TEST_F(WindowDrawTest, ATextShowsItsLinkInTheLinkColourWithAnUnderline) {
    using namespace Vantor::Kandu::UI::RichText;
    auto canvasGo = Engine::GameObject::Create("Canvas");
    canvasGo->AddComponent<Engine::Canvas>();
    auto go = Engine::GameObject::Create("chat");
    go->SetParent(canvasGo, false);
    auto text = go->AddComponent<RichTextCom>();
    text->rectTransform()->setSize(Vector2(190, 60));
    text->setFontSize(28);
    text->setColor(Engine::Color(1, 1, 1, 1));
    text->setText("Buy <a href=\"shop\" color=255,0,0>HERE</a>");
    // The parser is given blue while the tag names red, so red pixels show that the tag's own
    // colour wins.
    text->AddParser(std::make_shared<LinkParser>(Engine::Color(0, 0, 1, 1)));
    Frames(3);  // the underline comes 0.01 s after the mesh
    window->DrawFrame();
    // Local rectangle 190 × 60 centred on the screen: x 5..195, rows 70..130 from the bottom.
    // "Buy " lies left of the link; the link's quads give its box.
    const auto& v = text->vertices();
    // Each character has four vertices, the space included, so the link's first vertex is number 4
    // × 4 = 16. The check below wants more than 20, enough to hold the link's first letter.
    const size_t linkStart = std::string("Buy ").size();
    ASSERT_GT(v.size(), (linkStart + 1) * 4);
    const float linkLeft = v[linkStart * 4].position.x + 100;  // local to screen: + half the screen
    int red = 0, white = 0, redLeft = 0;
    for (int y = 70; y < 130; ++y)
        for (int x = 5; x < 195; ++x) {
            Color32 c = window->PixelAt(x, y);
            // The thresholds leave a gap between red and white, so blended edge pixels count as
            // neither.
            bool isRed = c.r > 180 && c.g < 70 && c.b < 70;
            bool isWhite = c.r > 180 && c.g > 180 && c.b > 180;
            // (A glyph's soft edge may reach a pixel or two past its cell.)
            if (x >= linkLeft - 2) red += isRed;
            else redLeft += isRed, white += isWhite;
        }
    EXPECT_GT(red, 40) << "the link's glyphs and underline in red";
    EXPECT_GT(white, 20) << "the plain text in the text's colour";
    EXPECT_EQ(redLeft, 0) << "no red left of the link";
    // The underline: a solid red row below the link's glyphs.
    int underlineRow = -1;
    // Scans upwards and stops at the first solid row, so the underline is met before a bar of the
    // letters above it.
    for (int y = 70; y < 130 && underlineRow < 0; ++y) {
        int run = 0;
        // Looks at 28 columns, starting 2 pixels in to miss the soft left edge. 26 red ones are
        // enough, so two may be blended.
        for (int x = static_cast<int>(linkLeft) + 2; x < static_cast<int>(linkLeft) + 30; ++x) {
            Color32 c = window->PixelAt(x, y);
            run += c.r > 180 && c.g < 70 && c.b < 70;
        }
        if (run >= 26) underlineRow = y;
    }
    EXPECT_GE(underlineRow, 0) << "an underline below the link";
}

}  // namespace
