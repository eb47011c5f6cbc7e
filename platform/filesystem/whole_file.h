// Small files read and written whole, such as a work area's stat cache: read only when they are
// regular files reached without a link, replaced through a temporary file and a rename so that
// a reader never sees half of one. Errors are errno values.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_WHOLE_FILE_H
#define VELMONTARI_PLATFORM_FILESYSTEM_WHOLE_FILE_H

#include <cstddef>
#include <string>

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

// The bytes of the regular file at path (its last part not followed), at most maxBytes
// (EFBIG beyond). 0 or errno.
VM_PLATFORM_API int ReadWholeFile(const std::string& path, std::size_t maxBytes,
                                  std::string& bytes);
// Makes bytes the content of name in folder: written to temporary there, flushed to disk when
// flush, then renamed over name. The caller keeps other writers of temporary away (a lock). 0 or
// errno; on failure name is as it was and temporary is gone.
VM_PLATFORM_API int ReplaceFile(const std::string& folder, const std::string& name,
                                const std::string& temporary, const std::string& bytes, bool flush);

// Adds bytes at the end of name in folder (made, mode 0644 less the umask, when missing; never
// through a link). 0 or errno.
VM_PLATFORM_API int AppendToFile(const std::string& folder, const std::string& name,
                                 const std::string& bytes);
// Removes name from folder; a name that is not there is no failure. 0 or errno.
VM_PLATFORM_API int RemoveFile(const std::string& folder, const std::string& name);

}  // namespace FileSystem
}  // namespace Velmontari

#endif
