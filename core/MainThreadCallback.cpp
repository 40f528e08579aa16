#include "core/MainThreadCallback.h"

#include <atomic>
#include <string>

#include "core/VantorEngine.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Core {

namespace {
// Producers push onto a lock-free list; the main thread takes the whole list at once
// and runs it in arrival order. Tasks run outside any lock, so a task may wait for a
// thread that is adding without a deadlock.
struct Node {
    std::function<void()> task;
    Node* next;
};
std::atomic<Node*> g_head{nullptr};
bool g_subscribed = false;

void RunGuarded(std::function<void()>& task) {
    if (!task) return;
    try {
        task();
    } catch (const std::exception& e) {
        Vantor::Sys::Log::Error(std::string("Main thread callback error : ") + e.what(), Vantor::Sys::Exception::FromCurrent());
    } catch (...) {
        Vantor::Sys::Log::ErrorCurrent("Main thread callback error : unknown error");
    }
}
}  // namespace

void MainThreadCallback::Add(std::function<void()> task) {
    Node* n = new Node{std::move(task), g_head.load(std::memory_order_relaxed)};
    while (!g_head.compare_exchange_weak(n->next, n, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

void MainThreadCallback::Setup() {
    if (g_subscribed) return;
    g_subscribed = true;
    VantorEngine::BEAT_BY_FRAME += Action(&MainThreadCallback::Drain);
}

bool MainThreadCallback::HasPending() noexcept { return g_head.load(std::memory_order_acquire) != nullptr; }

void MainThreadCallback::Drain() {
    // Tasks added while draining (by other threads or by a running task) run in the same drain.
    while (g_head.load(std::memory_order_acquire) != nullptr) {
        Node* list = g_head.exchange(nullptr, std::memory_order_acquire);
        Node* fifo = nullptr;
        while (list) {
            Node* next = list->next;
            list->next = fifo;
            fifo = list;
            list = next;
        }
        while (fifo) {
            Node* next = fifo->next;
            RunGuarded(fifo->task);
            delete fifo;
            fifo = next;
        }
    }
}

void MainThreadCallback::ResetForTests() {
    Node* list = g_head.exchange(nullptr);
    while (list) {
        Node* next = list->next;
        delete list;
        list = next;
    }
    g_subscribed = false;
}

}  // namespace Vantor::Kandu::Core
