/*
 * Runs managed test classes against the host side of the script binding: scheduling on the object
 * bus, argument checks, log sinks, and the wrappers that let host code use script objects through
 * native interfaces. A case typically calls a static script method or creates a managed object,
 * steps the engine with Frames, then reads managed fields back or looks at the log. The script
 * environment is shared by the whole process, so SetUp and TearDown reset the bus around each
 * case. Identity is the recurring rule: references and wrappers of one managed object stand for
 * the same entry.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ScriptEnv.h"
#include "core/MainThreadCallback.h"
#include "core/ObjectBus.h"
#include <mono/metadata/mono-gc.h>

#include "script/Adapt.h"
#include "script/Adaptors.h"
#include "script/HostObjects.h"
#include "script/MonoObjectRef.h"
#include "script/ScvLogAppender.h"
#include "support/EngineFixture.h"

using namespace Vantor::Kandu::IL;
using Vantor::Kandu::Core::ObjectBus;
using Vantor::Sys::LogType;
using VantorTest::Env;

namespace {
class BindingsTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ObjectBus::ResetForTests();
        Env();
        StartCore(false);
        // Last, so that messages from starting the environment and the core do not count in the
        // checks.
        log.Clear();
    }
    void TearDown() override {
        ObjectBus::ResetForTests();
        EngineFixture::TearDown();
    }
    static int32_t StaticInt(const char* type, const char* field) {
        MonoClass* k = Env().Domain->FindType(type);
        MonoClassField* f = mono_class_get_field_from_name(k, field);
        int32_t v = 0;
        // Static fields live with the class's vtable in a domain, not in an object, hence the
        // vtable lookup. The runtime writes the raw field value into v, so the field must be a
        // 32-bit integer.
        mono_field_static_get_value(mono_class_vtable(ScriptRuntime::Get().Domain(), k), f, &v);
        return v;
    }
    static MonoObject* StaticObj(const char* type, const char* field) {
        MonoClass* k = Env().Domain->FindType(type);
        MonoClassField* f = mono_class_get_field_from_name(k, field);
        MonoObject* v = nullptr;
        // For a field of reference type the value written is the object pointer itself, or null
        // while the field is unset.
        mono_field_static_get_value(mono_class_vtable(ScriptRuntime::Get().Domain(), k), f, &v);
        return v;
    }
    static int32_t IntField(MonoObject* o, const char* field) {
        int32_t v = 0;
        mono_field_get_value(o, mono_class_get_field_from_name(mono_object_get_class(o), field), &v);
        return v;
    }
};
}  // namespace

// A script object scheduled from the script: called every frame, by identity, and removed
// by a negative result.
TEST_F(BindingsTest, ScriptObjectsAreScheduledLikeNativeOnes) {
    std::vector<ScriptValue> args{0.0f};
    EXPECT_EQ(Env().ExecuteStaticMethod("Zelk.Tarvo.HostUse", "Schedule", &args), ScriptValue(int32_t(0)));
    Frames(3);
    MonoObject* ticker = StaticObj("Zelk.Tarvo.HostUse", "lastTicker");
    ASSERT_NE(ticker, nullptr);
    EXPECT_EQ(IntField(ticker, "count"), 3);
    // This is a new reference, not the one made when the script scheduled its object, yet the bus
    // finds and removes the entry: it goes by the managed object behind the reference. The count
    // staying at 3 shows the removal took effect.
    auto ref = MonoObjectRef::Strong(ticker);
    EXPECT_TRUE(ObjectBus::Exist(std::shared_ptr<Vantor::Kandu::Core::IScriptObject>(ref)));
    ObjectBus::Remove(std::shared_ptr<Vantor::Kandu::Core::IScriptObject>(ref));
    Frames(2);
    EXPECT_EQ(IntField(ticker, "count"), 3);

    Env().ExecuteStaticMethod("Zelk.Tarvo.HostUse", "ScheduleProxy");
    Frames(2);
    EXPECT_EQ(StaticInt("Zelk.Tarvo.HostUse", "proxyCalls"), 2);
    EXPECT_EQ(Env().ExecuteStaticMethod("Zelk.Tarvo.HostUse", "ProxyRoundTrip"), ScriptValue(int32_t(1)));
}

TEST_F(BindingsTest, ScriptItemsWithoutOrWithThrowingOnFrame) {
    auto add = [](const char* type) {
        MonoClass* k = Env().Domain->FindType(type);
        MonoObject* o = mono_object_new(ScriptRuntime::Get().Domain(), k);
        // Allocation does not run a constructor; this call runs the parameterless one.
        mono_runtime_object_init(o);
        auto ref = MonoObjectRef::Strong(o);
        ObjectBus::Add(std::shared_ptr<Vantor::Kandu::Core::IScriptObject>(ref));
        return ref;
    };
    auto none = add("Zelk.Tarvo.NoOnFrame");
    // The missing method is already reported when the item is added, before a frame has run.
    EXPECT_TRUE(log.Contains("Cannot find OnFrame() in Zelk.Tarvo.NoOnFrame"));
    auto bad = add("Zelk.Tarvo.ThrowingTicker");
    auto expl = add("Zelk.Tarvo.ExplicitTicker");
    auto child = add("Zelk.Tarvo.ChildTicker");
    Frames(2);
    EXPECT_TRUE(log.Contains("Execute OnFrame() Error : Zelk.Tarvo.ThrowingTicker"));
    // An explicit interface implementation and an inherited OnFrame are both found. Of the four
    // items added, the one without the method and the one that throws are gone, which leaves two.
    EXPECT_EQ(IntField(expl->Target(), "count"), 2);
    EXPECT_EQ(IntField(child->Target(), "count"), 2);
    EXPECT_EQ(ObjectBus::Count(), 2u);
}

// A null or destroyed object passed from a script is a managed NullReferenceException.
TEST_F(BindingsTest, InternalCallsCheckTheirArguments) {
    ScriptValue r = Env().ExecuteStaticMethod("Zelk.Tarvo.HostUse", "Misuse");
    EXPECT_EQ(std::get<std::string>(r), "nre,nre,nre,InvalidCastException");
    EXPECT_TRUE(log.Contains("Unknow onFrame() type : System.String"));
}

TEST_F(BindingsTest, ScriptLogSinksAndScvLogAppender) {
    Env().ExecuteStaticMethod("Zelk.Tarvo.HostUse", "InstallScriptSink");
    Vantor::Sys::Log::Info("hello");
    // From another thread the record reaches the script on the main thread.
    std::thread([] { Vantor::Sys::Log::Info("from thread"); }).join();
    Frames(1);
    EXPECT_EQ(std::get<std::string>(Env().ExecuteStaticMethod("Zelk.Tarvo.Sink", "All")), "Info:hello;Info:from thread");

    std::vector<std::string> engineLog;
    Engine::Debug::SetHandler([&](Engine::LogSeverity s, std::string_view t) {
        engineLog.push_back((s == Engine::LogSeverity::Error ? "E:" : "L:") + std::string(t));
    });
    // The domain crosses as a host value: the shared pointer, its script type name and its native
    // type travel together.
    std::vector<ScriptValue> dom{HostValue{std::shared_ptr<void>(Env().Domain), "Vantor.Kandu.IL.ScvDomain", &typeid(ScvDomain)}};
    Env().ExecuteStaticMethod("Zelk.Tarvo.HostUse", "InstallScvSink", &dom);
    for (auto& e : log.Errors()) ADD_FAILURE() << e;
    Env().ExecuteStaticMethod("Zelk.Tarvo.HostUse", "LogAll");
    // Joining first means the record is in engineLog before it is read, and that the vector is not
    // touched by two threads at once.
    std::thread([] { Vantor::Sys::Log::Info("bg"); }).join();
    // The handler refers to the local vector, so it is removed before that goes away.
    Engine::Debug::SetHandler(nullptr);
    ASSERT_GE(engineLog.size(), 5u);
    EXPECT_EQ(engineLog[0], "L:<color=lime>d</color>");
    EXPECT_EQ(engineLog[1], "L:<color=yellow>i</color>");
    EXPECT_EQ(engineLog[2], "E:<color=red>e</color>");
    EXPECT_NE(engineLog[3].find("[Exception]\nx\n"), std::string::npos);
    EXPECT_NE(engineLog[3].find("[StackTrace]"), std::string::npos);
    EXPECT_EQ(engineLog[4], "L:<color=yellow>bg</color>");
    // The handler runs for main-thread records only.
    std::string handled = std::get<std::string>(Env().ExecuteStaticMethod("Zelk.Tarvo.HostUse", "Handled"));
    // The first 48 characters take in the whole debug record and the start of the info one.
    EXPECT_EQ(handled.substr(0, 48), "Debug|d|nostack|<color=lime>d</color>;Info|i|nos");
    EXPECT_EQ(handled.find("bg"), std::string::npos);
    // The appender is process-wide and would go on calling the script sink in later tests.
    Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
}

TEST_F(BindingsTest, AdaptedScriptObjects) {
    Adaptor::RegisterHostAdaptors();
    auto make = [](const char* type) {
        MonoClass* k = Env().Domain->FindType(type);
        MonoObject* o = mono_object_new(ScriptRuntime::Get().Domain(), k);
        mono_runtime_object_init(o);
        return MonoObjectRef::Strong(o);
    };
    // A script routine that yields a wait gives a non-null Current.
    ScriptValue r = Env().ExecuteStaticMethod("Zelk.Tarvo.Routines", "Run");
    auto routine = std::get<std::shared_ptr<Vantor::Kandu::Core::IScriptObject>>(r);
    Adaptor::IEnumeratorWrapper it(MonoScriptRuntime(), routine);
    ASSERT_TRUE(it.MoveNext());
    // The routine's three steps yield nothing, a wait of half a second, and a nested routine; each
    // comes out as its own alternative of Current.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(it.Current()));
    ASSERT_TRUE(it.MoveNext());
    auto cur = it.Current();
    ASSERT_TRUE(std::holds_alternative<Engine::WaitForSeconds>(cur));
    EXPECT_EQ(std::get<Engine::WaitForSeconds>(cur).seconds, 0.5f);
    ASSERT_TRUE(it.MoveNext());
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<Engine::IEnumerator>>(it.Current()));

    // The routine runs on the engine core.
    auto r2 = std::get<std::shared_ptr<Vantor::Kandu::Core::IScriptObject>>(Env().ExecuteStaticMethod("Zelk.Tarvo.Routines", "Run"));
    // A second routine, as the first has been stepped by hand. Forty frames of 0.05 make 2
    // seconds, well past the half-second wait.
    Vantor::Kandu::Core::VantorEngine::StartCoroutine(std::make_shared<Adaptor::IEnumeratorWrapper>(MonoScriptRuntime(), r2));
    Frames(40, 0.05);

    auto task = Adaptor::MakeWrapper<Vantor::Kandu::Loading::ILoadingTask>(MonoScriptRuntime(), make("Zelk.Tarvo.Task"));
    EXPECT_EQ(task->Total(), 5.0f);
    EXPECT_EQ(task->Process(), 2.0f);
    EXPECT_TRUE(task->IsResolved());
    ASSERT_TRUE(task->Data());
    EXPECT_EQ(task->Data()->size(), 3u);
    auto* lt = dynamic_cast<Vantor::Kandu::Loading::ILoadingTaskWrapper*>(task.get());
    EXPECT_EQ(lt->Message(), std::optional<std::string>("msg"));
    // An empty text stays distinct from no text at all.
    EXPECT_EQ(lt->Tip(), std::optional<std::string>(""));

    auto op = Adaptor::MakeWrapper<Vantor::Kandu::SceneUI::ISceneOperation>(MonoScriptRuntime(), make("Zelk.Tarvo.OpView"));
    auto* w = dynamic_cast<Adaptor::ISceneOperationWrapper*>(op.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ILInstance()->TypeFullName(), "Zelk.Tarvo.OpView");

    auto act = Adaptor::MakeWrapper<Vantor::Kandu::Core::IAsyncAction>(MonoScriptRuntime(), make("Zelk.Tarvo.Async"));
    act->Start();
    EXPECT_FALSE(act->IsEnd());
    auto frame = Adaptor::MakeWrapper<Vantor::Kandu::Core::IOnFrame>(MonoScriptRuntime(), make("Zelk.Tarvo.ChildTicker"));
    EXPECT_EQ(frame->OnFrame(), 0.0f);
    // A wrapper and its script object are one scheduler entry.
    ObjectBus::Add(frame);
    Frames(1);
    EXPECT_TRUE(ObjectBus::Exist(dynamic_cast<Vantor::Kandu::Core::IAdaptedObject*>(frame.get())->ILInstance()));
}

// A script object handed to host code again is the same wrapper while the host holds it,
// across collections; another object has its own; once host
// code lets go, the wrapper goes.
TEST_F(BindingsTest, OneWrapperPerScriptObject) {
    Adaptor::RegisterHostAdaptors();
    auto make = [](const char* type) {
        MonoObject* o = mono_object_new(ScriptRuntime::Get().Domain(), Env().Domain->FindType(type));
        mono_runtime_object_init(o);
        return GcHandle(o, false);
    };
    // Compared as a difference, since wrappers from earlier tests may still be alive.
    const size_t before = LiveWrapperCount();
    GcHandle a = make("Zelk.Tarvo.ChildTicker"), b = make("Zelk.Tarvo.ChildTicker");
    auto first = AdaptArg<Vantor::Kandu::Core::IOnFrame>(a.Target());
    mono_gc_collect(mono_gc_max_generation());
    // The target is read from the handle again, as the collection may have moved the object.
    auto again = AdaptArg<Vantor::Kandu::Core::IOnFrame>(a.Target());
    auto other = AdaptArg<Vantor::Kandu::Core::IOnFrame>(b.Target());
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    auto* adapted = dynamic_cast<Vantor::Kandu::Core::IAdaptedObject*>(first.get());
    ASSERT_NE(adapted, nullptr);
    EXPECT_EQ(TargetOf(adapted->ILInstance()), a.Target());
    // Three pointers, two wrappers: first and again share one, so both have to be reset before it
    // goes.
    EXPECT_EQ(LiveWrapperCount(), before + 2);
    first.reset();
    again.reset();
    other.reset();
    EXPECT_EQ(LiveWrapperCount(), before);
    EXPECT_NE(AdaptArg<Vantor::Kandu::Core::IOnFrame>(a.Target()), nullptr);  // a fresh one
}
