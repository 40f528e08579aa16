#include "loading/LoadingTasks.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/ObjectBus.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Loading {

using Vantor::Sys::Log;

std::map<const LoadingTasks*, std::shared_ptr<LoadingTasks>>& LoadingTasks::ActiveTasks() {
    static std::map<const LoadingTasks*, std::shared_ptr<LoadingTasks>> active;
    return active;
}

void LoadingTasks::Start(std::function<void()> callback, std::function<void(float)> onProcess) {
    callback_ = std::move(callback);
    onProcess_ = std::move(onProcess);
    auto self = shared_from_this();
    ActiveTasks()[this] = self;
    state_ = STATE_RESOLVE;
    ReportProcess();
    Core::ObjectBus::Add(std::static_pointer_cast<Core::IOnFrame>(self));
}

float LoadingTasks::Total() {
    float sum = 0;
    for (auto& t : tasks_)
        if (t) sum += std::max(0.0f, t->Total());
    return sum > 0 ? sum : 1.0f;
}

float LoadingTasks::Process() {
    float sum = 0;
    for (auto& t : tasks_)
        if (t) sum += std::clamp(t->Process(), 0.0f, std::max(0.0f, t->Total()));
    return sum;
}

bool LoadingTasks::IsResolved() {
    for (auto& t : tasks_)
        if (t && !t->IsResolved()) return false;
    return true;
}

bool LoadingTasks::IsDone() {
    for (auto& t : tasks_)
        if (t && !t->IsDone()) return false;
    return true;
}

std::shared_ptr<const std::vector<uint8_t>> LoadingTasks::Data() { return currentTask_ ? currentTask_->Data() : nullptr; }

float LoadingTasks::OnFrame() {
    switch (state_) {
        case STATE_RESOLVE:
            if (IsResolved()) state_ = STATE_LOADING;
            ReportProcess();
            return 0;
        case STATE_LOADING:
            if (!currentTask_ || currentTask_->IsDone()) {
                currentTask_.reset();
                if (index_ >= static_cast<int32_t>(tasks_.size())) {
                    Finish();
                    return -1;
                }
                currentTask_ = tasks_[static_cast<size_t>(index_++)];
                if (currentTask_) currentTask_->Start();
            }
            ReportProcess();
            return 0;
        default:
            return -1;
    }
}

void LoadingTasks::Finish() {
    auto self = shared_from_this();  // the set may be dropped from the table below
    if (callback_) {
        try {
            callback_();
        } catch (const std::exception& e) {
            Log::Error(std::string("Execute loading tasks callback error : ") + e.what(), Vantor::Sys::Exception::FromCurrent());
        }
    }
    ActiveTasks().erase(this);
    Core::ObjectBus::Remove(std::static_pointer_cast<Core::IOnFrame>(self));
    state_ = STATE_END;
    ReportProcess();
}

void LoadingTasks::ReportProcess() {
    if (!onProcess_) return;
    try {
        if (state_ == STATE_END) {
            onProcess_(1.0f);
        } else if (state_ == STATE_LOADING) {
            const float p = Process(), t = Total();
            if (Log::DebugEnabled()) Log::Debug(fmt::format("Loading progress : {} / {}", p, t));
            onProcess_(p / t);
        } else {
            onProcess_(0.0f);
        }
    } catch (const std::exception& e) {
        Log::Error(std::string("Update tasks process error : ") + e.what(), Vantor::Sys::Exception::FromCurrent());
    }
}

}  // namespace Vantor::Kandu::Loading
