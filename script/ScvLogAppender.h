// The log sink that scripts install: adds the current script call stack and the
// script-failure details to each record, writes it to the engine's log, and hands the
// record and the finished text to a script callback. The stack is read and the callback
// called on the main thread only; records from other threads are still written.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lite/Log.h"

namespace Vantor::Kandu::IL {

class ScvDomain;

class ScvLogAppender : public Vantor::Sys::ILogAppender {
public:
    using Handler = std::function<void(Vantor::Sys::LogType, std::string_view msg, const Vantor::Sys::Exception* ex,
                                       const std::optional<std::string>& stack, const std::string& text)>;
    explicit ScvLogAppender(std::shared_ptr<ScvDomain> domain, Handler handler = nullptr)
        : domain(std::move(domain)), handler(std::move(handler)) {}
    void Record(Vantor::Sys::LogType type, std::string_view msg, const Vantor::Sys::Exception* ex) override;

    // The finished text for a record with the given stack (as Record builds it).
    static std::string Format(Vantor::Sys::LogType type, std::string_view msg, const Vantor::Sys::Exception* ex,
                              const std::optional<std::string>& stack, bool editor);

    std::shared_ptr<ScvDomain> domain;
    Handler handler;
    // Where the stack comes from (the domain's CurrentStackTrace by default); tests replace it.
    std::function<std::optional<std::string>()> stackSource;
};

}  // namespace Vantor::Kandu::IL
