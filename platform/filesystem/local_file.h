// LocalFile removes and renames files and folders of the local file system.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_FILE_H
#define VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_FILE_H

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

class FolderCache;

class VM_PLATFORM_API LocalFile {
 public:
  LocalFile() = delete;

  // Removes the file (or symbolic link) at path. A path where nothing is, or below a missing
  // folder, is no error: there is nothing to delete, and false is returned; true when a file
  // was removed. A folder, or a file that cannot be removed, raises VmException
  // "QRXFSL0000507E"; a null or empty path InvalidArgumentException "QRXFSL0000508E". A file
  // inside a metadata folder is removed only through real folders of its work area (see
  // FolderOfFile), so that no delete reaches out of it through a symbolic link.
  static bool Delete(const char* path);
  // The same, through the folders that cache keeps open (null: none; see FolderOfFile::Open).
  static bool Delete(const char* path, FolderCache* cache);
  // Renames the file, link or folder at from to to, never replacing anything: returns 0, or
  // the error number (EEXIST when something is at to already; ENOENT when from is missing or
  // a folder of to is; EXDEV across file systems), and then nothing has changed.
  static int Rename(const char* from, const char* to);
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
