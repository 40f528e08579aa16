#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/MathUtils.h"
#include "engine/Assets.h"
#include "engine/Camera.h"
#include "engine/Screen.h"
#include "platform/PirelUI.h"
#include "engine/Physics2D.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "game/FPSCom.h"
#include "game/GameConst.h"
#include "game/GameUtils.h"
#include "support/EngineFixture.h"

using namespace Engine;
using Zelk::Tarvo::Com::FPSCom;
using Zelk::Tarvo::Data::KeyValueString;
using Zelk::Tarvo::Utils::GameUtils;
using Vantor::Kandu::IL::Vector2Int;

namespace {

class GameUtilsTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        SortingLayer::ResetLayers();
        SortingLayer::Add("Ground");
        SortingLayer::Add("Item");
    }
    void TearDown() override {
        SortingLayer::ResetLayers();
        EngineFixture::TearDown();
    }
    // An entity object with a 1 × 1 unit clickable sprite at pos.
    static std::shared_ptr<GameObject> Entity(const std::string& name, Vector3 pos, const std::string& layer = "Default",
                                              int order = 0) {
        auto go = GameObject::Create(name);
        go->transform()->setPosition(pos);
        auto r = go->AddComponent<SpriteRenderer>();
        r->setSprite(Sprite::Create(std::make_shared<Texture2D>(100, 100), Rect(0, 0, 100, 100), {0.5f, 0.5f}));
        r->setSortingLayerName(layer);
        r->setSortingOrder(order);
        go->AddComponent<PolygonCollider2D>();
        return go;
    }
    static std::string NameOf(const std::shared_ptr<GameObject>& go) { return go ? go->name() : "<none>"; }
};

class Flag : public Behaviour {};
class OtherFlag : public Behaviour {};

}  // namespace

TEST(KeyValueStringTest, SplitsEntriesAndReadsNumbers) {
    KeyValueString kv(std::string("a|1;b;c|x|y"));
    EXPECT_EQ(kv.Count(), 3);
    EXPECT_EQ(kv.Keys, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(kv.Vals, (std::vector<std::optional<std::string>>{"1", std::nullopt, "x"}));
    std::vector<std::pair<std::string, int>> ints;
    kv.ForEachInt([&](const std::string& k, int32_t v) { ints.emplace_back(k, v); });
    EXPECT_EQ(ints, (std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 0}, {"c", 0}}));

    struct Case {
        std::optional<std::string> text;
        std::vector<std::string> keys;
        std::vector<std::optional<std::string>> vals;
    } cases[] = {
        {std::nullopt, {}, {}},
        {"", {}, {}},
        {";", {"", ""}, {std::nullopt, std::nullopt}},  // empty pieces are kept
        {"k|", {"k"}, {""}},
        {"n|-12;m|12x;o|99999999999", {"n", "m", "o"}, {"-12", "12x", "99999999999"}},
    };
    for (const Case& c : cases) {
        KeyValueString k(c.text);
        EXPECT_EQ(k.Keys, c.keys) << c.text.value_or("<null>");
        EXPECT_EQ(k.Vals, c.vals) << c.text.value_or("<null>");
    }
    // Not a number (or out of range) reads 0; a signed number reads as such.
    KeyValueString n(std::string("n|-12;m|12x;o|99999999999;p|+7"));
    std::vector<int> got;
    n.ForEachInt([&](const std::string&, int32_t v) { got.push_back(v); });
    EXPECT_EQ(got, (std::vector<int>{-12, 0, 0, 7}));
    // Other separators.
    KeyValueString s(std::string("a=1,b=2"), ',', '=');
    EXPECT_EQ(s.Keys, (std::vector<std::string>{"a", "b"}));
    n.ForEach(nullptr);  // nothing without a callback
}

