/*
 * Checks the static logger: which records pass the level, which sinks get them, and the exact text
 * the console sinks print. Log hands a record that passes the level to each sink in its list, and
 * the list and level are shared by the whole process, so the fixture puts them back after each
 * test. The text tests call a sink directly and so depend on neither. The remaining tests cover
 * exception and stack text, and changing the sink list while records are being written, from
 * inside a sink or from another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "lite/Log.h"
#include "support/LogCapture.h"

using namespace Vantor::Sys;

namespace {

// Restores the default sink list after each test.
class LogTest : public ::testing::Test {
protected:
    // Holding the old list through a shared pointer keeps its sinks alive while a test replaces
    // them.
    void SetUp() override { saved_ = Log::Providers(); }
    // The test's sinks must go first, or the saved ones would be added behind them. Null entries
    // are left out on the way back. The level is set to Debug outright, not to a remembered value.
    void TearDown() override {
        Log::SetAppender(nullptr);
        for (auto& s : *saved_) if (s) Log::AddAppender(s);
        Log::LogLevel = LogType::Debug;
    }
    std::shared_ptr<const Log::Appenders> saved_;
};

// Counts records and ignores their content. The counter is atomic because the threaded test calls
// Record from four threads at once.
class CountingAppender : public ILogAppender {
public:
    void Record(LogType, std::string_view, const Exception*) override { ++count; }
    std::atomic<int> count{0};
};

// Runs one record through a sink without going through Log, so neither the level nor the sink list
// plays a part. The capture has to start before Record and ends when the text is fetched; it
// covers standard output only.
std::string ConsoleOutput(ILogAppender& sink, LogType type, std::string_view msg, const Exception* ex) {
    testing::internal::CaptureStdout();
    sink.Record(type, msg, ex);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST_F(LogTest, StartsWithOneConsoleSinkAtDebugLevel) {
    auto p = Log::Providers();
    ASSERT_EQ(p->size(), 1u);
    EXPECT_NE(dynamic_cast<SimpleConsoleLogger*>((*p)[0].get()), nullptr);
    EXPECT_EQ(Log::LogLevel.load(), LogType::Debug);
}

TEST_F(LogTest, LevelsFilterRecordsAndEnabledFlags) {
    // passing is how many of the three calls, Debug, Info and Error, reach the sink at that level.
    // At Info the debug record is held back and 2 arrive.
    struct Case { LogType level; int passing; bool dbg, info, err; };
    const Case cases[] = {
        {LogType::Debug, 3, true, true, true},
        {LogType::Info, 2, false, true, true},
        {LogType::Error, 1, false, false, true},
        {LogType::None, 0, false, false, false},
    };
    for (const auto& c : cases) {
        // A new sink for each row starts the count at zero, and SetAppender drops the sink of the
        // row before.
        auto sink = std::make_shared<CountingAppender>();
        Log::SetAppender(sink);
        Log::LogLevel = c.level;
        Log::Debug("d");
        Log::Info("i");
        Log::Error("e");
        EXPECT_EQ(sink->count.load(), c.passing) << static_cast<int>(c.level);
        EXPECT_EQ(Log::DebugEnabled(), c.dbg);
        EXPECT_EQ(Log::InfoEnabled(), c.info);
        EXPECT_EQ(Log::ErrorEnabled(), c.err);
    }
}

TEST_F(LogTest, SetAppenderKeepsOnlyTheLastSinkAndAddAppends) {
    auto a = std::make_shared<CountingAppender>();
    auto b = std::make_shared<CountingAppender>();
    Log::SetAppender(a);
    Log::SetAppender(b);
    Log::Info("x");
    // a was replaced by b before the first record, so only b saw "x".
    EXPECT_EQ(a->count.load(), 0);
    EXPECT_EQ(b->count.load(), 1);
    Log::AddAppender(a);
    Log::AddAppender(nullptr);  // a null sink is skipped
    Log::Info("y");
    EXPECT_EQ(a->count.load(), 1);
    EXPECT_EQ(b->count.load(), 2);
    // The null entry is stored in the list, giving b, a and null, and is passed over when a record
    // is handed out.
    EXPECT_EQ(Log::Providers()->size(), 3u);
}

TEST_F(LogTest, ConsoleTextsAreByteExact) {
    SimpleConsoleLogger sink;
    Exception ex("m");
    // A set stack trace makes the output predictable; message and stack each follow on a line of
    // their own.
    ex.SetStackTrace("s");
    EXPECT_EQ(ConsoleOutput(sink, LogType::Debug, "x", nullptr), "[Debug] x\n");
    EXPECT_EQ(ConsoleOutput(sink, LogType::Info, "x", nullptr), "[Info]  x\n");
    EXPECT_EQ(ConsoleOutput(sink, LogType::Error, "x", nullptr), "[Error] x\n");
    EXPECT_EQ(ConsoleOutput(sink, LogType::Error, "x", &ex), "[Error] x\nm\ns\n");
    EXPECT_EQ(ConsoleOutput(sink, LogType::Info, "x", &ex), "[Info]  x\nm\ns\n");
    // None is no printable type, and neither is a value outside the enumeration: the sink writes
    // nothing, even when an exception comes with it.
    EXPECT_EQ(ConsoleOutput(sink, LogType::None, "x", &ex), "");
    EXPECT_EQ(ConsoleOutput(sink, static_cast<LogType>(7), "x", nullptr), "");
}

TEST_F(LogTest, ErrorWithInnerErrorAddsSecondWrite) {
    auto inner = std::make_shared<InvalidOperationException>("inner");
    const_cast<InvalidOperationException&>(*inner).SetStackTrace("   at Inner()");
    Exception ex("outer", inner);
    ex.SetStackTrace("   at Outer()");
    SimpleConsoleLogger sink;
    // The inner exception is introduced by its kind and message, while the outer one shows its
    // message alone.
    EXPECT_EQ(ConsoleOutput(sink, LogType::Error, "x", &ex),
              "[Error] x\nouter\n   at Outer()\n[InnerException] InvalidOperationException: inner\n   at Inner()\n");
    // Only error records carry the inner line.
    EXPECT_EQ(ConsoleOutput(sink, LogType::Info, "x", &ex), "[Info]  x\nouter\n   at Outer()\n");
}

TEST_F(LogTest, ColorSinkWrapsTheSameTexts) {
    ColorConsoleLogger sink;
    // The colour code comes before the text and the reset after its newline. A type that prints
    // nothing must not leave stray codes either, as the None case shows.
    EXPECT_EQ(ConsoleOutput(sink, LogType::Error, "x", nullptr), "\x1b[91m[Error] x\n\x1b[0m");
    EXPECT_EQ(ConsoleOutput(sink, LogType::Info, "x", nullptr), "\x1b[93m[Info]  x\n\x1b[0m");
    EXPECT_EQ(ConsoleOutput(sink, LogType::Debug, "x", nullptr), "\x1b[92m[Debug] x\n\x1b[0m");
    EXPECT_EQ(ConsoleOutput(sink, LogType::None, "x", nullptr), "");
    EmptyLogger e;
    TestLogger t;
    EXPECT_EQ(ConsoleOutput(e, LogType::Error, "x", nullptr), "");
    EXPECT_EQ(ConsoleOutput(t, LogType::Error, "x", nullptr), "");
}

TEST_F(LogTest, AppendExceptionAlwaysAddsTheBaseBlock) {
    Exception solo("m");
    solo.SetStackTrace("s");
    std::string sb;
    Log::AppendException(sb, solo);
    // An exception without an inner one is its own base, so the same message and stack appear
    // twice.
    EXPECT_EQ(sb, "\n[Exception]\nm\ns\n[BaseException]\nm\ns");

    auto base = std::make_shared<Exception>("b");
    const_cast<Exception&>(*base).SetStackTrace("bs");
    auto mid = std::make_shared<Exception>("mid", base);
    Exception top("t", mid);
    top.SetStackTrace("ts");
    // The base is the innermost exception of the chain top, mid, base. The comparison is by
    // address, so the very same object must come back, not a copy. In the text below, mid is left
    // out.
    EXPECT_EQ(&top.GetBaseException(), base.get());
    sb.clear();
    Log::AppendException(sb, top);
    EXPECT_EQ(sb, "\n[Exception]\nt\nts\n[BaseException]\nb\nbs");
}

TEST_F(LogTest, ExceptionsCarryTheirStackAndKind) {
    try {
        throw ArgumentException("bad value");
    } catch (...) {
        // FromCurrent reads the exception being handled, so it has to be called inside the catch
        // block. The result keeps the thrown type, which the cast further down relies on.
        auto e = Exception::FromCurrent();
        EXPECT_EQ(e->Kind(), "ArgumentException");
        EXPECT_EQ(e->Message(), "bad value");
        EXPECT_NE(e->StackTrace().find("at "), std::string::npos);
        EXPECT_NE(dynamic_cast<const ArgumentException*>(e.get()), nullptr);
        // rfind with position 0 tests for a prefix. Only the start is compared, as the stack that
        // follows differs between builds.
        EXPECT_EQ(e->ToString().rfind("ArgumentException: bad value", 0), 0u);
    }
    try {
        throw std::runtime_error("plain");
    } catch (...) {
        // A standard exception is turned into an Exception whose message is the text of what().
        EXPECT_EQ(Exception::FromCurrent()->Message(), "plain");
    }
}

TEST_F(LogTest, LocationAndStackHelpers) {
    std::string sb;
    Log::AppendStackTrace(sb);
    EXPECT_EQ(sb.rfind("\n[Stack]", 0), 0u);
    sb.clear();
    Log::AppendLocaltion(sb);
    EXPECT_EQ(sb.rfind(" ... ", 0), 0u);
}

// The stack block skips the first four lines and trims the rest; the location is the
// line after the outermost frame of the log, only when that frame has a line before it
// and one after it.
TEST_F(LogTest, StackAndLocationRulesOverTheLines) {
    using L = std::vector<std::string>;
    struct Case {
        L lines;
        const char* stack;
        const char* location;
    };
    // In the row with six lines, the log's frames are at indexes 1 and 3. The outermost is 3, so
    // the location is index 4, "at Caller", and the stack block drops 0 to 3 and keeps the last
    // two. The final row shows that a Log in another namespace does not count as the log's frame.
    const std::vector<Case> cases = {
        {{}, "\n[Stack]", " ... "},
        {{"a", "b", "c", "d"}, "\n[Stack]", " ... "},
        {{"a", "b", "c", "d", "  e \t"}, "\n[Stack]\ne", " ... "},
        {{"a", "b", "c", "d", "e", " f"}, "\n[Stack]\ne\nf", " ... "},
        // the log's frame first: no caller is named
        {{"at Vantor::Sys::Log::Info", "at Game::Step"}, "\n[Stack]", " ... "},
        {{"at Rec", "  at Vantor::Sys::Log::Info(x)", "   at Game::Step()  ", "at main"}, "\n[Stack]", " ... at Game::Step()"},
        // the outermost of several log frames counts
        {{"at Rec", "at Vantor::Sys::Log::Write", "at Mid", "at Vantor::Sys::Log::Error", "at Caller", "at main"},
         "\n[Stack]\nat Caller\nat main", " ... at Caller"},
        // the log's frame last: nothing follows it
        {{"at Rec", "at Vantor::Sys::Log::Info"}, "\n[Stack]", " ... "},
        {{"at Rec", "at Other::Log::Info", "at Caller"}, "\n[Stack]", " ... "},
    };
    for (const auto& c : cases) {
        // Both helpers append, so each row needs empty strings. This overload works on the given
        // lines instead of the running stack.
        std::string stack, where;
        Log::AppendStackTrace(stack, c.lines);
        Log::AppendLocaltion(where, c.lines);
        EXPECT_EQ(stack, c.stack) << ::testing::PrintToString(c.lines);
        EXPECT_EQ(where, c.location) << ::testing::PrintToString(c.lines);
    }
}

// On the real stack, a sink that asks for the location gets the function that logged.
__attribute__((noinline)) void VantorLogTestCaller() {
    // The enclosing function stands outside the unnamed namespace and is not inlined, so it has a
    // frame and an external name that the next test can look for.
    Log::Info("where");
    asm volatile("");  // keeps the call from being a tail call
}

TEST_F(LogTest, LocationNamesTheFunctionThatLogged) {
    struct Where : ILogAppender {
        // The location must be taken here, while Log::Info and its caller are still on the stack.
        void Record(LogType, std::string_view, const Exception*) override { Log::AppendLocaltion(text); }
        std::string text;
    };
    auto sink = std::make_shared<Where>();
    Log::SetAppender(sink);
    VantorLogTestCaller();
    EXPECT_EQ(sink->text.rfind(" ... ", 0), 0u);
    EXPECT_NE(sink->text.find("VantorLogTestCaller"), std::string::npos) << sink->text;
}

// A sink that replaces the sink list while recording: the running record finishes on
// its own snapshot and nothing is freed under it.
TEST_F(LogTest, SinkSwapInsideRecordIsSafe) {
    struct Swapper : ILogAppender {
        void Record(LogType, std::string_view, const Exception*) override {
            ++calls;
            // This replaces the list that is being walked, so SetAppender must be callable from
            // inside Record, without waiting for the running record to finish.
            Log::SetAppender(std::make_shared<EmptyLogger>());
        }
        int calls = 0;
    };
    auto sw = std::make_shared<Swapper>();
    auto after = std::make_shared<CountingAppender>();
    Log::SetAppender(sw);
    Log::AddAppender(after);
    // The swap happens in the first sink, before the second has had its turn, yet the second still
    // gets "a". Record "b" goes to the new list, so the Swapper is not called again.
    Log::Info("a");
    EXPECT_EQ(sw->calls, 1);
    EXPECT_EQ(after->count.load(), 1);  // same record, same snapshot
    Log::Info("b");
    EXPECT_EQ(sw->calls, 1);
}

// Each list the swapper thread installs holds the counting sink exactly once, with or without the
// empty one beside it. Every record must therefore be counted once, and 4 threads with 2000
// records each give 8000. A moment with an empty list during a swap would lose records.
TEST_F(LogTest, RecordsFromThreadsWhileSinksChange) {
    auto sink = std::make_shared<CountingAppender>();
    Log::SetAppender(sink);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) Log::Debug("w");
        });
    std::thread swapper([&] {
        while (!stop) {
            Log::SetAppender(sink);
            Log::AddAppender(std::make_shared<EmptyLogger>());
        }
    });
    // The writers are joined before stop is set, so the list keeps changing for as long as records
    // are written. The swapper is joined last, before the locals it refers to go away.
    for (auto& w : writers) w.join();
    stop = true;
    swapper.join();
    EXPECT_EQ(sink->count.load(), 8000);
}
