// An ordered set of loading steps: it waits until every step knows its source, then
// starts the steps one after the other (each when the previous one is done), reports the
// combined progress as a fraction and calls back once at the end. A set is a step too,
// so sets nest. Running sets are kept alive by ActiveTasks until they finish; the
// per-frame scheduler steps them. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/ILoadingTask.h"
#include "core/IOnFrame.h"

namespace Vantor::Kandu::Loading {

class LoadingTasks : public ILoadingTask, public Core::IOnFrame, public std::enable_shared_from_this<LoadingTasks> {
public:
    static constexpr int32_t STATE_RESOLVE = 0;
    static constexpr int32_t STATE_LOADING = 1;
    static constexpr int32_t STATE_END = 2;

    // Running sets by identity.
    static std::unordered_map<const LoadingTasks*, std::shared_ptr<LoadingTasks>>& ActiveTasks();

    std::vector<std::shared_ptr<ILoadingTask>>& Tasks() noexcept { return tasks; }
    void Add(std::shared_ptr<ILoadingTask> task) { tasks.push_back(std::move(task)); }

    // Starts the set: `callback` once at the end, `onProcess` with the fraction done (0 to 1).
    void Start(std::function<void()> callback, std::function<void(float)> onProcess = nullptr);

    // Sum of the steps' weights (each at least 0); 1 when that sum is not above 0.
    float Total() override;
    // Sum of the steps' progress, each between 0 and its weight.
    float Process() override;
    bool IsResolved() override;
    bool IsDone() override;
    void Start() override { Start(nullptr, nullptr); }
    // The running step's data.
    std::shared_ptr<const std::vector<uint8_t>> Data() override;

    float OnFrame() override;

    int32_t State() const noexcept { return state; }

private:
    void Finish();
    void ReportProcess();

    std::vector<std::shared_ptr<ILoadingTask>> tasks;
    std::function<void()> callback;
    std::function<void(float)> onProcess;
    std::shared_ptr<ILoadingTask> currentTask;
    int32_t index = 0;
    int32_t state = STATE_RESOLVE;
};

}  // namespace Vantor::Kandu::Loading
