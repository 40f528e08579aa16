// The save bus: on every post-frame beat its dispatcher sends "Save@GameSaveBus", on
// which the save-data sources (weak listeners) write what they queued during the frame.
// Main thread only.
#pragma once

#include <string_view>

#include "lite/MsgDispatcher.h"

namespace Vantor::Kandu::Persist {

class GameSaveBus {
public:
    static constexpr std::string_view MSG_Save = "Save@GameSaveBus";

    // The bus's dispatcher; on first use the bus subscribes to the post-frame beat.
    static Vantor::Msg::MsgDispatcher& Msg();
    // Sends MSG_Save now (what the post-frame beat does).
    static void Send();

    // Tests: no listeners and no beat subscription (after VantorEngine::ResetForTests).
    static void ResetForTests();
};

}  // namespace Vantor::Kandu::Persist
