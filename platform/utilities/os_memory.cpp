#include "velmontari/platform/utilities/os_memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

void* OsGetMemoryFunc(std::size_t size, const char* /*file*/, int /*line*/) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void OsFreeMemoryFunc(void* pointer, const char* /*file*/, int /*line*/) { std::free(pointer); }

namespace {

// The step OsGrowHeapInSteps set last; a helper thread's heap is made that large at once (up to
// the allocator's size of one heap) when the allocator makes it.
std::atomic<std::size_t> g_step{0};

// The mappings of helper threads' heaps already asked for large pages, and the blocks set aside
// in them (OsAdviseThreadHeap), held until the process ends. The allocator passes a heap on to
// the next thread when its thread ends, so most helpers find theirs here.
class AdvisedHeaps {
 public:
  AdvisedHeaps() = default;
  AdvisedHeaps(const AdvisedHeaps&) = delete;
  AdvisedHeaps& operator=(const AdvisedHeaps&) = delete;
  ~AdvisedHeaps() {
    for (void* block : m_setAside) std::free(block);
  }

  bool Holds(std::uintptr_t address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Range& range : m_ranges) {
      if (range.from <= address && address < range.to) return true;
    }
    return false;
  }
  void Add(std::uintptr_t from, std::uintptr_t to, const std::vector<void*>& setAside) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ranges.push_back({from, to});
    m_setAside.insert(m_setAside.end(), setAside.begin(), setAside.end());
  }

 private:
  struct Range {
    std::uintptr_t from;
    std::uintptr_t to;
  };
  std::mutex m_mutex;
  std::vector<Range> m_ranges;
  std::vector<void*> m_setAside;
};

AdvisedHeaps& Advised() {
  static AdvisedHeaps heaps;
  return heaps;
}

// The mapping [from, to) that holds address, as /proc/self/maps lists it; false when none does.
bool MappingOf(std::uintptr_t address, std::uintptr_t& from, std::uintptr_t& to) {
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // Each line begins "from-to " in hexadecimal.
  for (std::size_t line = 0; line < text.size();) {
    char* end = nullptr;
    const std::uintptr_t start = std::strtoull(text.c_str() + line, &end, 16);
    if (*end == '-') {
      const std::uintptr_t stop = std::strtoull(end + 1, nullptr, 16);
      if (start <= address && address < stop) {
        from = start;
        to = stop;
        return true;
      }
    }
    const std::size_t next = text.find('\n', line);
    if (next == std::string::npos) break;
    line = next + 1;
  }
  return false;
}

}  // namespace

int OsGrowHeapInSteps(std::size_t bytes) {
#ifdef M_TOP_PAD
  if (bytes > static_cast<std::size_t>(INT_MAX)) bytes = INT_MAX;
  if (mallopt(M_TOP_PAD, static_cast<int>(bytes)) != 1) return 0;
  g_step.store(bytes);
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

int OsAdviseThreadHeap(void) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLargePage = 2 << 20;
  if (g_step.load() < kLargePage) return 0;
  // A block too large for the thread's cache of freed blocks (which may hold blocks of other
  // heaps) comes from the heap the allocator gives the thread.
  void* block = std::malloc(4096);
  if (block == nullptr) return 0;
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
  std::free(block);
  if (Advised().Holds(address)) return 1;
  std::uintptr_t from = 0;
  std::uintptr_t to = 0;
  if (!MappingOf(address, from, to)) return 0;
  const std::uintptr_t first = (from + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = to & ~(kLargePage - 1);
  if (first >= last) return 0;
  if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0) return 0;
  // The allocator wrote the heap's header (and the thread's first blocks) before this request,
  // so the large page they lie in is held in small pages already. The rest of that page is set
  // aside, in blocks the allocator takes from the heap's top (the last one reaching past the
  // page), so that the thread's blocks come from the large pages after it; the set-aside blocks
  // are never used, and cost address space and a small page for each block's header only.
  const std::uintptr_t split = (address & ~(kLargePage - 1)) + kLargePage;
  constexpr std::size_t kAsideBlock = 96 << 10;  // below the size the allocator maps apart
  std::vector<void*> setAside;
  setAside.reserve(kLargePage / kAsideBlock + 1);
  while (setAside.size() < kLargePage / kAsideBlock + 1) {
    void* aside = std::malloc(kAsideBlock);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(aside);
    if (aside == nullptr || at < from || at >= split) {
      std::free(aside);  // not from the first large page: nothing more to set aside
      break;
    }
    setAside.push_back(aside);
    if (at + kAsideBlock >= split) break;
  }
  Advised().Add(from, to, setAside);
  return 1;
#else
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
