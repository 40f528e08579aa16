#include "lite/HugePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Vantor::Sys {

void* MapHugePages(size_t len) noexcept {
#if defined(__linux__)
    // Map a huge page more than asked for and give back what lies before the first
    // boundary and after the end.
    void* raw = ::mmap(nullptr, len + kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto r = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t a = (r + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    if (a > r) ::munmap(raw, a - r);
    if (r + kHugePageSize > a) ::munmap(reinterpret_cast<void*>(a + len), r + kHugePageSize - a);
    ::madvise(reinterpret_cast<void*>(a), len, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(a);
#else
    (void)len;
    return nullptr;
#endif
}

void UnmapPages(void* p, size_t len) noexcept {
#if defined(__linux__)
    if (p) ::munmap(p, len);
#else
    (void)p;
    (void)len;
#endif
}

}  // namespace Vantor::Sys
