// A set of weighted loading steps run one after the other; itself one step.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/ILoadingTask.h"
#include "core/IOnFrame.h"

namespace Vantor::Kandu::Loading {

class LoadingTasks : public ILoadingTask, public Core::IOnFrame, public std::enable_shared_from_this<LoadingTasks> {
public:
    static constexpr int32_t STATE_RESOLVE = 0;
    static constexpr int32_t STATE_LOADING = 1;
    static constexpr int32_t STATE_END = 2;

    const std::vector<std::shared_ptr<ILoadingTask>>& Tasks() const noexcept { return tasks_; }
    void Add(std::shared_ptr<ILoadingTask> task) { tasks_.push_back(std::move(task)); }
    // Starts the set: `callback` once at the end, `onProcess` with the fraction done.
    void Start(std::function<void()> callback, std::function<void(float)> onProcess = nullptr);
    int32_t State() const noexcept { return state_; }

    float Total() override;
    float Process() override;
    bool IsResolved() override;
    bool IsDone() override;
    void Start() override { Start(nullptr, nullptr); }
    std::shared_ptr<const std::vector<uint8_t>> Data() override;
    float OnFrame() override;

    // Sets that are running (the scheduler only holds them weakly).
    static size_t ActiveCount() noexcept { return ActiveTasks().size(); }

private:
    static std::map<const LoadingTasks*, std::shared_ptr<LoadingTasks>>& ActiveTasks();
    void Finish();
    void ReportProcess();
    std::vector<std::shared_ptr<ILoadingTask>> tasks_;
    std::function<void()> callback_;
    std::function<void(float)> onProcess_;
    std::shared_ptr<ILoadingTask> currentTask_;
    int32_t index_ = 0;
    int32_t state_ = STATE_RESOLVE;
};

}  // namespace Vantor::Kandu::Loading
