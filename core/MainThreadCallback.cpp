#include "core/MainThreadCallback.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

#include "core/VantorEngine.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Core {

namespace {
// Producers push onto a lock-free list; the main thread takes the whole list at once
// and runs it in arrival order. Tasks run outside any lock, so a task may wait for a
// thread that is adding without a deadlock.
//
// Nodes are reused: the main thread hands each drained batch back in one push onto a
// free list, and a producer whose own cache is empty takes that whole free list at once
// (an exchange, so a node can never be taken twice). Nodes are made in blocks when the
// queue grows past every node made so far, and kept for the process: once the queue has
// reached its working size a task costs no allocation, and no node is freed on another
// thread than the one that made it.
struct Node {
    std::function<void()> task;
    Node* next;
};
std::atomic<Node*> g_head{nullptr};
std::atomic<Node*> g_free{nullptr};
bool g_subscribed = false;

constexpr size_t kBlockNodes = 256;
struct NodeBlock {
    Node nodes[kBlockNodes];
};
std::mutex g_blocksLock;
std::vector<std::unique_ptr<NodeBlock>> g_blocks;  // every node ever made lives here

// Gives a chain of emptied nodes (first .. last) back to the producers.
void Recycle(Node* first, Node* last) {
    if (!first) return;
    last->next = g_free.load(std::memory_order_relaxed);
    while (!g_free.compare_exchange_weak(last->next, first, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

// A chain of the nodes of a new block.
Node* NewBlock() {
    auto block = std::make_unique<NodeBlock>();
    for (size_t i = 0; i + 1 < kBlockNodes; ++i) block->nodes[i].next = &block->nodes[i + 1];
    block->nodes[kBlockNodes - 1].next = nullptr;
    Node* first = &block->nodes[0];
    std::lock_guard<std::mutex> g(g_blocksLock);
    g_blocks.push_back(std::move(block));
    return first;
}

// A producer's private stock of nodes, handed back when its thread ends.
struct NodeCache {
    Node* nodes = nullptr;
    ~NodeCache() {
        if (!nodes) return;
        Node* last = nodes;
        while (last->next) last = last->next;
        Recycle(nodes, last);
    }
    Node* Take() {
        if (!nodes) nodes = g_free.exchange(nullptr, std::memory_order_acquire);
        if (!nodes) nodes = NewBlock();
        Node* n = nodes;
        nodes = n->next;
        return n;
    }
};
thread_local NodeCache t_cache;

// Drops the tasks of a chain unrun and gives its nodes back.
void DropChain(Node* list) {
    if (!list) return;
    Node* last = list;
    for (Node* n = list; n; n = n->next) {
        n->task = nullptr;
        last = n;
    }
    Recycle(list, last);
}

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
    Node* n = t_cache.Take();
    n->task = std::move(task);
    n->next = g_head.load(std::memory_order_relaxed);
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
        Node* last = list;  // the newest node ends the batch once reversed
        while (list) {
            Node* next = list->next;
            list->next = fifo;
            fifo = list;
            list = next;
        }
        Node* first = fifo;
        for (Node* n = fifo; n; n = n->next) {
            RunGuarded(n->task);
            n->task = nullptr;  // the task's captures go now, not when the node is reused
        }
        Recycle(first, last);
    }
}

void MainThreadCallback::ResetForTests() {
    DropChain(g_head.exchange(nullptr, std::memory_order_acquire));
    g_subscribed = false;
}

}  // namespace Vantor::Kandu::Core
