/*
 * Filters log records by level, hands them to a shared list of sinks and builds the text the
 * console sinks print. Write takes the list from Providers and calls Record on its sinks, while
 * SetAppender and AddAppender publish a new list under the same lock. The Append functions stand
 * apart: they only extend the caller's string with exception or stack text.
 */
#include "lite/Log.h"

#include <cstdio>
#include <mutex>

namespace Vantor::Sys {

namespace {

// Sinks are swapped copy-on-write: a record on any thread takes one consistent list
// (the lock is held only to copy the pointer) and walks it without a lock.
struct SinkState {
    std::mutex lock;
    std::shared_ptr<const Log::Appenders> list =
        std::make_shared<const Log::Appenders>(Log::Appenders{std::make_shared<SimpleConsoleLogger>()});
};
// Built on first use, so code that logs while other globals are still being constructed already
// finds the default console sink.
SinkState& Sinks() {
    static SinkState s;
    return s;
}

std::mutex& SinkWriteLock() {
    static std::mutex m;
    return m;
}

const char* Prefix(LogType type) {
    switch (type) {
        case LogType::Error: return "[Error] ";
        case LogType::Info: return "[Info]  ";
        case LogType::Debug: return "[Debug] ";
        default: return nullptr;
    }
}

void WriteOut(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

// The console sinks' record texts: the main write and, for an error with an inner error, a second one.
bool ConsoleTexts(LogType type, std::string_view msg, const Exception* ex, std::string& first, std::string& second) {
    const char* prefix = Prefix(type);
    // Types without a prefix, such as None, are not printed even when the level lets them through.
    if (!prefix) return false;
    first.assign(prefix);
    first.append(msg);
    if (ex) {
        first += '\n';
        first += ex->Message();
        first += '\n';
        first += ex->StackTrace();
    }
    first += '\n';
    second.clear();
    if (type == LogType::Error && ex && ex->InnerException()) {
        second = "[InnerException] " + ex->InnerException()->ToString() + "\n";
    }
    return true;
}

std::vector<std::string> StackLines() {
    std::string st = CurrentStackTrace(1);
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= keeps an empty last piece: "a\n" gives "a" and "", and an empty text gives one empty
    // line.
    while (start <= st.size()) {
        size_t nl = st.find('\n', start);
        if (nl == std::string::npos) nl = st.size();
        lines.emplace_back(st.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

void Log::Write(LogType type, std::string_view msg, const Exception* ex) {
    if (static_cast<int32_t>(type) < Level()) return;
    std::shared_ptr<const Appenders> sinks = Providers();
    for (const auto& sink : *sinks) {
        // A null sink is skipped, so SetAppender(nullptr) silences the log.
        if (sink) sink->Record(type, msg, ex);
    }
}

void Log::SetAppender(std::shared_ptr<ILogAppender> sink) {
    auto next = std::make_shared<const Appenders>(Appenders{std::move(sink)});
    SinkState& s = Sinks();
    std::lock_guard<std::mutex> g(s.lock);
    // The swap leaves the old list in next, which outlives the guard, so sinks released here are
    // destroyed after the lock is free and may log themselves.
    s.list.swap(next);
}

void Log::AddAppender(std::shared_ptr<ILogAppender> sink) {
    SinkState& s = Sinks();
    std::shared_ptr<const Appenders> old;
    std::lock_guard<std::mutex> g(s.lock);
    // Copying under the lock keeps two concurrent adds from losing one another.
    auto next = std::make_shared<Appenders>(*s.list);
    next->push_back(std::move(sink));
    old = std::move(s.list);
    s.list = std::move(next);
}

std::shared_ptr<const Log::Appenders> Log::Providers() {
    SinkState& s = Sinks();
    std::lock_guard<std::mutex> g(s.lock);
    return s.list;
}

void Log::AppendException(std::string& sb, const Exception& ex) {
    const Exception& base = ex.GetBaseException();
    sb += "\n[Exception]\n";
    sb += ex.Message();
    sb += '\n';
    sb += ex.StackTrace();
    sb += "\n[BaseException]\n";
    sb += base.Message();
    sb += '\n';
    sb += base.StackTrace();
}

void Log::AppendStackTrace(std::string& sb) { AppendStackTrace(sb, StackLines()); }

void Log::AppendLocaltion(std::string& sb) { AppendLocaltion(sb, StackLines()); }

void Log::AppendStackTrace(std::string& sb, std::span<const std::string> lines) {
    sb += "\n[Stack]";
    for (size_t i = 4; i < lines.size(); ++i) {
        sb += '\n';
        sb += Trim(lines[i]);
    }
}

void Log::AppendLocaltion(std::string& sb, std::span<const std::string> lines) {
    sb += " ... ";
    for (size_t i = lines.size(); i-- > 0;) {
        // The scan runs from the outermost frame inward: with log frames at 2 and 3 of six lines,
        // i = 3 matches first and lines[4] is appended. It relies on the frame text holding this
        // qualified name, so renaming the class or namespace must change it too.
        if (lines[i].find("Vantor::Sys::Log::") != std::string::npos) {
            if (i >= 1 && i + 1 < lines.size()) sb += Trim(lines[i + 1]);
            return;
        }
    }
}

void SimpleConsoleLogger::Record(LogType type, std::string_view msg, const Exception* ex) {
    std::string first, second;
    if (!ConsoleTexts(type, msg, ex, first, second)) return;
    // Held over both writes so that no other console record lands between an error and its inner
    // error.
    std::lock_guard<std::mutex> lock(SinkWriteLock());
    WriteOut(first);
    if (!second.empty()) WriteOut(second);
}

void ColorConsoleLogger::Record(LogType type, std::string_view msg, const Exception* ex) {
    std::string first, second;
    if (!ConsoleTexts(type, msg, ex, first, second)) return;
    const char* colour = type == LogType::Error ? "\x1b[91m" : type == LogType::Info ? "\x1b[93m" : "\x1b[92m";
    std::lock_guard<std::mutex> lock(SinkWriteLock());
    WriteOut(colour + first);
    if (!second.empty()) WriteOut(second);
    // The reset comes last and under the same lock, so the inner error shares the colour and the
    // next record does not.
    WriteOut("\x1b[0m");
}

}  // namespace Vantor::Sys
