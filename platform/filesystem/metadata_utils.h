// The metadata path rules. A record file lives in the metadata folder ".vmeta" inside the
// folder of what it describes: the item record of dir/a.c is dir/.vmeta/a.c.vmi, the directory
// record of dir/sub/ is dir/.vmeta/sub.vmd, the work-area record of root w/ is
// w/.vmeta/workarea.vmc. Every char* returned is a new string the caller frees with
// OsFreeMemoryFunc. The rules are pure text rules (no file-system access) except
// GetWorkAreaRoot, EnsureFolderExists and the root finder, which look at the disk.
//
// Paths are split at '/'; empty and "." components are dropped, and ".." takes away the name
// before it (lexically; a leading ".." of a relative path stays), before any rule looks at the
// path: "w/.vmeta/../a.c" is the user's file w/a.c. A path ending in '/' names a folder. Answers,
// for the texts callers pass:
//
//   path                        IsPath  ToPath(path, CLASS_ITEM)  ToPath(path, CLASS_DIR)
//   dir/a.c                     false   dir/.vmeta/a.c.vmi        dir/.vmeta/a.c.vmd
//   dir/sub/ or dir/sub         false   dir/.vmeta/sub.vmi        dir/.vmeta/sub.vmd
//   a.c (a bare name)           false   .vmeta/a.c.vmi            .vmeta/a.c.vmd
//   dir/my file.tar.gz          false   dir/.vmeta/my file.tar.gz.vmi
//   /a.c                        false   /.vmeta/a.c.vmi
//   dir/.vmeta/a.c.vmi          true    refused                   refused
//   dir/.vmeta/ or dir/.vmeta   true    refused                   refused
//   dir/.vmeta/x/y              true    refused                   refused
//   "", "/", "..", "dir/.."     false   refused                   refused
//
// IsPath is true when any component of the path, the last included, is ".vmeta" (byte for
// byte): such a path is inside the metadata store or is the store's folder; isFile only says
// how the text is read and changes no answer. ToPath(path, isFolder) is ToPath(path,
// CLASS_DIR) for a folder and ToPath(path, CLASS_ITEM) for a file. ToPath(path, CLASS_CONFIG)
// is the work-area record: w/workarea gives w/.vmeta/workarea.vmc, and so does the folder path
// w/ (a folder stands for the root whose record it is). "Refused" raises
// InvalidArgumentException "QRXFSL0000401E": a path that is already a metadata path, that has
// no name to describe (empty, the file-system root) or whose name is "..", since its record
// would land in another folder than the one its name says.
//
// FromPath is the reverse, for record files only: dir/.vmeta/a.c.vmi gives dir/a.c,
// dir/.vmeta/sub.vmd gives dir/sub (FromPath(LocalStat&) makes it a folder path) and
// w/.vmeta/workarea.vmc gives w/workarea, so that ToPath(FromPath(p, f), class) == p. Any
// other path, a metadata folder itself or a record in a folder below a metadata folder,
// raises InvalidArgumentException "QRXFSL0000401E".
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_METADATA_UTILS_H
#define VELMONTARI_PLATFORM_FILESYSTEM_METADATA_UTILS_H

#include <memory>
#include <string>

