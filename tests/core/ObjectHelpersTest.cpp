// Engine-object helpers and the development aids that build on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "core/DevHelper.h"
#include "core/KanduExtension.h"
#include "core/KanduUtils.h"
#include "core/MaterialManager.h"
#include "core/TouchEventCom.h"
#include "core/VantorLiteExtension.h"
#include "core/WeakRefBus.h"
#include "engine/Camera.h"
#include "support/EngineFixture.h"

using namespace Vantor::Kandu;
using Engine::GameObject;
using Engine::IsAlive;
using Engine::Vector2;
using Engine::Vector3;
using Utils::KanduUtils;

namespace {

// Builds a small scene for each test. The chain a, b, c gives parent, child and grandchild cases,
// and "other" is the object that is unrelated to it.
class ObjectHelpersTest : public VantorTest::EngineFixture {
protected:
    // a → b → c, plus a root "other".
    void SetUp() override {
        EngineFixture::SetUp();
        a = GameObject::Create("a");
        b = KanduExtension::GetOrNewChild(a, "b");
        c = KanduExtension::GetOrNewChild(b, "c");
        other = GameObject::Create("other");
    }
    std::shared_ptr<GameObject> a, b, c, other;
};

// World coordinates pass through the parents' scale and offset and back, so they are compared with
// a tolerance; local ones are stored as given and can be compared exactly.
void ExpectNear(Vector3 x, Vector3 y) {
    EXPECT_NEAR(x.x, y.x, 1e-4f);
    EXPECT_NEAR(x.y, y.y, 1e-4f);
    EXPECT_NEAR(x.z, y.z, 1e-4f);
}

// A component type without behaviour, used to tell found, added and absent components apart.
struct Mark : Engine::Behaviour {};

}  // namespace

TEST_F(ObjectHelpersTest, FullNamesJoinWithDots) {
    EXPECT_EQ(KanduUtils::GetFullName(c->transform()), "a.b.c");
    EXPECT_EQ(KanduExtension::FullName(c), "a.b.c");
    EXPECT_EQ(KanduExtension::FullName(other), "other");
    // The two helpers treat null differently: the KanduUtils one returns an empty text, while the
    // KanduExtension one throws.
    EXPECT_EQ(KanduUtils::GetFullName(nullptr), "");
    EXPECT_THROW(KanduExtension::FullName(nullptr), Vantor::Sys::NullReferenceException);
    EXPECT_THROW(KanduExtension::HasComponent<Mark>(nullptr), Vantor::Sys::NullReferenceException);
}

TEST_F(ObjectHelpersTest, SettingSomeCoordinatesKeepsTheOthers) {
    // The offset and the scale of 2 make local and world coordinates differ, so a setter that
    // mixed up the two spaces would be caught.
    a->transform()->setPosition({0, 0, 5});
    a->transform()->setLocalScale({2, 2, 2});
    KanduExtension::LocalPos(b, {3, 4, 7});
    KanduExtension::LocalPosXY(b, {1, 2});
    EXPECT_EQ(KanduExtension::LocalPos(b), Vector3(1, 2, 7));
    KanduExtension::LocalPosX(b, 9);
    KanduExtension::LocalPosZ(b, -1);
    EXPECT_EQ(KanduExtension::LocalPos(b), Vector3(9, 2, -1));
    EXPECT_EQ(KanduExtension::LocalPosY(b), 2.0f);

    // With a at z 5 and scale 2, b at local (9, 2, -1) stands at world (18, 4, 3). World (10, 20,
    // 30) therefore becomes local (-4, 8, 13.5) for c, and changing one world axis has to convert
    // back and forth without moving the others.
    KanduExtension::Pos(c, {10, 20, 30});
    KanduExtension::PosX(c, 11);
    ExpectNear(KanduExtension::Pos(c), {11, 20, 30});
    KanduExtension::PosY(c, 21);
    KanduExtension::PosZ(c, 31);
    ExpectNear(KanduExtension::Pos(c), {11, 21, 31});
    KanduExtension::PosXY(c, {1, 2});
    ExpectNear(KanduExtension::Pos(c), {1, 2, 31});
    EXPECT_NEAR(KanduExtension::PosZ(c), 31, 1e-4f);
    // Given a vector, PosX sets the whole position and not x alone: y and z change to 5 and 6 too.
    KanduExtension::PosX(c, Vector3(4, 5, 6));
    ExpectNear(KanduExtension::Pos(c), {4, 5, 6});
    EXPECT_NEAR(KanduExtension::PosXY(c).y, 5, 1e-4f);
    // Reading and writing both throw on a null object; the coordinate helpers do not skip it
    // silently.
    EXPECT_THROW(KanduExtension::PosX(nullptr), Vantor::Sys::NullReferenceException);
    EXPECT_THROW(KanduExtension::LocalPosXY(nullptr, {1, 1}), Vantor::Sys::NullReferenceException);
}

