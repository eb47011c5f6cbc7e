// UniPath is a file or folder path of a given platform: its folders, its file part (empty for a
// folder path) and an optional root offset, the number of leading folders that make up its
// work-area root. Paths made from a rooted path (children in a view, stats) keep the root.
// Paths have one total order (folders, then file name, byte-wise; case-insensitively on
// platforms whose paths are), used by Compare and by the views to sort children: a folder sorts
// before what it holds, and inside a folder its files before its subfolders.
//
// Text forms: Unix "/a/b/c.txt", "a/b/"; OS/390 also "//x" (a root of its own, the record
// store's names); Windows and OS/2 "C:\a\b.txt", "\\server\share\x", "\a", accepting '/' as
// well and writing '\'. Repeated separators count as one; a trailing separator makes a folder.
//
// Failures (InvalidArgumentException):
//   QRXUTL0000601E  ToRelativePath: the base does not enclose the path
//   QRXUTL0000602E  a folder or file name that is empty or holds a separator
//   QRXUTL0000603E  AppendPath of a path that is not relative
//   QRXUTL0000604E  FromDocument: an element that is not a path's document form
//   QRXUTL0000605E  SetRootOffset beyond the path's folders
//   QRXUTL0000606E  the dispatcher order given an object that is not a path
#ifndef VELMONTARI_PLATFORM_UTILITIES_UNI_PATH_H
#define VELMONTARI_PLATFORM_UTILITIES_UNI_PATH_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "velmontari/platform/utilities/uni_platform.h"
#include "velmontari/platform/utilities/vm_object.h"

namespace Velmontari {
namespace Utilities {

struct UniPathParts;  // a path's prefix and folders (uni_path.cpp)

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
  // The entry name inside folder: a file when isFile is true, else a folder below it. name may
  // hold several levels ("sub/a.c"); a file part of folder counts as its last folder. The root
  // offset of folder is kept.
  UniPath(const UniPath* folder, const char* name, bool isFile);
  UniPath(const UniPath& other);
  UniPath(UniPath&& other) noexcept;
  UniPath& operator=(const UniPath& other);
  UniPath& operator=(UniPath&& other) noexcept;
  ~UniPath() override;

  // Parses text anew on the path's platform; the root offset is cleared.
  void Reset(const char* text, bool isFile);
  void Reset(const UniPath& other);  // becomes a copy of other, root offset included

  UniPlatform::Platform GetPlatform() const;
  bool IsFile() const;    // has a file part
  bool IsFolder() const;  // no file part
  bool IsAbsolute() const;
  bool IsEmpty() const;  // no folders, no file, not absolute

  int GetFolderCount() const;
  const char* GetFolder(int index) const;
  void AppendFolder(const char* name);  // QRXUTL0000602E for an empty name or one with a separator
  // Takes the last folder off and returns its name (a new string the caller frees); null when
  // there is no folder. A root offset that no longer fits is cleared.
  char* DetachFolder();
  const char* GetFile() const;     // null for a folder path
  void SetFile(const char* name);  // null or empty clears the file part; else as AppendFolder
  // Whether GetPath writes a separator after the last folder of a folder path (default true).
  void SetTrailingFolderSep(bool trailing);

  // The text of the path; a new string the caller frees.
  char* GetPath() const;
  // The same text written into text, replacing what it held (its room is reused, so a caller
  // that makes the texts of many paths in turn allocates once).
  void WritePath(std::string& text) const;
  std::string ToString() const;

  // Root offset: the number of leading folders that form the work-area root.
  int GetRootOffset() const;        // -1 when none
  void SetRootOffset(int folders);  // -1 clears; QRXUTL0000605E beyond the folder count
  // True when the path has a root offset. With find true and no offset yet, asks the root
  // finder first (and keeps the answer); without a finder, or when it finds nothing, the file
  // system's root (offset 0 of an absolute path) is taken.
  bool HasRootOffset(bool find) const;