#include "velmontari/platform/platform_export.h"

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
  static const int CLASS_ITEM = 1;            // ".vmi"
  static const int CLASS_DIR = 2;             // ".vmd"
  static const int CLASS_CONFIG = 3;          // ".vmc", the work-area record
  static const char* const WORKAREA_DEFNAME;  // "workarea"

  // Is path already a metadata path (inside a metadata folder, or the folder itself)? False
  // for null.
  static bool IsPath(const char* path, bool isFile);
  static bool IsPath(const Utilities::UniPath& path);
  // The record file of path: of a folder when isFolder is true, else of a file.
  static char* ToPath(const char* path, bool isFolder);
  static char* ToPath(const char* path, int recordClass);
  // The common case of the two above at once: when path is made of plain names (none empty,
  // ".", ".." or the metadata folder's name; one leading and one trailing separator allowed)
  // and recordClass is CLASS_ITEM or CLASS_DIR, IsPath is false and out becomes what ToPath
  // gives (built in the room out has: a caller that passes the same string every time allocates
  // only while it grows). False, with out untouched, for any other path or class.
  static bool ToPlainPath(const char* path, int recordClass, std::string& out);
  // In place: the file part (or, for a folder path, the last folder) becomes the record file's
  // name inside the metadata folder; the root offset is kept.
  static void ToPath(Utilities::UniPath& path, int recordClass);
  // The path a record file describes; isFile only says how the text is read.
  static char* FromPath(const char* path, bool isFile);
  // In place: the stat of a record file becomes the stat of the element it describes (a folder
  // path for a directory record, IsFolder() true).
  static void FromPath(FileSystem::LocalStat& stat);
  // The nearest folder at or above path that holds a work-area record (for a file, starting at
  // its folder; for a folder, at the folder itself), without a trailing separator ("/" for the
  // file-system root, "." for the current folder); null outside a work area. Looks only at the
  // path's text and the disk: ".." is taken lexically.
  static char* GetWorkAreaRoot(const char* path, bool isFile);
  // Makes sure the metadata folder that the record of path lives in exists: for a metadata
  // path, the folder that holds it (which must be a metadata folder); for a folder path ending
  // in '/', the ".vmeta" folder inside it; for any other path, the ".vmeta" folder beside it
  // (so a directory's own record needs its path without the trailing '/'). create true makes it,
  // and the missing folders above it (mode 0755 less the umask); create false only checks, raising
  // NoFileException "QRXFSL0000201E" when it is missing. A path that is refused by ToPath, or a
  // metadata folder name taken by something that is not a folder, raises VmException
  // "QRXFSL0000401E" or "QRXFSL0000402E".
  static void EnsureFolderExists(const char* path, bool create);
  // The same for a record of the work area whose root the caller names (a folder path, ".."
  // resolved): the folders from that root down are checked even before the work area has its
  // record (see FolderOfFile). A null root is the form above.
  static void EnsureFolderExists(const char* path, bool create, const char* root);

  // The root finder that UniPath::HasRootOffset(true) uses, installed when the library loads:
  // the number of leading folders of path that form its work-area root, -1 outside any work
  // area.
  static int FindRootOffset(const Utilities::UniPath& path);
};

}  // namespace Metadata

namespace FileSystem {

// The folder that holds a file, open, so that the file can be created, replaced, renamed or
// removed relative to it. For a file inside a metadata folder every folder from the work-area
// root down to the file's folder is opened without following symbolic links, so that nothing
// written or removed through it lands outside the work area (the root itself may be reached
// through a link); outside any work area the walk starts at the folder that holds the metadata
// folder. Any other path's folder is opened as it is. ".." and "." are resolved first, as by
// the metadata path rules.
class FolderCache;

class VM_PLATFORM_API FolderOfFile {
 public:
  // Opens the folder of the file path. create makes missing folders (mode 0755 less the umask);
  // without it a missing folder raises NoFileException "QRXFSL0000201E". A metadata folder that
  // is a link or no folder raises VmException "QRXFSL0000402E", another folder on the way
  // "QRXFSL0000403E"; other failures "QRXFSL0000402E".
  static FolderOfFile Open(const char* path, bool create);
  // The same, with the root of the work area the caller is writing (null: none given): when it
  // lies above the file's folder the walk starts there at the latest, so that a work area whose
  // own record is not written yet is checked from its root as well.
  static FolderOfFile Open(const char* path, bool create, const char* root);
  // The same, through the folders that cache kept open from earlier calls (null: none kept). A
  // kept folder is used again only when its chain still holds: the start of the walk names the
  // folder kept for it, the work-area record that placed the start is still there, and every
  // folder below the start is still the same real folder under the same name. Anything else
  // opens the chain afresh, with the checks and answers of the form above.
  static FolderOfFile Open(const char* path, bool create, const char* root, FolderCache* cache);

  FolderOfFile(FolderOfFile&& other) noexcept;
  FolderOfFile(const FolderOfFile&) = delete;
  FolderOfFile& operator=(const FolderOfFile&) = delete;
  ~FolderOfFile();

  int Fd() const { return m_fd; }
  // The folder's path (".." resolved; "." for the current folder) and the file's name in it.
  const std::string& Folder() const;
  const std::string& Name() const { return m_name; }
  // The path of the work-area record that placed the start of the walk, as this open found it
  // in place (a regular file); empty when the walk had no such record.
  const std::string& WorkAreaRecord() const;
  // True the first time a process writes into this folder through the cache entry that keeps
  // it (always true for a folder opened without a cache): whether to look for stale
  // temporaries there.
  bool FirstWriteOfProcess(int pid) const;

 private:
  friend class FolderCache;
  FolderOfFile() = default;

  int m_fd = -1;
  std::string m_folder;
  std::string m_name;
  std::string m_workAreaRecord;
  // The cache entry whose descriptor m_fd is (not closed here), or null.
  std::shared_ptr<void> m_kept;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
