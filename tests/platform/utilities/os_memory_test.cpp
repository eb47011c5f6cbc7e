#include "velmontari/platform/utilities/os_memory.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

// Puts the default step back, whatever the test did.
struct DefaultStep {
  ~DefaultStep() { OsGrowHeapInSteps(128u << 10); }
};

// The VmFlags of the mapping that holds address, from /proc/self/smaps; empty when none does.
std::string MappingFlags(std::uintptr_t address) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= address && address < to;
    } else if (inside && line.compare(0, 8, "VmFlags:") == 0) {
      return line;
    }
  }
  return std::string();
}

TEST(OsMemoryTest, TheFirstStepIsTakenAtOnceAndAskedForInLargePages) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps no heap break";
  constexpr std::size_t kStep = 32u << 20;
  constexpr std::uintptr_t kLargePage = 2u << 20;
  DefaultStep restore;
  ASSERT_EQ(1, OsGrowHeapInSteps(kStep));
  EXPECT_GE(mallinfo2().keepcost, kStep);  // free at the top, before any block asks for it
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
    GTEST_SKIP() << "the system has no large pages for the heap";
  }
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  const std::string flags = MappingFlags((end & ~(kLargePage - 1)) - 1);
  ASSERT_FALSE(flags.empty());
  EXPECT_NE(std::string::npos, (flags + " ").find(" hg ")) << flags;
}

TEST(OsMemoryTest, TheHeapGrowsByAWholeStepOnceItsTopRunsOut) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps no heap break";
  constexpr std::size_t kStep = 32u << 20;
  DefaultStep restore;
  ASSERT_EQ(1, OsGrowHeapInSteps(kStep));
  // Small blocks come from the top of the heap; the first one the top cannot hold moves the
  // break, by the step rather than by the block.
  char* const start = static_cast<char*>(::sbrk(0));
  char* moved = start;
  std::vector<void*> blocks;
  blocks.reserve(100000);
  while (moved == start && blocks.size() < 100000) {
    void* block = std::malloc(1024);
    ASSERT_NE(nullptr, block);
    blocks.push_back(block);
    moved = static_cast<char*>(::sbrk(0));
  }
  for (void* block : blocks) std::free(block);
  ASSERT_NE(start, moved) << "the heap never grew";
  EXPECT_GE(static_cast<std::size_t>(moved - start), kStep);
}

// What a helper thread sees: where a block it allocates first lies, OsAdviseThreadHeap's
// answer, then where a block it allocates afterwards lies and the flags of that mapping.
struct HelperView {
  std::uintptr_t before = 0;
  int answer = -1;
  std::uintptr_t after = 0;
  std::string flags;
};

HelperView OnHelperThread() {
  HelperView view;
  std::thread([&view] {
    void* first = std::malloc(4096);
    view.before = reinterpret_cast<std::uintptr_t>(first);
    std::free(first);
    view.answer = OsAdviseThreadHeap();
    void* block = std::malloc(4096);
    view.after = reinterpret_cast<std::uintptr_t>(block);
    view.flags = MappingFlags(view.after);
    std::free(block);
  }).join();
  return view;
}

// The large page that address lies in.
std::uintptr_t LargePageOf(std::uintptr_t address) { return address >> 21; }

// A thread's heap is made when the thread first allocates, and a heap made before the steps
// were set stays as small as it was made: this is the first test of its program to start a
// thread.
TEST(OsMemoryTest, AHelperThreadsHeapIsAskedForInLargePagesOnlyWhileStepsAreSet) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator has heaps of its own";
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
    GTEST_SKIP() << "the system has no large pages for the heap";
  }
  DefaultStep restore;
  ASSERT_EQ(1, OsGrowHeapInSteps(64u << 20));
  const HelperView first = OnHelperThread();
  EXPECT_EQ(1, first.answer);
  ASSERT_FALSE(first.flags.empty());
  EXPECT_NE(std::string::npos, (first.flags + " ").find(" hg ")) << first.flags;
  // The heap's first large page was in use before the request: later blocks come after it.
  EXPECT_NE(LargePageOf(first.before), LargePageOf(first.after));
  // The next helper is given the heap the first one left; it finds it asked for already, and
  // its blocks come after the first large page too.
  const HelperView next = OnHelperThread();
  EXPECT_EQ(1, next.answer);
  EXPECT_NE(std::string::npos, (next.flags + " ").find(" hg ")) << next.flags;
  EXPECT_NE(LargePageOf(first.before), LargePageOf(next.after));
  // With the default step back, a helper asks for nothing, though its heap would allow it.
  ASSERT_EQ(1, OsGrowHeapInSteps(128u << 10));
  EXPECT_EQ(0, OnHelperThread().answer);
}

}  // namespace
