#include "velmontari/platform/filesystem/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/scoped_settings.h"
#include "tests/support/temp_dir.h"
#include "velmontari/platform/filesystem/filter.h"
#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/filesystem/local_folder_scope.h"
#include "velmontari/platform/filesystem/scan_engine.h"

namespace Velmontari {
namespace FileSystem {
namespace {

// A job whose runs count themselves and return once told to stop.
struct Counting {
  std::atomic<int> started{0};
  std::atomic<bool> stop{false};
  static void Run(void* self) {
    auto& job = *static_cast<Counting*>(self);
    ++job.started;
    while (!job.stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

void AwaitStarted(const Counting& job, int count) {
  for (int i = 0; i < 5000 && job.started.load() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Threads are started only for helpers no idle thread can give, never beyond the limit, and
// an ended job's threads serve the next job.
TEST(WorkerPoolTest, StartsThreadsOnDemandUpToItsLimitAndReusesThem) {
  const struct {
    int limit;
    int first;
    int second;
    int expectedFirst;
    int expectedSecond;
    int expectedThreads;
  } cases[] = {
      {0, 3, 3, 0, 0, 0}, {4, 0, 0, 0, 0, 0}, {4, 2, 2, 2, 2, 2},
      {4, 6, 1, 4, 1, 4}, {4, 1, 3, 1, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + ", asked " + std::to_string(c.first) +
                 " then " + std::to_string(c.second));
    WorkerPool pool(c.limit);
    for (int round = 0; round < 2; ++round) {
      const int asked = round == 0 ? c.first : c.second;
      Counting counting;
      WorkerPool::Job job("vm-test", &Counting::Run, &counting);
      const int given = pool.Give(job, asked);
      EXPECT_EQ(given, round == 0 ? c.expectedFirst : c.expectedSecond);
      EXPECT_EQ(pool.GivenTo(job), given);
      AwaitStarted(counting, given);
      EXPECT_EQ(counting.started.load(), given);
      counting.stop = true;
      pool.End(job);
    }
    EXPECT_EQ(pool.Threads(), c.expectedThreads);
  }
}

// Two jobs share the pool at once; ending one waits for its runs only, and a run that has not
// started when its job ends never starts.
TEST(WorkerPoolTest, EndWaitsForStartedRunsAndDropsTheOthers) {
  WorkerPool pool(2);
  Counting busy;
  WorkerPool::Job holder("vm-test", &Counting::Run, &busy);
  ASSERT_EQ(pool.Give(holder, 2), 2);
  AwaitStarted(busy, 2);
  ASSERT_EQ(busy.started.load(), 2);
  // Both threads are busy: no helper is left for another job.
  Counting idle;
  WorkerPool::Job other("vm-test", &Counting::Run, &idle);
  EXPECT_EQ(pool.Give(other, 1), 0);
  pool.End(other);
  busy.stop = true;
  pool.End(holder);
  // Ended: its threads are idle again and take the next job.
  Counting next;
  next.stop = true;
  WorkerPool::Job last("vm-test", &Counting::Run, &next);
  EXPECT_EQ(pool.Give(last, 2), 2);
  pool.End(last);
  EXPECT_EQ(idle.started.load(), 0);
  EXPECT_EQ(pool.Threads(), 2);
}

// An engine starts helpers in proportion to the work it finds: none for a tree of one folder
// or a read-ahead of nothing, some for a tree of many folders, none with one thread.
TEST(WorkerPoolTest, EngineStartsThreadsOnlyForWorkItFinds) {
  Testing::TempDir dir;
  dir.WriteFile("flat/.vmeta/workarea.vmc", "version=8.5\n");
  for (int i = 0; i < 20; ++i) dir.WriteFile("flat/f" + std::to_string(i) + ".c", "x");
  dir.WriteFile("deep/.vmeta/workarea.vmc", "version=8.5\n");
  for (int i = 0; i < 40; ++i) {
    dir.WriteFile("deep/d" + std::to_string(i) + "/e/f.c", "x");
    dir.WriteFile("deep/d" + std::to_string(i) + "/.vmeta/e.vmd", "a=1\n");
  }
  const struct {
    const char* tree;
    int threads;
    bool started;
  } cases[] = {{"flat", 8, false}, {"deep", 8, true}, {"deep", 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tree) + " with " + std::to_string(c.threads) + " threads");
    ScanEngine engine(c.threads);
    LocalFolder folder;
    folder.Populate(dir.Sub(c.tree).c_str(), nullptr, nullptr, nullptr, engine);
    EXPECT_EQ(engine.GetPool().Threads() > 0, c.started);
    EXPECT_LE(engine.GetPool().Threads(), c.threads - 1);
  }
  ScanEngine engine(8);
  engine.ReadAheadOf(std::vector<std::string>());
  EXPECT_EQ(engine.GetPool().Threads(), 0);
}

}  // namespace
}  // namespace FileSystem
}  // namespace Velmontari
