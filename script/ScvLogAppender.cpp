/*
 * Turns one log record into finished text, writes it to the engine's log and then offers it to a
 * script callback. Record gathers the script call stack on the main thread and passes it, with the
 * platform's choice of style, to Format, which builds the text from its arguments alone. A failing
 * stack read or a throwing callback is reported to the engine's log and does not reach whoever
 * logged the record.
 */
#include "script/ScvLogAppender.h"

#include "core/VantorEngine.h"
#include "engine/Debug.h"
#include "lite/SystemClock.h"
#include "script/ScriptRuntime.h"
#include "script/ScvDomain.h"

namespace Vantor::Kandu::IL {

using Vantor::Sys::Exception;
using Vantor::Sys::LogType;

// Errors carry the whole stack, the failure details and the chain of inner exceptions; Info and
// Debug carry one stack line. Any other type gives an empty text.
std::string ScvLogAppender::Format(LogType type, std::string_view msg, const Exception* ex,
                                   const std::optional<std::string>& stack, bool editor) {
    std::string sb;
    if (type == LogType::Error) {
        if (editor) {
            sb = "<color=red>";
            sb.append(msg);
            sb += "</color>";
        } else {
            sb = "[ERROR] ";
            sb.append(msg);
        }
        if (stack) sb += "\n" + *stack;
        if (ex) {
            for (const char* key : {"ThisInfo", "StackTrace", "LocalInfo"}) {
                auto it = ex->Data().find(key);
                if (it != ex->Data().end()) sb += std::string("\n[") + key + "]\n" + it->second + "\n";
            }
            sb += "\n[Exception]\n" + ex->Message() + "\n" + ex->StackTrace();
            for (auto in = ex->InnerException(); in; in = in->InnerException())
                sb += "\n[InnerException]\n" + in->Message() + "\n" + in->StackTrace();
        }
        return sb;
    }
    if (type == LogType::Info || type == LogType::Debug) {
        if (editor) {
            sb = type == LogType::Info ? "<color=yellow>" : "<color=lime>";
            sb.append(msg);
            sb += "</color>";
        } else {
            sb = type == LogType::Info ? "[INFO] " : "[DEBUG] ";
            sb.append(msg);
        }
        if (stack) {
            // Takes the second line of the stack: for "A\nB\nC", a is 1 and b is 3, so substr(2,
            // 1) gives "B". Without a second newline the rest of the text is taken.
            size_t a = stack->find('\n');
            size_t b = stack->find('\n', a + 1);
            sb += "\n" + stack->substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        }
    }
    return sb;
}

void ScvLogAppender::Record(LogType type, std::string_view msg, const Exception* ex) {
    const bool main = ScriptRuntime::OnMainThread();
    std::optional<std::string> stack;
    if (main) {
        try {
            stack = stackSource ? stackSource() : (domain ? domain->CurrentStackTrace() : std::nullopt);
        } catch (...) {
            stack.reset();
            Engine::Debug::LogError("Get Scv stack trace error. ct=" + std::to_string(Vantor::Sys::CurrentThreadId()) +
                                    ", mt=" + std::to_string(Core::VantorEngine::MainThreadID()));
        }
        // Format looks for the line after the first newline, so a stack without one counts as no
        // stack, for the handler too.
        if (stack && (stack->empty() || stack->find('\n') == std::string::npos)) stack.reset();
    }
    const bool editor = Core::VantorEngine::Platform() == Core::Platform::Editor;
    std::string text = Format(type, msg, ex, stack, editor);
    if (type == LogType::Error) Engine::Debug::LogError(text);
    else if (type == LogType::Info || type == LogType::Debug) Engine::Debug::Log(text);
    // The handler is called for other types as well, although no engine log line was written for
    // them.
    if (main && handler) {
        try {
            handler(type, msg, ex, stack, text);
        } catch (const std::exception& e) {
            Engine::Debug::LogError(std::string("Execute ScvLogAppender log handler error : ") + e.what());
        } catch (...) {
            Engine::Debug::LogError("Execute ScvLogAppender log handler error : unknown error");
        }
    }
}

}  // namespace Vantor::Kandu::IL
