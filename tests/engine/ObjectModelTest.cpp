// Game objects, transforms, lookups, identity, destroy, components and layers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/Debug.h"
#include "PlayerFixture.h"
#include "engine/Player.h"
#include "engine/Transform.h"

using namespace Engine;

namespace {

// `errors` comes from PlayerFixture; refused operations are checked by counting its lines.
class ObjectModelTest : public PlayerFixture {
protected:
    // Passing false keeps the child's local values, so it sits at the parent's origin until the
    // test moves it.
    static std::shared_ptr<GameObject> Child(const std::shared_ptr<GameObject>& parent, const std::string& name) {
        auto go = GameObject::Create(name);
        go->SetParent(parent, false);
        return go;
    }
    std::vector<std::string> log;  // what Probe components saw
};

// Compares each axis within a tolerance, since chained rotations and scales leave small float
// errors.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

struct Probe : Behaviour {
    // Not owned; points at the fixture's `log`. It is null until a test sets it, so callbacks
    // during AddComponent go unrecorded.
    std::vector<std::string>* log = nullptr;
    void OnEnable() override { if (log) log->push_back("enable"); }
    void OnDisable() override { if (log) log->push_back("disable"); }
};
// A component without the Behaviour base, used as the type that is first absent and then added
// through its handle.
struct Other : Component {};

}  // namespace

TEST_F(ObjectModelTest, WorldPlacementFollowsParentsAndCacheInvalidates) {
    auto a = GameObject::Create("a");
    auto b = Child(a, "b");
    auto c = Child(b, "c");
    a->transform()->setLocalPosition({10, 0, 0});
    a->transform()->setLocalAngles({0, 0, 90});
    a->transform()->setLocalScale({2, 2, 2});
    b->transform()->setLocalPosition({1, 0, 0});
    c->transform()->setLocalPosition({0, 1, 5});
    // b sits 2 units along a's rotated x axis (the world y axis); c one more along b's y (world -x).
    ExpectNear(b->transform()->position(), {10, 2, 0});
    // c's local (0, 1, 5) is doubled by a's scale and its y turned to -x, so b's (10, 2, 0) shifts
    // by (-2, 0, 10).
    ExpectNear(c->transform()->position(), {8, 2, 10});
    ExpectNear(c->transform()->lossyScale(), {2, 2, 2});
    ExpectNear(c->transform()->eulerAngles(), {0, 0, 90});

    // Moving a parent after a read moves the cached children with it.
    a->transform()->setPosition({0, 0, 0});
    ExpectNear(c->transform()->position(), {-2, 2, 10});
    b->transform()->setLocalScale({1, 3, 1});
    // b's y scale of 3 stretches c's offset of 1, and a's scale doubles it: 6 units along world
    // -x.
    ExpectNear(c->transform()->position(), {-6, 2, 10});

    // World setters write the local values that give that world placement.
    c->transform()->setPosition({1, 1, 1});
    ExpectNear(c->transform()->position(), {1, 1, 1});
    ExpectNear(c->transform()->InverseTransformPoint({1, 1, 1}), {0, 0, 0});
    c->transform()->setEulerAngles({0, 0, 0});
    // The parents turn by 90 degrees, so a world angle of 0 needs a local -90, which is reported
    // as 270.
    ExpectNear(c->transform()->localAngles(), {0, 0, 270}, 1e-3f);
}

TEST_F(ObjectModelTest, EulerAnglesRoundTrip) {
    const Vector3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {10, 20, 30}, {350, 200, 100}, {89, 10, 0}};
    // Different angle triples can describe the same rotation, so the test compares what both
    // quaternions do to a vector and not the angles themselves.
    for (Vector3 e : cases) {
        Quaternion q = Quaternion::Euler(e);
        Quaternion back = Quaternion::Euler(q.eulerAngles());
        Vector3 v(0.3f, -0.7f, 0.2f);
        ExpectNear(q * v, back * v, 1e-3f);
    }
    // Rotation order: z first, then x, then y.
    Quaternion q = Quaternion::Euler(90, 90, 0);
    // The x turn takes (0, 0, 1) to (0, -1, 0), and the y turn then leaves it there. In the
    // opposite order the result would be (1, 0, 0).
    ExpectNear(q * Vector3(0, 0, 1), {0, -1, 0});
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3(0, 0, 1), {1, 0, 0});
}

