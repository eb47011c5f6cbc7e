/*
 * Starts helper threads through pthreads, with a chosen stack size, and joins them. Start hands
 * each thread its own heap-made Launch, which RunWorker copies and frees before it calls the body.
 */
#include "velmontari/platform/filesystem/worker_thread.h"

#include <pthread.h>
#include <sched.h>

#include <exception>
#include <new>

namespace Velmontari {
namespace FileSystem {

namespace {

struct Launch {
  void (*body)(void*);
  void* context;
};

void* RunWorker(void* argument) {
  const Launch launch = *static_cast<Launch*>(argument);
  delete static_cast<Launch*>(argument);
  try {
    launch.body(launch.context);
  } catch (...) {
    std::terminate();
  }
  return nullptr;
}

}  // namespace

bool WorkerThread::Start(const char* name) {
  if (name != nullptr) ::pthread_setname_np(::pthread_self(), name);
  return ::unshare(CLONE_FILES) == 0;
}

int WorkerThreads::Start(int count, void (*body)(void*), void* context) {
  int started = 0;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return 0;
  ::pthread_attr_setstacksize(&attributes, kStackBytes);
  try {
    // Room is made before any thread starts: if push_back threw after pthread_create, a thread
    // would be running that JoinAll does not know of.
    m_threads.reserve(m_threads.size() + static_cast<std::size_t>(count > 0 ? count : 0));
    for (; started < count; ++started) {
      Launch* launch = new Launch{body, context};
      pthread_t thread;
      if (::pthread_create(&thread, &attributes, &RunWorker, launch) != 0) {
        // No thread took this Launch over, so it is freed here; the threads already started stay
        // in the set.
        delete launch;
        break;
      }
      m_threads.push_back(thread);  // reserved: does not throw
    }
  } catch (const std::bad_alloc&) {
    // fewer threads
  }
  ::pthread_attr_destroy(&attributes);
  return started;
}

void WorkerThreads::JoinAll() {
  for (pthread_t thread : m_threads) ::pthread_join(thread, nullptr);
  // Emptied so that the destructor, which calls JoinAll again, does not join a thread twice.
  m_threads.clear();
}

}  // namespace FileSystem
}  // namespace Velmontari
