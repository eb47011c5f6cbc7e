/*
 * Keeps one descriptor on a lock file and uses flock on it, so that processes opening the same
 * file can exclude each other. Open has to succeed before TryLock can take the lock, and
 * destroying the object closes the descriptor. Holder finds a competing process by matching the
 * file's device and inode with the kernel's lock table.
 */
#include "velmontari/platform/filesystem/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "velmontari/platform/utilities/os_calls.h"

namespace Velmontari {
namespace FileSystem {

FileLock::~FileLock() {
  if (m_fd >= 0) ::close(m_fd);
}

// An object that is already open keeps its file: a second call gives 0 whatever folder and name it
// is passed.
int FileLock::Open(const std::string& folderPath, const char* name, bool makeFolder) {
  if (m_fd >= 0) return 0;
  // The result is not needed: an existing folder is fine, and a folder that could not be made
  // fails the open below.
  if (makeFolder) ::mkdir(folderPath.c_str(), 0755);
  int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return errno;
  m_fd = OsCalls::OpenAt(folder, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  // Without O_CREAT this succeeds only for a file that already exists; the error reported is then
  // this second attempt's.
  if (m_fd < 0) m_fd = OsCalls::OpenAt(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  int error = m_fd < 0 ? errno : 0;
  ::close(folder);
  return error;
}

int FileLock::TryLock(Mode mode) {
  if (m_fd < 0) return EBADF;
  const int operation = (mode == Mode::EXCLUSIVE ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (::flock(m_fd, operation) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void FileLock::Unlock() {
  if (m_fd >= 0) ::flock(m_fd, LOCK_UN);
}

long FileLock::Holder() const {
  struct stat st;
  if (m_fd < 0 || OsCalls::Fstat(m_fd, &st) != 0) return 0;
  // /proc/locks names a file as major:minor:inode, the device numbers in hex.
  char device[64];
  // Major 8, minor 17 and inode 1234 give "08:11:1234", compared as text with the table's field.
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  const long self = static_cast<long>(::getpid());
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, where;
    long pid = 0;
    fields >> number >> kind;
    if (kind == "->") continue;  // a waiter, not a holder
    fields >> advisory >> access >> pid >> where;
    if (kind == "FLOCK" && where == device && pid != self && pid > 0) return pid;
  }
  return 0;
}

bool FolderTakesFiles(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

}  // namespace FileSystem
}  // namespace Velmontari
