/*
 * Keeps the table in a function-local static, built on first use, and prints its counts while
 * pruning expired entries.
 */
#include "core/WeakRefBus.h"

#include <map>
#include <vector>

namespace Vantor::Kandu::Tools {

std::unordered_map<int32_t, WeakRefDebugInfo>& WeakRefBus::objs() {
    static std::unordered_map<int32_t, WeakRefDebugInfo> table;
    return table;
}

std::string WeakRefBus::Dump() {
    auto& table = objs();
    std::vector<int32_t> gone;
    std::map<std::string, int32_t> counts;
    for (auto& [hash, info] : table) {
        if (info.ObjRef.expired()) gone.push_back(hash);
        ++counts[info.Name];
    }
    // Erased after the loop, as erasing the current entry inside it would invalidate the iterator
    // in use.
    for (int32_t h : gone) table.erase(h);
    std::string out;
    for (auto& [name, count] : counts) {
        if (!out.empty()) out += '\n';
        out += name + " : " + std::to_string(count);
    }
    return out;
}

}  // namespace Vantor::Kandu::Tools
