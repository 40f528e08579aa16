// How often scripts called each bound member: every generated trampoline counts its
// calls, and each folder's registration function hands its table here. Tests use it to
// show that every member of the api lists was reached.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Vantor::Kandu::IL::BindingHits {

// `names[i]` ("Full.Class.Name::_stub") counted in `hits[i]`; a table registered again is ignored.
void Register(const char* const* names, std::atomic<uint32_t>* hits, size_t n);
// The call count of every registered member by name.
std::unordered_map<std::string, uint32_t> All();
// The members listed in the api map (scripts/gen/api.map) for the given folders whose
// trampolines no script has called yet (or that are not registered in this process), one
// text each; `lines` receives the number of lines of those folders.
std::vector<std::string> Uncalled(const std::string& mapPath, const std::set<std::string>& folders,
                                  size_t* lines = nullptr);

}  // namespace Vantor::Kandu::IL::BindingHits
