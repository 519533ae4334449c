#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kordavel {

// Hands the pages that the allocator holds free (in every thread's arena) back to the system,
// where the C library can (glibc); elsewhere does nothing. For after a burst of work whose memory
// was freed and will not soon be needed again: the allocator otherwise keeps it resident.
inline void returnFreeMemoryToSystem() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace kordavel
