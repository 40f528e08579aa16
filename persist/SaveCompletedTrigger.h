// Calls back once everything queued has reached the disk: from the third frame after it
// was started, as soon as the background save queue is idle.
#pragma once

#include <cstdint>
#include <functional>

namespace Assets::Libs::Vantor::Persist {

class SaveCompletedTrigger {
public:
    // Starts the waiting routine on the engine core; a failure of the callback is logged.
    static void Execute(std::function<void()> callback);

    std::function<void()> callback;
    // The frame count at creation plus 2.
    uint32_t frame = 0;
};

}  // namespace Assets::Libs::Vantor::Persist
