// A lock file held with flock: the kernel lets go of the lock when its holder's last descriptor
// closes, a killed holder's too, so that a lock is held exactly while its holder lives. Errors
// are errno values.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_FILE_LOCK_H
#define VELMONTARI_PLATFORM_FILESYSTEM_FILE_LOCK_H

#include <string>

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

class VM_PLATFORM_API FileLock {
 public:
  enum class Mode { SHARED, EXCLUSIVE };

  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();  // closes the file, which lets go of the lock

  // Opens the lock file name in the folder at path, never through a link: made when the folder
  // takes new files, opened for reading when it does not (flock needs no more); makeFolder
  // makes a missing folder first. 0 or errno.
  int Open(const std::string& folder, const char* name, bool makeFolder);
  bool IsOpen() const { return m_fd >= 0; }
  // Takes the lock in mode without waiting (a held lock changes mode; when that fails, the
  // kernel has let go of the lock held before). 0, EWOULDBLOCK when another holds it, or errno.
  int TryLock(Mode mode);
  void Unlock();
  // The process the kernel lists as holding a lock on the file, other than this one; 0 when it
  // lists none.
  long Holder() const;

 private:
  int m_fd = -1;
};

// Whether the folder at path takes new entries from this process.
VM_PLATFORM_API bool FolderTakesFiles(const std::string& path);

}  // namespace FileSystem
}  // namespace Velmontari

#endif
