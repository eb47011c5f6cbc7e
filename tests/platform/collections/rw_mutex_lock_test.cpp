#include "velmontari/platform/collections/rw_mutex_lock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A namespace-scope object built before the lock defined below it takes the lock in its
// constructor and keeps it; one built after the lock's definition finds it still held. So the
// lock works before its own construction, and its construction does not reset it.
extern RWMutexLock g_lateLock;
struct EarlyUser {
  EarlyUser() {
    g_lateLock.acquire();
    acquired = true;
  }
  bool acquired = false;
};
EarlyUser g_earlyUser;
RWMutexLock g_lateLock(RW_STATIC_CTOR);
struct LateChecker {
  LateChecker() {
    stillHeld = !g_lateLock.tryAcquire();
    g_lateLock.release();  // the early user's hold, or the one tryAcquire just took
    freeAfterRelease = g_lateLock.tryAcquire();
    if (freeAfterRelease) g_lateLock.release();
  }
  bool stillHeld = false;
  bool freeAfterRelease = false;
};
LateChecker g_lateChecker;

TEST(RWMutexLockTest, StaticLockWorksBeforeItsConstructorAndKeepsItsState) {
  EXPECT_TRUE(g_earlyUser.acquired);
  EXPECT_TRUE(g_lateChecker.stillHeld) << "the lock taken before its construction is held";
  EXPECT_TRUE(g_lateChecker.freeAfterRelease);
}

TEST(RWMutexLockTest, GuardsSharedStateAcrossThreads) {
  RWMutexLock lock;
  long counter = 0;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if (t % 2 == 0) {
          RWMutexLock::LockGuard guard(lock);
          ++counter;
        } else {
          lock.acquire();
          ++counter;
          lock.release();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
}

}  // namespace
