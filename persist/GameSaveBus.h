// The save bus: on every post-frame beat it sends "Save@GameSaveBus" to its listeners,
// which then write what they queued during the frame. Listeners are held weakly, called
// in the order they subscribed; adding or removing during a send is safe. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace Vantor::Kandu::Persist {

class GameSaveBus {
public:
    static constexpr std::string_view MSG_Save = "Save@GameSaveBus";

    // A listener of MSG_Save that lives as long as `owner`; a failure of `onSave` is logged.
    // The first listener subscribes the bus to the post-frame beat. Returns an id for removal.
    static uint64_t AddListener(std::weak_ptr<const void> owner, std::function<void()> onSave);
    static void RemoveListener(uint64_t id);
    // Listeners whose owner is still alive.
    static size_t ListenerCount();
    // Sends MSG_Save now (what the post-frame beat does).
    static void Send();

    // Tests: no listeners and no beat subscription (after VantorEngine::ResetForTests).
    static void ResetForTests();
};

}  // namespace Vantor::Kandu::Persist
