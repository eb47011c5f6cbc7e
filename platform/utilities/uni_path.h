// UniPath is a file or folder path of a given platform: its folders, its file part (empty for a
// folder path) and an optional root offset, the number of leading folders that make up its
// work-area root. Paths made from a rooted path (children in a view, stats) keep the root.
// Paths have one total order (folders, then file name, byte-wise; case-insensitively on
// platforms whose paths are), used by Compare and by the views to sort children.
#ifndef VELMONTARI_PLATFORM_UTILITIES_UNI_PATH_H
#define VELMONTARI_PLATFORM_UTILITIES_UNI_PATH_H

#include <string>
#include <vector>

#include "platform/utilities/uni_platform.h"
#include "platform/utilities/vm_object.h"

namespace Velmontari {
namespace Utilities {

class VM_PLATFORM_API UniPath : public VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::Utilities::UniPath"

  // Flags of UniPathProvider::Find.
  static const int CEF_CLOSEST_ENCLOSING = 0x1;
  static const int CEF_ALLOW_ROOT_MATCH = 0x2;

  // The root finder answers the root offset of a path that has none (the file-system library
  // installs the work-area root finder); -1 means "no root found".
  using RootFinder = int (*)(const UniPath& path);
  static void SetRootFinder(RootFinder finder);

  UniPath();
  // Parses text on the host platform (or the given one). isFile false makes a folder path
  // even without a trailing separator.
  UniPath(const char* text, bool isFile);
  UniPath(const char* text, bool isFile, UniPlatform::Platform platform);
  // The entry name inside folder: a file when isFile is true, else a folder below it.
  UniPath(const UniPath* folder, const char* name, bool isFile);
  UniPath(const UniPath& other);
  UniPath& operator=(const UniPath& other);
  ~UniPath() override;

  void Reset(const char* text, bool isFile);
  void Reset(const UniPath& other);

  UniPlatform::Platform GetPlatform() const;
  bool IsFile() const;    // has a file part
  bool IsFolder() const;  // no file part
  bool IsAbsolute() const;
  bool IsEmpty() const;   // no folders, no file, not absolute

  int GetFolderCount() const;
  const char* GetFolder(int index) const;
  void AppendFolder(const char* name);
  // Takes the last folder off and returns its name (a new string the caller frees); null when
  // there is no folder.
  char* DetachFolder();
  const char* GetFile() const;  // null for a folder path
  void SetFile(const char* name);  // null or empty clears the file part
  // Whether GetPath writes a separator after the last folder of a folder path (default true).
  void SetTrailingFolderSep(bool trailing);

  // The text of the path; a new string the caller frees.
  char* GetPath() const;
  std::string ToString() const;

  // Root offset: the number of leading folders that form the work-area root.
  int GetRootOffset() const;  // -1 when none
  void SetRootOffset(int folders);
  // True when the path has a root offset. With find true and no offset yet, asks the root
  // finder first (and keeps the answer); without a finder, or when it finds nothing, the file
  // system's root (offset 0 of an absolute path) is taken.
  bool HasRootOffset(bool find) const;

  // New paths, owned by the caller.
  UniPath* ToRootPath() const;             // the root folder (the whole path when no offset)
  char* GetRelPath() const;                // the text below the root (new string)
  UniPath* ToRelativePath() const;         // relative to the path's own root
  UniPath* ToRelativePath(const UniPath& base) const;  // relative to base (must enclose it)
  UniPath* ToRelativePath(const char* base) const;
  UniPath* GetParent() const;              // the enclosing folder; null for a root
  // Appends a relative path: its folders, then its file part (which replaces this file part).
  void AppendPath(const UniPath& relative);
  // True when other (a folder) encloses this path or equals it.
  bool StartsWith(const UniPath& other) const;

  // Comparison in the one total order; negative when a sorts before b.
  static int Compare(const UniPath& a, const UniPath& b);
  static bool Equals(const UniPath& a, const UniPath& b);

  const char* GetTypeName() const override;
  void PopulateDocument(VmDocumentWrite& document, int node) const override;
  static VmObject* FromDocument(VmDocument& document, int node);
  // Dispatcher comparer and order.
  static int Equals(const VmObject& a, const VmObject& b, int, int);
  static int Compare(const VmObject& a, const VmObject& b, int, int);

 private:
  UniPlatform::Platform m_platform;
  std::string m_prefix;  // drive ("C:"), UNC or "//" prefix, empty otherwise
  bool m_absolute = false;
  std::vector<std::string> m_folders;
  std::string m_file;
  bool m_hasFile = false;
  bool m_trailingSep = true;
  mutable int m_rootOffset = -1;  // filled on demand by HasRootOffset(true)
};

}  // namespace Utilities
}  // namespace Velmontari

#endif
