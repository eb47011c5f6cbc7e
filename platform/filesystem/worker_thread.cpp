#include "velmontari/platform/filesystem/worker_thread.h"

#include <pthread.h>
#include <sched.h>

namespace Velmontari {
namespace FileSystem {

bool WorkerThread::Start(const char* name) {
  if (name != nullptr) ::pthread_setname_np(::pthread_self(), name);
  return ::unshare(CLONE_FILES) == 0;
}

}  // namespace FileSystem
}  // namespace Velmontari