TEST(GameUtilsLatticeTest, RoundTripAndFootprintCentre) {
    auto o = GameUtils::GPosToMPos(0, 0);
    EXPECT_EQ(o.x, 0);
    EXPECT_EQ(o.y, 0);
    EXPECT_EQ(o.z, 0);
    for (int x = -20; x <= 40; ++x)
        for (int y = -20; y <= 40; ++y) {
            auto w = GameUtils::GPosToMPos(x, y);
            ASSERT_EQ(GameUtils::MPosToGPos(Vector2(w.x, w.y)), (Vector2Int{x, y})) << x << "," << y;
            ASSERT_EQ(GameUtils::MPosToGPos(w.x, w.y), (Vector2Int{x, y})) << x << "," << y;
        }
    // Any point of a cell's area (within half a step along both lattice axes) maps to the
    // cell, as the cross-point construction gives it.
    using Vantor::Kandu::Utils::MathUtils;
    using Zelk::Tarvo::Game::GameConst;
    const Vector2 xs(GameConst::GridOffsetX.x, GameConst::GridOffsetY.x), ys(GameConst::GridOffsetX.y, GameConst::GridOffsetY.y);
    for (int x = -6; x <= 6; ++x)
        for (int y = -6; y <= 6; ++y)
            for (float da : {-0.45f, -0.2f, 0.0f, 0.3f, 0.45f})
                for (float db : {-0.45f, 0.1f, 0.45f}) {
                    const float a = x + da, b = y + db;
                    const Vector2 p(a * xs.x + b * ys.x, a * xs.y + b * ys.y);
                    const Vector2 A = MathUtils::FindCrossPoint(p, Vector2(p.x + ys.x, p.y + ys.y), Vector2(0, 0), xs);
                    const Vector2 B = MathUtils::FindCrossPoint(p, Vector2(p.x + xs.x, p.y + xs.y), Vector2(0, 0), ys);
                    const Vector2Int viaCross{static_cast<int>(std::floor((A.x + xs.x * 0.5f) / xs.x)),
                                              static_cast<int>(std::floor((B.y + ys.y * 0.5f) / ys.y))};
                    ASSERT_EQ(viaCross, (Vector2Int{x, y})) << a << "," << b;
                    ASSERT_EQ(GameUtils::MPosToGPos(p), (Vector2Int{x, y})) << a << "," << b;
                }
    auto c = GameUtils::GPosToMPos(2, 3, 2, 2);
    auto a = GameUtils::GPosToMPos(2, 3), b = GameUtils::GPosToMPos(3, 4);
    EXPECT_NEAR(c.x, (a.x + b.x) / 2, 1e-5);
    EXPECT_NEAR(c.y, (a.y + b.y) / 2, 1e-5);
}

TEST(GameUtilsTempIDTest, CountsFromZeroAcrossPrefixes) {
    GameUtils::ResetTempID();
    EXPECT_EQ(GameUtils::TempID("t"), "t00");
    EXPECT_EQ(GameUtils::TempID("t"), "t01");
    EXPECT_EQ(GameUtils::TempID(""), "02");
    EXPECT_EQ(GameUtils::TempID("item"), "item03");
}

TEST_F(GameUtilsTest, EntityIdIsTheNearestDelimitedNameUpTheParents) {
    auto entity = GameObject::Create("Item-12");
    auto body = GameObject::Create("body");
    auto icon = GameObject::Create("icon");
    body->SetParent(entity);
    icon->SetParent(body);
    EXPECT_EQ(GameUtils::GetEntityID(icon), "Item-12");
    EXPECT_EQ(GameUtils::GetEntityID(entity), "Item-12");
    EXPECT_EQ(GameUtils::GetEntityID(GameObject::Create("plain")), std::nullopt);
    EXPECT_EQ(GameUtils::GetEntityID(nullptr), std::nullopt);
}

TEST_F(GameUtilsTest, PickingTakesTheHighestScoreAndTheFirstOfEqualScores) {
    // Same layer and order: the lower world y wins.
    auto high = Entity("Item-1", {0, 0.2f, 0});
    auto low = Entity("Item-2", {0, 0, 0});
    EXPECT_EQ(NameOf(GameUtils::GOUnderPos({0, 0.1f})), "Item-2");
    // A higher sorting order beats any position; a higher layer beats any order.
    auto ordered = Entity("Item-3", {0, 0.4f, 0}, "Default", 1);
    EXPECT_EQ(NameOf(GameUtils::GOUnderPos({0, 0.1f})), "Item-3");
    auto layered = Entity("Ground-4", {0, 0.45f, 0}, "Item", -50);
    EXPECT_EQ(NameOf(GameUtils::GOUnderPos({0, 0.1f})), "Ground-4");
    // The prefix list keeps only targets whose name starts with one of its entries.
    std::vector<std::string> items{"Item"};
    EXPECT_EQ(NameOf(GameUtils::GOUnderPos({0, 0.1f}, &items)), "Item-3");
    std::vector<std::string> none{"Tile"};
    EXPECT_EQ(GameUtils::GOUnderPos({0, 0.1f}, &none), nullptr);
    // Nothing under the point.
    EXPECT_EQ(GameUtils::GOUnderPos({9, 9}), nullptr);

    // Equal scores: whichever the query gives first stays.
    Player::Reset();
    auto a = Entity("A-1", {0, 0, 0});
    auto b = Entity("B-1", {0, 0, 0});
    std::array<std::shared_ptr<Collider2D>, 4> hits;
    ASSERT_EQ(Physics2D::QueryPoint({0, 0}, hits), 2);
    EXPECT_EQ(NameOf(GameUtils::GOUnderPos({0, 0})), hits[0]->gameObject()->name());

    // A hit object without an entity name above it is skipped; one below an entity counts
    // for the entity, scored by its own renderer.
    Player::Reset();
    Entity("plain", {0, 0, 0}, "Item", 9);
    auto parent = GameObject::Create("Cell-7");
    parent->transform()->setPosition({5, 5, 0});
    auto child = Entity("shape", {5, 5, 0}, "Item", 2);
    child->SetParent(parent);
    EXPECT_EQ(GameUtils::GOUnderPos({0, 0}), nullptr);
    EXPECT_EQ(NameOf(GameUtils::GOUnderPos({5, 5})), "Cell-7");
}

