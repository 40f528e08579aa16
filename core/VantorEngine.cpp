/*
 * Drives the core from one component on a persistent object: Start creates both, and the
 * component's engine callbacks then feed the static handlers, which run queued actions, raise
 * beats and report activity and exit. Start has to come before routines and delayed calls, which
 * log an error without a live component. Next-frame actions may be queued earlier and wait for the
 * first Update.
 */
#include "core/VantorEngine.h"

#include "core/MainThreadCallback.h"
#include "engine/Time.h"
#include "lite/Log.h"
#include "lite/SystemClock.h"

namespace Vantor::Kandu::Core {

using Vantor::Sys::Log;

void VantorEngine::Start(::Vantor::Kandu::Core::Platform platform, bool isDevelop) {
    // A repeated call changes nothing, not even the platform or the development flag.
    if (isInited_) return;
    isInited_ = true;
    // IsMainThread compares against this id, so Start belongs on the main thread.
    mainThreadId_ = Vantor::Sys::CurrentThreadId();
    platform_ = platform;
    develop_ = isDevelop;
    MainThreadCallback::Setup();
    vantorObj_ = Engine::GameObject::Create("[Vantor]");
    Engine::GameObject::KeepAcrossScenes(vantorObj_);
    coreCom_ = vantorObj_->AddComponent<VantorCoreCom>();
}

void VantorEngine::Stop() {
    if (auto go = Engine::GameObject::Find("[Vantor]")) go->SetActiveFlag(false);
}

uint32_t VantorEngine::FrameCount() noexcept {
    return Engine::IsAlive(coreCom_) ? coreCom_->FrameCount() : 0;
}

bool VantorEngine::IsMainThread() noexcept { return Vantor::Sys::CurrentThreadId() == mainThreadId_; }

Engine::CoroutineHandle VantorEngine::StartCoroutine(std::shared_ptr<Engine::IEnumerator> routine) {
    if (!Engine::IsAlive(coreCom_)) {
        Log::Error("Vantor engine is stop");
        // The caller gets a handle already marked done rather than null, so code polling it does
        // not wait for a routine that never ran.
        auto dead = std::make_shared<Engine::CoroutineState>();
        dead->done = true;
        return dead;
    }
    return coreCom_->StartCoroutine(std::move(routine));
}

void VantorEngine::StopCoroutine(const Engine::CoroutineHandle& handle) {
    if (Engine::IsAlive(coreCom_)) coreCom_->StopCoroutine(handle);
}

void VantorEngine::DelayInvoke(float time, std::function<void()> fun) {
    if (!Engine::IsAlive(coreCom_)) {
        Log::Error("Vantor engine is stop");
        return;
    }
    coreCom_->DelayInvoke(time, std::move(fun));
}

void VantorEngine::NextFrameInvoke(std::function<void()> fun) { nextFrameEvent_.push_back(std::move(fun)); }

void VantorEngine::_onFrame() {
    if (!nextFrameEvent_.empty()) {
        // Actions queued during the walk run in the same walk.
        for (size_t i = 0; i < nextFrameEvent_.size(); ++i) {
            // Moved out before the call, because an action that queues another may make the vector
            // reallocate and destroy the element being run.
            std::function<void()> action = std::move(nextFrameEvent_[i]);
            try {
                action();
            } catch (...) {
                Log::ErrorCurrent("Execute next frame action error");
            }
        }
        nextFrameEvent_.clear();
    }
    BEAT_BY_PRE_FRAME.Invoke();
    BEAT_BY_FRAME.Invoke();
    BEAT_BY_POST_FRAME.Invoke();
}

void VantorEngine::_onFixedFrame() { BEAT_BY_FIXED_FRAME.Invoke(); }

void VantorEngine::_onActive(bool value) {
    // Pause and focus both report here, so losing focus and then pausing raises one event.
    if (value == isActive_) return;
    isActive_ = value;
    ON_ACTIVE.Invoke(value);
}

void VantorEngine::_onExitGame() {
    if (isExitGame_) return;
    // Set before the event, so a second arrival, from quitting, destruction or a listener, finds
    // it and returns.
    isExitGame_ = true;
    ON_EXITGAME.Invoke();
}

void VantorEngine::ResetForTests() {
    isInited_ = false;
    isExitGame_ = false;
    isActive_ = true;
    vantorObj_.reset();
    coreCom_.reset();
    nextFrameEvent_.clear();
    platform_ = ::Vantor::Kandu::Core::Platform::Unknow;
    develop_ = false;
    mainThreadId_ = 0;
    BEAT_BY_FIXED_FRAME.Clear();
    BEAT_BY_PRE_FRAME.Clear();
    BEAT_BY_FRAME.Clear();
    BEAT_BY_POST_FRAME.Clear();
    ON_ACTIVE.Clear();
    ON_EXITGAME.Clear();
    MainThreadCallback::ResetForTests();
}

namespace {
// Both parameters are taken by value: they live in the coroutine's frame after DelayInvoke has
// returned, when references to its arguments would dangle.
Engine::Routine DelayRoutine(float time, std::function<void()> fun) {
    co_await Engine::WaitForSeconds(time);
    fun();
}
}  // namespace

void VantorCoreCom::DelayInvoke(float time, std::function<void()> fun) {
    StartCoroutine(DelayRoutine(time, std::move(fun)));
}

void VantorCoreCom::Update() {
    // Counted before the frame runs, so the actions and beats of the first frame read 1.
    ++_frame;
    VantorEngine::_onFrame();
}

void VantorCoreCom::FixedUpdate() { VantorEngine::_onFixedFrame(); }
void VantorCoreCom::OnApplicationPause(bool paused) { VantorEngine::_onActive(!paused); }
void VantorCoreCom::OnApplicationFocus(bool focused) { VantorEngine::_onActive(focused); }
void VantorCoreCom::OnApplicationQuit() { VantorEngine::_onExitGame(); }
void VantorCoreCom::OnDestroy() { VantorEngine::_onExitGame(); }

}  // namespace Vantor::Kandu::Core
