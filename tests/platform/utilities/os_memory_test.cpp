#include "velmontari/platform/utilities/os_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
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

}  // namespace
