#include "velmontari/platform/filesystem/file_lock.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using Velmontari::FileSystem::FileLock;
using Velmontari::Testing::TempDir;

// Two opens of one lock file exclude each other as readers and writers do.
TEST(FileLockTest, SharedAndExclusiveExcludeEachOther) {
  TempDir dir;
  FileLock a;
  FileLock b;
  ASSERT_EQ(a.Open(dir.Sub("m"), "lock", true), 0);
  ASSERT_EQ(b.Open(dir.Sub("m"), "lock", false), 0);
  const struct {
    FileLock::Mode first;
    FileLock::Mode second;
    int answer;
  } cases[] = {
      {FileLock::Mode::SHARED, FileLock::Mode::SHARED, 0},
      {FileLock::Mode::SHARED, FileLock::Mode::EXCLUSIVE, EWOULDBLOCK},
      {FileLock::Mode::EXCLUSIVE, FileLock::Mode::SHARED, EWOULDBLOCK},
      {FileLock::Mode::EXCLUSIVE, FileLock::Mode::EXCLUSIVE, EWOULDBLOCK},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(a.TryLock(c.first), 0);
    EXPECT_EQ(b.TryLock(c.second), c.answer);
    a.Unlock();
    b.Unlock();
  }
  EXPECT_EQ(b.TryLock(FileLock::Mode::EXCLUSIVE), 0);
}

// A shared lock that fails to become exclusive is no longer held: the kernel let go of it on
// the way, which is why a caller that wants it back takes it again.
TEST(FileLockTest, AFailedUpgradeLetsGoOfTheSharedLock) {
  TempDir dir;
  FileLock a;
  FileLock b;
  FileLock c;
  ASSERT_EQ(a.Open(dir.Path(), "lock", false), 0);
  ASSERT_EQ(b.Open(dir.Path(), "lock", false), 0);
  ASSERT_EQ(c.Open(dir.Path(), "lock", false), 0);
  ASSERT_EQ(a.TryLock(FileLock::Mode::SHARED), 0);
  ASSERT_EQ(b.TryLock(FileLock::Mode::SHARED), 0);
  EXPECT_EQ(a.TryLock(FileLock::Mode::EXCLUSIVE), EWOULDBLOCK);
  b.Unlock();
  EXPECT_EQ(c.TryLock(FileLock::Mode::EXCLUSIVE), 0);
}

// A holder in another process is named; once it is gone the lock is free, whatever its id.
TEST(FileLockTest, HolderIsNamedAndItsDeathFreesTheLock) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock held;
    if (held.Open(dir.Path(), "lock", false) != 0) ::_exit(1);
    if (held.TryLock(FileLock::Mode::EXCLUSIVE) != 0) ::_exit(2);
    char byte = 'x';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  FileLock waiter;
  ASSERT_EQ(waiter.Open(dir.Path(), "lock", false), 0);
  EXPECT_EQ(waiter.TryLock(FileLock::Mode::SHARED), EWOULDBLOCK);
  EXPECT_EQ(waiter.Holder(), static_cast<long>(child));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(waiter.TryLock(FileLock::Mode::EXCLUSIVE), 0);
  EXPECT_EQ(waiter.Holder(), 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
