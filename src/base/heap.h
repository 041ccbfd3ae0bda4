// Handing freed memory back to the system.
#pragma once

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace mireth {

// The allocator keeps the pages of memory freed between live blocks; after
// a search that listed a million hits they would stay with the window for
// good. A hint: where the allocator cannot, nothing changes.
inline void ReturnFreedMemory() {
#ifdef __GLIBC__
  (void)malloc_trim(0);
#endif
}

}  // namespace mireth
