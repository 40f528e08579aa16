// Every wrapper member against a fake runtime: present methods are forwarded with
// their arguments, missing ones give the member's default or its error.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/MainThreadCallback.h"
#include "script/Adaptors.h"

using namespace Vantor::Kandu::IL;
using namespace Vantor::Kandu::IL::Adaptor;

namespace {

struct FakeObject : Vantor::Kandu::Core::IScriptObject {
    size_t IdentityHash() const noexcept override { return 1; }
    bool SameObject(const IScriptObject& o) const noexcept override { return &o == this; }
    bool IsAlive() const noexcept override { return true; }
    std::shared_ptr<IScriptObject> Weak() const override { return nullptr; }
    std::string TypeFullName() const override { return "Fake"; }
    std::string ToText() const override { return ""; }
    std::function<float()> BindOnFrame() const override { return nullptr; }
};

struct FakeRuntime : IScriptRuntime {
    using Fn = std::function<ScriptValue(std::span<const ScriptValue>)>;
    struct M {
        std::string name;
        std::vector<std::string> types;
        Fn fn;
    };
    std::vector<M> methods;
    std::vector<std::string> calls;
    bool main = true;

    void Add(std::string name, int n, Fn fn) { methods.push_back({std::move(name), std::vector<std::string>(n, "?"), std::move(fn)}); }
    void AddTyped(std::string name, std::vector<std::string> types, Fn fn) { methods.push_back({std::move(name), std::move(types), std::move(fn)}); }

    Method FindMethod(const IScriptObject&, std::string_view name, int n) override {
        for (auto& m : methods)
            if (m.name == name && static_cast<int>(m.types.size()) == n) return &m;
        return nullptr;
    }
    Method FindMethodByTypes(const IScriptObject&, std::string_view name, std::span<const std::string> types) override {
        for (auto& m : methods)
            if (m.name == name && std::equal(m.types.begin(), m.types.end(), types.begin(), types.end())) return &m;
        return nullptr;
    }
    std::vector<MethodDesc> ListMethods(const IScriptObject&) override {
        std::vector<MethodDesc> out;
        for (auto& m : methods) out.push_back({&m, m.name, m.types});
        return out;
    }
    ScriptValue Invoke(Method m, const IScriptObject&, std::span<const ScriptValue> args) override {
        if (!m) return {};
        auto* mm = static_cast<const M*>(m);
        calls.push_back(mm->name);
        return mm->fn(args);
    }
    bool OnMainThread() const override { return main; }
};

struct Fixture {
    std::shared_ptr<FakeRuntime> rt = std::make_shared<FakeRuntime>();
    std::shared_ptr<FakeObject> obj = std::make_shared<FakeObject>();
};

FakeRuntime::Fn Returns(ScriptValue v) {
    return [v](std::span<const ScriptValue>) { return v; };
}

}  // namespace

TEST(Wrappers, MissingMethodsGiveDefaults) {
    Fixture f;
    Vantor::Kandu::Loading::ILoadingTaskWrapper task(f.rt, f.obj);
    EXPECT_EQ(task.Total(), 100.0f);
    EXPECT_EQ(task.Process(), 0.0f);
    EXPECT_FALSE(task.IsResolved());
    EXPECT_FALSE(task.IsDone());
    EXPECT_EQ(task.Data(), nullptr);
    EXPECT_EQ(task.Message(), std::optional<std::string>(""));
    EXPECT_EQ(task.Tip(), std::optional<std::string>(""));
    task.Start();

    IEnumeratorWrapper it(f.rt, f.obj);
    EXPECT_FALSE(it.MoveNext());
    EXPECT_TRUE(IsNone(it.CurrentValue()));
    it.Reset();
    it.Dispose();

    IListWrapper list(f.rt, f.obj);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Contains(int32_t(1)));
    EXPECT_EQ(list.Add(int32_t(1)), 0);
    EXPECT_TRUE(IsNone(list.GetEnumerator()));

    ISaveObjWrapper save(f.rt, f.obj);
    EXPECT_FALSE(save.ToSaveData().has_value());
    save.FromSaveData(std::nullopt);

    ILogAppenderWrapper sink(f.rt, f.obj);
    sink.Record(Vantor::Sys::LogType::Info, "x", nullptr);  // swallowed
    EXPECT_TRUE(f.rt->calls.empty());

    // Values the host reads directly fail without a method.
    IOnFrameWrapper frame(f.rt, f.obj);
    EXPECT_THROW(frame.OnFrame(), Vantor::Sys::NullReferenceException);
    IAsyncActionWrapper act(f.rt, f.obj);
    EXPECT_THROW(act.IsEnd(), Vantor::Sys::NullReferenceException);
    act.Start();
    // A wrapper without a script object fails.
    IOnFrameWrapper empty;
    EXPECT_THROW(empty.OnFrame(), Vantor::Sys::NullReferenceException);
}

