// The one static log of the system: records filtered by a level and handed to sinks.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lite/Exception.h"

namespace Vantor::Sys {

enum class LogType : int32_t { Debug = 1, Info = 2, Error = 3, None = 10 };

class ILogAppender {
public:
    virtual ~ILogAppender() = default;
    virtual void Record(LogType type, std::string_view msg, const Exception* ex) = 0;
};

class Log {
public:
    using Appenders = std::vector<std::shared_ptr<ILogAppender>>;

    // Records whose type is below this level are dropped.
    static inline std::atomic<LogType> LogLevel{LogType::Debug};

    static void Debug(std::string_view msg) { Write(LogType::Debug, msg, nullptr); }
    static void Info(std::string_view msg) { Write(LogType::Info, msg, nullptr); }
    static void Error(std::string_view msg, const Exception* ex = nullptr) { Write(LogType::Error, msg, ex); }
    static void Error(std::string_view msg, const Exception& ex) { Write(LogType::Error, msg, &ex); }
    static void Error(std::string_view msg, const std::shared_ptr<const Exception>& ex) {
        Write(LogType::Error, msg, ex.get());
    }
    // Logs the exception being handled; call inside a catch block.
    static void ErrorCurrent(std::string_view msg) { Error(msg, Exception::FromCurrent()); }

    static bool DebugEnabled() noexcept { return Level() < 2; }
    static bool InfoEnabled() noexcept { return Level() < 3; }
    static bool ErrorEnabled() noexcept { return Level() < 4; }

    // Makes `sink` the only sink.
    static void SetAppender(std::shared_ptr<ILogAppender> sink);
    static void AddAppender(std::shared_ptr<ILogAppender> sink);
    // The sinks as they stand; a record walks one such snapshot from start to end.
    static std::shared_ptr<const Appenders> Providers();

    static void AppendException(std::string& sb, const Exception& ex);
    // "\n[Stack]", then the current call stack from its fifth line on, each line trimmed.
    static void AppendStackTrace(std::string& sb);
    // " ... ", then the caller of the log: the line after the outermost frame of the log
    // itself, when that frame is not the first line and a line follows it.
    static void AppendLocaltion(std::string& sb);
    // The same rules over a stack already split into lines (one frame a line).
    static void AppendStackTrace(std::string& sb, std::span<const std::string> lines);
    static void AppendLocaltion(std::string& sb, std::span<const std::string> lines);

    static void Write(LogType type, std::string_view msg, const Exception* ex);

private:
    static int32_t Level() noexcept { return static_cast<int32_t>(LogLevel.load(std::memory_order_relaxed)); }
};

// Writes to standard output: "[Debug] ", "[Info]  " or "[Error] " and the message.
class SimpleConsoleLogger : public ILogAppender {
public:
    void Record(LogType type, std::string_view msg, const Exception* ex) override;
};

// As SimpleConsoleLogger, in red, yellow or green.
class ColorConsoleLogger : public ILogAppender {
public:
    void Record(LogType type, std::string_view msg, const Exception* ex) override;
};

class EmptyLogger : public ILogAppender {
public:
    void Record(LogType, std::string_view, const Exception*) override {}
};

class TestLogger : public ILogAppender {
public:
    void Record(LogType, std::string_view, const Exception*) override {}
};

}  // namespace Vantor::Sys
