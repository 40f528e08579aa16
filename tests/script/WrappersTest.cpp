// Every wrapper member against a fake runtime: present methods are forwarded with
// their arguments, missing ones give the member's default or its error.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/MainThreadCallback.h"
#include "lite/SyncData.h"
#include "script/Adaptors.h"

using namespace Vantor::Kandu::IL;
using namespace Vantor::Kandu::IL::Adaptor;

namespace {

// A script object with fixed answers, since the wrappers under test reach methods through the
// runtime. SameObject compares addresses, so two of these differ although their hashes are equal.
struct FakeObject : Vantor::Kandu::Core::IScriptObject {
    size_t IdentityHash() const noexcept override { return 1; }
    bool SameObject(const IScriptObject& o) const noexcept override { return &o == this; }
    bool IsAlive() const noexcept override { return true; }
    std::shared_ptr<IScriptObject> Weak() const override { return nullptr; }
    std::string TypeFullName() const override { return "Fake"; }
    std::string ToText() const override { return ""; }
    std::function<float()> BindOnFrame() const override { return nullptr; }
};

// A method table filled by the tests. A Method handle is the address of an entry in the methods
// vector, so adding or clearing methods can leave earlier handles dangling; make a new wrapper
// after changing the table.
struct FakeRuntime : IScriptRuntime {
    using Fn = std::function<ScriptValue(std::span<const ScriptValue>)>;
    struct M {
        std::string name;
        std::vector<std::string> types;
        Fn fn;
    };
    std::vector<M> methods;
    // Names in the order of invocation, noted before the function runs, so a call that throws is
    // listed too.
    std::vector<std::string> calls;
    bool main = true;

    // Gives every parameter the type "?", so a method with parameters is meant to be found by its
    // count. Use AddTyped where a lookup compares type names.
    void Add(std::string name, int n, Fn fn) { methods.push_back({std::move(name), std::vector<std::string>(n, "?"), std::move(fn)}); }
    void AddTyped(std::string name, std::vector<std::string> types, Fn fn) { methods.push_back({std::move(name), std::move(types), std::move(fn)}); }

