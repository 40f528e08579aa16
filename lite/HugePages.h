// Anonymous memory for large buffers that are reached at random (a coder's window, a big
// table): aligned to a huge page and advised onto huge pages where the system grants them,
// so that reaching into it does not miss the address cache on every few kilobytes.
#pragma once

#include <cstddef>

namespace Vantor::Sys {

inline constexpr size_t kHugePageSize = size_t{2} << 20;

// `len` bytes (a multiple of the page size) of fresh, zeroed memory starting on a huge
// page boundary, or null when nothing can be mapped (and on systems without mappings).
// Freed with `UnmapPages(p, len)`.
void* MapHugePages(size_t len) noexcept;
void UnmapPages(void* p, size_t len) noexcept;

}  // namespace Vantor::Sys
