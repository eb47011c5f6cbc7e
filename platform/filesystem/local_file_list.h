// LocalFileList is the local view of a list of files named by the caller inside one folder.
// Each entry is a location of the list's navigator and holds the entry's LocalStat, which owns
// the entry's path object: GetUniPath(location) is that object, so changing it in place (as a
// provider does when it turns the stat of a record file into the stat of its element) changes
// the stat's path too. The list owns its navigator and its stats.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_FILE_LIST_H
#define VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_FILE_LIST_H

#include <memory>
#include <vector>

#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/navigators.h"

namespace Velmontari {
namespace FileSystem {

class VM_PLATFORM_API LocalFileList : public Utilities::VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::FileSystem::LocalFileList"

  LocalFileList();
  LocalFileList(const LocalFileList&) = delete;
  LocalFileList& operator=(const LocalFileList&) = delete;
  ~LocalFileList() override;

  // Replaces the list's content with one entry per name that names yields, in order. A name is
  // a file name or a relative path ("a.c", ".vmeta/a.c.vmi") inside folder; the entries' paths
  // keep folder's root offset (a folder without one takes its work-area root, as
  // UniPath::HasRootOffset(true) finds it). existingOnly selects what happens to a name where
  // nothing is on disk: true leaves it out of the list, false keeps it as an entry without a local
  // state (GetLocalStat raises, GetUniPath answers). A null or empty name raises
  // InvalidArgumentException "QRXFSL0000508E"; an entry that cannot be examined raises the
  // error of LocalOS::Stat. On an exception the list is left as it was.
  void Populate(const Utilities::UniPath& folder, Utilities::ConstIterator<char*>& names,
                bool existingOnly);
  void Populate(const Utilities::UniPath& folder, Utilities::ConstIterator<const char*>& names,
                bool existingOnly);

  // The folder given to the last Populate (empty before).
  const Utilities::UniPath& GetFolder() const { return m_folder; }
  Utilities::ListNavigator& GetList();
  const Utilities::ListNavigator& GetList() const;
  Utilities::ListNavigatorWrite& GetListWrite();

  // The entry's stat; UnavailableException "QRXFSL0000503E" for an entry without one and
  // "QRXFSL0000504E" for a location without an entry (not in the list, or added through
  // GetListWrite).
  LocalStat& GetLocalStat(int location);
  const LocalStat& GetLocalStat(int location) const;
  bool HasLocalStat(int location) const;
  // The entry's path object (the stat's own); UnavailableException "QRXFSL0000504E" for a
  // location without an entry.
  Utilities::UniPath& GetUniPath(int location);
  const Utilities::UniPath& GetUniPath(int location) const;

  const char* GetTypeName() const override;
  // The folder (element "folder" holding its path), the list navigator, then per entry an
  // element "file" with attribute "index" (the location) holding the entry's LocalStat, or
  // its path alone for an entry without a stat.
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;
  // A new list (owned by the caller); InvalidArgumentException "QRXFSL0000506E" for a
  // malformed element.
  static Utilities::VmObject* FromDocument(Utilities::VmDocument& document, int node);
  // Non-zero when both are file lists with equal folders, the same locations in the same
  // order, and equal entries.
  static int Equals(const Utilities::VmObject& a, const Utilities::VmObject& b, int, int);

 private:
  struct Entry {
    LocalStat stat;
    bool hasStat;
  };
  template <class Text>
  void PopulateFrom(const Utilities::UniPath& folder, Utilities::ConstIterator<Text>& names,
                    bool existingOnly);
  const Entry& At(int location) const;

  Utilities::UniPath m_folder;
  std::unique_ptr<Utilities::ListNavigatorWrite> m_list;
  std::vector<std::unique_ptr<Entry>> m_entries;  // by location; null where none
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
