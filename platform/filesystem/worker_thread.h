// The helper threads of the file-system library: the walk's listing threads and the read-ahead
// threads. Such a thread opens and closes many files of its own and hands out only what it
// read; it never uses a descriptor it did not open itself, except those that were open before
// it started (a walk's root folder).
//
// Each such thread gets its own copy of the process's descriptor table (unshare with
// CLONE_FILES), where the system allows it. Threads that share one table contend for its lock
// on every open and close, and take a reference on every descriptor they use relative to (the
// folder that a hundred files are opened in); on a machine of many cores that costs more than
// the reads themselves. With its own table a thread does neither. The copy holds the files that
// were open when the thread started until the thread ends, which is when the walk or read-ahead
// that started it ends; files the thread opens are never seen by any other thread. The thread
// that starts helpers keeps the process's table. Where the system refuses (a container's
// system-call filter, say), the thread shares the table as before, with the same results.
//
// The threads live for one walk or one read-ahead, and every construction that reads a tree
// starts and ends a few dozen of them, so they are started with a small stack (WorkerThreads).
// The thread library keeps the stacks of ended threads for the next ones up to a total size,
// which a few stacks of the size it gives by default (that of the main thread's stack limit,
// often 8 MiB) exceed; each stack beyond is unmapped when its thread ends, which interrupts every
// core the process runs on.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_WORKER_THREAD_H
#define VELMONTARI_PLATFORM_FILESYSTEM_WORKER_THREAD_H

#include <pthread.h>

#include <cstddef>
#include <vector>

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

class VM_PLATFORM_API WorkerThread {
 public:
  // Names the calling thread (at most 15 characters are kept) and gives it its own descriptor
  // table where the system allows. Call first thing on a helper thread, never on a thread the
  // library did not start. True when the thread has its own table.
  static bool Start(const char* name);
};

// A set of helper threads, each running the same function, joined when the set is destroyed
// (or by JoinAll). The function must not let an exception escape (one that does ends the
// process, as with std::thread).
class VM_PLATFORM_API WorkerThreads {
 public:
  // The stack each thread is given: ample for the walk and the read-ahead, which keep their
  // buffers small.
  static constexpr std::size_t kStackBytes = std::size_t(1) << 20;

  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads() { JoinAll(); }

  // Starts up to count more threads running body(context); returns how many were started
  // (fewer when the system refuses more, or memory runs out).
  int Start(int count, void (*body)(void*), void* context);
  // Waits for every thread started to end.
  void JoinAll();
  std::size_t Size() const { return m_threads.size(); }
  bool Empty() const { return m_threads.empty(); }

 private:
  std::vector<pthread_t> m_threads;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
