#include "velmontari/platform/filesystem/worker_thread.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// A set of helper threads runs its function once on each thread, each with the small stack the
// set gives, and has waited for all of them once it is joined or destroyed.
TEST(WorkerThreadTest, ThreadsRunOnSmallStacksAndAreJoined) {
  struct Seen {
    std::mutex mutex;
    std::vector<std::size_t> stacks;
    std::vector<pthread_t> threads;
    std::atomic<int> ended{0};
  } seen;
  auto body = [](void* context) {
    Seen& s = *static_cast<Seen*>(context);
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
      ::pthread_attr_getstacksize(&attributes, &size);
      ::pthread_attr_destroy(&attributes);
    }
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.stacks.push_back(size);
      s.threads.push_back(::pthread_self());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // still running when joined
    ++s.ended;
  };
  {
    WorkerThreads threads;
    EXPECT_EQ(threads.Start(0, body, &seen), 0);
    EXPECT_TRUE(threads.Empty());
    ASSERT_EQ(threads.Start(3, body, &seen), 3);
    ASSERT_EQ(threads.Start(1, body, &seen), 1);
    EXPECT_EQ(threads.Size(), 4u);
    threads.JoinAll();
    EXPECT_EQ(seen.ended.load(), 4);
    EXPECT_TRUE(threads.Empty());
    ASSERT_EQ(threads.Start(2, body, &seen), 2);
  }  // destroyed: joined
  EXPECT_EQ(seen.ended.load(), 6);
  ASSERT_EQ(seen.stacks.size(), 6u);
  for (std::size_t size : seen.stacks) EXPECT_EQ(size, WorkerThreads::kStackBytes);
  for (pthread_t thread : seen.threads) EXPECT_FALSE(::pthread_equal(thread, ::pthread_self()));
}

}  // namespace
}  // namespace FileSystem
}  // namespace Velmontari
