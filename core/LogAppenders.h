// Log sinks that write into the engine's log output (Engine::Debug), and a sink that
// hands records to a callback. Start-up makes the platform's sink the only one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lite/Log.h"

namespace Vantor::Kandu::Core {

// The phone sinks: "[ERROR] ", "[Info]  " or "[Debug] ", the message, then the
// exception blocks; every record at the engine's plain severity.
class AndroidLogAppender : public Vantor::Sys::ILogAppender {
public:
    void Record(Vantor::Sys::LogType type, std::string_view msg, const Vantor::Sys::Exception* ex) override;
    // The text that Record writes.
    static std::string Format(Vantor::Sys::LogType type, std::string_view msg, const Vantor::Sys::Exception* ex);
};

class IOSLogAppender : public Vantor::Sys::ILogAppender {
public:
    void Record(Vantor::Sys::LogType type, std::string_view msg, const Vantor::Sys::Exception* ex) override;
};

// The editor sink: every line of the message coloured by type (red, yellow, lime);
// carriage returns become blanks; the exception blocks follow uncoloured.
class KanduLogAppender : public Vantor::Sys::ILogAppender {
public:
    void Record(Vantor::Sys::LogType type, std::string_view msg, const Vantor::Sys::Exception* ex) override;
    static std::string Format(Vantor::Sys::LogType type, std::string_view msg, const Vantor::Sys::Exception* ex);
};

}  // namespace Vantor::Kandu::Core

namespace Vantor::Kandu::IL {

// Passes each record to a callback; failures of the callback reach the logging caller.
class LogAppenderProxy : public Vantor::Sys::ILogAppender {
public:
    using Handler = std::function<void(Vantor::Sys::LogType, std::string_view, const Vantor::Sys::Exception*)>;
    explicit LogAppenderProxy(Handler handler) : handler(std::move(handler)) {}
    void Record(Vantor::Sys::LogType type, std::string_view msg, const Vantor::Sys::Exception* ex) override {
        if (handler) handler(type, msg, ex);
    }
    Handler handler;
};

}  // namespace Vantor::Kandu::IL
