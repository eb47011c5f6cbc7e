#include "velmontari/platform/filesystem/local_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "velmontari/platform/filesystem/local_view_codes.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/utilities/os_calls.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {

bool LocalFile::Delete(const char* path) { return Delete(path, nullptr); }

bool LocalFile::Delete(const char* path, FolderCache* cache) {
  if (path == nullptr || *path == '\0') {
    throw Utilities::InvalidArgumentException(Codes::kNullArgument, "no path to delete");
  }
  int result = 0;
  if (Metadata::MetadataUtils::IsPath(path, true)) {
    std::unique_ptr<FolderOfFile> folder;
    try {
      folder.reset(new FolderOfFile(FolderOfFile::Open(path, false, nullptr, cache)));
    } catch (const NoFileException&) {
      return false;  // its folder is missing: so is the file
    }
    result = ::unlinkat(folder->Fd(), folder->Name().c_str(), 0);
  } else {
    result = ::unlink(path);
  }
  if (result == 0) return true;
  int error = errno;
  if (error == ENOENT || error == ENOTDIR) return false;
  throw Utilities::VmException(
      Codes::kDeleteFailed, std::string("cannot delete \"") + path + "\": " + std::strerror(error));
}

int LocalFile::Rename(const char* from, const char* to) {
  if (from == nullptr || *from == '\0' || to == nullptr || *to == '\0') return EINVAL;
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // A file system that cannot rename without replacing: check, then rename. Another process
  // could still slip an entry in between, which the check cannot rule out there.
  struct stat info;
  if (OsCalls::Lstat(to, &info) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::rename(from, to) == 0 ? 0 : errno;
}

}  // namespace FileSystem
}  // namespace Velmontari
