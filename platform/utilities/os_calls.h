// The operating-system seam of the platform libraries: the one place that calls the system for
// the facts of a file (stat and its kin), for opening relative to a folder and for listing a
// folder. Every other platform file goes through these, so that what the path of a scan asks
// of the system can be read, counted and changed in one file. Each function is the system call
// of that name: same arguments, same result, errno set the same way.
#ifndef VELMONTARI_PLATFORM_UTILITIES_OS_CALLS_H
#define VELMONTARI_PLATFORM_UTILITIES_OS_CALLS_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace Velmontari {
namespace OsCalls {

int Stat(const char* path, struct stat* info);
int Lstat(const char* path, struct stat* info);
int Fstat(int fd, struct stat* info);
int FstatAt(int folder, const char* name, struct stat* info, int flags);
int OpenAt(int folder, const char* name, int flags, mode_t mode = 0);
// openat2 of name below folder that never leaves it and follows no link on the way
// (RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS); -1 with errno ENOSYS where the system has none.
int OpenBeneath(int folder, const char* name, int flags);
// The next entries of the folder open at fd, as struct dirent64 records; 0 at the end.
long GetDents(int fd, void* buffer, std::size_t size);

}  // namespace OsCalls
}  // namespace Velmontari

#endif
