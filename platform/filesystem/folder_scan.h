// An open folder of a work area, as a status walks it: its names with the kind the listing
// gives, the facts of each name and the folders below, all relative to the open descriptor, so
// that nothing is reached through a symbolic link and no path is resolved twice. Errors are
// errno values.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_FOLDER_SCAN_H
#define VELMONTARI_PLATFORM_FILESYSTEM_FOLDER_SCAN_H

#include <string>
#include <vector>

#include "velmontari/platform/filesystem/entry_facts.h"
#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

struct ListedName {
  std::string name;
  EntryKind kind;  // NONE when the listing does not say: LookAt tells
};

class VM_PLATFORM_API ScanFolder {
 public:
  ScanFolder() = default;
  ScanFolder(ScanFolder&& other) noexcept;
  ScanFolder& operator=(ScanFolder&& other) noexcept;
  ScanFolder(const ScanFolder&) = delete;
  ScanFolder& operator=(const ScanFolder&) = delete;
  ~ScanFolder();

  // Opens the folder at path (its last part not followed when it is a link). 0 or errno
  // (ENOTDIR or ELOOP: not a folder).
  int Open(const std::string& path);
  // Opens the folder at path only when it is still the folder the facts say (the same device and
  // inode): a folder swapped for another, or for a link, since it was looked at gives ESTALE.
  int OpenSame(const std::string& path, const EntryFacts& facts);
  // Opens the folder name inside this one, never through a link. 0 or errno.
  int OpenChild(const std::string& name, ScanFolder& child) const;
  bool IsOpen() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }

  // Every name in the folder but "." and "..", in the listing's order. 0 or errno; on failure
  // names holds what was read.
  int List(std::vector<ListedName>& names) const;
  // The facts of name in the folder (a link as itself); ENOENT gives 0 with kind NONE.
  int Look(const std::string& name, EntryFacts& facts) const;
  // The target text of the link name in the folder.
  int ReadLink(const std::string& name, std::string& target) const;

 private:
  int m_fd = -1;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
