#include "platform/heap.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void configure_heap() {
#if defined(__GLIBC__)
    constexpr int kMappedBytes = 2 << 20;
    mallopt(M_MMAP_THRESHOLD, kMappedBytes);
#endif
}

}  // namespace platform
