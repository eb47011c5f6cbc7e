// LocalFolderScope says what a folder view shows. Each selector sets one flag and returns the
// scope, so that selectors chain:
//   ChildFiles()    the files of a folder (and other entries that are not folders: links,
//                   devices)
//   ChildFolders()  the folders of a folder
//   Metadata()      the entries that exist only as records: a record file in a metadata folder
//                   whose file or folder is gone is shown as a file or folder that does not
//                   exist (LocalStat::Exists() false)
//   Recursive()     the content of the folders shown, down the whole tree
//   Local()         stay on the file system of the root: a folder that is a mount point of
//                   another file system is shown but not entered
// A scope with no flag shows the root alone.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_FOLDER_SCOPE_H
#define VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_FOLDER_SCOPE_H

#include "velmontari/platform/utilities/vm_object.h"

namespace Velmontari {
namespace FileSystem {

class VM_PLATFORM_API LocalFolderScope : public Utilities::VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::FileSystem::LocalFolderScope"

  static const int CHILD_FILES = 0x1;
  static const int CHILD_FOLDERS = 0x2;
  static const int METADATA = 0x4;
  static const int RECURSIVE = 0x8;
  static const int LOCAL = 0x10;
  static const int ALL_FLAGS = 0x1f;

  LocalFolderScope() = default;
  explicit LocalFolderScope(int flags);

  LocalFolderScope& ChildFiles() { return Set(CHILD_FILES); }
  LocalFolderScope& ChildFolders() { return Set(CHILD_FOLDERS); }
  LocalFolderScope& Metadata() { return Set(METADATA); }
  LocalFolderScope& Recursive() { return Set(RECURSIVE); }
  LocalFolderScope& Local() { return Set(LOCAL); }

  bool HasChildFiles() const { return (m_flags & CHILD_FILES) != 0; }
  bool HasChildFolders() const { return (m_flags & CHILD_FOLDERS) != 0; }
  bool HasMetadata() const { return (m_flags & METADATA) != 0; }
  bool IsRecursive() const { return (m_flags & RECURSIVE) != 0; }
  bool IsLocal() const { return (m_flags & LOCAL) != 0; }
  int GetFlags() const { return m_flags; }

  const char* GetTypeName() const override;
  // Attribute "flags": the decimal sum of the flags set.
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;
  // A new scope; InvalidArgumentException "QRXFSL0000506E" for a malformed element.
  static Utilities::VmObject* FromDocument(Utilities::VmDocument& document, int node);

 private:
  LocalFolderScope& Set(int flag) {
    m_flags |= flag;
    return *this;
  }

  int m_flags = 0;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
