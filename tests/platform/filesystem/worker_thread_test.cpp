#include "velmontari/platform/filesystem/worker_thread.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace Velmontari {
namespace FileSystem {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A helper thread keeps the descriptors that were open when it started, opens and closes its
// own without the starting thread seeing them, and leaves the starting thread's table as it
// was. Where the system refuses a table of its own, the thread shares the table instead.
TEST(WorkerThreadTest, OwnDescriptorTableLeavesTheStartingThreadsAlone) {
  Testing::TempDir dir;
  const std::string path = dir.WriteFile("f.txt", "text");
  const int before = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(before, 0);
  bool own = false;
  bool beforeUsable = false;
  int opened = -1;
  char name[16] = {};
  std::thread([&] {
    own = WorkerThread::Start("vm-test-worker");
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    char byte = 0;
    beforeUsable = ::pread(before, &byte, 1, 0) == 1 && byte == 't';
    opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }).join();
  EXPECT_STREQ(name, "vm-test-worker");
  EXPECT_TRUE(beforeUsable);
  ASSERT_GE(opened, 0);
  if (own) {
    // The worker's descriptor went with its table; the starting thread's are all still there.
    EXPECT_FALSE(IsOpen(opened));
    char byte = 0;
    EXPECT_EQ(::pread(before, &byte, 1, 0), 1);
    // The starting thread opens as before and gets the lowest free number.
    const int again = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(again, opened);
    ::close(again);
  } else {
    EXPECT_TRUE(IsOpen(opened));
    ::close(opened);
  }
  ::close(before);
}

}  // namespace
}  // namespace FileSystem
}  // namespace Velmontari
