/*
 * Starts a batch of actions together, then polls them as a coroutine until none is pending, and
 * calls back once. Start launches the actions in order and hands the set itself to the engine,
 * whose calls to MoveNext get true while an action is still running. Errors from actions or the
 * callback are logged rather than passed on, so one failure does not stop the rest.
 */
#include "core/AsyncActionSet.h"

#include <string>

#include "core/VantorEngine.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Core {

using Vantor::Sys::Log;

namespace {
std::string What(const std::exception_ptr& ep) {
    try {
        std::rethrow_exception(ep);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}
}  // namespace

void AsyncActionSet::Add(std::shared_ptr<IAsyncAction> act) {
    acts_.push_back(std::move(act));
    failed_.push_back(false);
}

void AsyncActionSet::Start(std::function<void()> callback) {
    if (isStart_) {
        Log::Error("AsyncActionSet already started : " + std::to_string(reinterpret_cast<uintptr_t>(this) & 0x7fffffff));
        return;
    }
    callback_ = std::move(callback);
    isStart_ = true;
    for (size_t i = 0; i < acts_.size(); ++i) {
        try {
            if (!acts_[i]) throw Vantor::Sys::NullReferenceException("async action is null");
            acts_[i]->Start();
        } catch (...) {
            // A failed start does not set failed_, so MoveNext still polls this action.
            Log::Error("Start async action error : " + What(std::current_exception()), Vantor::Sys::Exception::FromCurrent());
        }
    }
    // shared_from_this needs the set to be owned by a shared_ptr, as Create arranges.
    VantorEngine::StartCoroutine(shared_from_this());
}

bool AsyncActionSet::MoveNext() {
    for (size_t i = 0; i < acts_.size(); ++i) {
        if (failed_[i]) continue;
        try {
            if (!acts_[i]) throw Vantor::Sys::NullReferenceException("async action is null");
            // Returns at the first unfinished action; those after it are not asked until it ends.
            if (!acts_[i]->IsEnd()) return true;
        } catch (...) {
            // An action that cannot tell counts as ended, so the set still finishes.
            failed_[i] = true;
            Log::Error("Async action IsEnd error : " + What(std::current_exception()), Vantor::Sys::Exception::FromCurrent());
        }
    }
    if (called_) return false;
    // Set before the callback runs, so a nested MoveNext cannot call it twice.
    called_ = true;
    if (callback_) {
        auto cb = std::move(callback_);
        try {
            cb();
        } catch (...) {
            Log::Error("AsyncActionSet callback error : " + What(std::current_exception()), Vantor::Sys::Exception::FromCurrent());
        }
    }
    return false;
}

}  // namespace Vantor::Kandu::Core
