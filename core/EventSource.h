// A typed multicast event held as an object: no listener twice, each listener guarded,
// and changes made during a send applied once the outermost send is over.
#pragma once

#include <cstddef>
#include <vector>

#include "lite/Delegate.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Core {

template <class... A>
class EventSource {
public:
    using Handler = Delegate<void(A...)>;

    bool Active() const noexcept { return !handlers_.empty(); }

    void AddListener(Handler h) {
        if (!h) return;
        if (depth_ > 0) queue_.push_back({std::move(h), true});
        else AddNow(std::move(h));
    }
    void RemoveListener(const Handler& h) {
        if (!h) return;
        if (depth_ > 0) queue_.push_back({h, false});
        else RemoveNow(h);
    }
    void Clear() {
        if (depth_ > 0) { isClear_ = true; return; }
        handlers_.clear();
        queue_.clear();
    }

    void Send(A... args) {
        ++depth_;
        // Listener lists never change during a send, nested or not, so the walk is stable.
        const size_t n = handlers_.size();
        for (size_t i = 0; i < n; ++i) {
            try {
                handlers_[i](args...);
            } catch (...) {
                Vantor::Sys::Log::ErrorCurrent("Send Event Error");
            }
        }
        if (--depth_ == 0) checkQueue();
    }

    size_t Count() const noexcept { return handlers_.size(); }

private:
    struct EventQueueItem {
        Handler handler;
        bool isAdd;
    };
    void AddNow(Handler h) {
        for (auto& x : handlers_) if (x == h) return;
        handlers_.push_back(std::move(h));
    }
    void RemoveNow(const Handler& h) {
        std::erase_if(handlers_, [&](const Handler& x) { return x == h; });
    }
    void checkQueue() {
        if (isClear_) {
            handlers_.clear();
            queue_.clear();
            isClear_ = false;
            return;
        }
        if (queue_.empty()) return;
        auto q = std::move(queue_);
        queue_.clear();
        for (auto& item : q) {
            if (item.isAdd) AddNow(std::move(item.handler));
            else RemoveNow(item.handler);
        }
    }

    std::vector<Handler> handlers_;
    std::vector<EventQueueItem> queue_;
    int depth_ = 0;
    bool isClear_ = false;
};

}  // namespace Vantor::Kandu::Core
