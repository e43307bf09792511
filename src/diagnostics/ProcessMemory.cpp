#include "diagnostics/ProcessMemory.h"

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DZ_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DZ_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(DZ_SANITIZER_ALLOCATOR)
// Under a sanitizer the heap is the sanitizer's own allocator, which the C library's figures do not see.
extern "C" {
size_t __sanitizer_get_current_allocated_bytes();
size_t __sanitizer_get_heap_size();
size_t __sanitizer_get_free_bytes();
}
#endif

namespace DarozEzud {

ProcessMemory ProcessMemory::Sample() {
  ProcessMemory memory;
#if defined(DZ_SANITIZER_ALLOCATOR)
  memory.reserved = __sanitizer_get_heap_size();
  memory.allocated = __sanitizer_get_current_allocated_bytes();
  memory.reservedFree = __sanitizer_get_free_bytes();
#else
  // Large blocks are mapped one by one: they count as both obtained and in use.
  const struct mallinfo2 info = mallinfo2();
  memory.reserved = info.arena + info.hblkhd;
  memory.allocated = info.uordblks + info.hblkhd;
  memory.reservedFree = info.fordblks;
#endif
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0, residentPages = 0;
  if (statm >> pages >> residentPages) {
    const auto pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    memory.virtualSize = pages * pageSize;
    memory.resident = residentPages * pageSize;
  }
  return memory;
}

}  // namespace DarozEzud
