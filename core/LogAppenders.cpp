/*
 * Formats log records as text and writes them through Engine::Debug::Log, whatever their type.
 * Both phone sinks share one format, and the editor sink adds colour tags around the same
 * prefixes.
 */
#include "core/LogAppenders.h"

#include "engine/Debug.h"

namespace Vantor::Kandu::Core {

using Vantor::Sys::Exception;
using Vantor::Sys::Log;
using Vantor::Sys::LogType;

namespace {

// The shorter "[Info]" gets a second blank, so each prefix is eight characters wide and messages
// line up.
const char* PhonePrefix(LogType type) {
    switch (type) {
        case LogType::Error: return "[ERROR] ";
        case LogType::Info: return "[Info]  ";
        case LogType::Debug: return "[Debug] ";
        default: return "";
    }
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Continues behind the inserted text, which may itself contain `from`, as the line-break
        // replacement below does; otherwise the loop would not end.
        pos += to.size();
    }
}

}  // namespace

std::string AndroidLogAppender::Format(LogType type, std::string_view msg, const Exception* ex) {
    std::string sb = PhonePrefix(type);
    sb.append(msg);
    if (ex) Log::AppendException(sb, *ex);
    return sb;
}

void AndroidLogAppender::Record(LogType type, std::string_view msg, const Exception* ex) {
    Engine::Debug::Log(Format(type, msg, ex));
}

void IOSLogAppender::Record(LogType type, std::string_view msg, const Exception* ex) {
    Engine::Debug::Log(AndroidLogAppender::Format(type, msg, ex));
}

std::string KanduLogAppender::Format(LogType type, std::string_view msg, const Exception* ex) {
    const char* colour = nullptr;
    switch (type) {
        case LogType::Error: colour = "red"; break;
        case LogType::Info: colour = "yellow"; break;
        case LogType::Debug: colour = "lime"; break;
        default: break;
    }
    std::string sb;
    if (colour) {
        sb = PhonePrefix(type);
        sb.append(msg);
    } else {
        // Types without a colour get no prefix either.
        sb.assign(msg);
    }
    for (char& c : sb)
        if (c == '\r') c = ' ';
    if (colour) {
        const std::string open = std::string("<color=") + colour + ">";
        // Closes and reopens the tag at each line break: an error "a\nb" becomes
        // "<color=red>[ERROR] a</color>\n<color=red>b</color>".
        ReplaceAll(sb, "\n", "</color>\n" + open);
        sb = open + sb + "</color>";
    }
    // Appended last, so the replacements above do not touch the exception text.
    if (ex) Log::AppendException(sb, *ex);
    return sb;
}

void KanduLogAppender::Record(LogType type, std::string_view msg, const Exception* ex) {
    Engine::Debug::Log(Format(type, msg, ex));
}

}  // namespace Vantor::Kandu::Core