    // The first entry added wins when several share a name and a count, as the Modify overloads
    // do. Null means that the method is missing.
    Method FindMethod(const IScriptObject&, std::string_view name, int n) override {
        for (auto& m : methods)
            if (m.name == name && static_cast<int>(m.types.size()) == n) return &m;
        return nullptr;
    }
    Method FindMethodByTypes(const IScriptObject&, std::string_view name, std::span<const std::string> types) override {
        // The four-iterator form of std::equal also compares the lengths, so a list that is only a
        // prefix of the other does not match.
        for (auto& m : methods)
            if (m.name == name && std::equal(m.types.begin(), m.types.end(), types.begin(), types.end())) return &m;
        return nullptr;
    }
    // Keeps the order of adding, which decides which overload comes last when a caller builds a
    // table from the list.
    std::vector<MethodDesc> ListMethods(const IScriptObject&) override {
        std::vector<MethodDesc> out;
        for (auto& m : methods) out.push_back({&m, m.name, m.types});
        return out;
    }
    ScriptValue Invoke(Method m, const IScriptObject&, std::span<const ScriptValue> args) override {
        // A null handle gives a none value and leaves no trace in calls, which lets a test prove
        // that no script method ran.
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

// The value is captured by copy, so the function can be called repeatedly, whatever the arguments.
FakeRuntime::Fn Returns(ScriptValue v) {
    return [v](std::span<const ScriptValue>) { return v; };
}

}  // namespace

TEST(Wrappers, MissingMethodsGiveDefaults) {
    Fixture f;
    Vantor::Kandu::Loading::ILoadingTaskWrapper task(f.rt, f.obj);
    // A task without these methods reads as 0 of 100.
    EXPECT_EQ(task.Total(), 100.0f);
    EXPECT_EQ(task.Process(), 0.0f);
    EXPECT_FALSE(task.IsResolved());
    EXPECT_FALSE(task.IsDone());
    EXPECT_EQ(task.Data(), nullptr);
    // The default is a text that is present but empty, not nullopt.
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
    // All wrappers so far share this runtime, so one empty list covers every call above.
    EXPECT_TRUE(f.rt->calls.empty());

    // Values the host reads directly fail without a method.
    IOnFrameWrapper frame(f.rt, f.obj);
    EXPECT_THROW(frame.OnFrame(), Vantor::Sys::NullReferenceException);
    IAsyncActionWrapper act(f.rt, f.obj);
    EXPECT_THROW(act.IsEnd(), Vantor::Sys::NullReferenceException);
    // Start() quietly does nothing on the same wrapper whose IsEnd() has just failed: only the
    // member with a result to read throws.
    act.Start();
    // A wrapper without a script object fails.
    IOnFrameWrapper empty;
    EXPECT_THROW(empty.OnFrame(), Vantor::Sys::NullReferenceException);
}

TEST(Wrappers, PresentMethodsAreForwarded) {
    Fixture f;
    std::vector<ScriptValue> got;
    // Makes a script method that copies its arguments into got, because the span need not outlive
    // the call. Each call overwrites the previous arguments.
    auto record = [&](ScriptValue r) {
        return [&got, r](std::span<const ScriptValue> a) {
            got.assign(a.begin(), a.end());
            return r;
        };
    };
    f.rt->Add("Record", 3, record({}));
    f.rt->Add("OnFrame", 0, Returns(2.5f));
    f.rt->Add("IsEnd", 0, Returns(true));
    // MoveNext accepts a text, and the surrounding blanks and the capital letter do not matter.
    // OnFrame is stricter: at the end of this test an integer result makes it throw.
    f.rt->Add("MoveNext", 0, Returns(std::string(" True ")));
    f.rt->Add("get_Count", 0, Returns(int64_t(3)));
    // The method exists but returns none. That differs from a missing method, which would give the
    // default of 100.
    f.rt->Add("get_Total", 0, Returns(ScriptValue()));
    f.rt->Add("ToSaveData", 0, Returns(int32_t(1)));

    ILogAppenderWrapper sink(f.rt, f.obj);
    sink.Record(Vantor::Sys::LogType::Error, "m", nullptr);
    ASSERT_EQ(got.size(), 3u);
    // The log type crosses as an enum value that carries its host type name, not as a bare
    // integer.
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
    // FindMethod returns the first match, so without this the 2.5f version of OnFrame would hide
    // the one added next.
    f.rt->methods.clear();
    f.rt->Add("OnFrame", 0, Returns(int32_t(1)));
    EXPECT_THROW(IOnFrameWrapper(f.rt, f.obj).OnFrame(), InvalidCastException);
}

TEST(Wrappers, GeneralConversions) {
    struct Case { ScriptValue v; bool b; int32_t i; };
    // An i of -1 marks a case whose integer conversion is not tested, so -1 cannot serve as an
    // expected result. Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For
    // numbers, every value but zero is true, -4 included.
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
    // A text that is no boolean is a format error, while a kind with no conversion at all, such as
    // bytes, is a cast error.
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
    // The flag is still false here, so the count of 1 shows that a queued record goes to the
    // script and is not put off again. Draining must happen inside this test, because the queued
    // call reaches the local counter by reference.
    Vantor::Kandu::Core::MainThreadCallback::Drain();
    EXPECT_EQ(calls, 1);
}

// ---- data handler and sync-log parser

namespace {

using Vantor::Data::ClassName;

// A script class with every data-handler member; each call is noted as
// "name(class,id[,prop,value kind:value])", a null class as "null".
struct DataScript {
    Fixture f;
    std::vector<std::string> seen;

