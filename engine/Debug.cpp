/*
 * Sends each message to the installed handler or, without one, as a line to standard output,
 * flushed at once. One mutex guards both the handler and the output.
 */
#include "engine/Debug.h"

#include <cstdio>
#include <mutex>

namespace Engine {

namespace {
std::mutex g_lock;
Debug::Handler& CurrentHandler() {
    static Debug::Handler h;
    return h;
}
void Emit(LogSeverity s, std::string_view text) {
    // Held while the handler runs, so a handler must not log or call SetHandler itself: std::mutex
    // is not recursive.
    std::lock_guard<std::mutex> lock(g_lock);
    if (auto& h = CurrentHandler()) {
        h(s, text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

void Debug::Log(std::string_view text) { Emit(LogSeverity::Log, text); }
void Debug::LogError(std::string_view text) { Emit(LogSeverity::Error, text); }

void Debug::LogException(std::exception_ptr ep, std::string_view where) {
    std::string text(where);
    try {
        // Rethrowing is how the stored exception's type is recovered; a null pointer logs `where`
        // alone.
        if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
        text += ": ";
        text += e.what();
    } catch (...) {
        text += ": unknown exception";
    }
    LogError(text);
}

void Debug::SetHandler(Handler h) {
    std::lock_guard<std::mutex> lock(g_lock);
    CurrentHandler() = std::move(h);
}

}  // namespace Engine