TEST_F(ObjectModelTest, ReparentingKeepsWorldPlacementUnlessTold) {
    auto p = GameObject::Create("p");
    p->transform()->setPosition({5, 5, 5});
    p->transform()->setEulerAngles({0, 90, 0});
    p->transform()->setLocalScale({2, 2, 2});
    auto c = GameObject::Create("c");
    c->transform()->setPosition({1, 2, 3});
    // By default the local values are rewritten to cancel the parent's move, turn and scale, so
    // the world placement stays.
    c->SetParent(p);
    ExpectNear(c->transform()->position(), {1, 2, 3});
    ExpectNear(c->transform()->lossyScale(), {1, 1, 1});
    ExpectNear(c->transform()->rotation() * Vector3(1, 0, 0), {1, 0, 0});
    // A parented object leaves the list of roots, and it returns there when unparented.
    EXPECT_EQ(Player::RootObjects().size(), 1u);

    c->SetParent(nullptr);
    ExpectNear(c->transform()->position(), {1, 2, 3});
    EXPECT_EQ(Player::RootObjects().size(), 2u);

    // With false the local values stay as they are, so the object jumps in the world to where the
    // parent's transform puts (1, 2, 3).
    c->transform()->SetParent(p->transform(), false);
    ExpectNear(c->transform()->localPosition(), {1, 2, 3});
    ExpectNear(c->transform()->position(), p->transform()->TransformPoint({1, 2, 3}));

    // No cycles: the parent cannot go under its own child.
    p->SetParent(c);
    // The refused call changes nothing: p stays a root, and one error is logged.
    EXPECT_EQ(p->parent(), nullptr);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ObjectModelTest, PathLookupTakesTheFirstChildOfEachName) {
    auto root = GameObject::Create("root");
    auto a = Child(root, "a");
    auto b = Child(a, "b");
    auto c1 = Child(b, "c");
    auto c2 = Child(b, "c");
    c1->SetActiveFlag(false);  // inactive children are found by path lookups
    auto tf = root->transform();
    EXPECT_EQ(tf->Find("a/b/c"), c1->transform());
    EXPECT_EQ(tf->Find("a"), a->transform());
    // Empty segments match nothing, whether at the start, middle or end. The search begins at the
    // children, so the transform's own name "root" is not found either.
    for (const char* path : {"", "a/", "/a", "a//b", "x", "a/x/c", "root", "a/b/c/d"})
        EXPECT_EQ(tf->Find(path), nullptr) << path;

    // Child order decides between equal names; renames are seen at once.
    c2->transform()->SetAsFirstSibling();
    EXPECT_EQ(tf->Find("a/b/c"), c2->transform());
    c2->setName("d");
    EXPECT_EQ(tf->Find("a/b/c"), c1->transform());
    EXPECT_EQ(tf->Find("a/b/d"), c2->transform());
}

TEST_F(ObjectModelTest, LookupAmongManySiblingsStaysCorrectThroughChanges) {
    auto root = GameObject::Create("root");
    std::vector<std::shared_ptr<GameObject>> kids;
    // Each name occurs twice, 25 places apart: "n3" belongs to kids[3] and kids[28]. Whatever a
    // lookup remembers has to follow the destroy, rename, reorder and reparent below.
    for (int i = 0; i < 50; ++i) kids.push_back(Child(root, "n" + std::to_string(i % 25)));
    auto tf = root->transform();
    EXPECT_EQ(root->FindChild("n3"), kids[3]);
    EXPECT_EQ(root->FindChild("n24"), kids[24]);
    EXPECT_EQ(root->FindChild("none"), nullptr);
    // Outside a frame Destroy takes effect at once, so the next lookup must already skip the
    // object.
    Object::Destroy(kids[3]);  // the second "n3" takes over
    EXPECT_EQ(root->FindChild("n3"), kids[28]);
    auto late = Child(root, "late");
    EXPECT_EQ(tf->Find("late"), late->transform());
    kids[40]->setName("late");  // an earlier sibling now has that name
    EXPECT_EQ(root->FindChild("late"), kids[40]);
    late->transform()->SetSiblingIndex(0);
    // Index 0 puts `late` ahead of kids[40], so it wins the shared name again.
    EXPECT_EQ(root->FindChild("late"), late);
    kids[10]->SetParent(nullptr);
    // kids[10] is now a root and no longer a child here, which leaves the second "n10", kids[35].
    EXPECT_EQ(root->FindChild("n10"), kids[35]);
}