TEST_F(ObjectHelpersTest, ChildrenFoundCreatedAndAdded) {
    EXPECT_EQ(KanduExtension::Find(a, "b/c"), c);
    EXPECT_EQ(KanduExtension::GetChild(a, "b"), b);
    EXPECT_TRUE(KanduExtension::HasChild(a, "b/c"));
    // Names are paths from the given object, not a deep search: c lies below b, so "b/c" finds it
    // and plain "c" does not.
    EXPECT_FALSE(KanduExtension::HasChild(a, "c"));
    EXPECT_EQ(KanduExtension::Find(nullptr, "b"), nullptr);

    // A new child sits at the parent's origin with scale 1, whatever the parent's placement.
    a->transform()->setPosition({5, 5, 5});
    a->transform()->setLocalScale({3, 3, 3});
    auto d = KanduExtension::GetOrNewChild(a, "d");
    EXPECT_EQ(d->parent(), a);
    EXPECT_EQ(d->transform()->localPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(d->transform()->localScale(), Vector3(1, 1, 1));
    // Asking again returns the existing child, so repeated calls do not pile up objects of the
    // same name.
    EXPECT_EQ(KanduExtension::GetOrNewChild(a, "d"), d);
    EXPECT_EQ(KanduExtension::GetOrNewChild(nullptr, "d"), nullptr);
    Engine::Object::Destroy(other);
    EXPECT_EQ(KanduExtension::GetOrNewChild(other, "d"), nullptr);  // destroyed counts as none

    auto e = GameObject::Create("e");
    e->transform()->setPosition({1, 1, 1});
    // Index 0 puts e ahead of b and d. Unlike a newly created child, an added one keeps its world
    // position, although a stands at 5 with scale 3.
    KanduExtension::AddChild(a, e, 0);
    EXPECT_EQ(a->children().front(), e);
    ExpectNear(e->transform()->position(), {1, 1, 1});
    KanduExtension::AddChild(a, nullptr);
    // Null on either side is ignored, and a null parent does not detach e from the parent it has.
    KanduExtension::AddChild(nullptr, e);
    EXPECT_EQ(e->parent(), a);
}

TEST_F(ObjectHelpersTest, IsChildWalksUpTheParents) {
    struct Case {
        std::shared_ptr<GameObject> go, other;
        bool expected;
    };
    // The first object is the supposed ancestor and the second the one below it. Any depth counts,
    // but an object is not its own child, and null on either side gives false.
    const Case cases[] = {{a, c, true}, {a, b, true}, {b, c, true}, {c, a, false},
                          {a, a, false}, {a, other, false}, {other, c, false}, {nullptr, c, false}, {a, nullptr, false}};
    for (auto& k : cases)
        EXPECT_EQ(KanduExtension::IsChild(k.go, k.other), k.expected)
            << (k.go ? k.go->name() : "none") << " / " << (k.other ? k.other->name() : "none");
}

TEST_F(ObjectHelpersTest, RemoveChildDetachesAndDestroysOnlyWhatIsBelow) {
    KanduExtension::RemoveChild(b, other);  // elsewhere in the scene: nothing
    EXPECT_TRUE(IsAlive(other));
    // a is above b, not below it, so the call must not destroy it.
    KanduExtension::RemoveChild(b, a);
    EXPECT_TRUE(IsAlive(a));
    KanduExtension::RemoveChild(a, "nope");
    // Given a path, RemoveChild reaches a grandchild and leaves the object in between alone; an
    // unknown name is ignored.
    KanduExtension::RemoveChild(a, "b/c");
    EXPECT_FALSE(IsAlive(c));
    EXPECT_TRUE(IsAlive(b));

    // Inside a frame the object leaves its parent at once and is destroyed at frame end.
    struct Remover : Engine::Behaviour {
        std::shared_ptr<GameObject> parent, child;
        bool detachedAndAlive = false;
        void Update() override {
            KanduExtension::RemoveChild(parent, child);
            // Read inside Update, straight after the call, since by the time Frames returns the
            // child has been destroyed and the state in between can no longer be seen.
            detachedAndAlive = child->parent() == nullptr && IsAlive(child);
        }
    };
    auto r = other->AddComponent<Remover>();
    r->parent = a;
    r->child = b;
    // One frame covers both halves: Update detaches b, and the end of the frame destroys it.
    Frames(1);
    EXPECT_TRUE(r->detachedAndAlive);
    EXPECT_FALSE(IsAlive(b));
    EXPECT_TRUE(a->children().empty());
}

TEST_F(ObjectHelpersTest, RemoveChildWithPrefixCollectsThenDestroys) {
    // Runs the same tree outside a frame and from within Update, because destruction is deferred
    // to the end of the frame only in the second case. The set of survivors has to be the same.
    for (bool inFrame : {false, true}) {
        // Removes the objects and the driver of the previous round, so that the second round
        // starts with an empty scene.
        Engine::Player::Reset();
        auto root = GameObject::Create("btn_root");  // its own name matches too
        auto m1 = KanduExtension::GetOrNewChild(root, "btn_a");
        // Destroying btn_a takes this one along, so the removal has to cope with a match that is
        // already going away through its parent.
        auto m2 = KanduExtension::GetOrNewChild(m1, "btn_b");  // a match below a match
        auto x = KanduExtension::GetOrNewChild(root, "x");
        auto m3 = KanduExtension::GetOrNewChild(x, "btn_c");
        auto off = KanduExtension::GetOrNewChild(root, "btn_off");
        // An inactive match is left alone. The same goes for btn_d below, which is active itself
        // but sits under the inactive y.
        off->SetActiveFlag(false);
        auto y = KanduExtension::GetOrNewChild(root, "y");
        auto hidden = KanduExtension::GetOrNewChild(y, "btn_d");
        y->SetActiveFlag(false);
        if (inFrame) {
            struct Remove : Engine::Behaviour {
                std::shared_ptr<GameObject> root;
                void Update() override { KanduExtension::RemoveChildWithPrefix(root, "btn"); }
            };
            GameObject::Create("driver")->AddComponent<Remove>()->root = root;
            Frames(1);
        } else {
            KanduExtension::RemoveChildWithPrefix(root, "btn");
        }
        for (auto& gone : {m1, m2, m3}) EXPECT_FALSE(IsAlive(gone)) << gone->name() << " in frame " << inFrame;
        // The root survives although its own name starts with the prefix, because only objects
        // below it are candidates. x survives as well: not matching, it is merely walked through
        // to reach btn_c.
        for (auto& kept : {root, x, off, y, hidden}) EXPECT_TRUE(IsAlive(kept)) << kept->name() << " in frame " << inFrame;
    }
    KanduExtension::RemoveChildWithPrefix(nullptr, "btn");
}

TEST_F(ObjectHelpersTest, ComponentsGotOrAdded) {
    auto cam = KanduExtension::GetOrNewComponent<Engine::Camera>(a);
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(KanduExtension::Com<Engine::Camera>(a), cam);
    // The lookup by runtime type finds the same camera as the template form, so mixing the two
    // does not add a second component.
    EXPECT_EQ(KanduExtension::GetOrNewComponent(a, Engine::ComponentType::Of<Engine::Camera>()), cam);
    auto mark = KanduExtension::GetOrNewComponent(b, Engine::ComponentType::Of<Mark>());
    // The runtime-type form returns the base component pointer, so the cast checks that a Mark was
    // really created.
    EXPECT_NE(std::dynamic_pointer_cast<Mark>(mark), nullptr);
    EXPECT_TRUE(KanduExtension::HasComponent<Mark>(b));
    EXPECT_FALSE(KanduExtension::HasComponent<Mark>(a));
    EXPECT_EQ(KanduExtension::GetOrNewComponent<Mark>(nullptr), nullptr);
    EXPECT_EQ(KanduUtils::GetOrNewComponent<Mark>(a)->gameObject(), a);
    EXPECT_TRUE(KanduUtils::HasComponent<Mark>(a));
    EXPECT_FALSE(KanduUtils::HasComponent<Mark>(nullptr));
    EXPECT_EQ(KanduUtils::GetOrNewComponent<Mark>("c")->gameObject(), c);
    // The path leads to the object found by name just above, so the Mark added there is returned
    // again.
    EXPECT_EQ(KanduUtils::GetOrNewComponent<Mark>(a->transform(), "b/c"), c->GetComponent<Mark>());
}

TEST_F(ObjectHelpersTest, LookupsLogWhatTheyCannotFind) {
    EXPECT_EQ(KanduUtils::FindGameObject("c"), c);
    EXPECT_EQ(KanduUtils::FindGameObject(a->transform(), "b/c"), c);
    // The trailing false turns off the log entry but not the null result; it suits callers for
    // whom absence is normal. The log is checked before the loud lookups start.
    EXPECT_EQ(KanduUtils::FindGameObject("nope", false), nullptr);
    EXPECT_EQ(KanduUtils::FindGameObject(a->transform(), "nope", false), nullptr);
    EXPECT_TRUE(log.Errors().empty());

    EXPECT_EQ(KanduUtils::FindGameObject("nope"), nullptr);
    EXPECT_EQ(KanduUtils::FindGameObject(a->transform(), "x/y"), nullptr);
    // The typed empty pointer selects the GameObject overload, whose message differs from that for
    // an object lacking the component.
    EXPECT_EQ(KanduUtils::GetComponent<Engine::Camera>(std::shared_ptr<GameObject>()), nullptr);
    EXPECT_EQ(KanduUtils::GetComponent<Engine::Camera>(a), nullptr);
    EXPECT_EQ(KanduUtils::GetComponent<Engine::Camera>(a, false), nullptr);
    EXPECT_EQ(KanduUtils::GetComponent<Engine::Camera>("nope"), nullptr);
    // Five entries for six calls: the one with false stays silent. The last lookup fails at
    // finding the object and logs that alone, without a second entry about the component.
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{
                                "Cannot find GameObject : nope",
                                "Cannot find GameObject : x/y at a",
                                "Get component Engine.Camera error, GameObject is null",
                                "Get component Engine.Camera error at a (Engine.GameObject)",
                                "Cannot find GameObject : nope",
                            }));
    auto cam = a->AddComponent<Engine::Camera>();
    // A successful lookup by name returns the camera just added, and the one on b, which has none,
    // is quiet because of the false.
    EXPECT_EQ(KanduUtils::GetComponent<Engine::Camera>("a"), cam);
    EXPECT_EQ(KanduUtils::GetComponent<Engine::Camera>(a->transform(), "b", false), nullptr);
}

