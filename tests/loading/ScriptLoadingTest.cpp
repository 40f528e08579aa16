/*
 * Runs loading sets and version records from managed scripts inside an embedded Mono runtime and
 * checks the outcome from C++. Tests call static script methods, pump frames until the script sets
 * a flag, then read its static fields back through the Mono API. The script environment is built
 * once and shared by the tests, while the object bus and the active set list are reset around each
 * one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "LoadingBindingsGen.h"
#include "core/ObjectBus.h"
#include "loading/LoadingTasks.h"
#include "script/ScriptRuntime.h"
#include "script/ScrivoEnv.h"
#include "server/ReferenceServer.h"
#include "support/ScriptAssembly.h"
#include "support/WebFixture.h"

namespace IL = Vantor::Kandu::IL;
using Vantor::Kandu::Loading::LoadingTasks;

namespace {

IL::ScrivoEnv& Env() {
    // Built on the first call and kept for the whole process, so script static fields keep their
    // values from one test to the next. The bindings are registered before a script method can run
    // and need them.
    static std::shared_ptr<IL::ScrivoEnv> env = [] {
        auto e = IL::ScrivoEnv::New();
        IL::Bind::RegisterLoadingBindings();  // as the game's script environment does
        VantorTest::LoadTestScripts(*e, VANTOR_TEST_SCRIPTS);
        return e;
    }();
    return *env;
}

class ScriptLoadingTest : public VantorTest::WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        LoadingTasks::ActiveTasks().clear();
        Env();
    }
    void TearDown() override {
        Vantor::Kandu::Core::ObjectBus::ResetForTests();
        LoadingTasks::ActiveTasks().clear();
        WebFixture::TearDown();
    }
    static IL::ScriptValue Call(const char* method, std::vector<IL::ScriptValue> args = {}) {
        return Env().ExecuteStaticMethod("Zelk.Tarvo.LoadingTest.LoadingScripts", method, &args);
    }
    static MonoObject* Static(const char* field) {
        MonoClass* k = Env().Domain->FindType("Zelk.Tarvo.LoadingTest.LoadingScripts");
        // Fits only fields of a reference type, for which Mono stores an object pointer here. A
        // value type is copied raw, so the bool "ended" is read into a MonoBoolean instead.
        MonoObject* v = nullptr;
        mono_field_static_get_value(mono_class_vtable(IL::ScriptRuntime::Get().Domain(), k),
                                    mono_class_get_field_from_name(k, field), &v);
        return v;
    }
};

}  // namespace

// A script builds a set of a script step, a download and a package no source has; the
// set finishes and its callback sees which step failed.
TEST_F(ScriptLoadingTest, ScriptsRunLoadingSets) {
    Vantor::Server::ServerConfig cfg;
    cfg.resDir = (tmp / "server").string();
    WriteText(tmp / "server" / "pkg.res", std::string(5000, 'p'));
    Vantor::Server::ReferenceServer server(cfg);
    ASSERT_TRUE(server.Start());
    Call("Run", {server.BaseURL() + "/res/"});
    // Run returns before loading is over, so frames are pumped until the script sets "ended"; the
    // summary and progress are read only after that.
    ASSERT_TRUE(RunUntil([] {
        MonoClass* k = Env().Domain->FindType("Zelk.Tarvo.LoadingTest.LoadingScripts");
        MonoBoolean v = 0;
        mono_field_static_get_value(mono_class_vtable(IL::ScriptRuntime::Get().Domain(), k),
                                    mono_class_get_field_from_name(k, "ended"), &v);
        return v != 0;
    }));
    EXPECT_EQ(IL::Mono::ToString(reinterpret_cast<MonoString*>(Static("summary"))), "1|1|5000|False|True|True|3");
    // The progress the script saw: 0 while resolving, then rising to 1.
    MonoObject* list = Static("progress");
    // The managed list is turned into an array because mono_array_get can index only arrays.
    MonoMethod* toArray = mono_class_get_method_from_name(mono_object_get_class(list), "ToArray", 0);
    MonoObject* exc = nullptr;
    auto* arr = reinterpret_cast<MonoArray*>(mono_runtime_invoke(toArray, list, nullptr, &exc));
    // Requires at least one report between the first and the last, and keeps the length - 1 index
    // below from wrapping on an empty array.
    ASSERT_GT(mono_array_length(arr), 2u);
    EXPECT_EQ(mono_array_get(arr, float, 0), 0.0f);
    EXPECT_EQ(mono_array_get(arr, float, mono_array_length(arr) - 1), 1.0f);
    EXPECT_TRUE(log.Contains("Cannot resolved resource : missing.res"));
    EXPECT_EQ(ReadText(tmp / "data" / "res" / "pkg.res"), std::string(5000, 'p'));
}

TEST_F(ScriptLoadingTest, ScriptsReadVersionRecords) {
    // 4000000000 is above the signed 32-bit limit of 2147483647, so it comes through intact only
    // if no step narrows it to int. The text is compared exactly, including the order of the JSON
    // keys.
    EXPECT_EQ(Call("Records"), IL::ScriptValue(std::string(
                                   R"(a.res|4000000000|5|2|2|xy|True|{"name":"n","crc":7,"size":0,"time":0})")));
}
