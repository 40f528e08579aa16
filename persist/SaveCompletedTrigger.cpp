/*
 * Waits in a coroutine that checks once per frame, then runs the callback. The trigger object is
 * shared with the coroutine, so it outlives Execute.
 */
#include "persist/SaveCompletedTrigger.h"

#include <memory>

#include "core/VantorEngine.h"
#include "lite/DataPersistManager.h"
#include "lite/Log.h"

namespace Assets::Libs::Vantor::Persist {

using ::Vantor::Kandu::Core::VantorEngine;
using ::Vantor::Sys::Log;

namespace {
Engine::Routine Wait(std::shared_ptr<SaveCompletedTrigger> t) {
    // Both conditions must hold in the same check: started at frame 10, `frame` is 12, so the
    // earliest call is at 13.
    while (!(VantorEngine::FrameCount() > t->frame && ::Vantor::Persist::DataPersistManager::IsCompleted()))
        co_await Engine::NextFrame();
    try {
        if (t->callback) t->callback();
    } catch (...) {
        auto ex = ::Vantor::Sys::Exception::FromCurrent();
        Log::Error("Save completed trigger error : " + ex->Message(), ex);
    }
}
}  // namespace

void SaveCompletedTrigger::Execute(std::function<void()> callback) {
    auto t = std::make_shared<SaveCompletedTrigger>();
    t->callback = std::move(callback);
    t->frame = VantorEngine::FrameCount() + 2;
    VantorEngine::StartCoroutine(Wait(std::move(t)));
}

}  // namespace Assets::Libs::Vantor::Persist