TEST_F(ObjectHelpersTest, NoPositionMarkers) {
    // The marker is the lowest finite float and not NaN, so it equals itself and a position can be
    // compared with it using ==.
    constexpr float low = -3.4028235e38f;
    EXPECT_EQ(low, std::numeric_limits<float>::lowest());
    EXPECT_EQ(KanduUtils::NullVector2, Vector2(low, low));
    EXPECT_EQ(KanduUtils::NullVector3, Vector3(low, low, low));
}

TEST_F(ObjectHelpersTest, MessageVectorsByKind) {
    // The first argument is the message name, which reappears in the error texts; after it come
    // pairs of property name and value.
    Vantor::Msg::MsgData msg("Move", "to", Vector3(1, 2, 3), "at", Vector2(4, 5), "n", int32_t(7));
    msg.SetData("none", nullptr);
    EXPECT_EQ(VantorLiteExtension::GetVector3(msg, "to"), Vector3(1, 2, 3));
    EXPECT_EQ(VantorLiteExtension::GetVector2(msg, "at"), Vector2(4, 5));
    // No value, stored or null: zero, silently.
    EXPECT_EQ(VantorLiteExtension::GetVector3(msg, "gone"), Vector3());
    EXPECT_EQ(VantorLiteExtension::GetVector2(msg, "none"), Vector2());
    EXPECT_TRUE(log.Errors().empty());

    // A value of another kind gives the zero vector as well, but with an error naming the
    // property, the message and the actual type. Even the two vector kinds are not converted into
    // each other.
    struct Case {
        const char* prop;
        bool three;
        const char* error;
    } cases[] = {
        {"at", true, "Property \"at\" in Move messgae not a Vector3, real type : Vector2"},
        {"to", false, "Property \"to\" in Move messgae not a Vector2, real type : Vector3"},
        {"n", true, "Property \"n\" in Move messgae not a Vector3, real type : Int32"},
    };
    for (auto& c : cases) {
        // Cleared for each case so that the comparison proves exactly one error per failed read.
        log.Clear();
        if (c.three) EXPECT_EQ(VantorLiteExtension::GetVector3(msg, c.prop), Vector3());
        else EXPECT_EQ(VantorLiteExtension::GetVector2(msg, c.prop), Vector2());
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.error});
    }
}

