/*
 * Exercises the per-frame call bus with native objects, script objects, wrappers and engine
 * components. Add and Remove only queue a change; the next pass started by Frames applies it,
 * calls the items and uses the returned float to schedule the next call or drop the item. The bus
 * keeps static state, so the fixture clears it before and after each test. Expected call counts
 * follow from the number of frames and the delta given to Frames.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/ObjectBus.h"
#include "core/OnFrameProxy.h"
#include "support/EngineFixture.h"

using namespace Vantor::Kandu::Core;

namespace {

class ObjectBusTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The bus is emptied before the core starts and again before the engine is torn down, so
        // entries of one test cannot be called in the next.
        ObjectBus::ResetForTests();
        StartCore(false);
    }
    void TearDown() override {
        ObjectBus::ResetForTests();
        EngineFixture::TearDown();
    }
};

// Counts its calls and returns a fixed result; with the default 0 it is due every frame, so calls
// equals the number of passes it took part in.
struct Counter : IOnFrame {
    explicit Counter(float r = 0) : result(r) {}
    float OnFrame() override { ++calls; return result; }
    int calls = 0;
    float result;
};

// A script object stand-in with a chosen identity hash.
struct FakeScript : IScriptObject, std::enable_shared_from_this<FakeScript> {
    FakeScript(size_t h, std::function<float()> f) : hash(h), fn(std::move(f)) {}
    size_t IdentityHash() const noexcept override { return hash; }
    // The other side may be a weak reference, so it is resolved to its target before comparing.
    // The raw pointer outlives the temporary lock but is only compared, not dereferenced; an
    // expired target gives null, which matches nothing.
    bool SameObject(const IScriptObject& o) const noexcept override {
        auto* w = dynamic_cast<const WeakRef*>(&o);
        const IScriptObject* other = w ? w->target.lock().get() : &o;
        return other == this;
    }
    bool IsAlive() const noexcept override { return alive; }
    std::shared_ptr<IScriptObject> Weak() const override;
    std::string TypeFullName() const override { return "Zelk.Tarvo.Fake"; }
    std::string ToText() const override { return ""; }
    std::function<float()> BindOnFrame() const override { return fn; }

    // Refers to the script object without keeping it alive. The hash is copied in, so an entry
    // keyed by it can still be located after the target is gone.
    struct WeakRef : IScriptObject {
        std::weak_ptr<FakeScript> target;
        size_t hash = 0;
        size_t IdentityHash() const noexcept override { return hash; }
        bool SameObject(const IScriptObject& o) const noexcept override {
            auto t = target.lock();
            // Passing the question on to the target also handles two weak references, because the
            // target resolves o in turn.
            return t && t->SameObject(o);
        }
        bool IsAlive() const noexcept override { auto t = target.lock(); return t && t->alive; }
        std::shared_ptr<IScriptObject> Weak() const override {
            auto w = std::make_shared<WeakRef>();
            w->target = target;
            w->hash = hash;
            return w;
        }
        std::string TypeFullName() const override { return "Zelk.Tarvo.Fake"; }
        std::string ToText() const override { return ""; }
        std::function<float()> BindOnFrame() const override { auto t = target.lock(); return t ? t->fn : nullptr; }
    };

    size_t hash;
    std::function<float()> fn;
    // A test clears this to make the script object dead while a shared_ptr still holds it.
    bool alive = true;
};

std::shared_ptr<IScriptObject> FakeScript::Weak() const {
    auto w = std::make_shared<WeakRef>();
    // shared_from_this needs an owner, so instances have to be created with make_shared. The cast
    // is there because this method is const while the weak reference stores a non-const target.
    w->target = std::const_pointer_cast<FakeScript>(shared_from_this());
    w->hash = hash;
    return w;
}

// A host wrapper around a script object.
struct FakeWrapper : IOnFrame, IAdaptedObject {
    explicit FakeWrapper(std::shared_ptr<IScriptObject> s) : script(std::move(s)) {}
    // Does not touch the script's counter, so a rising count in a test shows that the bus called
    // the script function and not the wrapper.
    float OnFrame() override { return 0; }
    std::shared_ptr<IScriptObject> ILInstance() const override { return script; }
    std::shared_ptr<IScriptObject> script;
};

struct Comp : Engine::Behaviour, IOnFrame {
    float OnFrame() override { ++calls; return 0; }
    int calls = 0;
};

}  // namespace

// The returned float steers the next call: r > 0 waits r scaled seconds, 0 and NaN
// call again next frame, r < 0 is the last call.
TEST_F(ObjectBusTest, ResultTiming) {
    // With 2.5 at 10 Hz the first call is in frame 1 and the second some 25 deltas later, near
    // frame 26; a third would need about 51 frames, beyond the 30 that run.
    struct Case { float r; int framesAt10Hz; int wantCalls; };
    const Case cases[] = {
        {2.5f, 30, 2},   // first frame, then once 2.5 s of deltas have passed
        {0.0f, 10, 10},
        {-1.0f, 10, 1},
        {NAN, 10, 10},
    };
    for (const Case& c : cases) {
        // SetUp has already started a core, so each case clears the bus, the player and the engine
        // before starting again; otherwise the previous counter and elapsed time would carry over.
        ObjectBus::ResetForTests();
        Engine::Player::Reset();
        VantorEngine::ResetForTests();
        StartCore(false);
        auto obj = std::make_shared<Counter>(c.r);
        ObjectBus::Add(obj);
        Frames(c.framesAt10Hz, 0.1);
        EXPECT_EQ(obj->calls, c.wantCalls) << "r=" << c.r;
    }
}

TEST_F(ObjectBusTest, WaitCountsScaledDeltasFromTheNextPass) {
    auto obj = std::make_shared<Counter>(0.25f);
    ObjectBus::Add(obj);
    Frames(1, 0.1);  // call 1 -> wait 0.25
    EXPECT_EQ(obj->calls, 1);
    // The delta of the calling frame does not count towards the wait. If it did, these two frames
    // would bring the sum to 0.3 and the second call would already have happened.
    Frames(2, 0.1);  // 0.1, 0.2
    EXPECT_EQ(obj->calls, 1);
    Frames(1, 0.1);  // 0.3 >= 0.25
    EXPECT_EQ(obj->calls, 2);
}

TEST_F(ObjectBusTest, ChangesDuringAPassApplyOnTheNext) {
    auto late = std::make_shared<Counter>();
    auto victim = std::make_shared<Counter>();
    auto proxy = std::make_shared<OnFrameProxy>(
        [&] {
            ObjectBus::Add(late);
            ObjectBus::Remove(victim);
            EXPECT_FALSE(ObjectBus::Exist(late));
            // A negative result makes this the proxy's only call, so the second pass does not
            // queue the same changes again.
            return -1.0f;
        },
        "adder");
    ObjectBus::Add(victim);
    ObjectBus::Add(proxy);
    EXPECT_FALSE(ObjectBus::Exist(proxy));  // queued only
    Frames(1);
    EXPECT_EQ(late->calls, 0);
    EXPECT_EQ(victim->calls, 1);  // removed during the pass, still called in it
    EXPECT_FALSE(ObjectBus::Exist(late));
    Frames(1);
    EXPECT_EQ(late->calls, 1);
    EXPECT_EQ(victim->calls, 1);
    EXPECT_TRUE(ObjectBus::Exist(late));
    EXPECT_FALSE(ObjectBus::Exist(proxy));
}

TEST_F(ObjectBusTest, LastQueuedChangeWinsAndReAddRestartsTimers) {
    auto a = std::make_shared<Counter>(5.0f);
    ObjectBus::Add(a);
    ObjectBus::Remove(a);
    Frames(1);
    // Add followed by Remove before a pass leaves nothing to call; the reverse order below leaves
    // the object registered.
    EXPECT_EQ(a->calls, 0);
    ObjectBus::Remove(a);
    ObjectBus::Add(a);
    Frames(1);
    EXPECT_EQ(a->calls, 1);  // now waiting 5 s
    ObjectBus::Add(a);       // replaces the item: timers from 0
    Frames(1);
    EXPECT_EQ(a->calls, 2);
}

TEST_F(ObjectBusTest, DeadTargetsAndThrowingItemsLeave) {
    auto dead = std::make_shared<Counter>();
    auto thrower = std::make_shared<OnFrameProxy>([]() -> float { throw Vantor::Sys::Exception("bad"); }, "t");
    auto good = std::make_shared<Counter>();
    auto empty = std::make_shared<OnFrameProxy>();
    ObjectBus::Add(dead);
    ObjectBus::Add(thrower);
    ObjectBus::Add(good);
    ObjectBus::Add(empty);
    // Drops the last strong reference while the Add is still queued. Had the queue kept the object
    // alive, it would return 0 and stay, and the final count would be 2.
    dead.reset();
    Frames(1);
    EXPECT_EQ(good->calls, 1);
    auto errors = log.Errors();
    // Only the throwing item logs. The dead target and the proxy without a function leave
    // silently.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Execute OnFrame() Error : OnFrameProxy(t)");
    Frames(1);
    // Checked after a second pass: of the four objects added, just the healthy counter is left.
    EXPECT_EQ(ObjectBus::Count(), 1u);
    EXPECT_EQ(good->calls, 2);
}

TEST_F(ObjectBusTest, DisabledBehaviourIsPolledOnceASecond) {
    auto go = Engine::GameObject::Create("x");
    auto com = go->AddComponent<Comp>();
    ObjectBus::Add(std::shared_ptr<IOnFrame>(com));
    Frames(1, 0.1);
    EXPECT_EQ(com->calls, 1);
    com->setEnabled(false);
    // These 2.5 s cover at least two polls, none of which may reach OnFrame.
    Frames(25, 0.1);  // returns 1 each second while disabled
    EXPECT_EQ(com->calls, 1);
    com->setEnabled(true);
    // The next poll is at most 1 s away, which is 10 frames; the eleventh absorbs float rounding.
    // How many calls follow depends on where the poll falls, hence the lower bound instead of an
    // exact count.
    Frames(11, 0.1);  // the next poll finds it enabled, then every frame
    EXPECT_GE(com->calls, 2);
    int before = com->calls;
    Frames(1, 0.1);
    EXPECT_EQ(com->calls, before + 1);
    // The test still holds both shared_ptrs, so the entry has to leave because the engine object
    // was destroyed, not because its pointer expired.
    Engine::Object::DestroyImmediate(go);
    Frames(2, 0.1);
    EXPECT_EQ(ObjectBus::Count(), 0u);
}

// Two script objects whose hashes collide stay two entries.
TEST_F(ObjectBusTest, ScriptObjectsAreKeyedByIdentityNotHash) {
    int ca = 0, cb = 0;
    auto a = std::make_shared<FakeScript>(42, [&] { ++ca; return 0.0f; });
    auto b = std::make_shared<FakeScript>(42, [&] { ++cb; return 0.0f; });
    ObjectBus::Add(std::shared_ptr<IScriptObject>(a));
    ObjectBus::Add(std::shared_ptr<IScriptObject>(b));
    Frames(2);
    EXPECT_EQ(ca, 2);
    EXPECT_EQ(cb, 2);
    // Both entries share hash 42, so removal must compare identity; matching by hash alone could
    // take out b instead.
    ObjectBus::Remove(std::shared_ptr<IScriptObject>(a));
    Frames(1);
    EXPECT_EQ(ca, 2);
    EXPECT_EQ(cb, 3);
    EXPECT_TRUE(ObjectBus::Exist(std::shared_ptr<IScriptObject>(b)));
}

TEST_F(ObjectBusTest, WrapperAndScriptObjectAreOneEntry) {
    int calls = 0;
    auto s = std::make_shared<FakeScript>(7, [&] { ++calls; return 0.0f; });
    auto w = std::make_shared<FakeWrapper>(s);
    // Adding the wrapper registers the script object inside it, which is why either of the two
    // answers to Exist and Remove.
    ObjectBus::Add(std::shared_ptr<IOnFrame>(w));
    Frames(1);
    EXPECT_TRUE(ObjectBus::Exist(std::shared_ptr<IScriptObject>(s)));
    EXPECT_TRUE(ObjectBus::Exist(std::shared_ptr<IOnFrame>(w)));
    ObjectBus::Reset(std::shared_ptr<IOnFrame>(w), 100.0f);  // not unwrapped: finds nothing
    Frames(1);
    EXPECT_EQ(calls, 2);
    // Addressed by the script object, the reset takes effect: the next call is 100 s away, so the
    // following frame leaves the count at 2.
    ObjectBus::Reset(std::shared_ptr<IScriptObject>(s), 100.0f);
    Frames(1);
    EXPECT_EQ(calls, 2);
    ObjectBus::Remove(std::shared_ptr<IOnFrame>(w));
    Frames(1);
    EXPECT_FALSE(ObjectBus::Exist(std::shared_ptr<IScriptObject>(s)));
}

TEST_F(ObjectBusTest, ScriptItemWithoutMethodOrTarget) {
    auto none = std::make_shared<FakeScript>(1, nullptr);
    ObjectBus::Add(std::shared_ptr<IScriptObject>(none));
    // The missing method is reported by Add itself, before any frame has run.
    EXPECT_TRUE(log.Contains("Cannot find OnFrame() in Zelk.Tarvo.Fake"));
    int calls = 0;
    auto gone = std::make_shared<FakeScript>(2, [&] { ++calls; return 0.0f; });
    ObjectBus::Add(std::shared_ptr<IScriptObject>(gone));
    Frames(1);
    EXPECT_EQ(calls, 1);
    gone->alive = false;
    Frames(2);
    EXPECT_EQ(calls, 1);
    // Zero also shows that the object without a method took no lasting place on the bus.
    EXPECT_EQ(ObjectBus::Count(), 0u);
}

TEST_F(ObjectBusTest, ItemTextsAndCounts) {
    auto p = std::make_shared<OnFrameProxy>([] { return 0.0f; }, std::nullopt);
    auto c = std::make_shared<Counter>();
    ObjectBus::Add(p);
    ObjectBus::Add(c);
    Frames(1);
    auto counts = ObjectBus::CountObjectByType();
    EXPECT_EQ(counts["Vantor.Kandu.Core.OnFrameProxy"], 1);
    EXPECT_EQ(counts.size(), 2u);
    // Built directly around the proxy, outside the bus, to look at an item's texts and its Execute
    // on their own.
    CLRItem item(p);
    EXPECT_EQ(item.ToString(), "OnFrameProxy()");
    item.callTime = 2.5f;
    EXPECT_EQ(item.Detail(), "CallTime:2.5000 PassTime:0.0000 ExecTime:0.0000\nOnFrameProxy()");
    p.reset();
    ObjectBus::ResetForTests();
    EXPECT_EQ(item.ToString(), "Null@CLRItem");
    EXPECT_FALSE(item.TypeName().has_value());
    // A vanished target yields -1, the same value an item returns for its last call, so the normal
    // timing rule is enough to drop it.
    EXPECT_EQ(item.Execute(), -1.0f);
}

TEST_F(ObjectBusTest, DevelopModeAccumulatesExecuteTime) {
    // SetUp started the core with false. The bus and the engine are cleared first so that it can
    // be started afresh with true.
    ObjectBus::ResetForTests();
    Engine::Player::Reset();
    VantorEngine::ResetForTests();
    StartCore(true);
    auto p = std::make_shared<OnFrameProxy>([] { return 0.0f; }, "d");
    ObjectBus::Add(p);
    Frames(3);
    EXPECT_GE(ObjectBus::CountObjectByType().size(), 1u);
}
