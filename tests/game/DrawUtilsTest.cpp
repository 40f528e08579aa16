/*
 * Checks the DrawUtils helpers on small trees of game objects: tint, sorting, object layers,
 * sprite setup, click colliders, template copies and loader textures. The fixture puts an
 * in-memory asset source behind the global GameConst::Res, so a lookup by name ends in the map
 * that a test fills. Sorting layers, mask layers and GameConst::Res outlive a single test, which
 * is why they are set up before each one and cleared after it. The hierarchy tests share one
 * four-node tree whose inactive node must stay unchanged. Lookup failures are checked by comparing
 * the captured error log with the exact messages.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/Assets.h"
#include "engine/Material.h"
#include "engine/Physics2D.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "game/DrawUtils.h"
#include "game/GameConst.h"
#include "platform/PirelUI.h"
#include "res/ResManager.h"
#include "support/EngineFixture.h"

using namespace Engine;
using Zelk::Tarvo::Game::GameConst;
using Zelk::Tarvo::Utils::DrawUtils;

namespace {

// Sprites and templates by name, as the game's resource manager finds them.
struct Assets : Vantor::Kandu::Res::IAssetSource {
    // Matches the name exactly, case included. A stored object of another type counts as a miss,
    // so sprites and templates can share one map and a request for the wrong kind gets null.
    std::shared_ptr<Object> Load(std::string_view name, const AssetType& type) override {
        auto it = items.find(std::string(name));
        if (it == items.end() || !type.IsInstance(it->second)) return nullptr;
        return it->second;
    }
    // Runs the callback before returning, so a test needs no frame or wait to see the result.
    void AsyncLoad(std::string_view name, const AssetType& type, LoadCallback cb) override { cb(Load(name, type)); }
    void Dispose() override {}
    // Filled by the tests after the resource manager is built; an entry added midway through a
    // test is meant to be found by the next lookup.
    std::map<std::string, std::shared_ptr<Object>> items;
};

// The name is what the image tests compare, because a sprite reached through the resource manager
// is recognised there by name.
std::shared_ptr<Sprite> MakeSprite(const std::string& name) {
    auto s = Sprite::Create(std::make_shared<Texture2D>(10, 10), Rect(0, 0, 10, 10), {0.5f, 0.5f});
    s->setName(name);
    return s;
}

class DrawUtilsTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Reset comes before Add because a layer's position follows from the order of adding.
        // GetSortValue is expected to give 2 for "Item", so "Ground" has to be added first.
        SortingLayer::ResetLayers();
        SortingLayer::Add("Ground");
        SortingLayer::Add("Item");
        LayerMask::ResetLayers();
        LayerMask::SetLayerName(8, "Board");
        LayerMask::SetLayerName(9, "Hidden");
        // The fixture keeps its own pointer to the source it hands to the manager, so that a test
        // can still add items later.
        assets = std::make_shared<Assets>();
        GameConst::Res = std::make_shared<Vantor::Kandu::Res::ResManager>(assets);
    }
    void TearDown() override {
        // Drops the global manager while the engine fixture is still up, so that the next test
        // cannot reach this test's assets.
        GameConst::Res = nullptr;
        SortingLayer::ResetLayers();
        LayerMask::ResetLayers();
        EngineFixture::TearDown();
    }
    // root (renderer, Ground 0) > a (Item 3) > b (Ground 3); root > off (inactive, Item 3).
    struct Tree {
        // The values are picked to tell the filters apart: a and b share order 3 but not the
        // layer, root and b share the layer but not the order, and off repeats a's values so that
        // only its inactive state can explain a different result.
        std::shared_ptr<GameObject> root, a, b, off;
    };
    // Looks on the object itself, not below it, and gives a renderer the tests then use without a
    // null check; the tree's nodes all have one.
    static std::shared_ptr<SpriteRenderer> R(const std::shared_ptr<GameObject>& go) {
        return go->GetComponent<SpriteRenderer>();
    }
    static Tree MakeTree() {
        Tree t;
        auto node = [](const std::string& name, const std::shared_ptr<GameObject>& parent, const char* layer, int order) {
            auto go = GameObject::Create(name);
            if (parent) go->SetParent(parent);
            auto r = go->AddComponent<SpriteRenderer>();
            r->setSortingLayerName(layer);
            r->setSortingOrder(order);
            return go;
        };
        t.root = node("tile_root", nullptr, "Ground", 0);
        t.a = node("tile_a", t.root, "Item", 3);
        t.b = node("deco_b", t.a, "Ground", 3);
        t.off = node("tile_off", t.root, "Item", 3);
        t.off->SetActiveFlag(false);
        return t;
    }
    std::shared_ptr<Assets> assets;
};

}  // namespace

// The checkerboard tint: odd sums darken the prefixed sprites of active objects only.
TEST_F(DrawUtilsTest, GridTintDarkensPrefixedActiveSpritesOnOddSums) {
    struct Case {
        int x, y;
        bool darkened;
    } cases[] = {{2, 3, true}, {2, 2, false}, {0, 1, true}, {-1, 0, false}, {-3, 0, false}, {-2, 0, false}};
    const Color dark(0.97f, 0.97f, 0.97f, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // A fresh tree for each case, since the tint multiplies the present colour and would pile
        // up on a reused one.
        auto t = MakeTree();
        DrawUtils::AdjustGridColor(c.x, c.y, t.root);
        EXPECT_EQ(R(t.root)->color(), c.darkened ? dark : Color::white());
        EXPECT_EQ(R(t.a)->color(), c.darkened ? dark : Color::white());
        EXPECT_EQ(R(t.b)->color(), Color::white());    // "deco_": not a tile
        EXPECT_EQ(R(t.off)->color(), Color::white());  // inactive
    }
    auto t = MakeTree();
    // A colour other than white separates multiplying from overwriting: 0.5 becomes 0.485, 1
    // becomes 0.97 and 0 stays 0. The "deco" call in between must leave this node alone, or the
    // factor would be applied twice.
    R(t.a)->setColor(Color(0.5f, 1, 0, 0.25f));
    DrawUtils::AdjustGridColor(1, 0, t.root, "deco");
    EXPECT_EQ(R(t.root)->color(), Color::white());
    EXPECT_EQ(R(t.b)->color(), dark);
    // The whole name serves as the prefix here, which leaves out "tile_root".
    DrawUtils::AdjustGridColor(1, 0, t.root, "tile_a");
    EXPECT_EQ(R(t.a)->color(), Color(0.5f * 0.97f, 0.97f, 0, 0.25f));  // alpha kept
    DrawUtils::AdjustGridColor(1, 0, nullptr);
}

// Sorting orders and layers over the hierarchy, with "" and < 0 meaning any.
TEST_F(DrawUtilsTest, SortOrdersAndLayersChangeOverTheActiveHierarchy) {
    // The expected lists below read in the order root, a, b, off.
    auto orders = [](const Tree& t) {
        return std::vector<int>{R(t.root)->sortingOrder(), R(t.a)->sortingOrder(), R(t.b)->sortingOrder(),
                                R(t.off)->sortingOrder()};
    };
    auto layers = [](const Tree& t) {
        return std::vector<std::string>{R(t.root)->sortingLayerName(), R(t.a)->sortingLayerName(),
                                        R(t.b)->sortingLayerName(), R(t.off)->sortingLayerName()};
    };
    auto t = MakeTree();
    DrawUtils::ChangeSortLayer(t.root, "", -1, 5);
    EXPECT_EQ(orders(t), (std::vector<int>{5, 5, 5, 3}));
    t = MakeTree();
    // Both filters must match: root fails on order 0, a fails on layer "Item", and b alone goes
    // from 3 to 7.
    DrawUtils::ChangeSortLayer(t.root, "Ground", 3, 7);
    EXPECT_EQ(orders(t), (std::vector<int>{0, 3, 7, 3}));
    // This overload filters by order alone. Node b already has 7 from the call before, so among
    // the active nodes only a still has 3 and becomes 1.
    DrawUtils::ChangeSortLayer(t.root, 3, 1);
    EXPECT_EQ(orders(t), (std::vector<int>{0, 1, 7, 3}));

    t = MakeTree();
    EXPECT_EQ(DrawUtils::GetGameLayer(t.root), "Ground");
    EXPECT_EQ(DrawUtils::GetSortValue(t.a), std::make_pair(2, 3));  // "Item" is the third layer
    DrawUtils::ChangeGameLayer(t.root, "Item", "Ground");
    EXPECT_EQ(layers(t), (std::vector<std::string>{"Ground", "Ground", "Ground", "Item"}));
    DrawUtils::ChangeGameLayer(t.root, "", "Item");
    EXPECT_EQ(layers(t), (std::vector<std::string>{"Item", "Item", "Item", "Item"}));
    // Sets layer and order on the whole active subtree without a filter, so b follows a while root
    // keeps its order 0.
    DrawUtils::SetRendererLayer(t.a, "Ground", 9);
    EXPECT_EQ(layers(t), (std::vector<std::string>{"Item", "Ground", "Ground", "Item"}));
    EXPECT_EQ(orders(t), (std::vector<int>{0, 9, 9, 3}));

    // Without an own renderer the first one below answers; none at all gives none.
    auto bare = GameObject::Create("bare");
    EXPECT_EQ(DrawUtils::GetGameLayer(bare), std::nullopt);
    EXPECT_EQ(DrawUtils::GetSortValue(bare), std::make_pair(0, 0));
    // Moves a, with b below it, out of the tree. Its layer is "Ground" by now because of the
    // SetRendererLayer call above, not the "Item" it was built with.
    t.a->SetParent(bare);
    EXPECT_EQ(DrawUtils::GetGameLayer(bare), "Ground");
    EXPECT_EQ(DrawUtils::GetGameLayer(nullptr), std::nullopt);
    DrawUtils::ChangeSortLayer(nullptr, "", -1, 5);
    DrawUtils::ChangeGameLayer(nullptr, "", "Item");
}

// Object layers by number and by name; an unknown name is logged and changes nothing.
TEST_F(DrawUtilsTest, MaskLayersByNumberAndNameAndThroughUiObjects) {
    auto layers = [](const Tree& t) {
        return std::vector<int>{t.root->layer(), t.a->layer(), t.b->layer(), t.off->layer()};
    };
    auto t = MakeTree();
    DrawUtils::SetMaskLayer(t.root, "Board");
    EXPECT_EQ(layers(t), (std::vector<int>{8, 8, 8, 0}));
    // Node b gets 9 beforehand, so the change from "Board" has to match root and a only; all three
    // then meet at 9.
    DrawUtils::SetMaskLayer(t.b, 9);
    DrawUtils::ChangeMaskLayer(t.root, "Board", "Hidden");
    EXPECT_EQ(layers(t), (std::vector<int>{9, 9, 9, 0}));
    // The change from 9 to 5 reaches all three active nodes. The next call starts at a with an
    // empty source name, so a and b become 8 and root keeps 5.
    DrawUtils::ChangeMaskLayer(t.root, 9, 5);
    DrawUtils::ChangeMaskLayer(t.a, "", "Board");
    EXPECT_EQ(layers(t), (std::vector<int>{5, 8, 8, 0}));

    DrawUtils::SetMaskLayer(t.root, "Nowhere");
    // An unknown source name must not be treated like the empty one, which means any layer;
    // otherwise the active nodes would all turn to 8 here.
    DrawUtils::ChangeMaskLayer(t.root, "Nowhere", "Board");
    DrawUtils::ChangeMaskLayer(t.root, "", "Nowhere");
    EXPECT_EQ(layers(t), (std::vector<int>{5, 8, 8, 0}));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>(3, "Unknown object layer : Nowhere")));

    // A UI object: the engine object behind it (a panel's container: the panel's object).
    auto shown = GameObject::Create("shown");
    auto view = Pirel::UIComponent::Create("view");
    DrawUtils::SetMaskLayer(view, "Board");  // nothing behind it yet
    view->SetDisplayObject(shown);
    DrawUtils::SetMaskLayer(view, "Board");
    EXPECT_EQ(shown->layer(), 8);
    auto panelGo = GameObject::Create("panel");
    auto panel = panelGo->AddComponent<Pirel::UIPanel>();
    // No display object is set by hand here: the container has to lead to the object that carries
    // the panel component.
    DrawUtils::SetMaskLayer(panel->container(), "Hidden");
    EXPECT_EQ(panelGo->layer(), 9);
}

// Sprite renderers: the named sprite, else "empty", else a logged miss; pivot sort
// point, layer, order, material and the click collider.
TEST_F(DrawUtilsTest, ImageComShowsTheSpriteOrTheEmptyOneAndSetsItUp) {
    assets->items["hero"] = MakeSprite("hero");
    auto mat = std::make_shared<Material>(nullptr);

    auto go = GameObject::Create("go");
    auto sr = DrawUtils::AddImageCom(go, std::string("hero"), "Item", 4, true, mat);
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(sr->sprite()->name(), "hero");
    EXPECT_EQ(sr->spriteSortPoint(), SpriteSortPoint::Pivot);
    EXPECT_EQ(sr->sortingLayerName(), "Item");
    EXPECT_EQ(sr->sortingOrder(), 4);
    EXPECT_EQ(sr->sharedMaterial(), mat);
    EXPECT_EQ(go->GetComponents<PolygonCollider2D>().size(), 1u);
    // Again on the same object: the same renderer, its click collider replaced.
    EXPECT_EQ(DrawUtils::AddImageCom(go, std::string("villain"), "Ground", 1), sr);
    EXPECT_EQ(sr->sprite()->name(), "hero");  // no "empty" yet: logged, sprite kept
    EXPECT_EQ(sr->sharedMaterial(), mat);
    EXPECT_TRUE(go->GetComponents<PolygonCollider2D>().empty());
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cannot find sprite : villain, nor the sprite : empty"});

    // Added after a failed lookup of the same name, so the test also requires that a miss is not
    // remembered.
    assets->items["empty"] = MakeSprite("empty");
    DrawUtils::AddImageCom(go, std::string("villain"), "Ground", 1);
    EXPECT_EQ(sr->sprite()->name(), "empty");
    DrawUtils::AddImageCom(go, std::nullopt, "Ground", 2);  // no name: the sprite stays
    EXPECT_EQ(sr->sprite()->name(), "empty");
    EXPECT_EQ(DrawUtils::AddImageCom(nullptr, std::string("hero"), "Item", 0), nullptr);
    DrawUtils::InitImageCom(nullptr, "Item", 0, true);
}

// Polygon colliders replaced; clicks switched off and on over the active hierarchy.
TEST_F(DrawUtilsTest, ClickCollidersAreReplacedAndSwitched) {
    auto go = GameObject::Create("go");
    // Two colliders to begin with, so that removing just the first one found would fail. The count
    // is read straight after the call, which means the removal must show at once and not at the
    // end of a frame.
    go->AddComponent<PolygonCollider2D>();
    go->AddComponent<PolygonCollider2D>();
    EXPECT_EQ(DrawUtils::UpdatePolygonCollider2D(go, false), nullptr);
    EXPECT_TRUE(go->GetComponents<PolygonCollider2D>().empty());
    auto made = DrawUtils::UpdatePolygonCollider2D(go, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(go->GetComponents<PolygonCollider2D>(), std::vector<std::shared_ptr<PolygonCollider2D>>{made});

    auto child = GameObject::Create("child");
    child->SetParent(go);
    auto childCol = child->AddComponent<PolygonCollider2D>();
    auto hidden = GameObject::Create("hidden");
    hidden->SetParent(go);
    auto hiddenCol = hidden->AddComponent<PolygonCollider2D>();
    // An inactive object is skipped, so its collider keeps its own enabled flag even though a
    // parent is switched off.
    hidden->SetActiveFlag(false);
    DrawUtils::DisableClick(go);
    EXPECT_FALSE(made->enabled());
    EXPECT_FALSE(childCol->enabled());
    EXPECT_TRUE(hiddenCol->enabled());
    // Starts at the child and works downwards only; the parent's collider stays off.
    DrawUtils::EnableClick(child);
    EXPECT_FALSE(made->enabled());
    EXPECT_TRUE(childCol->enabled());
    DrawUtils::DisableClick(nullptr);
}

// Template copies: named, on the sorting layer, under the parent at local zero; a
// missing template is logged.
TEST_F(DrawUtilsTest, PrefabCopiesAreNamedLayeredAndParented) {
    auto tpl = GameObject::Create("ItemTpl");
    // An offset that must not survive the copy. With the parent at (10, 0, 0), a kept local
    // position would put the copy at (13, 4, 0) instead of (10, 0, 0).
    tpl->transform()->setLocalPosition(Vector3(3, 4, 0));
    tpl->AddComponent<SpriteRenderer>();
    auto inner = GameObject::Create("inner");
    inner->SetParent(tpl);
    inner->AddComponent<SpriteRenderer>()->setSortingOrder(8);
    // Stored in lower case while the copies ask for "ItemTpl". The source compares names exactly,
    // so the name has to be lowered on the way; the logged miss further down still shows the name
    // as it was passed.
    assets->items["itemtpl"] = tpl;

    auto parent = GameObject::Create("board");
    parent->transform()->setPosition(Vector3(10, 0, 0));
    auto copy = DrawUtils::CopyPrefab("ItemTpl", std::string("item-7"), "Item", 2, parent);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, tpl);
    EXPECT_EQ(copy->name(), "item-7");
    EXPECT_EQ(copy->parent(), parent);
    EXPECT_EQ(copy->transform()->position(), Vector3(10, 0, 0));
    std::vector<std::shared_ptr<SpriteRenderer>> rs;
    copy->GetComponentsInChildren(rs);
    ASSERT_EQ(rs.size(), 2u);
    // The template's renderers start with different settings, so this shows that the layer and
    // order reach the nested one too: its 8 becomes 2.
    for (auto& r : rs) {
        EXPECT_EQ(r->sortingLayerName(), "Item");
        EXPECT_EQ(r->sortingOrder(), 2);
    }
    EXPECT_EQ(inner->GetComponent<SpriteRenderer>()->sortingOrder(), 8);  // the template is untouched

    auto loose = DrawUtils::CopyPrefab("ItemTpl", std::string(), "Ground");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->parent(), nullptr);
    EXPECT_NE(loose->name(), "");  // keeps the copy's own name

    EXPECT_EQ(DrawUtils::CopyPrefab("Nothing", std::string("x"), "Item"), nullptr);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cannot find prefab : Nothing"});
}

// Loaders show their whole texture: the region from the texture's own corner, rotated
// sizes swapped, the full size and no offset; misses are logged.
TEST_F(DrawUtilsTest, FullImageShowsTheWholeTextureAndLogsMisses) {
    auto atlas = std::make_shared<Texture2D>(256, 256);
    Pirel::UITexture whole(atlas);
    // Cut from the atlas at (32, 64) as 40 by 20, rotated, with a larger original size of 50 by 30
    // and an offset of (4, 5). FullImage must drop the last two, giving 40 by 20 and (0, 0), while
    // the region reads 20 by 40 because of the rotation.
    auto trimmed = std::make_shared<Pirel::UITexture>(whole, Rect(32, 64, 40, 20), true, Vector2(50, 30), Vector2(4, 5));
    auto img = std::make_shared<Pirel::UILoader>();
    img->setName("icon");
    img->setUITexture(trimmed);
    DrawUtils::FullImage(img);
    auto t = img->uiTexture();
    // The loader must receive a new texture object over the same atlas, not the trimmed one it was
    // given.
    ASSERT_NE(t, trimmed);
    EXPECT_EQ(t->nativeTexture(), atlas);
    EXPECT_EQ(t->region(), Rect(32, 64, 20, 40));
    EXPECT_TRUE(t->rotated());
    EXPECT_EQ(t->originalSize(), Vector2(40, 20));  // the texture's own size, not swapped
    EXPECT_EQ(t->offset(), Vector2(0, 0));

    auto root = Pirel::UIComponent::Create("Quarnel1");
    auto plain = std::make_shared<Pirel::UILoader>();
    plain->setName("bg");
    // The unrotated counterpart: region and original size both come out as 16 by 12, with no swap.
    plain->setUITexture(std::make_shared<Pirel::UITexture>(whole, Rect(8, 8, 16, 12), false, Vector2(30, 30),
                                                           Vector2(7, 9)));
    root->AddChild(plain);
    auto bare = std::make_shared<Pirel::UILoader>();
    bare->setName("bare");
    root->AddChild(bare);
    DrawUtils::FullImage(root, "bg");
    EXPECT_EQ(plain->uiTexture()->region(), Rect(8, 8, 16, 12));
    EXPECT_EQ(plain->uiTexture()->originalSize(), Vector2(16, 12));
    EXPECT_EQ(plain->uiTexture()->offset(), Vector2(0, 0));

    // Three different failures, logged in this order: a loader without a texture, a child name
    // that is not found, and an empty loader pointer.
    DrawUtils::FullImage(root, "bare");
    DrawUtils::FullImage(root, "nope");
    DrawUtils::FullImage(std::shared_ptr<Pirel::UILoader>());
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Skerrin's texture is empty!!! Skerrin's name : bare",
                                                      "Cannot find Skerrin nope in Quarnel Quarnel1",
                                                      "Skerrin is empty"}));
}
