// The engine's own log output: a plain and an error severity.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace Engine {

enum class LogSeverity { Log, Error };

class Debug {
public:
    using Handler = std::function<void(LogSeverity, std::string_view)>;
    static void Log(std::string_view text);
    static void LogError(std::string_view text);
    // What escaped a frame callback or a routine: logged at error severity.
    static void LogException(std::exception_ptr ep, std::string_view where);
    // Replaces the output (standard output by default); null restores it.
    static void SetHandler(Handler h);
    // Runs a frame or life-cycle callback; what escapes it is logged as LogException.
    template <class F>
    static void Guarded(F&& f, std::string_view where) {
        try {
            f();
        } catch (...) {
            LogException(std::current_exception(), where);
        }
    }
};

}  // namespace Engine
