#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lite/MsgDispatcher.h"
#include "support/LogCapture.h"

using namespace Vantor::Msg;

namespace {

struct Listener {
    explicit Listener(std::vector<std::string>* log, std::string tag) : log(log), tag(std::move(tag)) {}
    void On(const MsgDataPtr&) { log->push_back(tag); }
    std::vector<std::string>* log;
    std::string tag;
};

class MsgDispatcherTest : public ::testing::Test {
protected:
    // A lambda listener that records its tag and then runs `then`.
    MsgHandler Rec(std::string tag, std::function<void()> then = nullptr) {
        return MsgHandler([this, tag, then](const MsgDataPtr&) {
            calls.push_back(tag);
            if (then) then();
        });
    }
    MsgDispatcher d;
    std::vector<std::string> calls;
    VantorTest::LogCapture log;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(MsgDispatcherTest, SelfRemovalWaitsForTheOutermostDispatch) {
    MsgHandler self;
    int depth = 0;
    self = MsgHandler([&](const MsgDataPtr&) {
        calls.push_back("self");
        d.RemoveListener("m", self);
        if (depth++ == 0) d.SendMsg("m");  // nested: still sees the listener
    });
    d.AddListener("m", self);
    d.AddListener("m", Rec("after"));
    d.SendMsg("m");
    EXPECT_EQ(calls, (Calls{"self", "self", "after", "after"}));
    EXPECT_EQ(d.ListenerCount("m"), 1);
    calls.clear();
    d.SendMsg("m");
    EXPECT_EQ(calls, (Calls{"after"}));
}

TEST_F(MsgDispatcherTest, AddDuringDispatchIsDeferredAndBecomesStrong) {
    std::vector<std::string> hits;
    auto target = std::make_shared<Listener>(&hits, "weakly added");
    std::weak_ptr<Listener> watch = target;
    d.AddListener("m", Rec("adder", [&] { d.AddListener("m", MsgHandler(target, &Listener::On), true, "info"); }));
    d.SendMsg("m");
    EXPECT_TRUE(hits.empty());  // not called by the dispatch that added it
    ASSERT_EQ(d.ListenerCount("m"), 2);
    EXPECT_EQ(d.ToDump(), "[MsgDispatcher] (1)\n\t1> m : 2\n\t\t0> Vantor.Msg.FixedMsgHandler\n\t\t1> Vantor.Msg.FixedMsgHandler");
    target.reset();
    EXPECT_FALSE(watch.expired());  // held strongly
    d.SendMsg("m");
    EXPECT_EQ(hits, (Calls{"weakly added"}));
}

TEST_F(MsgDispatcherTest, DuplicatesAndIdentity) {
    std::vector<std::string> hits;
    auto obj = std::make_shared<Listener>(&hits, "obj");
    MsgHandler lambda = Rec("l");
    d.AddListener("a", lambda);
    d.AddListener("a", lambda);
    d.AddListener("b", lambda);
    d.AddListener("a", MsgHandler(obj, &Listener::On));
    d.AddListener("a", MsgHandler(obj.get(), &Listener::On));  // the same member of the same object
    d.AddListener("a", Rec("l"));                               // another lambda: another listener
    EXPECT_EQ(d.ListenerCount("a"), 3);
    EXPECT_EQ(d.ListenerCount("b"), 1);
    EXPECT_TRUE(d.HasListener("a", MsgHandler(obj, &Listener::On)));
    d.RemoveListener("a", MsgHandler(obj.get(), &Listener::On));
    d.RemoveListener("a", lambda);
    EXPECT_EQ(d.ListenerCount("a"), 1);
    EXPECT_EQ(d.ListenerCount("b"), 1);
}

TEST_F(MsgDispatcherTest, WeakListenersDropDeadTargetsUncalled) {
    std::vector<std::string> hits;
    auto obj = std::make_shared<Listener>(&hits, "obj");
    d.AddListener("m", MsgHandler(obj, &Listener::On), true);
    d.AddListener("m", Rec("no target"), true);  // a callable without target object
    d.AddListener("m", Rec("strong"));
    EXPECT_EQ(d.ListenerCount("m"), 3);
    EXPECT_TRUE(d.HasListener("m", MsgHandler(obj, &Listener::On)));
    d.SendMsg("m");
    EXPECT_EQ(hits, (Calls{"obj"}));
    EXPECT_EQ(calls, (Calls{"strong"}));
    EXPECT_EQ(d.ListenerCount("m"), 2);
    obj.reset();
    d.SendMsg("m");
    EXPECT_EQ(hits.size(), 1u);
    EXPECT_EQ(d.ListenerCount("m"), 1);
    EXPECT_EQ(calls, (Calls{"strong", "strong"}));
}

// Long lists are indexed by the listener's identity and compacted after removals: order,
// identity (members equal across their forms, weak records found by their target) and the
// drop of dead weak records in a nested dispatch all hold through it.
TEST_F(MsgDispatcherTest, LongListsKeepOrderAndIdentityThroughRemovals) {
    std::vector<std::string> all;  // every listener logs here, in call order
    std::vector<std::shared_ptr<Listener>> objs;
    std::vector<MsgHandler> lambdas;
    for (int i = 0; i < 200; ++i) {
        const std::string tag = (i % 2 ? "o" : "l") + std::to_string(i);
        if (i % 2) {
            objs.push_back(std::make_shared<Listener>(&all, tag));
            d.AddListener("n", MsgHandler(objs.back(), &Listener::On), /*isWeak=*/i % 4 == 1);
        } else {
            lambdas.push_back(MsgHandler([&all, tag](const MsgDataPtr&) { all.push_back(tag); }));
            d.AddListener("n", lambdas.back());
        }
    }
    // The same member given as a raw pointer is the same listener as its shared form.
    d.AddListener("n", MsgHandler(objs[3].get(), &Listener::On));
    EXPECT_EQ(d.ListenerCount("n"), 200);
    // Remove four in five (enough to compact), members by a new handler of the same
    // member (the raw form finds strong records only: a weak one is found by its target).
    for (size_t k = 0; k < lambdas.size(); ++k)
        if (k % 5) d.RemoveListener("n", lambdas[k]);
    for (size_t k = 0; k < objs.size(); ++k)
        if (k % 5) d.RemoveListener("n", MsgHandler(objs[k], &Listener::On));
    EXPECT_TRUE(d.HasListener("n", MsgHandler(objs[5].get(), &Listener::On)));   // strong
    EXPECT_FALSE(d.HasListener("n", MsgHandler(objs[10].get(), &Listener::On)));  // weak
    EXPECT_EQ(d.ListenerCount("n"), 40);
    EXPECT_FALSE(d.HasListener("n", lambdas[1]));
    EXPECT_TRUE(d.HasListener("n", lambdas[5]));
    EXPECT_TRUE(d.HasListener("n", MsgHandler(objs[5], &Listener::On)));
    d.AddListener("n", lambdas[1]);  // a removed listener added again goes to the end
    d.SendMsg("n");
    Calls want;
    for (int i = 0; i < 200; ++i)
        if ((i / 2) % 5 == 0) want.push_back((i % 2 ? "o" : "l") + std::to_string(i));
    want.push_back("l2");
    EXPECT_EQ(all, want);

    // The first listener kills every third target and sends again from inside the
    // dispatch: the nested walk drops the dead records, the outer walk skips them.
    all.clear();
    MsgDispatcher one;
    std::vector<std::shared_ptr<Listener>> weakObjs;
    for (int i = 0; i < 100; ++i) {
        weakObjs.push_back(std::make_shared<Listener>(&all, "w" + std::to_string(i)));
        one.AddListener("m", MsgHandler(weakObjs.back(), &Listener::On), true);
    }
    bool nested = false;
    one.AddListener("m", MsgHandler([&](const MsgDataPtr&) {
        all.push_back("first");
        if (nested) return;
        nested = true;
        for (size_t k = 0; k < weakObjs.size(); k += 3) weakObjs[k].reset();
        one.SendMsg("m");
    }));
    one.RemoveListener("m", MsgHandler(weakObjs[1], &Listener::On));
    one.AddListener("m", MsgHandler(weakObjs[1], &Listener::On), true);  // now after "first"
    one.SendMsg("m");
    want.clear();
    for (int i = 0; i < 100; ++i)
        if (i != 1) want.push_back("w" + std::to_string(i));
    want.push_back("first");
    for (int i = 0; i < 100; ++i)
        if (i != 1 && i % 3 != 0) want.push_back("w" + std::to_string(i));
    want.insert(want.end(), {"first", "w1", "w1"});
    EXPECT_EQ(all, want);
    EXPECT_EQ(one.ListenerCount("m"), 67);  // 100 weak less 34 dead, and "first"
}

TEST_F(MsgDispatcherTest, CancelStopsTheRunningDispatchOnly) {
    bool cancel = true;
    d.AddListener("m", Rec("1"));
    d.AddListener("m", Rec("2", [&] { if (cancel) d.CancelMsg(); }));
    d.AddListener("m", Rec("3"));
    d.SendMsg("m");
    EXPECT_EQ(calls, (Calls{"1", "2"}));
    calls.clear();
    cancel = false;
    d.SendMsg("m");  // the flag does not outlive its dispatch
    EXPECT_EQ(calls, (Calls{"1", "2", "3"}));

    MsgDispatcher e;
    Calls got;
    auto rec = [&](std::string t, std::function<void()> then = nullptr) {
        return MsgHandler([&got, t, then](const MsgDataPtr&) { got.push_back(t); if (then) then(); });
    };
    e.AddListener("inner", rec("i1", [&] { e.CancelMsg(); }));
    e.AddListener("inner", rec("i2"));
    e.AddListener("outer", rec("o1", [&] { e.CancelMsg(); e.SendMsg("inner"); }));
    e.AddListener("outer", rec("o2"));
    // The nested dispatch clears the outer cancel when it finds listeners, then cancels itself:
    // that cancel also stops the outer dispatch after o1.
    e.SendMsg("outer");
    EXPECT_EQ(got, (Calls{"o1", "i1"}));
}

TEST_F(MsgDispatcherTest, RemoveAllOfANameKeepsTheName) {
    d.AddListener("m", Rec("1"));
    d.AddListener("m", Rec("2"), false, "second");
    d.AddListener("n", Rec("3"), false, "third");
    EXPECT_EQ(d.ToDump(),
              "[MsgDispatcher] (2)\n\t1> m : 2\n\t\t0> Vantor.Msg.FixedMsgHandler\n\t\t1> Vantor.Msg.FixedMsgHandler"
              "\n\t\t\tsecond\n\t2> n : 1\n\t\t0> Vantor.Msg.FixedMsgHandler\n\t\t\tthird");
    d.RemoveListener("m");
    EXPECT_EQ(d.ListenerCount("m"), 0);
    EXPECT_FALSE(d.HasListener("m"));
    EXPECT_EQ(d.ToDump(), "[MsgDispatcher] (2)\n\t1> n : 1\n\t\t0> Vantor.Msg.FixedMsgHandler\n\t\t\tthird");
}

TEST_F(MsgDispatcherTest, ClearAllDuringADispatchIsSafe) {
    d.AddListener("m", Rec("1", [&] {
        d.ClearAllListener();
        d.AddListener("m", Rec("late"));  // deferred, applied when the dispatch ends
    }));
    d.AddListener("m", Rec("2"));
    d.SendMsg("m");
    EXPECT_EQ(calls, (Calls{"1"}));
    EXPECT_EQ(d.ToDump(), "[MsgDispatcher] (1)\n\t1> m : 1\n\t\t0> Vantor.Msg.FixedMsgHandler");
    calls.clear();
    d.SendMsg("m");
    EXPECT_EQ(calls, (Calls{"late"}));
    d.Dispose();
    EXPECT_EQ(d.ToDump(), "[MsgDispatcher] (0)");
}

TEST_F(MsgDispatcherTest, ListenerFailuresAreLoggedAndTheDispatchGoesOn) {
    std::vector<std::string> hits;
    auto obj = std::make_shared<Listener>(&hits, "obj");
    struct Thrower {
        void On(const MsgDataPtr&) { throw Vantor::Sys::InvalidOperationException("boom"); }
    };
    auto thrower = std::make_shared<Thrower>();
    d.AddListener("m", MsgHandler([](const MsgDataPtr&) { throw std::runtime_error("bad"); }));
    d.AddListener("m", MsgHandler(thrower, &Thrower::On), true);
    d.AddListener("m", MsgHandler(obj, &Listener::On));
    d.SendMsg("m");
    EXPECT_EQ(hits, (Calls{"obj"}));
    auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("Execute msg error : ", 0), 0u);
    EXPECT_EQ(errors[1].rfind("Execute weak msg error : ", 0), 0u);
    EXPECT_EQ(d.ListenerCount("m"), 3);  // failing listeners stay
}

TEST_F(MsgDispatcherTest, SendFormsAndRecords) {
    MsgDataPtr seen;
    d.AddListener("m", MsgHandler([&](const MsgDataPtr& m) { seen = m; }));
    d.SendMsg("m");
    EXPECT_EQ(seen, nullptr);
    d.SendMsg("m", "a", 1, "b", std::string("x"), std::nullopt, 3);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->ToString(), "[Msg]m(a=1,b=x)");
    auto rec = std::make_shared<MsgData>("m");
    d.SendMsg(rec);
    EXPECT_EQ(seen, rec);
    EXPECT_THROW(d.SendMsg(MsgDataPtr()), Vantor::Sys::ArgumentNullException);
    d.SendMsg("nobody", "k", 1);  // no listeners: nothing made, nothing deferred
    EXPECT_EQ(d.ToDump(), "[MsgDispatcher] (1)\n\t1> m : 1\n\t\t0> Vantor.Msg.FixedMsgHandler");
}