TEST_F(ObjectModelTest, GlobalLookupSeesActiveObjectsOnly) {
    auto a = GameObject::Create("a");
    auto b = Child(a, "b");
    auto c = Child(b, "c");
    auto x = GameObject::Create("x");
    auto b2 = Child(x, "b");
    auto c2 = Child(b2, "c");
    EXPECT_EQ(GameObject::Find("c"), c);
    // A path without a leading slash may start at any depth; b is not a root.
    EXPECT_EQ(GameObject::Find("b/c"), c);
    EXPECT_EQ(GameObject::Find("x/b/c"), c2);
    EXPECT_EQ(GameObject::Find("/b/c"), nullptr);  // "/" asks for a root
    EXPECT_EQ(GameObject::Find("/a/b"), b);
    b->SetActiveFlag(false);
    // Deactivating b hides c as well, though c's own flag is still set, so the search moves on to
    // the branch under x.
    EXPECT_EQ(GameObject::Find("c"), c2);
    EXPECT_EQ(GameObject::Find("b/c"), c2);
    EXPECT_EQ(GameObject::Find(""), nullptr);
    EXPECT_EQ(GameObject::Find("a/"), nullptr);
}

TEST_F(ObjectModelTest, IdentityIsStableAndDestroyIsDeferredInFrames) {
    std::set<int32_t> ids;
    std::vector<std::shared_ptr<GameObject>> objs;
    for (int i = 0; i < 100; ++i) {
        objs.push_back(GameObject::Create());
        ids.insert(objs.back()->GetInstanceID());
        ids.insert(objs.back()->transform()->GetInstanceID());
    }
    // 100 objects and their 100 transforms share one id space without a repeat.
    EXPECT_EQ(ids.size(), 200u);
    EXPECT_EQ(objs[0]->GetHashCode(), objs[0]->GetInstanceID());

    // Destroys its target during Update and notes at once whether it still counts as alive, which
    // can only be seen from inside a frame.
    struct Killer : Behaviour {
        std::shared_ptr<GameObject> target;
        bool aliveAfterDestroy = false;
        void Update() override {
            Object::Destroy(target);
            aliveAfterDestroy = IsAlive(target);
        }
    };
    auto victim = GameObject::Create("victim");
    auto child = Child(victim, "child");
    auto k = GameObject::Create("k")->AddComponent<Killer>();
    k->target = victim;
    Player::Tick(0.1);
    EXPECT_TRUE(k->aliveAfterDestroy);  // still there until the frame ends
    EXPECT_FALSE(IsAlive(victim));
    // Children go with their parent. The test's shared pointers keep the memory, so IsAlive tells
    // of the destroyed state and not of a freed object.
    EXPECT_FALSE(IsAlive(child));
    EXPECT_EQ(victim->name(), "victim");  // readable after destroy
    EXPECT_EQ(GameObject::Find("victim"), nullptr);

    // A transform goes only with its object.
    auto keep = GameObject::Create("keep");
    Object::Destroy(keep->transform());
    // The direct request is refused with an error, because an object cannot be without its
    // transform.
    EXPECT_TRUE(IsAlive(keep->transform()));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ObjectModelTest, ComponentsByTypeAndEnabledFlags) {
    auto go = GameObject::Create("go");
    auto p = go->AddComponent<Probe>();
    p->log = &log;
    p->setEnabled(false);
    p->setEnabled(true);
    EXPECT_EQ(log, (std::vector<std::string>{"disable", "enable"}));

    // A lookup by base type finds the derived component.
    EXPECT_EQ(go->GetComponent<Behaviour>(), p);
    EXPECT_EQ(go->GetComponent(ComponentType::Of<Probe>()), p);
    EXPECT_EQ(go->GetComponent(ComponentType::Of<Other>()), nullptr);
    auto o = go->AddComponent(ComponentType::Of<Other>());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(go->GetComponent<Other>(), o);
    EXPECT_EQ(go->AddComponent(ComponentType::Of<Behaviour>()), nullptr);  // abstract
    EXPECT_EQ(go->GetComponent<Transform>(), go->transform());
    EXPECT_EQ(ComponentType::Of<Other>().fullName(), "(anonymous namespace)::Other");
    EXPECT_EQ(ShortTypeName(typeid(RectTransform)), "RectTransform");
    // The member ToString keeps the namespace, while ShortTypeName drops it.
    EXPECT_EQ(go->ToString(), "go (Engine::GameObject)");

    // A RectTransform takes the place of the plain transform, keeping its values.
    go->transform()->setLocalPosition({3, 4, 5});
    auto rt = go->AddComponent<RectTransform>();
    ASSERT_NE(rt, nullptr);
    // The new component becomes the object's transform, so a pointer taken before the swap is no
    // longer the current one.
    EXPECT_EQ(go->transform(), rt);
    EXPECT_EQ(rt->localPosition(), Vector3(3, 4, 5));
    // The anchored position takes x and y of the carried-over local position.
    EXPECT_EQ(rt->anchoredPos(), Vector2(3, 4));
    // An object has exactly one transform, so a second is refused; the RectTransform counts as it
    // in the typed lookup below.
    EXPECT_EQ(go->AddComponent<Transform>(), nullptr);
    EXPECT_EQ(go->GetComponents<Transform>().size(), 1u);

    Object::Destroy(p);
    EXPECT_EQ(go->GetComponent<Probe>(), nullptr);
    go->AddMissingScript();
    // A missing script is only counted.
    EXPECT_EQ(go->missingScriptCount(), 1);
}

