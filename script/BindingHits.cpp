#include "script/BindingHits.h"

#include <mutex>
#include <vector>

namespace Vantor::Kandu::IL::BindingHits {

namespace {
struct Table {
    const char* const* names;
    std::atomic<uint32_t>* hits;
    size_t n;
};
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::vector<Table>& Tables() {
    static std::vector<Table> t;
    return t;
}
}  // namespace

void Register(const char* const* names, std::atomic<uint32_t>* hits, size_t n) {
    std::lock_guard<std::mutex> g(Lock());
    for (const Table& t : Tables())
        if (t.hits == hits) return;
    Tables().push_back({names, hits, n});
}

std::unordered_map<std::string, uint32_t> All() {
    std::lock_guard<std::mutex> g(Lock());
    std::unordered_map<std::string, uint32_t> out;
    for (const Table& t : Tables())
        for (size_t i = 0; i < t.n; ++i) out[t.names[i]] += t.hits[i].load(std::memory_order_relaxed);
    return out;
}

}  // namespace Vantor::Kandu::IL::BindingHits
