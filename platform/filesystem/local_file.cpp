#include "velmontari/platform/filesystem/local_file.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "velmontari/platform/filesystem/local_view_codes.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {

bool LocalFile::Delete(const char* path) {
  if (path == nullptr || *path == '\0') {
    throw Utilities::InvalidArgumentException(Codes::kNullArgument, "no path to delete");
  }
  if (::unlink(path) == 0) return true;
  int error = errno;
  if (error == ENOENT || error == ENOTDIR) return false;
  throw Utilities::VmException(
      Codes::kDeleteFailed, std::string("cannot delete \"") + path + "\": " + std::strerror(error));
}

}  // namespace FileSystem
}  // namespace Velmontari
