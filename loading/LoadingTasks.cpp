/*
 * Runs loading steps one after another as a small state machine. Start stores the callbacks,
 * enters the set in the shared ActiveTasks map and registers it with the object bus. OnFrame then
 * waits in STATE_RESOLVE, moves to STATE_LOADING and starts the steps in index order, until Finish
 * calls back, unregisters the set and reports 1. Progress is the clamped sum of Process over the
 * sum of Total, so a nested set counts as one weighted step.
 */
#include "loading/LoadingTasks.h"

#include "core/ObjectBus.h"
#include "lite/Exception.h"
#include "lite/Log.h"
#include "lite/NumberText.h"

namespace Vantor::Kandu::Loading {

using Vantor::Sys::Log;
using Vantor::Text::NumberText;

// Allocated once and never freed, so the map has no destructor that could run at exit while other
// static objects still use it.
std::unordered_map<const LoadingTasks*, std::shared_ptr<LoadingTasks>>& LoadingTasks::ActiveTasks() {
    static auto* m = new std::unordered_map<const LoadingTasks*, std::shared_ptr<LoadingTasks>>();
    return *m;
}

void LoadingTasks::Start(std::function<void()> cb, std::function<void(float)> process) {
    callback = std::move(cb);
    onProcess = std::move(process);
    // Throws std::bad_weak_ptr unless the set is already owned by a shared_ptr.
    auto self = shared_from_this();
    ActiveTasks()[this] = self;
    state = STATE_RESOLVE;
    ReportProcess();
    Core::ObjectBus::Add(std::static_pointer_cast<Core::IOnFrame>(self));
}

float LoadingTasks::Total() {
    float sum = 0;
    for (auto& t : tasks) {
        if (!t) continue;
        float w = t->Total();
        if (w > 0) sum += w;
    }
    // The fallback of 1 keeps the division in ReportProcess defined for an empty set. Weights 3,
    // -1 and 1 give 4.
    return sum <= 0 ? 1.0f : sum;
}

float LoadingTasks::Process() {
    float sum = 0;
    for (auto& t : tasks) {
        if (!t) continue;
        float w = t->Total();
        float p = t->Process();
        // Capped first, then raised to 0, so a negative weight cannot yield negative progress:
        // weight 2 with progress 5 counts 2, weight -1 with progress 0 counts 0.
        if (p > w) p = w;
        if (p < 0) p = 0;
        sum += p;
    }
    return sum;
}

bool LoadingTasks::IsResolved() {
    for (auto& t : tasks)
        if (t && !t->IsResolved()) return false;
    return true;
}

bool LoadingTasks::IsDone() {
    for (auto& t : tasks)
        if (t && !t->IsDone()) return false;
    return true;
}

std::shared_ptr<const std::vector<uint8_t>> LoadingTasks::Data() { return currentTask ? currentTask->Data() : nullptr; }

float LoadingTasks::OnFrame() {
    switch (state) {
        case STATE_RESOLVE:
            // Only the state changes here; the first step starts on the next call.
            if (IsResolved()) state = STATE_LOADING;
            ReportProcess();
            return 0;
        case STATE_LOADING:
            if (!currentTask || currentTask->IsDone()) {
                currentTask.reset();
                while (index < static_cast<int32_t>(tasks.size()) && !tasks[static_cast<size_t>(index)]) ++index;
                if (index >= static_cast<int32_t>(tasks.size())) {
                    Finish();
                    return -1;
                }
                currentTask = tasks[static_cast<size_t>(index++)];
                // At most one step starts per call, so even a step that is done at once takes a
                // frame.
                currentTask->Start();
            }
            ReportProcess();
            return 0;
        default:
            return -1;
    }
}

void LoadingTasks::Finish() {
    auto self = shared_from_this();  // ActiveTasks may hold the last other reference
    if (callback) {
        try {
            callback();
        } catch (...) {
            // A throwing callback is logged and goes no further, so the set is still unregistered
            // below.
            auto ex = Vantor::Sys::Exception::FromCurrent();
            Log::Error("Execute loading tasks callback error : " + ex->Message(), ex);
        }
    }
    ActiveTasks().erase(this);
    Core::ObjectBus::Remove(std::static_pointer_cast<Core::IOnFrame>(self));
    state = STATE_END;
    ReportProcess();
}

void LoadingTasks::ReportProcess() {
    if (!onProcess) return;
    try {
        switch (state) {
            case STATE_END: onProcess(1.0f); break;
            case STATE_LOADING: {
                const float p = Process(), t = Total();
                if (Log::DebugEnabled()) Log::Debug("Loading progress : " + NumberText(p) + " / " + NumberText(t));
                onProcess(p / t);
                break;
            }
            case STATE_RESOLVE: onProcess(0.0f); break;
            default: break;
        }
    } catch (...) {
        auto ex = Vantor::Sys::Exception::FromCurrent();
        Log::Error("Update tasks process error : " + ex->Message(), ex);
    }
}

}  // namespace Vantor::Kandu::Loading
