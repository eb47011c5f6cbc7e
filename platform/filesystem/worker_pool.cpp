#include "velmontari/platform/filesystem/worker_pool.h"

#include <pthread.h>

#include <algorithm>

namespace Velmontari {
namespace FileSystem {

WorkerPool::WorkerPool(int limit) : m_limit(std::max(0, limit)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_runs.clear();  // none is left by a caller that ended its jobs
  }
  m_work.notify_all();
  std::lock_guard<std::mutex> threads(m_startMutex);
  m_threads.JoinAll();
}

int WorkerPool::Give(Job& job, int count) {
  if (count <= 0) return 0;
  std::unique_lock<std::mutex> lock(m_mutex);
  // Idle threads first; a new thread for each run beyond them, as far as the limit allows. The
  // runs are queued at once, so that each new thread finds work as soon as it starts, and the
  // threads are started outside the lock, so that the ones started first need not wait for the
  // others.
  const int fromIdle = std::min(count, m_idle);
  m_idle -= fromIdle;
  const int wanted = std::max(0, std::min(count - fromIdle, m_limit - m_starting));
  m_starting += wanted;
  for (int i = 0; i < fromIdle + wanted; ++i) m_runs.push_back(&job);
  job.m_waiting += fromIdle + wanted;
  job.m_given += fromIdle + wanted;
  lock.unlock();
  if (fromIdle > 0) m_work.notify_all();
  int started = 0;
  if (wanted > 0) {
    std::lock_guard<std::mutex> threads(m_startMutex);
    started = m_threads.Start(
        wanted, [](void* pool) { static_cast<WorkerPool*>(pool)->Serve(); }, this);
  }
  if (started == wanted) return fromIdle + wanted;
  // Fewer threads than runs: as many runs of job as are left without a thread are taken back.
  // Every thread takes runs, so at least that many are still queued.
  lock.lock();
  const int missing = wanted - started;
  m_starting -= missing;
  int dropped = 0;
  for (auto it = m_runs.end(); it != m_runs.begin() && dropped < missing;) {
    --it;
    if (*it == &job) {
      it = m_runs.erase(it);
      ++dropped;
    }
  }
  job.m_waiting -= dropped;
  job.m_given -= dropped;
  return fromIdle + wanted - dropped;
}

void WorkerPool::End(Job& job) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Runs not started are dropped, and the threads promised to them are idle again.
  const auto dropped = std::remove(m_runs.begin(), m_runs.end(), &job);
  m_idle += static_cast<int>(m_runs.end() - dropped);
  m_runs.erase(dropped, m_runs.end());
  job.m_waiting = 0;
  m_ended.wait(lock, [&] { return job.m_running == 0; });
}

int WorkerPool::GivenTo(const Job& job) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return job.m_given;
}

int WorkerPool::Threads() const {
  std::lock_guard<std::mutex> threads(m_startMutex);
  return static_cast<int>(m_threads.Size());
}

void WorkerPool::Serve() {
  WorkerThread::Start("vm-worker");
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_work.wait(lock, [&] { return m_stop || !m_runs.empty(); });
    if (m_stop) return;
    Job& job = *m_runs.front();
    m_runs.pop_front();
    --job.m_waiting;
    ++job.m_running;
    lock.unlock();
    ::pthread_setname_np(::pthread_self(), job.m_name);
    job.m_body(job.m_context);
    lock.lock();
    --job.m_running;
    ++m_idle;
    m_ended.notify_all();
  }
}

}  // namespace FileSystem
}  // namespace Velmontari
