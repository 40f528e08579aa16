// The fatal-error path, the client error report and the host's stack text.
#pragma once

#include <optional>
#include <string>

#include "engine/Object.h"

namespace Zelk::Tarvo::Utils {

class GameUtils {
public:
    // Logs "Final Error : " + msg, shows the error scene with the message and reports it.
    static void FinalError(const std::string& msg);
    // Posts a client error report to the log endpoint of the init answer (fire and forget).
    static void ReportError(const std::optional<std::string>& msg, const std::optional<std::string>& trace = std::nullopt,
                            const std::optional<std::string>& text = std::nullopt);
    // "[Scv]\n" + the script stack + "\n" (with a script environment), then "[System]\n"
    // and the host's call stack.
    static std::string MakeStackTrace();
    // The report's JSON text, as ReportError would post it (null when it would send nothing).
    static std::optional<std::string> BuildReport(const std::optional<std::string>& msg,
                                                  const std::optional<std::string>& trace,
                                                  const std::optional<std::string>& text);
};

}  // namespace Zelk::Tarvo::Utils

// The behaviour of the error scene: shows the hand-over message in "txtMsg".
class ErrorScene : public Engine::Behaviour {
public:
    void Start() override;
};

// The engine UI text the error scene writes into.
class UIText : public Engine::Behaviour {
public:
    std::string text;
};
