/*
 * Feeds the same kinds of records to the log sinks and compares the exact text that reaches the
 * engine's debug output. A temporary handler collects that output, one entry per record even when
 * the text has several lines. The tables pair a log type, message and optional exception with the
 * expected string. The proxy is tested apart, since it only hands records to a function.
 */
#include <gtest/gtest.h>

#include "core/LogAppenders.h"
#include "engine/Debug.h"

using namespace Vantor::Kandu::Core;
using Vantor::Sys::Exception;
using Vantor::Sys::LogType;

namespace {
// The handler is global and captures this object, so the destructor has to remove it before lines
// goes away. A new instance for each case starts with no lines.
struct EngineLog {
    EngineLog() {
        Engine::Debug::SetHandler([this](Engine::LogSeverity s, std::string_view t) { lines.emplace_back(s, std::string(t)); });
    }
    ~EngineLog() { Engine::Debug::SetHandler(nullptr); }
    std::vector<std::pair<Engine::LogSeverity, std::string>> lines;
};
}  // namespace

TEST(LogAppenders, PhoneSinksWriteEverythingAtPlainSeverity) {
    auto inner = std::make_shared<const Exception>("base");
    Exception ex("outer", inner);
    ex.SetStackTrace("st-outer");
    // The innermost exception follows the outer one. Its trace is read from the object because the
    // test sets none for it.
    const std::string block = "\n[Exception]\nouter\nst-outer\n[BaseException]\nbase\n" + inner->StackTrace();
    struct Case { LogType type; const char* msg; const Exception* ex; std::string want; };
    const Case cases[] = {
        {LogType::Info, "x", nullptr, "[Info]  x"},
        {LogType::Debug, "x", nullptr, "[Debug] x"},
        {LogType::Error, "x", &ex, "[ERROR] x" + block},
        {LogType::None, "bare", nullptr, "bare"},
    };
    for (const Case& c : cases) {
        for (int sink = 0; sink < 2; ++sink) {
            EngineLog out;
            if (sink == 0) AndroidLogAppender().Record(c.type, c.msg, c.ex);
            else IOSLogAppender().Record(c.type, c.msg, c.ex);
            // Even errors arrive at plain Log severity; the text prefix alone marks the level.
            ASSERT_EQ(out.lines.size(), 1u);
            EXPECT_EQ(out.lines[0].first, Engine::LogSeverity::Log);
            EXPECT_EQ(out.lines[0].second, c.want);
        }
    }
}

TEST(LogAppenders, EditorSinkColoursEveryLine) {
    Exception ex("e");
    ex.SetStackTrace("st");
    struct Case { LogType type; const char* msg; const Exception* ex; const char* want; };
    // A carriage return becomes a space, while a line feed splits the message into separately
    // coloured lines. The exception block stays outside the colour tags. This exception has no
    // inner one, so it is also printed as its own base.
    const Case cases[] = {
        {LogType::Debug, "a\nb", nullptr, "<color=lime>[Debug] a</color>\n<color=lime>b</color>"},
        {LogType::Info, "a\rb", nullptr, "<color=yellow>[Info]  a b</color>"},
        {LogType::Error, "m", &ex, "<color=red>[ERROR] m</color>\n[Exception]\ne\nst\n[BaseException]\ne\nst"},
        {LogType::None, "p\rq\nr", nullptr, "p q\nr"},
    };
    for (const Case& c : cases) {
        EngineLog out;
        KanduLogAppender().Record(c.type, c.msg, c.ex);
        ASSERT_EQ(out.lines.size(), 1u);
        EXPECT_EQ(out.lines[0].first, Engine::LogSeverity::Log);
        EXPECT_EQ(out.lines[0].second, c.want);
    }
}

TEST(LogAppenders, ProxyForwardsAndPassesFailuresOn) {
    std::string got;
    // Assigning to a string copies the text, so got stays valid after the viewed message is gone.
    Vantor::Kandu::IL::LogAppenderProxy p([&](LogType, std::string_view m, const Exception*) { got = m; });
    p.Record(LogType::Info, "hi", nullptr);
    EXPECT_EQ(got, "hi");
    Vantor::Kandu::IL::LogAppenderProxy bad([](LogType, std::string_view, const Exception*) { throw Exception("x"); });
    // The proxy does not catch: an error in the wrapped function reaches whoever logs.
    EXPECT_THROW(bad.Record(LogType::Info, "hi", nullptr), Exception);
    Vantor::Kandu::IL::LogAppenderProxy none(nullptr);
    // With no function set, Record does nothing.
    none.Record(LogType::Info, "hi", nullptr);
}
