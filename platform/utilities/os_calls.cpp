/*
 * Forwards calls to the system and keeps no state; only OpenBeneath assembles a request of its
 * own, and its support is settled at build time and again by the running kernel.
 */
#include "velmontari/platform/utilities/os_calls.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#if defined(__has_include)
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define VM_HAS_OPENAT2 1
#endif
#endif

namespace Velmontari {
namespace OsCalls {

int Stat(const char* path, struct stat* info) { return ::stat(path, info); }

int Lstat(const char* path, struct stat* info) { return ::lstat(path, info); }

int Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }

int FstatAt(int folder, const char* name, struct stat* info, int flags) {
  return ::fstatat(folder, name, info, flags);
}

int OpenAt(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags, mode);
}

int OpenBeneath(int folder, const char* name, int flags) {
#if defined(VM_HAS_OPENAT2) && defined(SYS_openat2)
  struct open_how how;
  // Leaves how.mode at 0, which openat2 requires unless flags create a file; a stray value fails
  // with EINVAL.
  std::memset(&how, 0, sizeof how);
  how.flags = static_cast<std::uint64_t>(flags);
  // A ".." climbing out of folder fails with EXDEV, a symbolic link with ELOOP.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  return static_cast<int>(::syscall(SYS_openat2, folder, name, &how, sizeof how));
#else
  (void)folder;
  (void)name;
  (void)flags;
  // Matches what a kernel without openat2 answers above, so one check covers both.
  errno = ENOSYS;
  return -1;
#endif
}

long GetDents(int fd, void* buffer, std::size_t size) {
  // The result counts bytes, not entries; records vary in length, so step by d_reclen.
  return static_cast<long>(::getdents64(fd, buffer, size));
}

}  // namespace OsCalls
}  // namespace Velmontari
