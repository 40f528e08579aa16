#include "persist/GameSaveBus.h"

#include <vector>

#include "core/VantorEngine.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Persist {

using Vantor::Sys::Log;

namespace {
struct Listener {
    uint64_t id;
    std::weak_ptr<const void> owner;
    std::shared_ptr<std::function<void()>> onSave;
};

struct Bus {
    // Copied on change, so a send walks the list as it stood when it began.
    std::shared_ptr<const std::vector<Listener>> listeners = std::make_shared<std::vector<Listener>>();
    uint64_t nextId = 1;
    bool subscribed = false;
};

// Never destroyed: sources may be dropped during exit.
Bus& B() {
    static Bus* bus = new Bus();
    return *bus;
}

void OnPostFrame() { GameSaveBus::Send(); }

void Subscribe() {
    Bus& b = B();
    if (b.subscribed) return;
    b.subscribed = true;
    Core::VantorEngine::BEAT_BY_POST_FRAME += Action(&OnPostFrame);
}

template <class Keep>
void Rewrite(Keep keep) {
    Bus& b = B();
    auto next = std::make_shared<std::vector<Listener>>();
    next->reserve(b.listeners->size());
    for (const Listener& l : *b.listeners)
        if (keep(l)) next->push_back(l);
    b.listeners = std::move(next);
}
}  // namespace

uint64_t GameSaveBus::AddListener(std::weak_ptr<const void> owner, std::function<void()> onSave) {
    Subscribe();
    Bus& b = B();
    auto next = std::make_shared<std::vector<Listener>>(*b.listeners);
    const uint64_t id = b.nextId++;
    next->push_back({id, std::move(owner), std::make_shared<std::function<void()>>(std::move(onSave))});
    b.listeners = std::move(next);
    return id;
}

void GameSaveBus::RemoveListener(uint64_t id) {
    Rewrite([id](const Listener& l) { return l.id != id; });
}

size_t GameSaveBus::ListenerCount() {
    size_t n = 0;
    for (const Listener& l : *B().listeners)
        if (!l.owner.expired()) ++n;
    return n;
}

void GameSaveBus::Send() {
    std::shared_ptr<const std::vector<Listener>> snapshot = B().listeners;
    bool dropped = false;
    for (const Listener& l : *snapshot) {
        // Held while it runs, so a listener that drops its last other owner finishes first.
        std::shared_ptr<const void> owner = l.owner.lock();
        if (!owner) {
            dropped = true;
            continue;
        }
        try {
            (*l.onSave)();
        } catch (...) {
            Log::ErrorCurrent("Execute weak msg error : " + std::string(MSG_Save));
        }
    }
    if (dropped) Rewrite([](const Listener& l) { return !l.owner.expired(); });
}

void GameSaveBus::ResetForTests() {
    Bus& b = B();
    b.listeners = std::make_shared<std::vector<Listener>>();
    b.subscribed = false;
}

}  // namespace Vantor::Kandu::Persist