TEST_F(ObjectHelpersTest, MissingScriptsAreReportedOncePerSlot) {
    c->AddMissingScript();
    c->AddMissingScript();
    other->AddMissingScript();
    other->SetActiveFlag(false);  // only active objects are checked
    Tools::DevHelper::CheckMissComponents();
    // c carries two missing scripts and is therefore listed twice, each time with its full dotted
    // path. These reports are collected in engineErrors, not in log.
    EXPECT_EQ(engineErrors, (std::vector<std::string>{"Miss Componments in [a.b.c]", "Miss Componments in [a.b.c]"}));
    engineErrors.clear();
    // Checking a given transform reports it even though the object is inactive; the active-only
    // restriction belongs to the scan of the whole scene.
    Tools::DevHelper::checkMissComponents(other->transform());
    Tools::DevHelper::checkMissComponents(nullptr);
    EXPECT_EQ(engineErrors, (std::vector<std::string>{"Miss Componments in [other]"}));
}

TEST_F(ObjectHelpersTest, MaterialCacheKeysByTheIdentityPair) {
    Tools::MaterialManager mm;
    auto t1 = GameObject::Create("t1");
    auto t2 = GameObject::Create("t2");
    auto s1 = Engine::Shader::Find("s1");
    auto s2 = Engine::Shader::Find("s2");
    // The three materials cover a change of shader alone and of texture alone, so a key built from
    // just one half would return a wrong material.
    auto m11 = mm.GetOrNew(t1, s1);
    auto m12 = mm.GetOrNew(t1, s2);
    auto m21 = mm.GetOrNew(t2, s1);
    EXPECT_NE(m11, m12);
    EXPECT_NE(m11, m21);
    EXPECT_EQ(mm.GetOrNew(t1, s1), m11);
    EXPECT_EQ(m12->shader(), s2);
    EXPECT_EQ(m12->mainTexture(), t1);
    // A missing texture is a valid half of the key and yields a material without one. A missing
    // shader, tested at the end, gives null and one logged error.
    EXPECT_EQ(mm.GetOrNew(nullptr, s1)->mainTexture(), nullptr);

    // The cache still has an entry for this pair, but its material is destroyed, so GetOrNew must
    // check that it is alive before handing it out.
    Engine::Object::Destroy(m11);
    auto fresh = mm.GetOrNew(t1, s1);
    EXPECT_NE(fresh, m11);
    EXPECT_TRUE(IsAlive(fresh));
    mm.Clear();
    EXPECT_EQ(mm.Count(), 0u);
    EXPECT_TRUE(IsAlive(fresh));  // clearing destroys nothing
    // After Clear the pair is unknown again, so a second material is made although the earlier one
    // is still alive.
    EXPECT_NE(mm.GetOrNew(t1, s1), fresh);

    EXPECT_EQ(mm.GetOrNew(t1, nullptr), nullptr);
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(ObjectHelpersTest, WeakRefBusCountsByNameAndForgetsCollectedObjects) {
    using Tools::WeakRefBus;
    // The bus is static and outlives the test, so it is cleared here and again at the end.
    WeakRefBus::Clear();
    EXPECT_EQ(WeakRefBus::Dump(), "");
    auto a1 = std::make_shared<int>(1), a2 = std::make_shared<int>(2), a3 = std::make_shared<int>(3);
    auto b1 = std::make_shared<std::string>("b");
    WeakRefBus::Add(a1, "A");
    WeakRefBus::Add(b1, "B");
    WeakRefBus::Add(a2, "A");
    WeakRefBus::Add(a3, "A");
    // A null object is ignored: the dump below counts three under "A", not four.
    WeakRefBus::Add(std::shared_ptr<int>(), "A");
    EXPECT_EQ(WeakRefBus::Dump(), "A : 3\nB : 1");
    a2.reset();
    EXPECT_EQ(WeakRefBus::Dump(), "A : 3\nB : 1");  // counted once more, then dropped
    // Dump counts an entry first and removes it afterwards if its object has gone, so a released
    // object disappears from the figures one dump late.
    EXPECT_EQ(WeakRefBus::Dump(), "A : 2\nB : 1");
    WeakRefBus::Remove(b1);
    EXPECT_EQ(WeakRefBus::Dump(), "A : 2");
    EXPECT_EQ(WeakRefBus::objs().at(WeakRefBus::HashCodeOf(*a1)).GetObject(), a1);

    // Objects with their own hash code: equal codes share one entry, the later wins.
    struct Same {
        int32_t GetHashCode() const { return 42; }
    };
    auto s1 = std::make_shared<Same>(), s2 = std::make_shared<Same>();
    WeakRefBus::Add(s1, "S1");
    WeakRefBus::Add(s2, "S2");
    // s1 is still alive but no longer listed, because s2 took over its entry under code 42.
    EXPECT_EQ(WeakRefBus::Dump(), "A : 2\nS2 : 1");
    EXPECT_EQ(WeakRefBus::objs().at(42).GetObject(), s2);
    // Engine objects are keyed by their instance id.
    EXPECT_EQ(WeakRefBus::HashCodeOf(*a), a->GetInstanceID());
    WeakRefBus::Clear();
}

TEST_F(ObjectHelpersTest, TouchEventComHoldsFourEmptySlots) {
    auto t = a->AddComponent<Core::TouchEventCom>();
    EXPECT_EQ(Core::TouchEventCom::SoltSize, 4);
    ASSERT_EQ(t->solts.size(), 4u);
    for (auto& s : t->solts) {
        // An unused slot is told by active being false; id 0 and position (0, 0) are just initial
        // values that a real touch could also have.
        EXPECT_FALSE(s.active);
        EXPECT_EQ(s.id, 0);
        EXPECT_EQ(s.pos, Vector2(0, 0));
    }
    // Without any touch input the frames must not activate a slot.
    Frames(2);
    EXPECT_FALSE(t->solts[0].active);
}
