// The metadata path rules. A record file lives in the metadata folder ".vmeta" inside the
// folder of what it describes: the item record of dir/a.c is dir/.vmeta/a.c.vmi, the directory
// record of dir/sub/ is dir/.vmeta/sub.vmd, the work-area record of root w/ is
// w/.vmeta/workarea.vmc. Every char* returned is a new string the caller frees with
// OsFreeMemoryFunc.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_METADATA_UTILS_H
#define VELMONTARI_PLATFORM_FILESYSTEM_METADATA_UTILS_H

#include "platform/platform_export.h"

namespace Velmontari {
namespace Utilities {
class UniPath;
}
namespace FileSystem {
class LocalStat;
}

namespace Metadata {

class VM_PLATFORM_API MetadataUtils {
 public:
  MetadataUtils() = delete;

  // Record classes.
  static const int CLASS_ITEM = 1;    // ".vmi"
  static const int CLASS_DIR = 2;     // ".vmd"
  static const int CLASS_CONFIG = 3;  // ".vmc", the work-area record
  static const char* const WORKAREA_DEFNAME;  // "workarea"

  // Is path already a metadata path (inside a metadata folder)?
  static bool IsPath(const char* path, bool isFile);
  static bool IsPath(const Utilities::UniPath& path);
  // The record file of path: of a folder when isFolder is true, else of a file.
  static char* ToPath(const char* path, bool isFolder);
  static char* ToPath(const char* path, int recordClass);
  static void ToPath(Utilities::UniPath& path, int recordClass);  // in place
  // The path a record file describes.
  static char* FromPath(const char* path, bool isFile);
  static void FromPath(FileSystem::LocalStat& stat);  // in place: the stat of the element
  // The nearest folder at or above path that holds a work-area record; null outside a work
  // area.
  static char* GetWorkAreaRoot(const char* path, bool isFile);
  // Creates the metadata folder that the records of path live in.
  static void EnsureFolderExists(const char* path, bool create);
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
