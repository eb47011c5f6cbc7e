// The set-up every helper thread of the file-system library runs first: the walk's listing
// threads and the read-ahead threads. Such a thread opens and closes many files of its own and
// hands out only what it read; it never uses a descriptor it did not open itself, except those
// that were open before it started (a walk's root folder).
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
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_WORKER_THREAD_H
#define VELMONTARI_PLATFORM_FILESYSTEM_WORKER_THREAD_H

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

}  // namespace FileSystem
}  // namespace Velmontari

#endif
