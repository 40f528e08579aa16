// Start-and-poll actions, and a set of them that calls back once all have ended.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Routine.h"

namespace Vantor::Kandu::Core {

class IAsyncAction {
public:
    virtual ~IAsyncAction() = default;
    virtual void Start() = 0;
    virtual bool IsEnd() = 0;
};

class AsyncActionSet final : public Engine::IEnumerator, public std::enable_shared_from_this<AsyncActionSet> {
public:
    static std::shared_ptr<AsyncActionSet> Create() { return std::make_shared<AsyncActionSet>(); }

    void Add(std::shared_ptr<IAsyncAction> act);
    // Starts every action, then polls the set once now and once a frame after.
    void Start(std::function<void()> callback);
    bool IsStart() const noexcept { return isStart_; }

    bool MoveNext() override;

private:
    std::vector<std::shared_ptr<IAsyncAction>> acts_;
    std::vector<bool> failed_;
    std::function<void()> callback_;
    bool isStart_ = false;
    bool called_ = false;
};

}  // namespace Vantor::Kandu::Core