TEST_F(ObjectModelTest, LayersAndTheNameTable) {
    EXPECT_EQ(LayerMask::LayerByName("Default"), 0);
    EXPECT_EQ(LayerMask::LayerByName("UI"), 5);
    EXPECT_EQ(LayerMask::LayerByName("2D"), -1);
    EXPECT_EQ(LayerMask::LayerByName(""), -1);
    LayerMask::SetLayerName(8, "2D");
    EXPECT_EQ(LayerMask::LayerByName("2D"), 8);
    EXPECT_EQ(LayerMask::LayerToName(8), "2D");
    EXPECT_EQ(LayerMask::LayerToName(40), "");
    // Unknown names add no bit: 256 | 32 = 288.
    EXPECT_EQ(LayerMask::GetMask({"2D", "UI", "nope"}), (1 << 8) | (1 << 5));
    auto go = GameObject::Create();
    go->setLayer(8);
    // Layers run from 0 to 31, so 32 is refused and 8 stays.
    go->setLayer(32);
    EXPECT_EQ(go->layer(), 8);
    // Only the bad setLayer logs; unknown names and layer 40 are answered without an error.
    EXPECT_EQ(errors.size(), 1u);
    Player::Reset();
    // Names given at run time do not survive a reset.
    EXPECT_EQ(LayerMask::LayerByName("2D"), -1);
}

TEST_F(ObjectModelTest, ReparentingUnderAnInactiveParentDisables) {
    auto off = GameObject::Create("off");
    off->SetActiveFlag(false);
    auto go = GameObject::Create("go");
    go->AddComponent<Probe>()->log = &log;
    // go's own active flag never changes; its effective state follows the parent, so moving under
    // `off` disables the probe and moving out enables it again.
    go->SetParent(off);
    go->SetParent(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"disable", "enable"}));
}
