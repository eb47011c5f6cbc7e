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
  m_threads.JoinAll();
}

int WorkerPool::Give(Job& job, int count) {
  if (count <= 0) return 0;
  std::unique_lock<std::mutex> lock(m_mutex);
  // Idle threads first; a new thread for each run beyond them, as far as the limit allows.
  const int fromIdle = std::min(count, m_idle);
  m_idle -= fromIdle;
  int started = 0;
  const int wanted = std::min(count - fromIdle, m_limit - static_cast<int>(m_threads.Size()));
  if (wanted > 0) {
    started = m_threads.Start(
        wanted, [](void* pool) { static_cast<WorkerPool*>(pool)->Serve(); }, this);
  }
  const int given = fromIdle + started;
  for (int i = 0; i < given; ++i) m_runs.push_back(&job);
  job.m_waiting += given;
  job.m_given += given;
  lock.unlock();
  if (given > 0) m_work.notify_all();
  return given;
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
  std::lock_guard<std::mutex> lock(m_mutex);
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
