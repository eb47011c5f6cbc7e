// The lock that keeps vmeta commands on one work area apart: flock on the file "lock" in the
// root's metadata folder. The kernel drops it when its holder dies, so a lock is stale exactly
// when no process holds it; no process id decides anything. Writers (track, mv, forget, init)
// hold it exclusively, per move or per batch of records; status holds it shared.
//
//   call           the lock is free          another holds it             the folder is read-only
//   Take(SHARED)   held shared               waits, then LOCKED           held, or none when the
//                                                                         lock file is missing
//   Take(EXCL.)    held exclusively          waits, then LOCKED           held, or LOCK_FAILED
//   TryExclusive   held exclusively, true    false, held as before        as Take, without waits
//
// The wait is VMETA_LOCK_WAIT seconds (default 10; 0 tries once). LOCKED names the process
// that holds the lock, as the kernel lists it.
#ifndef VELMONTARI_TOOLS_VMETA_WORK_AREA_LOCK_H
#define VELMONTARI_TOOLS_VMETA_WORK_AREA_LOCK_H

#include <string>

#include "velmontari/platform/filesystem/file_lock.h"

namespace Velmontari {
namespace Tools {

class WorkAreaLock {
 public:
  enum class Mode { NONE, SHARED, EXCLUSIVE };

  // The lock of the work area at root; not taken yet.
  explicit WorkAreaLock(std::string root);
  ~WorkAreaLock();  // releases
  WorkAreaLock(const WorkAreaLock&) = delete;
  WorkAreaLock& operator=(const WorkAreaLock&) = delete;

  // Takes the lock in mode (a held lock changes mode); CommandError LOCKED or LOCK_FAILED.
  void Take(Mode mode);
  // Exclusive only if no other process holds the lock now. A shared lock that cannot become
  // exclusive is taken again as shared (the kernel lets go of it on the way).
  bool TryExclusive();
  void Release();

  Mode Held() const { return m_held; }
  const std::string& Root() const { return m_root; }
  // Whether the root's metadata folder takes new files (records, journals).
  bool Writable() const;

 private:
  int Open(bool create);
  bool TryLock(Mode mode);

  std::string m_root;
  FileSystem::FileLock m_file;
  Mode m_held = Mode::NONE;
};

}  // namespace Tools
}  // namespace Velmontari

#endif