TEST(MsgDataTest, TypedGettersAndTextForm) {
    VantorTest::LogCapture log;
    MsgData m("Click@GameEvent", "i", 7, "l", int64_t{8}, "n", nullptr, "s", "txt", "f", 1.5f);
    EXPECT_EQ(m.ToString(), "[Msg]Click@GameEvent(i=7,l=8,n=,s=txt,f=1.5)");
    EXPECT_EQ(MsgData("x").ToString(), "[Msg]x()");
    EXPECT_FALSE(MsgData("x").HasData("i"));
    EXPECT_TRUE(m.HasData("n"));
    EXPECT_EQ(m.GetInt("i"), 7);
    EXPECT_FLOAT_EQ(m.GetFloat("f"), 1.5f);
    EXPECT_EQ(m.GetString("s"), "txt");
    EXPECT_EQ(m.GetInt("n"), 0);  // null: no message
    EXPECT_TRUE(log.Errors().empty());

    EXPECT_EQ(m.GetInt("l"), 0);
    EXPECT_EQ(m.GetDouble("f"), 0.0);
    EXPECT_EQ(m.GetString("missing"), "");
    auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Property \"l\" in Click@GameEvent messgae not a integer, real type : System.Int64");
    EXPECT_EQ(errors[1], "Property \"f\" in Click@GameEvent messgae not a double, real type : System.Single");
    EXPECT_EQ(errors[2], "Cannot find property \"missing\" in Click@GameEvent message data");

    m.SetData("i", 9).SetData("new", true);
    EXPECT_EQ(m.GetInt("i"), 9);
    EXPECT_EQ(m.ToString(), "[Msg]Click@GameEvent(i=9,l=8,n=,s=txt,f=1.5,new=True)");
    EXPECT_FALSE(m.IsCanceled);
}
