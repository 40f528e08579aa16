/*
 * Collects tables of call counters and reads them back as totals per name. Registering and reading
 * share one list under one mutex, while the counters themselves are read as relaxed atomics.
 * Uncalled compares a snapshot of those totals with a tab-separated map file and reports the names
 * that are missing or still at zero.
 */
#include "script/BindingHits.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace Vantor::Kandu::IL::BindingHits {

namespace {
// The arrays are borrowed, not copied, so both must hold `n` entries and outlive the list.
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
    // Counts under the same name add up: 2 in one table and 3 in another give 5.
    for (const Table& t : Tables())
        for (size_t i = 0; i < t.n; ++i) out[t.names[i]] += t.hits[i].load(std::memory_order_relaxed);
    return out;
}

std::vector<std::string> Uncalled(const std::string& mapPath, const std::set<std::string>& folders, size_t* lines) {
    std::ifstream map(mapPath);
    if (!map) throw std::runtime_error("cannot read the api map " + mapPath);
    auto hits = All();
    std::vector<std::string> out;
    size_t n = 0;
    std::string line;
    while (std::getline(map, line)) {
        auto t1 = line.find('\t');
        // A line is folder, tab, member, tab, then stub names split by whitespace; one with fewer
        // than two tabs is skipped.
        auto t2 = t1 == std::string::npos ? std::string::npos : line.find('\t', t1 + 1);
        if (t2 == std::string::npos) continue;
        if (!folders.count(line.substr(0, t1))) continue;
        ++n;
        std::string member = line.substr(t1 + 1, t2 - t1 - 1);
        std::istringstream stubs(line.substr(t2 + 1));
        std::string stub;
        while (stubs >> stub) {
            auto it = hits.find(stub);
            if (it == hits.end()) out.push_back(stub + " (not registered)  <- " + member);
            else if (it->second == 0) out.push_back(stub + "  <- " + member);
        }
    }
    if (lines) *lines = n;
    return out;
}

}  // namespace Vantor::Kandu::IL::BindingHits
