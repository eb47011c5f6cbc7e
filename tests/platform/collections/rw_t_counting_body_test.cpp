/*
 * Checks a reference count guarded by a mutex, first with single steps, then under load from
 * several threads.
 */
#include "velmontari/platform/collections/rw_t_counting_body.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "velmontari/platform/collections/rw_mutex_lock.h"

namespace {

TEST(RWTCountingBodyTest, CountsReferencesFromSeveralThreads) {
  RWTCountingBody<RWMutexLock> body(1);
  EXPECT_EQ(body.references(), 1u);
  body.addReference();
  EXPECT_EQ(body.removeReference(), 1u);

  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&body] {
      // Adding before removing keeps each thread's own share at zero or above, so the count never
      // touches the floor at 0, which would spoil the final total.
      for (int i = 0; i < 10000; ++i) body.addReference();
      for (int i = 0; i < 10000; ++i) body.removeReference();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(body.references(), 1u);
  EXPECT_EQ(body.removeReference(), 0u) << "the last handle sees 0";
  EXPECT_EQ(body.removeReference(), 0u) << "no wrap below 0";
}

}  // namespace
