#include "velmontari/platform/utilities/os_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

void* OsGetMemoryFunc(std::size_t size, const char* /*file*/, int /*line*/) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void OsFreeMemoryFunc(void* pointer, const char* /*file*/, int /*line*/) { std::free(pointer); }

int OsGrowHeapInSteps(std::size_t bytes) {
#ifdef M_TOP_PAD
  if (bytes > static_cast<std::size_t>(INT_MAX)) bytes = INT_MAX;
  if (mallopt(M_TOP_PAD, static_cast<int>(bytes)) != 1) return 0;
#if defined(MADV_HUGEPAGE) && defined(M_MMAP_THRESHOLD)
  // Takes the first step now, with a block larger than all the heap holds free, and lets the
  // system back that step with large pages where it allows: the same memory in far fewer page
  // faults. Steps taken later are left as they come.
  constexpr std::size_t kMmapThreshold = 128 << 10;  // the allocator's default
  constexpr std::size_t kLargePage = 2 << 20;
  constexpr std::size_t kLargestHeapBlock = 32 << 20;  // the largest threshold allowed
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock));
  void* block = std::malloc(mallinfo2().fordblks + 64);
  std::free(block);
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold));
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  const std::uintptr_t top = mallinfo2().keepcost;
  if (block != nullptr && end != static_cast<std::uintptr_t>(-1) && top <= end) {
    const std::uintptr_t first = (end - top + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = end & ~(kLargePage - 1);
    if (first < last) {
      ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
  }
#endif
  return 1;
#else
  (void)bytes;
  return 0;
#endif
}

char* StrAlloc(const char* text) {
  if (text == nullptr) return nullptr;
  return StrAllocN(text, std::strlen(text));
}

char* StrAllocN(const char* text, std::size_t length) {
  if (text == nullptr) return nullptr;
  char* copy = static_cast<char*>(OsGetMemoryFunc(length + 1, __FILE__, __LINE__));
  // Copies at most length bytes, never past the text's own terminating NUL.
  std::size_t n = 0;
  while (n < length && text[n] != '\0') ++n;
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}