TEST_F(GameUtilsTest, DeepValueScoresRendererThenPlacement) {
    EXPECT_EQ(GameUtils::DeepValue(nullptr, nullptr), std::numeric_limits<double>::lowest());
    auto t = GameObject::Create("T-1");
    t->transform()->setPosition({2, 3, 4});
    EXPECT_NEAR(GameUtils::DeepValue(t, nullptr), -3 + 4 - 0.002, 1e-9);
    // A renderer only among the children is used.
    auto c = GameObject::Create("c");
    c->SetParent(t);
    auto r = c->AddComponent<SpriteRenderer>();
    r->setSortingLayerName("Item");
    r->setSortingOrder(7);
    EXPECT_NEAR(GameUtils::DeepValue(t, nullptr), 2 * 1e6 + 7000 - 3 + 4 - 0.002, 1e-6);
    // The event object's renderer comes first.
    auto e = GameObject::Create("e");
    e->AddComponent<SpriteRenderer>()->setSortingOrder(1);
    EXPECT_NEAR(GameUtils::DeepValue(t, e), 1000 - 3 + 4 - 0.002, 1e-6);
}

TEST_F(GameUtilsTest, CropDestroysTheClearBitsWithTheShiftTakenModulo32) {
    auto root = GameObject::Create("root");
    std::vector<std::string> names;
    for (int i = 0; i < 34; ++i) {
        auto c = GameObject::Create("c" + std::to_string(i));
        c->SetParent(root);
        names.push_back(c->name());
    }
    auto deep = GameObject::Create("deep");
    deep->SetParent(root->FindChild("c1"));
    names.push_back("c1/deep");  // index 34: bit 2
    names.push_back("missing");  // index 35: bit 3, clear
    // Bits 0 and 2 set: keeps c0, c2, c32 (bit 0), c34 → "c1/deep" (bit 2); c1 is destroyed
    // with its child anyway.
    GameUtils::CropSubGameObject(root, names, 0b101);
    Player::RunFrames(1, 1.0 / 60);
    std::vector<std::string> left;
    for (auto& c : root->children())
        if (!c->IsDestroyed()) left.push_back(c->name());
    EXPECT_EQ(left, (std::vector<std::string>{"c0", "c2", "c32"}));
    EXPECT_TRUE(log.Contains("Cannot find missing on root"));
    GameUtils::CropSubGameObject(nullptr, names, 0);  // nothing for a missing object

    // Bit 31 (the sign bit) keeps its child; state -1 keeps all.
    auto r2 = GameObject::Create("r2");
    std::vector<std::string> n2;
    for (int i = 0; i < 32; ++i) {
        auto c = GameObject::Create("d" + std::to_string(i));
        c->SetParent(r2);
        n2.push_back(c->name());
    }
    GameUtils::CropSubGameObject(r2, n2, -1);
    GameUtils::CropSubGameObject(r2, n2, static_cast<int32_t>(0x80000000u | 0x7FFFFFFEu));
    Player::RunFrames(1, 1.0 / 60);
    int alive = 0;
    for (auto& c : r2->children()) alive += !c->IsDestroyed();
    EXPECT_EQ(alive, 31);
    EXPECT_TRUE(r2->FindChild("d0") == nullptr || r2->FindChild("d0")->IsDestroyed());
}

