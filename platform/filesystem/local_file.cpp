#include "platform/filesystem/local_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/filesystem/local_view_codes.h"
#include "platform/filesystem/metadata_utils.h"
#include "platform/filesystem/properties_session.h"
#include "platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {

bool LocalFile::Delete(const char* path) {
  if (path == nullptr || *path == '\0') {
    throw Utilities::InvalidArgumentException(Codes::kNullArgument, "no path to delete");
  }
  int result = 0;
  if (Metadata::MetadataUtils::IsPath(path, true)) {
    std::unique_ptr<FolderOfFile> folder;
    try {
      folder.reset(new FolderOfFile(FolderOfFile::Open(path, false)));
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

}  // namespace FileSystem
}  // namespace Velmontari
