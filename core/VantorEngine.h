// The static facade between the engine and the host: start-up of the core, the
// next-frame queue, the four beats, the active and exit events, routines and timed calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "lite/Delegate.h"

namespace Vantor::Kandu::Core {

enum class Platform : int32_t { Unknow = 0, Editor = 1, Android = 2, IOS = 3, Windows = 4, Mac = 5 };

class VantorCoreCom;

// All state is static, so a process has one core. The queue and flags carry no lock, so the calls
// that change them belong on the thread that runs the engine's callbacks.
class VantorEngine {
public:
    static inline Multicast<> BEAT_BY_FIXED_FRAME;
    // Each Update raises this beat and the next two in the order pre, frame, post, after the
    // next-frame queue has run; the fixed beat comes from FixedUpdate instead.
    static inline Multicast<> BEAT_BY_PRE_FRAME;
    static inline Multicast<> BEAT_BY_FRAME;
    static inline Multicast<> BEAT_BY_POST_FRAME;
    // Carries the new state and is raised on changes only. As the state begins as active, the
    // first event is false.
    static inline Multicast<bool> ON_ACTIVE;
    // Raised at most once, by quitting or by destruction of the core component, until
    // ResetForTests clears the flag.
    static inline Multicast<> ON_EXITGAME;

    // Stays true after Stop, which only deactivates the host object.
    static bool IsInited() noexcept { return isInited_; }
    static bool IsExitGame() noexcept { return isExitGame_; }
    static bool IsActive() noexcept { return isActive_; }
    static std::shared_ptr<Engine::GameObject> VantorObj() noexcept { return vantorObj_; }
    // A pointer that is not null does not prove a living component; the engine's own calls test it
    // with IsAlive before use.
    static std::shared_ptr<VantorCoreCom> CoreCom() noexcept { return coreCom_; }

    // The platform of this build (desktop builds run as the editor).
    static constexpr ::Vantor::Kandu::Core::Platform BuildPlatform = ::Vantor::Kandu::Core::Platform::Editor;

    static void Start(bool isDevelop = true) { Start(BuildPlatform, isDevelop); }
    static void Start(::Vantor::Kandu::Core::Platform platform, bool isDevelop);
    static void Stop();

    static uint32_t FrameCount() noexcept;
    // Inside this class the accessor hides the enumeration of the same name, which is why the type
    // is written fully qualified.
    static ::Vantor::Kandu::Core::Platform Platform() noexcept { return platform_; }
    static bool Develop() noexcept { return develop_; }
    static int32_t MainThreadID() noexcept { return mainThreadId_; }
    static bool IsMainThread() noexcept;

    static Engine::CoroutineHandle StartCoroutine(std::shared_ptr<Engine::IEnumerator> routine);
    static Engine::CoroutineHandle StartCoroutine(Engine::Routine&& routine) {
        return StartCoroutine(std::move(routine).Share());
    }
    static void StopCoroutine(const Engine::CoroutineHandle& handle);

    // Runs `callback` with the operation once it is done; `handle` gets the progress.
    template <class T>
    static Engine::CoroutineHandle StartAsyncOperation(std::shared_ptr<T> ao,
                                                       std::function<void(std::shared_ptr<T>)> callback,
                                                       std::function<void(float)> handle = nullptr);

    static void DelayInvoke(float time, std::function<void()> fun);
    static void NextFrameInvoke(std::function<void()> fun);
    // Actions queued for the next frame.
    static size_t NextFrameCount() noexcept { return nextFrameEvent_.size(); }

    // Called by VantorCoreCom only.
    static void _onFrame();
    static void _onFixedFrame();
    static void _onActive(bool value);
    static void _onExitGame();

    // Tests: back to the state before Start (the engine layer is reset separately).
    static void ResetForTests();

private:
    static inline bool isInited_ = false;
    static inline bool isExitGame_ = false;
    static inline bool isActive_ = true;
    static inline std::shared_ptr<Engine::GameObject> vantorObj_;
    static inline std::shared_ptr<VantorCoreCom> coreCom_;
    // Entries stay in place, moved from, while _onFrame walks them, so NextFrameCount still
    // includes them until the walk ends.
    static inline std::vector<std::function<void()>> nextFrameEvent_;
    static inline ::Vantor::Kandu::Core::Platform platform_ = ::Vantor::Kandu::Core::Platform::Unknow;
    static inline bool develop_ = false;
    static inline int32_t mainThreadId_ = 0;
};

// The core behaviour on the persistent host object "[Vantor]".
class VantorCoreCom : public Engine::Behaviour {
public:
    uint32_t FrameCount() const noexcept { return _frame; }
    void DelayInvoke(float time, std::function<void()> fun);

    void Update() override;
    void FixedUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

    // Tests: the frame counter just before it wraps.
    void SetFrameForTests(uint32_t f) noexcept { _frame = f; }

private:
    // Unsigned, so it wraps from 4294967295 to 0.
    uint32_t _frame = 0;
};

struct VantorConst {
    static constexpr const char* PATH_I18N = "I18n";
    static constexpr const char* PREF_I18N_LANG = "vantor.i18n.lang";
};

// Steps an engine asynchronous operation and reports its progress and completion.
template <class T>
class AsyncOperationWrapper final : public Engine::IEnumerator {
public:
    AsyncOperationWrapper(std::shared_ptr<T> ao, std::function<void(std::shared_ptr<T>)> callback,
                          std::function<void(float)> handle)
        : ao_(std::move(ao)), callback_(std::move(callback)), handle_(std::move(handle)) {}

    // Each step reports progress until the operation is done; the last step reports 1 and then
    // hands the operation to the callback. One step at 0.4 and one when done give the handler 0.4
    // and 1. A null operation ends at once with neither function called.
    bool MoveNext() override {
        if (!ao_) return false;
        if (ao_->isDone()) {
            // The members are given up before the calls, so a step made from inside a callback, or
            // after one that threw, finds no operation and returns false: completion is reported
            // once. Whatever the functions captured is also released when this step ends, even if
            // the wrapper lives on.
            auto ao = std::move(ao_);
            auto cb = std::move(callback_);
            auto h = std::move(handle_);
            ao_.reset();
            if (h) h(1.0f);
            if (cb) cb(ao);
            return false;
        }
        if (handle_) handle_(ao_->progress());
        return true;
    }
    // While the operation runs it is itself the thing to wait for, so T has to be an
    // AsyncOperation type; afterwards the instruction is empty.
    Engine::YieldInstruction Current() const override {
        return ao_ ? Engine::YieldInstruction(std::static_pointer_cast<Engine::AsyncOperation>(ao_))
                   : Engine::YieldInstruction();
    }

private:
    std::shared_ptr<T> ao_;
    std::function<void(std::shared_ptr<T>)> callback_;
    std::function<void(float)> handle_;
};

template <class T>
Engine::CoroutineHandle VantorEngine::StartAsyncOperation(std::shared_ptr<T> ao,
                                                          std::function<void(std::shared_ptr<T>)> callback,
                                                          std::function<void(float)> handle) {
    return StartCoroutine(std::make_shared<AsyncOperationWrapper<T>>(std::move(ao), std::move(callback), std::move(handle)));
}

}  // namespace Vantor::Kandu::Core
