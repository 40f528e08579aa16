/*
 * Checks calls from native code into managed code: static methods by name, cached instance calls,
 * thunks, and the conversion of values on the way in and out. Two styles of failure are told
 * apart: ExecuteStaticMethod reports through the log and an outcome and returns none, while the
 * cached calls let a script's exception reach the caller. SetUp starts the shared environment if
 * need be and then clears the log, so each case sees its own messages. The last test stands
 * outside the fixture and crashes a child process on purpose.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "ScriptEnv.h"
#include "core/ObjectBus.h"
#include "script/MonoObjectRef.h"
#include "support/EngineFixture.h"

using namespace Vantor::Kandu::IL;
using Vantor::Sys::LogType;
using VantorTest::Env;

namespace {
class ScrivoEnvTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Env();
        log.Clear();
    }
};

MonoObject* NewScript(const char* type) {
    MonoClass* k = Env().Domain->FindType(type);
    // EXPECT rather than ASSERT, because an ASSERT can only be used in a function that returns
    // void.
    EXPECT_NE(k, nullptr) << type;
    MonoObject* o = mono_object_new(ScriptRuntime::Get().Domain(), k);
    mono_runtime_object_init(o);
    return o;
}
}  // namespace

TEST_F(ScrivoEnvTest, StaticCallsByName) {
    std::vector<ScriptValue> two{int32_t(4), int32_t(2)};
    std::vector<ScriptValue> strs{std::string("a"), ScriptValue()};
    std::vector<ScriptValue> one{int32_t(1)};
    std::vector<ScriptValue> wrongType{std::string("x"), int32_t(2)};
    struct Case {
        const char* type;
        const char* method;
        const std::vector<ScriptValue>* args;
        ScriptValue want;
        const char* error;  // the first error logged, or null
        StaticCall status;
    };
    // The number of arguments takes part in finding the method, so OnlyOne with two values is
    // NoMethod; a value of the wrong type is found out later, as Failed. An empty ScriptValue
    // reaches the script as null.
    const Case cases[] = {
        {"Zelk.Tarvo.StaticCalls", "NoArgs", nullptr, int32_t(7), nullptr, StaticCall::Ran},
        {"Zelk.Tarvo.StaticCalls", "Two", &two, int32_t(42), nullptr, StaticCall::Ran},
        {"Zelk.Tarvo.StaticCalls", "Concat", &strs, std::string("a+<null>"), nullptr, StaticCall::Ran},
        {"Zelk.Tarvo.StaticCalls", "OnlyOne", &two, ScriptValue(), "Cannot find Scv static Zelk.Tarvo.StaticCalls.OnlyOne()", StaticCall::NoMethod},
        {"Zelk.Tarvo.StaticCalls", "OnlyOne", &one, int32_t(1), nullptr, StaticCall::Ran},
        {"Zelk.Tarvo.Missing", "Main", nullptr, ScriptValue(), nullptr, StaticCall::NoType},
        {"Zelk.Tarvo.Calc", "Name", nullptr, ScriptValue(), "Cannot find Scv static Zelk.Tarvo.Calc.Name()", StaticCall::NoMethod},
        {"Zelk.Tarvo.StaticCalls", "Two", &wrongType, ScriptValue(),
         "Exectue Scv static method Zelk.Tarvo.StaticCalls.Two() error : Argument 0 of Two() cannot take a value of String", StaticCall::Failed},
    };
    for (const Case& c : cases) {
        log.Clear();
        ScrivoEnv::Outcome outcome;
        ScriptValue r = Env().ExecuteStaticMethod(c.type, c.method, c.args, &outcome);
        EXPECT_EQ(r, c.want) << c.type << "." << c.method;
        EXPECT_EQ(outcome.status, c.status) << c.type << "." << c.method;
        // The cause names the call, and is in the log unless the type is unknown.
        if (!outcome.Ran()) {
            EXPECT_NE(outcome.cause.find(std::string(c.type) + "." + c.method + "()"), std::string::npos) << outcome.cause;
            // An unknown type is told through the outcome alone; the other failures are logged as
            // well, and come first in the log.
            EXPECT_EQ(outcome.logged, c.status != StaticCall::NoType);
            if (outcome.logged) {
                EXPECT_EQ(log.Errors().at(0), outcome.cause);
            }
        }
        auto errors = log.Errors();
        if (c.error) {
            ASSERT_FALSE(errors.empty()) << c.method;
            EXPECT_EQ(errors[0], c.error);
        } else {
            EXPECT_TRUE(errors.empty()) << c.method << ": " << (errors.empty() ? "" : errors[0]);
        }
    }
}

// A throwing static method gives none and the three-part report, with file and line.
TEST_F(ScrivoEnvTest, ScriptExceptionIsPrintedInFull) {
    ScriptValue r = Env().ExecuteStaticMethod("Zelk.Tarvo.StaticCalls", "Throws");
    EXPECT_TRUE(IsNone(r));
    auto records = log.Records();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[0].msg, "Exectue Scv static method Zelk.Tarvo.StaticCalls.Throws() error : boom");
    EXPECT_TRUE(records[0].hasException);
    EXPECT_EQ(records[1].type, LogType::Debug);
    EXPECT_EQ(records[1].msg.rfind("ThisInfo : Zelk.Tarvo.StaticCalls.Throws()", 0), 0u) << records[1].msg;
    // File and line come from the symbols that Env loads next to the assembly.
    EXPECT_NE(records[1].msg.find("ScriptTests.cs:"), std::string::npos) << records[1].msg;
    EXPECT_NE(records[1].msg.find("\nLocalInfo : "), std::string::npos);
    bool inner = false;
    // The place of the inner cause among the records is left open, so all are searched.
    for (auto& rec : records) inner |= rec.msg == "InnerException : inner cause";
    EXPECT_TRUE(inner);
}

TEST_F(ScrivoEnvTest, LoadWithoutSymbolsAndBadData) {
    ScrivoEnv& env = Env();
    std::vector<uint8_t> junk{1, 2, 3};
    EXPECT_FALSE(env.Load(junk, &junk));
    EXPECT_FALSE(log.Errors().empty());
    log.Clear();
    auto dll = VantorTest::ReadBytes(VANTOR_SCRIPT_TESTS_DLL);
    auto other = ScrivoEnv::New();
    // Missing symbols do not stop the load: it succeeds and logs an error. A separate environment
    // takes this load, not the shared one.
    EXPECT_TRUE(other->Load(dll, nullptr));
    ASSERT_FALSE(log.Errors().empty());
    EXPECT_EQ(log.Errors()[0], "Cannot find script pdb data");
}

TEST_F(ScrivoEnvTest, CachedCallsKeysAndMisses) {
    ScvDomain& d = *Env().Domain;
    MonoObject* calc = NewScript("Zelk.Tarvo.Calc");
    ScriptValue two[2] = {int32_t(2), int32_t(3)};
    ScriptValue one[1] = {int32_t(2)};
    // Without a caller key the cache key is built from name, argument count and class, as in
    // Add(2)Zelk.Tarvo.Calc. The two overloads therefore get an entry each: 2 and 3 give 5, a lone
    // 2 gives 102.
    EXPECT_EQ(d.InvokeCachedMethod(calc, "Add", std::nullopt, two), ScriptValue(int32_t(5)));
    EXPECT_EQ(d.InvokeCachedMethod(calc, "Add", std::nullopt, one), ScriptValue(int32_t(102)));
    EXPECT_EQ(d.CacheMethods.count("Add(2)Zelk.Tarvo.Calc"), 1u);
    EXPECT_EQ(d.CacheMethods.count("Add(1)Zelk.Tarvo.Calc"), 1u);
    // A caller key reused with another count never reads past the arguments.
    std::optional<std::string> key = "Add@Zelk.Tarvo.Calc";
    EXPECT_EQ(d.InvokeCachedMethod(calc, "Add", key, two), ScriptValue(int32_t(5)));
    // The key was last used for the overload with two arguments, but one is passed; the call must
    // notice and find the other overload.
    EXPECT_EQ(d.InvokeCachedMethod(calc, "Add", key, one), ScriptValue(int32_t(102)));
    // Inherited from the class library: not a script method.
    EXPECT_TRUE(IsNone(d.InvokeCachedMethod(calc, "GetHashCode", std::nullopt, {})));
    EXPECT_TRUE(IsNone(d.InvokeCachedMethod(calc, "GetHashCode", std::nullopt, {})));
    auto errors = log.Errors();
    // Two calls, two errors: a miss is not cached, so it is looked up and reported each time.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Cannto find GetHashCode() in Zelk.Tarvo.Calc");
    EXPECT_EQ(d.CacheMethods.count("GetHashCode(0)Zelk.Tarvo.Calc"), 0u);
    // Script base classes count.
    MonoObject* child = NewScript("Zelk.Tarvo.CalcChild");
    EXPECT_EQ(d.InvokeCachedMethod(child, "Add", std::nullopt, two), ScriptValue(int32_t(5)));
    // Script errors reach the caller.
    EXPECT_THROW(d.InvokeCachedMethod(calc, "Fail", std::nullopt, {}), ScriptException);
    EXPECT_TRUE(IsNone(d.InvokeCachedMethod(static_cast<MonoObject*>(nullptr), "Add", std::nullopt, two)));
    // The thunk path gives the same answers.
    EXPECT_EQ((d.InvokeCachedThunk<int32_t, int32_t, int32_t>(calc, "Add", 4, 5)), 9);
    // One name on two classes: each class keeps its own method.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(d.InvokeCachedMethod(NewScript("Zelk.Tarvo.Text"), "ToString", std::nullopt, {}), ScriptValue(std::string("text!")));
        EXPECT_TRUE(IsNone(d.InvokeCachedMethod(NewScript("Zelk.Tarvo.NullText"), "ToString", std::nullopt, {})));
    }
}

TEST_F(ScrivoEnvTest, StackTraceOnlyWhileAnInterpreterIsPushed) {
    ScvDomain& d = *Env().Domain;
    EXPECT_FALSE(d.CurrentStackTrace().has_value());
    int token = 0;
    // The address of token marks the entry, so the push and the pop are given the same one.
    d.InIntepreter(&token);
    auto st = d.CurrentStackTrace();
    d.OutIntepreter(&token);
    EXPECT_TRUE(st.has_value());
    EXPECT_FALSE(d.CurrentStackTrace().has_value());
}

TEST_F(ScrivoEnvTest, IntegerVectorsShareTheirLayout) {
    ScriptValue r = Env().ExecuteStaticMethod("Zelk.Tarvo.Vectors", "Check");
    EXPECT_EQ(std::get<std::string>(r),
              "25;5;(3, -3);(0, 0);(1, 2, 0);(4, 2);5;(-2147483648, 1);(-2147483648, -1);True;True;(2, 4, 6);(3, -6, 9)");
    // Quotients are cut towards zero, so -7 / 2 is -3 and not -4. Division by zero gives a zero
    // vector instead of trapping.
    Vector2Int a{7, -7};
    EXPECT_EQ(a / 2, (Vector2Int{3, -3}));
    EXPECT_EQ(a / 0, (Vector2Int{0, 0}));
    EXPECT_EQ((Vector2Int{3, 4}).sqrMagnitude(), 25);
    EXPECT_EQ((Vector2Int{3, 4}).magnitude(), 5.0f);
    // Overflow wraps: INT32_MAX + 1 becomes INT32_MIN. Dividing INT32_MIN by -1 would give
    // 2147483648, which does not fit, and also comes out as INT32_MIN; plain native division could
    // trap there.
    EXPECT_EQ((Vector2Int{INT32_MAX, 0} + Vector2Int::one()).x, INT32_MIN);
    EXPECT_EQ((Vector2Int{INT32_MIN, 0} / -1).x, INT32_MIN);
}

// Every entry into managed code checks that its thread is known to the runtime: from a
// thread that is not, it fails before reaching the runtime; attached, it runs.
TEST_F(ScrivoEnvTest, EntriesFromAnUnattachedThreadFailLoudly) {
    MonoClass* k = Env().Domain->FindType("Zelk.Tarvo.StaticCalls");
    const MethodInfo& noArgs = InfoOf(mono_class_get_method_from_name(k, "NoArgs", 0));
    MonoObject* calc = NewScript("Zelk.Tarvo.Calc");
    GcHandle keep(calc, false);
    ScvDomain& d = *Env().Domain;
    // Both calls run once on this thread to fill the caches, so the other thread meets the check
    // on the cached paths too.
    d.InvokeCachedMethod(calc, "Add", std::nullopt, std::vector<ScriptValue>{int32_t(1), int32_t(2)});
    d.InvokeCachedThunk<int32_t, int32_t, int32_t>(calc, "Add", 1, 2);

    // Read on this thread: the runtime cannot even be asked for a handle's target from a
    // thread it does not know. The main thread's stack pins it while the other runs.
    MonoObject* target = keep.Target();
    std::string direct, cached, thunk, guarded;
    ScrivoEnv::Outcome outcome;
    ScriptValue attached;
    std::thread([&] {
        // Turns a call into text: ran if it got through, else the exception's message. A call that
        // wrongly ran fails the search below.
        auto what = [](auto&& call) {
            try {
                call();
                return std::string("ran");
            } catch (const Vantor::Sys::InvalidOperationException& e) {
                return std::string(e.Message());
            }
        };
        direct = what([&] { Invoke(noArgs, nullptr, {}); });
        cached = what([&] {
            d.InvokeCachedMethod(target, "Add", std::nullopt, std::vector<ScriptValue>{int32_t(1), int32_t(2)});
        });
        thunk = what([&] { d.InvokeCachedThunk<int32_t, int32_t, int32_t>(target, "Add", 1, 2); });
        Env().ExecuteStaticMethod("Zelk.Tarvo.StaticCalls", "NoArgs", nullptr, &outcome);
        // Attaches the thread for the rest of the lambda, so it has to come after the calls meant
        // to fail.
        Mono::ThreadScope scope;
        attached = Invoke(noArgs, nullptr, {});
    }).join();
    for (const std::string* m : {&direct, &cached, &thunk})
        EXPECT_NE(m->find("thread the script runtime does not know"), std::string::npos) << *m;
    EXPECT_EQ(outcome.status, StaticCall::Failed);
    EXPECT_NE(outcome.cause.find("thread the script runtime does not know"), std::string::npos) << outcome.cause;
    EXPECT_EQ(attached, ScriptValue(int32_t(7)));
}

// Each kind of value crosses to the runtime and back as itself, and names itself; the
// conversions follow its type, whatever the order of the alternatives.
TEST_F(ScrivoEnvTest, EveryValueKindCrossesByItsType) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2});
    struct Row {
        ScriptValue v;
        const char* kind;
        bool same;  // comes back equal
    };
    // The 64-bit row, 2 to the power of 40, would be lost in a narrowing to 32 bits. The byte
    // array is not marked as equal because it returns in a buffer of its own; its contents are
    // compared after the loop.
    const Row rows[] = {
        {ScriptValue(), "none", true},
        {true, "Boolean", true},
        {int32_t(-3), "Int32", true},
        {int64_t(1) << 40, "Int64", true},
        {1.5f, "Single", true},
        {2.25, "Double", true},
        {uint8_t(200), "Byte", true},
        {std::string("x"), "String", true},
        {Bytes(bytes), "Byte[]", false},
        {EnumValue{"Vantor.Sys.LogType", 1}, "Vantor.Sys.LogType", true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(KindName(r.v), r.kind);
        ScriptValue back = FromManaged(ToManaged(r.v));
        if (r.same) {
            EXPECT_EQ(back, r.v) << r.kind;
        }
        EXPECT_EQ(KindName(back), r.kind);
    }
    EXPECT_EQ(*std::get<Bytes>(FromManaged(ToManaged(Bytes(bytes)))), *bytes);
    EXPECT_EQ(ToInt32(EnumValue{"Vantor.Sys.LogType", 2}), 2);
    EXPECT_EQ(ToInt32(int64_t(7)), 7);
    EXPECT_EQ(ToInt32(2.5), 2);
    EXPECT_TRUE(ToBoolean(uint8_t(1)));
    // Spaces around the word and its case do not matter.
    EXPECT_TRUE(ToBoolean(std::string(" TRUE ")));
    // Kinds without a truth value or a number throw instead of giving a default.
    EXPECT_THROW(ToBoolean(Bytes(bytes)), InvalidCastException);
    EXPECT_THROW(ToInt32(ErrorValue{}), InvalidCastException);
}

// A native crash under a managed frame: the runtime's crash report goes to the console
// log (the standard output), and no crash file lands in the working folder.
TEST(ScriptRuntimeCrashTest, ACrashWritesNoFileIntoTheWorkingFolder) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the runtime's crash reporter allocates inside its signal handler, where the thread sanitizer halts";
#endif
    // This style starts the test program again for the child instead of going on from a fork,
    // which would carry over only the calling thread of a runtime that has several.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The crashing child runs this test afresh: it finds the folder by its parent's id.
    auto folderOf = [](pid_t pid) {
        return std::filesystem::temp_directory_path() / ("vantor_crash_" + std::to_string(pid));
    };
    // In the parent this is the folder the child changes to, since the child asks for it by
    // getppid.
    const std::filesystem::path dir = folderOf(::getpid());
    std::filesystem::create_directories(dir);
    // The child sends its standard output to the error output, then calls a managed method that
    // aborts in native code, so the report has a managed frame to name. The pattern matches across
    // line breaks and wants the parts in this order.
    EXPECT_DEATH(
        {
            Env();
            ::dup2(2, 1);  // the death test reads the error output
            if (::chdir(folderOf(::getppid()).c_str()) != 0) std::abort();
            ScriptRuntime::AddInternalCall("Zelk.Tarvo.Crash::Now", reinterpret_cast<const void*>(&std::abort));
            Env().ExecuteStaticMethod("Zelk.Tarvo.Crash", "Run", nullptr);
        },
        "Native Crash Reporting(.|\n)*Managed Stacktrace(.|\n)*Zelk.Tarvo.Crash:Run");
    // The names are collected before the folder is removed, so that a failure can still show one.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(left.empty()) << left.size() << " files, the first " << left.front();
}