  // New paths, owned by the caller. Without a root offset the root is the whole folder part
  // (HasRootOffset(true) first finds one). Relative results have no root offset.
  UniPath* ToRootPath() const;      // the root folder, with the root offset
  char* GetRelPath() const;         // the text below the root (new string)
  UniPath* ToRelativePath() const;  // relative to the path's own root
  // Relative to base, taken as a folder (its file part counting as a folder); QRXUTL0000601E
  // when base does not enclose the path. The path relative to itself is empty.
  UniPath* ToRelativePath(const UniPath& base) const;
  UniPath* ToRelativePath(const char* base) const;  // base parsed as a folder
  // The enclosing folder (for a file, its folder), keeping the root offset while it fits; null
  // for a path without folders or file (a root, or the empty path).
  UniPath* GetParent() const;
  // Appends a relative path: its folders, then its file part (which replaces this file part).
  // QRXUTL0000603E when relative is absolute or has a drive or share.
  void AppendPath(const UniPath& relative);
  // True when other (a folder) encloses this path or equals it; a file path only starts with
  // itself.
  bool StartsWith(const UniPath& other) const;

  // Comparison in the one total order; negative when a sorts before b. Paths of different
  // platforms sort by platform code. Allocates nothing.
  static int Compare(const UniPath& a, const UniPath& b);
  // Same platform, prefix, folders and file (caselessly where paths are); the root offset and
  // the trailing separator setting do not count.
  static bool Equals(const UniPath& a, const UniPath& b);

  const char* GetTypeName() const override;
  // Document form: the element's text is the path text (a folder ending with a separator);
  // attributes "platform" (UniPlatform::GetName), "kind" ("file" or "folder"), "root" (the
  // root offset, when set) and "trailing" ("false" when GetPath leaves the separator off).
  void PopulateDocument(VmDocumentWrite& document, int node) const override;
  // A new path equal to the one written (root offset and trailing setting included);
  // QRXUTL0000604E for a malformed element.
  static VmObject* FromDocument(VmDocument& document, int node);
  // Dispatcher comparer (0 when either is not a path) and order (QRXUTL0000606E then).
  static int Equals(const VmObject& a, const VmObject& b, int, int);
  static int Compare(const VmObject& a, const VmObject& b, int, int);

 private:
  void Parse(const char* text, bool isFile);
  void MakeFileAFolder();
  // A UNC prefix is \\server\share: while it lacks its server or share, the first names
  // below it become them, as the text form reads them back.
  void CompleteShare();
  void CheckName(const char* name) const;
  std::size_t RootFolders() const;  // the folders of the root: the offset, else all
  // The text from folder firstFolder on; withRoot adds the prefix and the leading separator.
  // TextLength is exact; WriteText writes that many bytes (no NUL) and returns the end.
  std::size_t TextLength(std::size_t firstFolder, bool withRoot) const;
  char* WriteText(std::size_t firstFolder, bool withRoot, char* out) const;
  char* NewText(std::size_t firstFolder, bool withRoot) const;  // a new string of the text
  bool RootNeedsSeparator() const;
  UniPath* RelativeFrom(std::size_t firstFolder) const;
  // Whether outer (as a folder) encloses or equals inner; depth gets the number of outer names.
  static bool Encloses(const UniPath& outer, const UniPath& inner, std::size_t& depth);

  // The prefix and folders; copies of a path share them until one of them changes them, so that
  // the many paths made below one folder (a file's path is its folder's path and a name) keep
  // one copy. Null when the path has neither prefix nor folders. Copies may live on other
  // threads (the listing threads make a folder's entries from its path): shared parts are only
  // read, and a path changes them in place only when it holds them alone (use_count 1, with an
  // acquire fence, so the reads of the copies that let them go came first). Every change goes
  // through Edit in uni_path.cpp; a change made any other way would show in every copy.
  std::shared_ptr<UniPathParts> m_parts;
  std::string m_file;
  UniPlatform::Platform m_platform;
  mutable int m_rootOffset = -1;  // filled on demand by HasRootOffset(true)
  bool m_absolute = false;
  bool m_hasFile = false;
  bool m_trailingSep = true;
};

}  // namespace Utilities
}  // namespace Velmontari

#endif
