// Runs one action when it is made and another when it is disposed, tying a begin/end
// pair to a scope.
#pragma once

#include <functional>

namespace Vantor::Sys {

class DeferAction {
public:
    // Runs `startAction` at once when it is given.
    DeferAction(std::function<void()> startAction, std::function<void()> endAction);
    // Runs the end action when Dispose was never called (failures are logged).
    ~DeferAction();
    DeferAction(const DeferAction&) = delete;
    DeferAction& operator=(const DeferAction&) = delete;

    // Runs the end action when it is given; each call runs it again.
    void Dispose();

private:
    std::function<void()> startAction;
    std::function<void()> endAction;
    bool disposed = false;
};

}  // namespace Vantor::Sys
