// Hands work from other threads to the main thread; drained on the frame beat.
#pragma once

#include <functional>

namespace Vantor::Kandu::Core {

class MainThreadCallback {
public:
    // From any thread. A null task is dropped without a message.
    static void Add(std::function<void()> task);
    // On the main thread, once, before other threads can add (done by VantorEngine::Start).
    static void Setup();
    // Whether tasks are waiting to run.
    static bool HasPending() noexcept;
    // Runs every queued task, and those added while it runs; the frame beat calls it.
    static void Drain();
    static void ResetForTests();
};

}  // namespace Vantor::Kandu::Core