    static std::string Text(const ScriptValue& v) {
        if (IsNone(v)) return "null";
        if (auto* s = std::get_if<std::string>(&v)) return *s;
        if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
        if (auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
        if (auto* l = std::get_if<int64_t>(&v)) return std::to_string(*l);
        if (auto* x = std::get_if<float>(&v)) return std::to_string(*x);
        if (auto* d = std::get_if<double>(&v)) return std::to_string(*d);
        // The prefix only sets a byte apart from the other integers; the digits stay decimal, so
        // 200 becomes 0x200.
        if (auto* u = std::get_if<uint8_t>(&v)) return "0x" + std::to_string(*u);
        return "?";
    }
    // The returned function keeps a pointer to this object and is stored in its runtime, so a
    // DataScript must stay where it was constructed: a copy's methods would still write to the
    // first object's list.
    FakeRuntime::Fn Note(std::string name) {
        return [this, name](std::span<const ScriptValue> a) {
            std::string line = name + "(";
            for (size_t k = 0; k < a.size(); ++k) {
                if (k) line += ",";
                // Index 3 is the value of a Modify. Its kind is noted because the digits alone
                // would not show whether an Int32 or an Int64 arrived.
                if (k == 3) line += KindName(a[k]) + ":";
                line += Text(a[k]);
            }
            seen.push_back(line + ")");
            return ScriptValue();
        };
    }
    // Each entry becomes the fourth parameter type of one Modify overload. A shorter list makes a
    // class that lacks the others, as the partial tests need.
    explicit DataScript(std::vector<std::string> modifyTypes = {std::begin(kModifyTypes), std::end(kModifyTypes)}) {
        for (auto& t : modifyTypes)
            f.rt->AddTyped("Modify", {"System.String", "System.String", "System.String", t}, Note("Modify"));
        f.rt->AddTyped("Create", {"System.String", "System.String"}, Note("Create"));
        f.rt->AddTyped("Remove", {"System.String", "System.String"}, Note("Remove"));
        f.rt->Add("StartBatch", 0, Note("StartBatch"));
        f.rt->Add("EndBatch", 1, Note("EndBatch"));
    }
};

// Sends one change of each kind, the seven Modify overloads in slot order.
void SendAll(Vantor::Data::IDataHandler& h) {
    h.Create("Item", "7");
    h.Modify("Item", "7", "n", int32_t(-5));
    // 2 to the power of 40 is 1099511627776, too large for 32 bits, so a narrowed value would
    // show.
    h.Modify("Item", "7", "l", int64_t(1) << 40);
    h.Modify("Item", "7", "f", 1.5f);
    h.Modify("Item", "7", "d", 0.25);
    h.Modify("Item", "7", "s", "text");
    h.Modify("Item", "7", "b", true);
    // The last Modify and the Remove have no class, which tests how each route passes on a null
    // class.
    h.Modify(std::nullopt, "7", "u", uint8_t(200));
    h.Remove(std::nullopt, "7");
}

// Same order as SendAll. Tests pick entries by index, such as 2 for Int64 and 5 for String, so a
// new line in the middle would shift them.
const std::vector<std::string> kAllSeen = {
    "Create(Item,7)",
    "Modify(Item,7,n,Int32:-5)",
    "Modify(Item,7,l,Int64:1099511627776)",
    "Modify(Item,7,f,Single:1.500000)",
    "Modify(Item,7,d,Double:0.250000)",
    "Modify(Item,7,s,String:text)",
    "Modify(Item,7,b,Boolean:true)",
    "Modify(null,7,u,Byte:0x200)",
    "Remove(null,7)",
};

// A host handler that notes the calls it gets the same way.
struct HostHandler : Vantor::Data::IDataHandler {
    std::vector<std::string> seen;
    static std::string C(ClassName c) { return c ? std::string(*c) : "null"; }
    void Note(std::string what) { seen.push_back(std::move(what)); }
    void Create(ClassName c, std::string_view id) override { Note("Create(" + C(c) + "," + std::string(id) + ")"); }
    void Remove(ClassName c, std::string_view id) override { Note("Remove(" + C(c) + "," + std::string(id) + ")"); }
    // Each overload writes its own letter after the equals sign, so the log shows which one was
    // chosen. Class Item, property n and the int32_t -5 give "Itemn=i-5"; the id is left out.
    void Modify(ClassName c, std::string_view, std::string_view p, int32_t v) override { Note(C(c) + std::string(p) + "=i" + std::to_string(v)); }
    void Modify(ClassName c, std::string_view, std::string_view p, int64_t v) override { Note(C(c) + std::string(p) + "=l" + std::to_string(v)); }
    void Modify(ClassName c, std::string_view, std::string_view p, float v) override { Note(C(c) + std::string(p) + "=f" + std::to_string(v)); }
    void Modify(ClassName c, std::string_view, std::string_view p, double v) override { Note(C(c) + std::string(p) + "=d" + std::to_string(v)); }
    void Modify(ClassName c, std::string_view, std::string_view p, std::string_view v) override { Note(C(c) + std::string(p) + "=s" + std::string(v)); }
    void Modify(ClassName c, std::string_view, std::string_view p, bool v) override { Note(C(c) + std::string(p) + "=b" + std::to_string(v)); }
    void Modify(ClassName c, std::string_view, std::string_view p, uint8_t v) override { Note(C(c) + std::string(p) + "=u" + std::to_string(v)); }
};

}  // namespace

TEST(Wrappers, DataHandlerCallsTheScriptOverloadOfTheValuesType) {
    DataScript s;
    IDataHandlertWrapper h(s.f.rt, s.f.obj);
    // Three fixed text parameters, and a last slot for the type of the value.
    EXPECT_EQ(h.funParams, std::vector<std::string>(4, "System.String"));
    SendAll(h);
    EXPECT_EQ(s.seen, kAllSeen);
    // The byte change is the last Modify that SendAll makes, and the Remove after it leaves the
    // slot alone.
    EXPECT_EQ(h.funParams[3], "System.Byte");  // rewritten in place by each Modify

    // A class without some overloads gets no call for those types, and no error.
    DataScript partial({"System.Int64", "System.String"});
    IDataHandlertWrapper p(partial.f.rt, partial.f.obj);
    SendAll(p);
    EXPECT_EQ(partial.seen, (std::vector<std::string>{"Create(Item,7)", kAllSeen[2], kAllSeen[5], "Remove(null,7)"}));
}

TEST(Wrappers, DataHandlerOfOneObjectForwardsToAHostHandlerOrAScript) {
    auto host = std::make_shared<HostHandler>();
    DataScript s;
    IDataHandlertWrapper direct(host);
    // The host handler arrives boxed in a script value and must be unwrapped, after which it
    // behaves like the one passed directly.
    auto boxed = IDataHandlertWrapper::OfObject(s.f.rt, Host<Vantor::Data::IDataHandler>(host, "Vantor.Data.IDataHandler"));
    for (IDataHandlertWrapper* w : {&direct, boxed.get()}) {
        // Both wrappers forward to the same handler, so the notes of the first pass must go before
        // the second.
        host->seen.clear();
        SendAll(*w);
        EXPECT_EQ(host->seen, (std::vector<std::string>{"Create(Item,7)", "Itemn=i-5", "Iteml=l1099511627776",
                                                        "Itemf=f1.500000", "Itemd=d0.250000", "Items=stext",
                                                        "Itemb=b1", "nullu=u200", "Remove(null,7)"}));
        // A host handler is called through its C++ overloads, so no list of parameter types is set
        // up.
        EXPECT_TRUE(w->funParams.empty());
    }
    EXPECT_TRUE(s.f.rt->calls.empty());  // the script is never touched

    auto script = IDataHandlertWrapper::OfObject(s.f.rt, ScriptRef(s.f.obj));
    EXPECT_EQ(script->funParams.size(), 4u);
    SendAll(*script);
    EXPECT_EQ(s.seen, kAllSeen);

    // Any other object leaves it without a target: every member does nothing.
    for (const ScriptValue& other : {ScriptValue(), ScriptValue(int32_t(3)), ScriptValue(std::string("x")),
                                     ScriptValue(Host(std::make_shared<int>(1), "System.Int32"))}) {
        // The last candidate is a host box around an int, so being a host object is not enough: it
        // must hold a data handler.
        auto none = IDataHandlertWrapper::OfObject(s.f.rt, other);
        EXPECT_NO_THROW(SendAll(*none));
        EXPECT_FALSE(none->obj);
        EXPECT_FALSE(none->ILInstance());
    }
    // Still the nine notes of the script pass above; the wrappers without a target added none.
    EXPECT_EQ(s.seen.size(), kAllSeen.size());
}

TEST(Wrappers, ParserReplaysASyncLogIntoTheScript) {
    // The log as the builder writes it: one record per change, in order.
    Vantor::Data::Sync::SyncDataBuilder builder;
    Vantor::Data::Sync::SyncDataProxy proxy(builder, nullptr);
    SendAll(proxy);

    DataScript s;
    SyncDataParserWrapper parser(s.f.rt, s.f.obj);
    EXPECT_EQ(parser.methods.size(), 7u);
    // The table is ready once the wrapper is constructed. Its keys are "Modify_" and the short
    // name of the value's type, so System.Int32 is found under Modify_Int32.
    EXPECT_TRUE(parser.methods.count("Modify_Int32") && parser.methods.count("Modify_Byte"));
    parser.Parse(builder.ToBytes());
    std::vector<std::string> expected = {"StartBatch()"};
    expected.insert(expected.end(), kAllSeen.begin(), kAllSeen.end());
    // Parse brackets the records with StartBatch and EndBatch, whose argument is the number of
    // changes: one Create, seven Modify and one Remove make 9.
    expected.push_back("EndBatch(9)");
    // A null class is written as the empty text: the key ".7" reads back without a class part.
    expected[8] = "Modify(null,.7,u,Byte:0x200)";
    // StartBatch takes index 0, so the entries of kAllSeen sit one place further on: its entries 7
    // and 8 are 8 and 9 here.
    expected[9] = "Remove(null,.7)";
    EXPECT_EQ(s.seen, expected);

    // A later Modify with the same fourth parameter type replaces the earlier one.
    s.f.rt->AddTyped("Modify", {"System.String", "System.String", "System.String", "System.Int32", "System.Int32"},
                     s.Note("Modify5"));
    // A new wrapper is needed because the table is built from the method list at construction, and
    // the append may have moved the entries the first parser points to.
    SyncDataParserWrapper later(s.f.rt, s.f.obj);
    s.seen.clear();
    later.Modify("Item", "7", "n", int32_t(1));
    // The chosen method declares five parameters, yet it still receives four arguments.
    EXPECT_EQ(s.seen, (std::vector<std::string>{"Modify5(Item,7,n,Int32:1)"}));

    // A class without the Int32 overload: that change fails, the records before it were replayed.
    DataScript partial({"System.Int64"});
    SyncDataParserWrapper q(partial.f.rt, partial.f.obj);
    EXPECT_THROW(q.Parse(builder.ToBytes()), Vantor::Sys::KeyNotFoundException);
    // The failure also skips EndBatch, so the script is left with an opened batch, and what was
    // already replayed is not undone.
    EXPECT_EQ(partial.seen, (std::vector<std::string>{"StartBatch()", "Create(Item,7)"}));

    // Without a script object every member fails.
    SyncDataParserWrapper empty;
    EXPECT_THROW(empty.StartBatch(), Vantor::Sys::NullReferenceException);
    // The two errors differ because Modify looks into its overload table first. That table is
    // empty here, so the missing key is reported before the missing script object.
    EXPECT_THROW(empty.Modify("Item", "7", "n", int32_t(1)), Vantor::Sys::KeyNotFoundException);
}

TEST(Wrappers, TheDataAdaptorsMakeTheirWrappersInTheScriptObjectForm) {
    RegisterHostAdaptors();
    RegisterAdaptor(IDataHandlerAdaptor());
    RegisterAdaptor(SyncDataParserAdaptor());
    RegisterAdaptor(IListAdaptor());
    RegisterAdaptor(IDataHandlerAdaptor());  // once only
    // Ten host adaptors and three more make 13. The registry keeps the order of registration,
    // which the indexes below rely on.
    ASSERT_EQ(Registered().size(), 13u);
    EXPECT_EQ(Registered()[9].hostType, "Vantor.Kandu.Core.IAsyncAction");  // the host's ten come first
    EXPECT_EQ(Registered()[10].wrapperType, "Vantor.Kandu.IL.Adaptor.IDataHandlertWrapper");

    DataScript s;
    auto handler = MakeWrapper<Vantor::Data::IDataHandler>(s.f.rt, s.f.obj);
    auto* hw = dynamic_cast<IDataHandlertWrapper*>(handler.get());
    ASSERT_TRUE(hw);
    // Four parameter types show that the wrapper was made for a script object; one made for a host
    // handler has none.
    EXPECT_EQ(hw->funParams.size(), 4u);
    EXPECT_EQ(hw->ILInstance(), s.f.obj);
    auto parser = MakeWrapper<Vantor::Data::Sync::SyncDataParser>(s.f.rt, s.f.obj);
    auto* pw = dynamic_cast<SyncDataParserWrapper*>(parser.get());
    ASSERT_TRUE(pw);
    EXPECT_EQ(pw->methods.size(), 7u);
    // The wrapper is a temporary that dies at the end of this statement, so the cast pointer is
    // only tested and not kept.
    EXPECT_TRUE(dynamic_cast<IListWrapper*>(MakeWrapper<IList>(s.f.rt, s.f.obj).get()));
}