TEST_F(GameUtilsTest, ChangeComsEnabledReachesActiveDescendantsOfTheTypeOnly) {
    auto root = GameObject::Create("root");
    auto on = GameObject::Create("on");
    auto off = GameObject::Create("off");
    on->SetParent(root);
    off->SetParent(root);
    off->SetActiveFlag(false);
    auto a = root->AddComponent<Flag>();
    auto b = on->AddComponent<Flag>();
    auto c = off->AddComponent<Flag>();
    auto other = on->AddComponent<OtherFlag>();
    GameUtils::ChangeComsEnabled(root, ComponentType::Of<Flag>(), false);
    EXPECT_FALSE(a->enabled());
    EXPECT_FALSE(b->enabled());
    EXPECT_TRUE(c->enabled());
    EXPECT_TRUE(other->enabled());
    GameUtils::ChangeComsEnabled(root, ComponentType::Of<Flag>(), true);
    EXPECT_TRUE(a->enabled() && b->enabled());
    GameUtils::ChangeComsEnabled(nullptr, ComponentType::Of<Flag>(), true);
    // Sprite renderers have a switch of their own.
    auto sprite = on->AddComponent<Engine::SpriteRenderer>();
    GameUtils::ChangeComsEnabled(root, ComponentType::Of<Engine::SpriteRenderer>(), false);
    EXPECT_FALSE(sprite->enabled());
}

TEST_F(GameUtilsTest, FrameMeterMeansTheLastTenFramesAndSkipsEmptyFrames) {
    auto go = GameObject::Create("meter");
    auto m = go->AddComponent<FPSCom>();
    FPSCom::FPS = 0;
    for (int i = 0; i < 9; ++i) m->Tick(1.0f / 60);
    m->Tick(0.1f);
    EXPECT_EQ(FPSCom::FPS, 55);
    EXPECT_EQ(m->fpsList.size(), 10u);
    // A frame of no duration has no rate: skipped, the reading stays.
    m->Tick(0);
    m->Tick(-1);
    EXPECT_EQ(FPSCom::FPS, 55);
    EXPECT_EQ(m->fpsList.size(), 10u);
    // Ten steady frames fill the window again.
    for (int i = 0; i < 10; ++i) m->Tick(1.0f / 60);
    EXPECT_EQ(FPSCom::FPS, 60);
    // Until the window is full the mean covers the frames seen; the last meter sets FPS.
    auto m2 = go->AddComponent<FPSCom>();
    m2->Tick(1.0f / 30);
    EXPECT_EQ(FPSCom::FPS, 30);
    EXPECT_EQ(m2->fpsList.size(), 1u);
}

TEST_F(GameUtilsTest, ScreenWorldAndUiConversionsGoThroughTheMainCamera) {
    Screen::SetResolution(1000, 500);
    Pirel::UIRoot::Reset();
    // Without a main camera: zero and a logged error, no crash.
    EXPECT_EQ(GameUtils::ScreenToGamePos({10, 10}).x, 0);
    EXPECT_EQ(GameUtils::GOUnderScreenPos({10, 10}), nullptr);
    EXPECT_FALSE(log.Errors().empty());

    auto camGo = GameObject::Create("cam");
    camGo->setTag("MainCamera");
    camGo->transform()->setPosition({0, 0, -10});
    auto cam = camGo->AddComponent<Camera>();
    cam->setOrthographic(true);
    cam->setOrthographicSize(5);
    auto centre = GameUtils::ScreenToGamePos({500, 250});
    EXPECT_NEAR(centre.x, 0, 1e-4);
    EXPECT_NEAR(centre.y, 0, 1e-4);
    auto s = GameUtils::GameToScreenPos({2, 3, 7});
    auto back = GameUtils::ScreenToGamePos(s);
    EXPECT_NEAR(back.x, 2, 1e-4);
    EXPECT_NEAR(back.y, 3, 1e-4);
    EXPECT_GT(s.y, 250);  // up in the world is up on the screen

    // The toolkit's global space has its origin at the top left: y flips.
    for (Vector2 p : {Vector2(0, 0), Vector2(100, 400), Vector2(1000, 500)}) {
        auto got = GameUtils::GetPirelPosByScreen(p);
        auto want = Pirel::UIRoot::GlobalToLocal({p.x, 500 - p.y});
        EXPECT_NEAR(got.x, want.x, 1e-4);
        EXPECT_NEAR(got.y, want.y, 1e-4);
    }
    auto byWorld = GameUtils::GetPirelPosByWorld({2, 3, 0});
    auto want = GameUtils::GetPirelPosByScreen(s);
    EXPECT_NEAR(byWorld.x, want.x, 1e-3);
    EXPECT_NEAR(byWorld.y, want.y, 1e-3);

    // Picking at a screen point finds the entity drawn there.
    Entity("Item-9", {2, 3, 0});
    EXPECT_EQ(NameOf(GameUtils::GOUnderScreenPos(s)), "Item-9");
    EXPECT_EQ(GameUtils::GOUnderScreenPos({0, 0}), nullptr);
}
