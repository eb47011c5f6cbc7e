// LocalOS answers what the local file system holds at a path: a new LocalStat of the entry, or
// whether anything is there. A symbolic link is reported as itself (an entry that is not a
// folder), never followed, the same way the folder views see it.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_OS_H
#define VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_OS_H

#include "velmontari/platform/filesystem/local_stat.h"

namespace Velmontari {
namespace FileSystem {

class VM_PLATFORM_API LocalOS {
 public:
  LocalOS() = delete;

  // A new stat (owned by the caller) of the entry at path; its path is a folder path for a
  // folder. NoFileException "QRXFSL0000501E" when nothing is there (also when a folder on the
  // way is missing or is a file); VmException "QRXFSL0000502E" when the entry cannot be
  // examined; InvalidArgumentException "QRXFSL0000508E" for a null or empty path.
  static LocalStat* Stat(const char* path);
  static LocalStat* Stat(const Utilities::UniPath& path);
  // The same for name (one or more levels, such as ".vmeta/a.c.vmi") inside folder; the stat's
  // path keeps the root offset of folder.
  static LocalStat* Stat(const Utilities::UniPath& folder, const char* name);
  // True when an entry (of any kind) is at path; false for a null or empty path.
  static bool Exists(const char* path);
  // True when path names a folder, or a regular file, after following symbolic links (as
  // opening it would); false when nothing is there, when it cannot be examined and for a null
  // or empty path.
  static bool IsFolder(const char* path);
  static bool IsRegularFile(const char* path);
  // True when both paths reach one existing file (the same device and inode), however their
  // texts differ: "w/sub/../sub/a", or a path through a link to the folder.
  static bool IsSameFile(const char* first, const char* second);
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
