/*
 * Connects one shared dispatcher to the post-frame beat on first use, so that each beat sends the
 * save message to the current listeners.
 */
#include "persist/GameSaveBus.h"

#include "core/VantorEngine.h"

namespace Vantor::Kandu::Persist {

namespace {
struct Bus {
    // Never destroyed: sources may be dropped during exit.
    Vantor::Msg::MsgDispatcher* msg = new Vantor::Msg::MsgDispatcher();
    bool subscribed = false;
};

Bus& B() {
    static Bus bus;
    return bus;
}

void OnPostFrame() { GameSaveBus::Send(); }
}  // namespace

Vantor::Msg::MsgDispatcher& GameSaveBus::Msg() {
    Bus& b = B();
    // The flag keeps the beat handler to one subscription, however often Msg is called.
    if (!b.subscribed) {
        b.subscribed = true;
        Core::VantorEngine::BEAT_BY_POST_FRAME += Action(&OnPostFrame);
    }
    return *b.msg;
}

void GameSaveBus::Send() { Msg().SendMsg(MSG_Save); }

void GameSaveBus::ResetForTests() {
    Bus& b = B();
    b.msg->ClearAllListener();
    b.subscribed = false;
}

}  // namespace Vantor::Kandu::Persist
