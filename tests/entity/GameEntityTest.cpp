/*
 * Checks entities and their components from C++: ids and lookup, component order, tags, engine
 * objects and frame ticks. Small test components note calls in one shared list, g_calls, so the
 * order across several components can be compared at once. An exception thrown inside a component
 * does not reach the test; its trace is looked up as text in the fixture's log. The fixture resets
 * the entity registry before each test, so ids such as GameEntity_0 and exact totals can be relied
 * on. Tests that step time call StartCore() first, then Frames().
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "EntityFixture.h"
#include "core/VantorEngine.h"
#include "engine/Transform.h"
#include "script/ScvUtils.h"

using namespace Vantor::Kandu::Entity;
using namespace Vantor::Kandu::Entity::Com;
using VantorTest::EntityFixture;

namespace {
// Global because the entity creates the components itself through NewCom, which leaves no place to
// hand them a list of the test's own.
std::vector<std::string> g_calls;

// Two components of one base: both carry the base's id.
class ACom : public AEntityCom {
public:
    // The type is registered on the first call, under its full name and with its base's type,
    // which is where the base id comes from. The static reference makes later calls return the
    // same entry.
    static const ComType& Type() {
        static const ComType& t = ComType::Register<ACom>("Test.ACom", &AEntityCom::Type());
        return t;
    }
    void OnInit(const std::shared_ptr<GameEntity>& e) override {
        AEntityCom::OnInit(e);
        // Taken during OnInit because the answer depends on the moment: true when NewCom made the
        // component, false when AddCom took an existing one.
        mainWasMe = e->MainCom().host.get() == this;
        g_calls.push_back("A.OnInit");
    }
    void OnDestroy() override { g_calls.push_back("A.OnDestroy"); }
    bool mainWasMe = false;
};
class BCom : public AEntityCom {
public:
    static const ComType& Type() {
        static const ComType& t = ComType::Register<BCom>("Test.BCom", &AEntityCom::Type());
        return t;
    }
    void OnInit(const std::shared_ptr<GameEntity>& e) override {
        AEntityCom::OnInit(e);
        g_calls.push_back("B.OnInit");
    }
    void OnDestroy() override {
        // Noted before the throw, so the list shows that the call was reached even when it fails.
        g_calls.push_back("B.OnDestroy");
        if (throwOnDestroy) throw std::runtime_error("B broke");
    }
    bool throwOnDestroy = false;
};
// Its base ends in "Helper": the id walk stops there.
class PlainHelper : public IGameCom {
public:
    // There is no static Type() here, unlike in the other test components. AddCom refuses such an
    // object, and its id list holds one entry containing the C++ name.
    void OnInit(const std::shared_ptr<GameEntity>&) override {}
    void OnDestroy() override {}
};
class TickCom : public AOnFrameCom {
public:
    static const ComType& Type() {
        static const ComType& t = ComType::Register<TickCom>("Test.TickCom", &AOnFrameCom::Type());
        return t;
    }
    // Returning 0 keeps the calls coming: the scheduler test expects at least 2 ticks once three
    // frames have run.
    float OnFrame() override { ++ticks; return 0; }
    void OnDestroy() override {}
    int ticks = 0;
};
class FailingInitCom : public AEntityCom {
public:
    static const ComType& Type() {
        static const ComType& t = ComType::Register<FailingInitCom>("Test.FailingInitCom", &AEntityCom::Type());
        return t;
    }
    // Throws before anything is set up. The entity still keeps the component and later calls its
    // OnDestroy, which g_calls then shows.
    void OnInit(const std::shared_ptr<GameEntity>&) override { throw std::runtime_error("no"); }
    void OnDestroy() override { g_calls.push_back("Failing.OnDestroy"); }
};

class GameEntityTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        // Cleared after the base SetUp, so anything its resets might append is dropped too.
        g_calls.clear();
    }
};
}  // namespace

TEST_F(GameEntityTest, IdsComeInCreationOrderAndARepeatedIdReplacesTheOldEntity) {
    auto a = GameEntity::New();
    auto b = GameEntity::New();
    // An entity made without an id is named from a running index: 0, then 1, which leaves IDIndex
    // at 2. This needs the index to start from zero in each test.
    EXPECT_EQ(a->ID(), "GameEntity_0");
    EXPECT_EQ(b->ID(), "GameEntity_1");
    EXPECT_EQ(GameEntity::IDIndex, 2u);
    auto x1 = GameEntity::New("item_1");
    auto x2 = GameEntity::New("item_2");
    auto y = GameEntity::New("other");
    // Made after item_1 and item_2 on purpose: the prefix list further down then tells creation
    // order from alphabetical order.
    auto old = GameEntity::New("item_0");
    old->NewCom<ACom>();
    // The newcomer wins. The old entity is destroyed with its components, hence A.OnDestroy in the
    // list, and the id leads to the new one from here on.
    auto fresh = GameEntity::New("item_0");
    EXPECT_TRUE(log.Contains("Repeated Entity : item_0"));
    EXPECT_TRUE(old->IsDestroyed());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.OnInit", "A.OnDestroy"}));
    EXPECT_EQ(GameEntity::Get("item_0"), fresh);
    // With the id taken, GetOrNew hands back the existing entity; the call for "made" below takes
    // the other path and creates one.
    EXPECT_EQ(GameEntity::GetOrNew("item_0"), fresh);

    auto ids = [](const std::vector<GameEntityPtr>& v) {
        std::vector<std::string> out;
        for (auto& e : v) out.push_back(e->ID());
        return out;
    };
    EXPECT_EQ(ids(GameEntity::GetWithPrefix("item_")), (std::vector<std::string>{"item_1", "item_2", "item_0"}));
    GameEntity::DestroyWithPrefix("item_");
    // The three items are gone and the rest keep their order.
    EXPECT_EQ(ids(GameEntity::GetAll()), (std::vector<std::string>{"GameEntity_0", "GameEntity_1", "other"}));
    GameEntity::DestroyExcept({"other"});
    EXPECT_EQ(ids(GameEntity::GetAll()), (std::vector<std::string>{"other"}));
    auto made = GameEntity::GetOrNew("made");
    EXPECT_EQ(GameEntity::Get("made"), made);
    GameEntity::DestroyAll();
    EXPECT_EQ(GameEntity::Count(), 0u);
    EXPECT_EQ(GameEntity::Get("other"), nullptr);
}

// Two components sharing a base id: the second is listed, initialised and destroyed
// like the first; the base lookup stays with the first. A second component of the
// very same type is refused.
TEST_F(GameEntityTest, ComponentsSharingABaseAreBothKept) {
    auto e = GameEntity::New("e");
    auto a = e->NewCom<ACom>();
    auto b = e->NewCom<BCom>();
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_TRUE(a->mainWasMe);  // NewCom: main component already while OnInit runs
    EXPECT_EQ(e->AllCom().size(), 2u);
    EXPECT_EQ(e->GetCom<ACom>(), a);
    EXPECT_EQ(e->GetCom<BCom>(), b);
    // Both components carry the AEntityCom id, and the lookup by it stays with a, which came
    // first.
    EXPECT_EQ(e->GetCom(AEntityCom::Type()).host, a);
    EXPECT_EQ(e->NewCom<ACom>(), a);  // present: nothing new
    EXPECT_EQ(e->GetMainCom<ACom>(), a);
    EXPECT_EQ(b->entity, e);
    // Two entries prove that the repeated NewCom<ACom> above ran no second OnInit.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.OnInit", "B.OnInit"}));
    // Sharing a base id is no repetition; the message is kept for a second component of the same
    // type, as with a2 below.
    EXPECT_FALSE(log.Contains("Repeted com key"));

    // NewCom returns the component already present, but AddCom is given a different object and has
    // to refuse it, with a log line and false.
    auto a2 = std::make_shared<ACom>();
    EXPECT_FALSE(e->AddCom(a2));
    EXPECT_TRUE(log.Contains("Repeted com key Test.ACom in GameEntity e"));
    EXPECT_EQ(e->AllCom().size(), 2u);
    EXPECT_FALSE(e->AddCom(std::make_shared<PlainHelper>()));
    EXPECT_TRUE(log.Contains("Add a bad GameCom : "));

    // AddCom: the first component becomes main only after its OnInit.
    auto f = GameEntity::New("f");
    auto fa = std::make_shared<ACom>();
    EXPECT_TRUE(f->AddCom(fa));
    EXPECT_FALSE(fa->mainWasMe);
    EXPECT_EQ(f->MainCom().host, fa);

    // A failing OnInit is logged and the component stays.
    auto bad = e->NewCom<FailingInitCom>();
    ASSERT_TRUE(bad);
    EXPECT_TRUE(log.Contains("Call Test.FailingInitCom.OnInit() error"));
    EXPECT_EQ(e->AllCom().size(), 3u);
    // Lists the components in the order they were added, by class name without the "Test." prefix.
    // The refused ones do not appear.
    EXPECT_EQ(e->ToString(), "Vantor.Kandu.Entity.GameEntity(e,ACom,BCom,FailingInitCom)");
    e->Destroy();
    // Components end in the order they were added, so the last one added gives the last call,
    // although its OnInit had failed.
    EXPECT_EQ(g_calls.back(), "Failing.OnDestroy");
}

// Destroy finishes every step even when a component fails on the way.
TEST_F(GameEntityTest, DestroyEndsEveryComponentTagAndListener) {
    auto e = GameEntity::New("e");
    e->NewCom<ACom>();
    // The failing component sits between two others: ACom ends before it, GameObjectCom after it.
    // The check on go below therefore shows that the loop went on.
    e->NewCom<BCom>()->throwOnDestroy = true;
    e->NewCom<GameObjectCom>();
    // Fetched before Destroy, because the entity has no components to ask afterwards.
    auto go = e->GetCom<GameObjectCom>()->GO();
    e->AddTag("red");
    e->AddTag("big");
    // A repeated tag and an empty one are both ignored, so Tags() holds just "red" and "big".
    e->AddTag("red");
    e->AddTag("");
    // A second holder of "red": that table must survive with one entry, while "big" loses its last
    // holder and disappears.
    auto other = GameEntity::New("o");
    other->AddTag("red");
    int heard = 0;
    e->AddListener("ping", Vantor::Msg::MsgHandler([&](const Vantor::Msg::MsgDataPtr&) { ++heard; }));
    e->Destroy();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.OnInit", "B.OnInit", "A.OnDestroy", "B.OnDestroy"}));
    EXPECT_TRUE(log.Contains("Call Test.BCom.OnDestroy() error"));
    EXPECT_TRUE(go->IsDestroyed());  // the component after the failing one ended too
    EXPECT_TRUE(e->AllCom().empty());
    EXPECT_FALSE(e->MainCom());
    e->SendMsg("ping");
    EXPECT_EQ(heard, 0);
    // The destroyed entity still reports its own tags, though the lookup by tag no longer finds
    // it.
    EXPECT_EQ(e->Tags(), (std::vector<std::string>{"red", "big"}));
    EXPECT_EQ(GameEntity::Get("e"), nullptr);
    auto red = GameEntity::FindWithTag("red");
    ASSERT_TRUE(red);
    ASSERT_EQ(red->size(), 1u);
    EXPECT_EQ((*red)[0].first, "o");
    // A tag nobody holds gives null, not an empty table, so callers have to test the result before
    // walking it.
    EXPECT_FALSE(GameEntity::FindWithTag("big"));
    // Destroyed: refuses components and tags; a second Destroy does nothing.
    EXPECT_FALSE(e->NewCom<ACom>());
    EXPECT_TRUE(log.Contains("Cant create ACom for destoryed entity e"));
    EXPECT_FALSE(e->AddCom(std::make_shared<ACom>()));
    EXPECT_TRUE(log.Contains("Cant add com for destoryed entity : e"));
    e->AddTag("late");
    EXPECT_FALSE(e->HasTag("late"));
    // Emptied so that anything a second Destroy called would stand out.
    g_calls.clear();
    e->Destroy();
    EXPECT_TRUE(g_calls.empty());
    // The last holder drops the tag, and the table goes with it.
    other->RemoveTag("red");
    EXPECT_FALSE(GameEntity::FindWithTag("red"));
    EXPECT_FALSE(other->HasTag(""));
}

// A large tag table keeps the order in which entities took the tag while most of them
// drop it (by RemoveTag and by Destroy), and the survivors can still drop it and take it
// again afterwards.
TEST_F(GameEntityTest, ATagTableKeepsItsOrderAsItShrinks) {
    std::vector<GameEntityPtr> all;
    for (int i = 0; i < 100; ++i) {
        all.push_back(GameEntity::New("m" + std::to_string(i)));
        all.back()->AddTag("mob");
        all.back()->AddTag(i % 2 ? "odd" : "even");
    }
    // 70 of 100 leave "mob": every 10th stays, plus 20 of the others.
    for (int i = 0; i < 100; ++i) {
        if (i % 10 == 0 || i % 10 == 3 || i % 10 == 7) continue;
        // Odd leavers (last digit 1, 5 or 9) are destroyed and lose both tags; even ones lose
        // "mob" alone and stay alive.
        if (i % 2) all[i]->Destroy();
        else all[i]->RemoveTag("mob");
    }
    // Joins the ids in table order, each followed by a space; a missing table gives an empty
    // string.
    auto ids = [](std::string_view tag) {
        std::string s;
        if (auto t = GameEntity::FindWithTag(tag))
            for (auto& [id, e] : *t) s += id + " ";
        return s;
    };
    EXPECT_EQ(ids("mob"), "m0 m3 m7 m10 m13 m17 m20 m23 m27 m30 m33 m37 m40 m43 m47 m50 m53 m57 m60 m63 m67 m70 m73 m77 "
                          "m80 m83 m87 m90 m93 m97 ");
    EXPECT_EQ(GameEntityTag::Count("mob"), 30u);
    // 50 entities took "odd" and 30 of them were destroyed above, leaving 20.
    EXPECT_EQ(GameEntityTag::Count("odd"), 20u);
    // Twelve characters cover "m3 ", "m7 ", "m13 " and the first two of "m17".
    EXPECT_EQ(ids("odd").substr(0, 12), "m3 m7 m13 m1");
    all[3]->RemoveTag("mob");
    // Takes out the last entry of the table, so m3 and then m2 must land directly behind m93.
    all[97]->Destroy();
    all[3]->AddTag("mob");  // to the end
    all[2]->AddTag("mob");
    EXPECT_EQ(ids("mob"), "m0 m7 m10 m13 m17 m20 m23 m27 m30 m33 m37 m40 m43 m47 m50 m53 m57 m60 m63 m67 m70 m73 m77 "
                          "m80 m83 m87 m90 m93 m3 m2 ");
    // Also runs on the 31 destroyed entities and on living ones without the tag, where it must do
    // no harm.
    for (auto& e : all) e->RemoveTag("mob");
    EXPECT_FALSE(GameEntity::FindWithTag("mob"));
    EXPECT_FALSE(GameEntityTag::Has("mob"));
}

// The tag table is a copy: destroying the entities while walking it is safe.
TEST_F(GameEntityTest, DestroyingWhileWalkingATagIsSafe) {
    for (int i = 0; i < 5; ++i) GameEntity::New("t" + std::to_string(i))->AddTag("wave");
    auto table = GameEntity::FindWithTag("wave");
    ASSERT_TRUE(table);
    for (auto& [id, e] : *table) {
        e->Destroy();
        // Destroys an entity the walk has not reached yet. When it gets to t3, the copied entry is
        // still usable and the second Destroy does nothing.
        if (id == "t1") GameEntity::Get("t3")->Destroy();
    }
    EXPECT_FALSE(GameEntity::FindWithTag("wave"));
    EXPECT_EQ(GameEntity::Count(), 0u);
    EXPECT_EQ(GameEntityTag::Count("wave"), 0u);
}

TEST_F(GameEntityTest, EngineObjectComponents) {
    StartCore();
    auto e = GameEntity::New("hero");
    auto h = e->NewCom<HeightCom>();
    ASSERT_TRUE(h);
    // The test never adds this component: creating HeightCom brought it along, since the height
    // object needs a parent.
    auto g = e->GetCom<GameObjectCom>();
    ASSERT_TRUE(g);
    EXPECT_EQ(h->GOCom(), g);
    EXPECT_EQ(g->GO()->name(), "hero");
    EXPECT_EQ(h->GO()->name(), "height_root");
    EXPECT_TRUE(g->IsChild(h->GO()));
    h->Height(2);
    // A height of 2 moves the object by 2 in y and in z alike.
    EXPECT_EQ(h->GO()->transform()->localPosition(), Engine::Vector3(0, 2, 2));
    EXPECT_EQ(h->Height(), 2.0f);
    g->Pos({1, 2, 3});
    EXPECT_EQ(g->ToString(), "GameObjectCom(name=hero,pos=" + Engine::ToString(Engine::Vector3(1, 2, 3)) + ")");
    g->PosXY({5, 6});
    // PosXY leaves z at the 3 set before.
    EXPECT_EQ(g->Pos(), Engine::Vector3(5, 6, 3));
    EXPECT_FALSE(g->RectTransform());

    auto tmpl = Engine::GameObject::Create("tmpl");
    Engine::GameObject::Create("kid")->SetParent(tmpl);
    // Built from a template and a start position. After AddCom it has an object of its own, named
    // after the entity, with the template's children.
    auto copy = std::make_shared<GameObjectCom>(tmpl, Engine::Vector3(7, 8, 9));
    auto c = GameEntity::New("copy");
    ASSERT_TRUE(c->AddCom(copy));
    EXPECT_NE(copy->GO(), tmpl);
    EXPECT_EQ(copy->GO()->name(), "copy");
    EXPECT_TRUE(copy->HasChild("kid"));
    EXPECT_EQ(copy->Pos(), Engine::Vector3(7, 8, 9));
    copy->SetParent(g->GO());
    EXPECT_EQ(copy->GO()->parent(), g->GO());

    e->Destroy();
    // The test's pointers outlive the entity, so the components must answer without their objects:
    // a fixed text here, and 0 for the height.
    EXPECT_EQ(g->ToString(), "<Destroyed>");
    EXPECT_EQ(h->Height(), 0.0f);
}

// A timeline: frames and calls on the left, the messages they give on the right.
TEST_F(GameEntityTest, ProxyTurnsObjectEventsIntoMessages) {
    StartCore();
    auto e = GameEntity::New("p");
    auto g = e->NewCom<GameObjectCom>();
    auto go = g->GO();
    auto proxy = go->AddComponent<GameObjectProxy>();
    // Subscribed before Init, which sends its first messages at once.
    Listen(e, {"GameObjectCom:OnStrt", "GameObjectCom:OnEnable", "GameObjectCom:OnDisable",
               "GameObjectCom:OnDestroy"});
    struct Step {
        std::function<void()> act;
        std::vector<std::string> expect;
    };
    // The steps share one object and build on each other, so their order matters. Before Init the
    // proxy has no entity and stays silent; Init then catches up with OnEnable and OnStrt. The
    // destruction needs a frame to take effect.
    std::vector<Step> steps = {
        {[&] { Frames(1); }, {}},
        {[&] { proxy->Init(e); }, {"GameObjectCom:OnEnable", "GameObjectCom:OnStrt"}},
        {[&] { Frames(1); }, {}},
        {[&] { go->SetActiveFlag(false); }, {"GameObjectCom:OnDisable"}},
        {[&] { go->SetActiveFlag(true); }, {"GameObjectCom:OnEnable"}},
        {[&] { Engine::Object::Destroy(go); Frames(1); }, {"GameObjectCom:OnDisable", "GameObjectCom:OnDestroy"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        messages.clear();
        steps[i].act();
        EXPECT_EQ(messages, steps[i].expect) << "step " << i;
    }
    EXPECT_TRUE(e->IsDestroyed());
    // The proxy lets go of the entity as well.
    EXPECT_FALSE(proxy->entity);
}

TEST_F(GameEntityTest, OnFrameComponentsFollowTheScheduler) {
    StartCore();
    auto e = GameEntity::New("f");
    auto t = e->NewCom<TickCom>();
    ASSERT_TRUE(t);
    // One component answers to both base ids, since AOnFrameCom itself derives from AEntityCom.
    EXPECT_EQ(e->GetCom(AEntityCom::Type()).host, t);
    EXPECT_EQ(e->GetCom(AOnFrameCom::Type()).host, t);
    EXPECT_FALSE(t->Active());
    t->Active(true);
    EXPECT_FALSE(t->Active());  // registered on the scheduler's next pass
    Frames(1);
    EXPECT_TRUE(t->Active());
    Frames(2);
    EXPECT_GE(t->ticks, 2);
    t->Active(false);
    // Switching off is given a pass to settle before the count is read; from then on it must not
    // change.
    Frames(1);
    int seen = t->ticks;
    Frames(2);
    EXPECT_EQ(t->ticks, seen);
    EXPECT_FALSE(t->Active());
}

// A host component's ids as the script-object helpers give them: its type's full name,
// then its bases ending in "Com"; a type never declared has its C++ name alone.
TEST_F(GameEntityTest, HostComponentIdsFollowTheDeclaredTypes) {
    using Vantor::Kandu::Utils::ComUtils;
    using L = std::vector<std::string>;
    // Registers the types here, so the test also works when run alone.
    TickCom::Type();
    ACom::Type();
    EXPECT_EQ(*ComUtils::GetComIds(TickCom()),
              (L{"Test.TickCom", "Vantor.Kandu.Entity.Com.AOnFrameCom", "Vantor.Kandu.Entity.Com.AEntityCom"}));
    EXPECT_EQ(*ComUtils::GetComIds(ACom()), (L{"Test.ACom", "Vantor.Kandu.Entity.Com.AEntityCom"}));
    const L plain = *ComUtils::GetComIds(PlainHelper());
    ASSERT_EQ(plain.size(), 1u);
    // Searched for as a part, because the spelling of a C++ type name depends on the compiler.
    EXPECT_NE(plain[0].find("PlainHelper"), std::string::npos) << plain[0];
}
