#pragma once
// What this process's heap and address space hold, in bytes, from the process's own accounting: the
// allocator's figures for the heap, the kernel's for resident and virtual size.
#include <cstdint>

namespace DarozEzud {

struct ProcessMemory {
  std::uint64_t reserved = 0;      // heap the allocator has obtained from the system
  std::uint64_t reservedFree = 0;  // the part of it no live allocation uses
  std::uint64_t allocated = 0;     // held by live allocations
  std::uint64_t resident = 0;      // the process's pages in memory
  std::uint64_t virtualSize = 0;   // the process's address space

  static ProcessMemory Sample();
};

}  // namespace DarozEzud
