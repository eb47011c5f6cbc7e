// Record-file paths as the views and the scan engine work them out: from a node's path through
// the metadata path rules (MetadataUtils), for a folder's children at once, and back from a name
// listed in a metadata folder to the element it describes. Every rule is MetadataUtils'; this
// is the one place that applies them to listings.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_RECORD_PATH_H
#define VELMONTARI_PLATFORM_FILESYSTEM_RECORD_PATH_H

#include <string>
#include <string_view>

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace Utilities {
class UniPath;
}
namespace FileSystem {

class LocalStat;
class ReadAheadPaths;

// The record file of a node's path, as MetadataUtils::ToPath names it for the path's text (the
// text itself when it already names a record file); empty when the rules refuse the path.
VM_PLATFORM_API std::string RecordFileOf(const Utilities::UniPath& path, int recordClass);

// The name of the element that the record file name in a metadata folder describes ("a.c" of
// "a.c.vmi"; isFolder set for a directory record); empty for any other name and for a name
// that describes no element (the folder itself, its parent, the metadata folder).
VM_PLATFORM_API std::string_view RecordFileBase(std::string_view name, bool& isFolder);

// The record files of the children of one folder. They share their metadata folder, so its
// path is worked out once, through the metadata path rules for the first child, and each other
// child's name and suffix are appended to it. That is what the rules give whenever the path's
// text is made of plain names; a folder of any other path asks the rules for every child.
class VM_PLATFORM_API FolderRecords {
 public:
  // Adds the record file of the child of stat to table; when the rules refuse its path, nothing,
  // or an empty text with keepRefused. True when the text added is the folder's metadata folder
  // and the child's name and suffix.
  bool Add(const LocalStat& stat, ReadAheadPaths& table, bool keepRefused);

 private:
  enum State { kUnknown, kShared, kPerChild };

  // Whether record, the first child's record file, gives the shared prefix (kept in m_prefix).
  bool PrefixOf(const Utilities::UniPath& path, const char* name, const char* suffix,
                const std::string& record);

  State m_state = kUnknown;
  std::string m_prefix;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