TEST(Wrappers, PresentMethodsAreForwarded) {
    Fixture f;
    std::vector<ScriptValue> got;
    auto record = [&](ScriptValue r) {
        return [&got, r](std::span<const ScriptValue> a) {
            got.assign(a.begin(), a.end());
            return r;
        };
    };
    f.rt->Add("Record", 3, record({}));
    f.rt->Add("OnFrame", 0, Returns(2.5f));
    f.rt->Add("IsEnd", 0, Returns(true));
    f.rt->Add("MoveNext", 0, Returns(std::string(" True ")));
    f.rt->Add("get_Count", 0, Returns(int64_t(3)));
    f.rt->Add("get_Total", 0, Returns(ScriptValue()));
    f.rt->Add("ToSaveData", 0, Returns(int32_t(1)));

    ILogAppenderWrapper sink(f.rt, f.obj);
    sink.Record(Vantor::Sys::LogType::Error, "m", nullptr);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(std::get<EnumValue>(got[0]).value, 3);
    EXPECT_EQ(std::get<EnumValue>(got[0]).typeName, "Vantor.Sys.LogType");
    EXPECT_EQ(std::get<std::string>(got[1]), "m");
    EXPECT_TRUE(IsNone(got[2]));

    EXPECT_EQ(IOnFrameWrapper(f.rt, f.obj).OnFrame(), 2.5f);
    EXPECT_TRUE(IAsyncActionWrapper(f.rt, f.obj).IsEnd());
    EXPECT_TRUE(IEnumeratorWrapper(f.rt, f.obj).MoveNext());
    EXPECT_EQ(IListWrapper(f.rt, f.obj).Count(), 3);
    // A none result of a value the loading task reads is an error; a text of another type too.
    EXPECT_THROW(Vantor::Kandu::Loading::ILoadingTaskWrapper(f.rt, f.obj).Total(), Vantor::Sys::NullReferenceException);
    EXPECT_THROW(ISaveObjWrapper(f.rt, f.obj).ToSaveData(), InvalidCastException);
    f.rt->methods.clear();
    f.rt->Add("OnFrame", 0, Returns(int32_t(1)));
    EXPECT_THROW(IOnFrameWrapper(f.rt, f.obj).OnFrame(), InvalidCastException);
}

TEST(Wrappers, GeneralConversions) {
    struct Case { ScriptValue v; bool b; int32_t i; };
    const Case cases[] = {
        {ScriptValue(), false, 0}, {true, true, 1}, {int32_t(-4), true, -4}, {2.5f, true, 2},
        {3.5, true, 4}, {std::string("false"), false, -1}, {uint8_t(0), false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToBoolean(c.v), c.b) << KindName(c.v);
        if (c.i != -1) {
            EXPECT_EQ(ToInt32(c.v), c.i) << KindName(c.v);
        }
    }
    EXPECT_THROW(ToBoolean(std::string("yes")), Vantor::Sys::FormatException);
    EXPECT_THROW(ToBoolean(Bytes()), InvalidCastException);
}

TEST(Wrappers, LogRecordsOffTheMainThreadWaitForIt) {
    Fixture f;
    int calls = 0;
    f.rt->Add("Record", 3, [&](std::span<const ScriptValue>) { ++calls; return ScriptValue(); });
    f.rt->main = false;
    ILogAppenderWrapper sink(f.rt, f.obj);
    sink.Record(Vantor::Sys::LogType::Info, "x", nullptr);
    EXPECT_EQ(calls, 0);
    Vantor::Kandu::Core::MainThreadCallback::Drain();
    EXPECT_EQ(calls, 1);
}

// The data handler's Modify picks the script overload by the value's type.
struct Handler {
    virtual ~Handler() = default;
    virtual void Create(const std::string&, const std::string&) = 0;
    virtual void Remove(const std::string&, const std::string&) = 0;
    virtual void Modify(const std::string&, const std::string&, const std::string&, int32_t) = 0;
    virtual void Modify(const std::string&, const std::string&, const std::string&, int64_t) = 0;
    virtual void Modify(const std::string&, const std::string&, const std::string&, float) = 0;
    virtual void Modify(const std::string&, const std::string&, const std::string&, double) = 0;
    virtual void Modify(const std::string&, const std::string&, const std::string&, const std::string&) = 0;
    virtual void Modify(const std::string&, const std::string&, const std::string&, bool) = 0;
    virtual void Modify(const std::string&, const std::string&, const std::string&, uint8_t) = 0;
};
struct Parser : Handler {
    virtual void StartBatch() = 0;
    virtual void EndBatch(int32_t) = 0;
};

TEST(Wrappers, DataHandlerAndParserDispatch) {
    Fixture f;
    std::vector<std::string> seen;
    for (const char* t : kModifyTypes) {
        std::string type = t;
        f.rt->AddTyped("Modify", {"System.String", "System.String", "System.String", type},
                       [&seen, type](std::span<const ScriptValue> a) {
                           seen.push_back(type + "=" + KindName(a[3]));
                           return ScriptValue();
                       });
    }
    f.rt->Add("EndBatch", 1, [&](std::span<const ScriptValue> a) { seen.push_back("end " + std::to_string(std::get<int32_t>(a[0]))); return ScriptValue(); });
    IDataHandlertWrapper<Handler> h(f.rt, f.obj);
    h.Modify("C", "1", "p", int32_t(5));
    h.Modify("C", "1", "p", int64_t(5));
    h.Modify("C", "1", "p", 1.5f);
    h.Modify("C", "1", "p", 1.5);
    h.Modify("C", "1", "p", std::string("s"));
    h.Modify("C", "1", "p", true);
    h.Modify("C", "1", "p", uint8_t(1));
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0], "System.Int32=Int32");
    EXPECT_EQ(seen[6], "System.Byte=Byte");
    seen.clear();
    SyncDataParserWrapper<Parser> p(f.rt, f.obj);
    EXPECT_EQ(p.methods.size(), 7u);
    p.Modify("C", "1", "p", 2.0);
    p.EndBatch(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"System.Double=Double", "end 3"}));
    f.rt->methods.erase(f.rt->methods.begin());  // no Int32 overload
    SyncDataParserWrapper<Parser> q(f.rt, f.obj);
    EXPECT_THROW(q.Modify("C", "1", "p", int32_t(1)), Vantor::Sys::KeyNotFoundException);
    IDataHandlertWrapper<Handler> h2(f.rt, f.obj);
    h2.Modify("C", "1", "p", int32_t(1));  // no overload: no call
}
