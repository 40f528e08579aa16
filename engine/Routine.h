// Routines: multi-frame procedures stepped once per frame by the behaviour that runs them.
// A routine is any IEnumerator; C++ code writes one as a coroutine returning Engine::Routine:
//
//   Engine::Routine Blink() {
//       co_await Engine::NextFrame();          // one frame
//       co_await Engine::WaitForSeconds(0.5f); // scaled seconds
//       co_await someAsyncOperation;           // until it is done
//   }
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <variant>

namespace Engine {

// An operation that finishes on its own time (loads, requests).
class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    virtual bool isDone() const { return done_; }
    virtual float progress() const { return progress_; }
    void SetProgress(float p) { progress_ = p; }
    void SetDone() { progress_ = 1.0f; done_ = true; }

private:
    bool done_ = false;
    float progress_ = 0.0f;
};

struct WaitForSeconds {
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
};

class IEnumerator;
struct CoroutineState;

// What a routine waits for after a step: the next frame (monostate), a span of scaled
// seconds, an asynchronous operation, or another routine.
using YieldInstruction = std::variant<std::monostate, WaitForSeconds, std::shared_ptr<AsyncOperation>,
                                      std::shared_ptr<IEnumerator>, std::shared_ptr<CoroutineState>>;

class IEnumerator {
public:
    virtual ~IEnumerator() = default;
    // Runs the next step; false when the routine has ended.
    virtual bool MoveNext() = 0;
    // What the last step waits for.
    virtual YieldInstruction Current() const { return {}; }
};

struct NextFrame {};

class Routine final : public IEnumerator {
public:
    struct promise_type {
        YieldInstruction current;
        std::exception_ptr error;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
        std::suspend_always await_transform(NextFrame) { current = std::monostate{}; return {}; }
        std::suspend_always await_transform(WaitForSeconds w) { current = w; return {}; }
        template <class Op>
        std::suspend_always await_transform(std::shared_ptr<Op> op) {
            if constexpr (std::is_base_of_v<AsyncOperation, Op>) current = std::shared_ptr<AsyncOperation>(std::move(op));
            else current = std::shared_ptr<IEnumerator>(std::move(op));
            return {};
        }
        std::suspend_always await_transform(std::shared_ptr<CoroutineState> c) { current = std::move(c); return {}; }
    };

    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { if (h_) h_.destroy(); h_ = std::exchange(o.h_, {}); }
        return *this;
    }
    ~Routine() override { if (h_) h_.destroy(); }

    bool MoveNext() override {
        if (!h_ || h_.done()) return false;
        h_.promise().current = std::monostate{};
        h_.resume();
        if (auto e = h_.promise().error) { h_.promise().error = nullptr; std::rethrow_exception(e); }
        return !h_.done();
    }
    YieldInstruction Current() const override { return h_ ? h_.promise().current : YieldInstruction{}; }

    // A heap routine, as StartCoroutine takes it.
    std::shared_ptr<IEnumerator> Share() && { return std::make_shared<Routine>(std::move(*this)); }

private:
    explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
    std::coroutine_handle<promise_type> h_;
};

// A started routine; the handle that StopCoroutine takes.
struct CoroutineState {
    std::shared_ptr<IEnumerator> routine;
    YieldInstruction waitFor;
    double resumeAt = 0;
    uint64_t lastStepFrame = 0;
    bool done = false;
};
using CoroutineHandle = std::shared_ptr<CoroutineState>;

}  // namespace Engine
