// WorkerPool is the one set of helper threads of the file-system library, owned by a scan
// engine and shared by every part of its work that runs in parallel (the listing of folders,
// the reading ahead). Threads are started only when a job asks for helpers that no idle thread
// can give, so a small tree starts none; every thread is joined when the pool is destroyed,
// which is when the library call that made the engine returns. Each thread gets its own
// descriptor table where the system allows (see WorkerThread), so a job's body must use only
// descriptors it opens itself.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_WORKER_POOL_H
#define VELMONTARI_PLATFORM_FILESYSTEM_WORKER_POOL_H

#include <condition_variable>
#include <deque>
#include <mutex>

#include "velmontari/platform/filesystem/worker_thread.h"
#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

class VM_PLATFORM_API WorkerPool {
 public:
  // A piece of work that helpers run: each helper given to it calls body(context) once. The
  // body must not let an exception escape and must return once its owner asks it to stop.
  class Job {
   public:
    Job(const char* name, void (*body)(void*), void* context)
        : m_name(name), m_body(body), m_context(context) {}
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

   private:
    friend class WorkerPool;
    const char* const m_name;  // the helpers' thread name while they run it
    void (*const m_body)(void*);
    void* const m_context;
    int m_waiting = 0;  // runs given and not started (under the pool's lock)
    int m_running = 0;  // runs started and not ended
    int m_given = 0;    // every run given
  };

  // A pool of at most limit threads (0: none is ever started).
  explicit WorkerPool(int limit);
  // Joins every thread. Every job must have been ended (End) first.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Gives job up to count more helpers, from idle threads or new ones (fewer when the limit is
  // reached or the system refuses threads); returns how many it got.
  int Give(Job& job, int count);
  // Takes back the runs of job not started yet and waits until its started runs have returned;
  // job may then be destroyed. The caller makes the runs return (its own stop signal).
  void End(Job& job);
  // How many runs job was given in all.
  int GivenTo(const Job& job) const;
  // The threads started so far.
  int Threads() const;

 private:
  void Serve();

  const int m_limit;
  mutable std::mutex m_mutex;
  std::condition_variable m_work;   // a run waits, or the pool stops
  std::condition_variable m_ended;  // a run returned
  std::deque<Job*> m_runs;          // one entry per run not started
  int m_idle = 0;                   // threads waiting for a run, not yet promised one
  int m_starting = 0;               // threads started or being started
  bool m_stop = false;
  mutable std::mutex m_startMutex;  // of m_threads, taken without m_mutex held
  WorkerThreads m_threads;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
