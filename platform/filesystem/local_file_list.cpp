/*
 * Keeps a navigator of locations beside a table of entries indexed by those locations, and fills
 * both either from the disk, one stat per name, or from a document. The two can drift apart,
 * because GetListWrite lets a caller change the navigator without touching the table, so a lookup
 * trusts a location only when both know it. Populate and FromDocument assemble their result aside
 * and hand it over complete, so a failure midway leaves no half-filled list. Writing and comparing
 * follow the navigator's order, not the table's.
 */
#include "velmontari/platform/filesystem/local_file_list.h"

#include <cstring>
#include <string>

#include "velmontari/platform/filesystem/local_os.h"
#include "velmontari/platform/filesystem/local_view_codes.h"
#include "velmontari/platform/filesystem/local_view_support.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/filesystem/xml_file_tags.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {

using Utilities::ConstIterator;
using Utilities::ListNavigator;
using Utilities::ListNavigatorWrite;
using Utilities::UniPath;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmObject;
using Utilities::XmlUtilTags;

namespace {
// Shared by PopulateDocument and FromDocument: it tells the reader whether a file element holds a
// whole stat or just a path.
const char kHasStatAttr[] = "stat";
}

const char* const LocalFileList::TYPENAME = "Velmontari::FileSystem::LocalFileList";

// The navigator exists from the start, so GetList and GetListWrite can dereference m_list before
// the first Populate.
LocalFileList::LocalFileList() : m_list(Utilities::UtilsFactory::NewListNavigatorWrite()) {}

LocalFileList::~LocalFileList() = default;

// Holds the one body behind both public overloads, which differ only in the constness of the names
// they iterate over.
template <class Text>
void LocalFileList::PopulateFrom(const UniPath& folder, ConstIterator<Text>& names,
                                 bool existingOnly) {
  // The entries keep the folder's root offset; a folder given without one takes its
  // work-area root, since records name moved-from places relative to that root.
  UniPath rooted(folder);
  rooted.HasRootOffset(true);
  // The new navigator and table stay local until every name is done; an exception in the loop
  // drops them and leaves the members untouched.
  std::unique_ptr<ListNavigatorWrite> list(Utilities::UtilsFactory::NewListNavigatorWrite());
  std::vector<std::unique_ptr<Entry>> entries;
  while (names.HasNext()) {
    const char* name = names.Next();
    if (name == nullptr || *name == '\0') {
      throw Utilities::InvalidArgumentException(Codes::kNullArgument, "an empty file name");
    }
    std::unique_ptr<Entry> entry;
    try {
      // Stat hands over an object of its own; its content is moved into the entry and the emptied
      // object freed at the end of the block. Only NoFileException is handled below, so other
      // errors end the whole call.
      std::unique_ptr<LocalStat> stat(LocalOS::Stat(rooted, name));
      entry.reset(new Entry{std::move(*stat), true});
    } catch (const NoFileException&) {
      // Skipping happens before Add, so a name left out takes no location.
      if (existingOnly) continue;
      // The stat here is a placeholder that carries the path; hasStat false marks its other values
      // as meaningless.
      entry.reset(new Entry{LocalStat(UniPath(&rooted, name, true), false, false, 0, 0), false});
    }
    int location = list->Add();
    // Must come before the casts below: a negative number cast to size_t would become a huge
    // index.
    if (location < 0) {
      throw Utilities::IllegalStateException(Codes::kNoLocation, "a negative list location");
    }
    // The table grows to reach the location, and slots passed over stay null. With two slots and
    // location 3 it grows to four, leaving slot 2 null.
    if (entries.size() <= static_cast<std::size_t>(location)) entries.resize(location + 1);
    entries[location] = std::move(entry);
  }
  // The path copy comes first because it may throw; the two moves after it cannot, so navigator
  // and table change together.
  m_folder = rooted;
  m_list = std::move(list);
  m_entries = std::move(entries);
}

void LocalFileList::Populate(const UniPath& folder, ConstIterator<char*>& names,
                             bool existingOnly) {
  PopulateFrom(folder, names, existingOnly);
}

void LocalFileList::Populate(const UniPath& folder, ConstIterator<const char*>& names,
                             bool existingOnly) {
  PopulateFrom(folder, names, existingOnly);
}

ListNavigator& LocalFileList::GetList() { return m_list->GetListNavigator(); }
const ListNavigator& LocalFileList::GetList() const { return m_list->GetListNavigator(); }
ListNavigatorWrite& LocalFileList::GetListWrite() { return *m_list; }

// The common gate for reading an entry. The sign is tested before the cast, the null slot covers a
// location added through GetListWrite, and Contains covers one whose entry remains although the
// navigator no longer has it.
const LocalFileList::Entry& LocalFileList::At(int location) const {
  if (location < 0 || static_cast<std::size_t>(location) >= m_entries.size() ||
      !m_entries[location] || !m_list->GetListNavigator().Contains(location)) {
    throw Utilities::UnavailableException(
        Codes::kNoLocation, "the file list has no entry at location " + std::to_string(location));
  }
  return *m_entries[location];
}

const LocalStat& LocalFileList::GetLocalStat(int location) const {
  const Entry& entry = At(location);
  if (!entry.hasStat) {
    throw Utilities::UnavailableException(
        Codes::kNoLocalStat, "no local state for location " + std::to_string(location));
  }
  return entry.stat;
}

LocalStat& LocalFileList::GetLocalStat(int location) {
  // Casting const away is sound because this overload runs on a non-const list, whose entries are
  // themselves non-const.
  return const_cast<LocalStat&>(static_cast<const LocalFileList&>(*this).GetLocalStat(location));
}

// Makes the checks of At and GetLocalStat without raising, so an unknown location and an entry
// without a stat both give false.
bool LocalFileList::HasLocalStat(int location) const {
  return location >= 0 && static_cast<std::size_t>(location) < m_entries.size() &&
         m_entries[location] && m_entries[location]->hasStat &&
         m_list->GetListNavigator().Contains(location);
}

const UniPath& LocalFileList::GetUniPath(int location) const {
  return At(location).stat.GetUniPath();
}

UniPath& LocalFileList::GetUniPath(int location) {
  return const_cast<UniPath&>(static_cast<const LocalFileList&>(*this).GetUniPath(location));
}

const char* LocalFileList::GetTypeName() const { return TYPENAME; }

void LocalFileList::PopulateDocument(VmDocumentWrite& document, int node) const {
  int folder = document.AddElement(node, XmlFileTags::FOLDER, nullptr);
  m_folder.AddToDocument(document, folder);
  const ListNavigator& list = GetList();
  list.AddToDocument(document, node);
  std::unique_ptr<ConstIterator<int>> it(list.GetIterator(0));
  while (it->HasNext()) {
    int location = it->Next();
    // A location without an entry gets no file element; FromDocument accepts that and leaves it
    // without an entry again.
    if (static_cast<std::size_t>(location) >= m_entries.size() || !m_entries[location]) continue;
    const Entry& entry = *m_entries[location];
    int file = document.AddElement(node, XmlFileTags::FILE, nullptr);
    document.SetAttribute(file, XmlUtilTags::INDEX, std::to_string(location).c_str());
    document.SetAttribute(file, kHasStatAttr, entry.hasStat ? "true" : "false");
    if (entry.hasStat) {
      entry.stat.AddToDocument(document, file);
    } else {
      entry.stat.GetUniPath().AddToDocument(document, file);
    }
  }
}

VmObject* LocalFileList::FromDocument(VmDocument& document, int node) {
  std::unique_ptr<LocalFileList> result(new LocalFileList());
  result->m_folder = ViewSupport::ReadFolderPath(document, node, "a file list without its folder");
  ListNavigatorWrite* write = ViewSupport::ReadWritableNavigator<ListNavigatorWrite>(
      document, node, ListNavigator::TYPENAME, &ListNavigator::FromDocument,
      "a file list without its list navigator");
  // Replaces the empty navigator the constructor made; the locations read below are checked
  // against this one.
  result->m_list.reset(write);

  const ListNavigator& navigator = result->GetList();
  int count = document.GetChildCount(node);
  for (int i = 0; i < count; ++i) {
    int file = document.GetChild(node, i);
    if (std::strcmp(document.GetName(file), XmlFileTags::FILE) != 0) continue;
    int location = ViewSupport::ReadInt(document, file, XmlUtilTags::INDEX);
    bool hasStat = ViewSupport::ReadBool(document, file, kHasStatAttr);
    // Tested before the location is cast or sizes the table, so an index foreign to the navigator
    // cannot make the table grow.
    if (!navigator.Contains(location)) {
      ViewSupport::ThrowBadDocument("an entry at location " + std::to_string(location) +
                                    " that the list does not have");
    }
    // With two file elements of index 2, the second finds slot 2 filled and is refused rather than
    // replacing the first.
    if (static_cast<std::size_t>(location) < result->m_entries.size() &&
        result->m_entries[location]) {
      ViewSupport::ThrowBadDocument("two entries at location " + std::to_string(location));
    }
    std::unique_ptr<Entry> entry;
    if (hasStat) {
      int statNode = ViewSupport::RequireChild(document, file, LocalStat::TYPENAME,
                                               "an entry without its stat");
      std::unique_ptr<VmObject> stat(LocalStat::FromDocument(document, statNode));
      // The entry takes a copy, since the object read is freed at the end of this block.
      entry.reset(new Entry{static_cast<const LocalStat&>(*stat), true});
    } else {
      int pathNode =
          ViewSupport::RequireChild(document, file, UniPath::TYPENAME, "an entry without its path");
      std::unique_ptr<VmObject> entryPath(UniPath::FromDocument(document, pathNode));
      entry.reset(
          new Entry{LocalStat(static_cast<const UniPath&>(*entryPath), false, false, 0, 0), false});
    }
    if (result->m_entries.size() <= static_cast<std::size_t>(location)) {
      result->m_entries.resize(location + 1);
    }
    result->m_entries[location] = std::move(entry);
  }
  return result.release();
}

int LocalFileList::Equals(const VmObject& a, const VmObject& b, int, int) {
  const LocalFileList* x = dynamic_cast<const LocalFileList*>(&a);
  const LocalFileList* y = dynamic_cast<const LocalFileList*>(&b);
  if (x == nullptr || y == nullptr) return 0;
  if (x == y) return 1;
  if (!UniPath::Equals(x->m_folder, y->m_folder)) return 0;
  if (x->GetList().GetCount() != y->GetList().GetCount()) return 0;
  std::unique_ptr<ConstIterator<int>> i(x->GetList().GetIterator(0));
  std::unique_ptr<ConstIterator<int>> j(y->GetList().GetIterator(0));
  while (i->HasNext() && j->HasNext()) {
    int location = i->Next();
    // Order counts: locations 0, 1 against 1, 0 are unequal even if their entries match.
    if (j->Next() != location) return 0;
    const Entry* e = static_cast<std::size_t>(location) < x->m_entries.size()
                         ? x->m_entries[location].get()
                         : nullptr;
    const Entry* f = static_cast<std::size_t>(location) < y->m_entries.size()
                         ? y->m_entries[location].get()
                         : nullptr;
    // An entry on one side only makes the lists differ; missing on both sides counts as equal.
    if ((e == nullptr) != (f == nullptr)) return 0;
    if (e == nullptr) continue;
    if (e->hasStat != f->hasStat) return 0;
    // Without a stat only the paths are compared, as the placeholder's other values say nothing
    // about the disk.
    if (e->hasStat ? !LocalStat::Equals(e->stat, f->stat, 0, 0)
                   : !UniPath::Equals(e->stat.GetUniPath(), f->stat.GetUniPath())) {
      return 0;
    }
  }
  return !i->HasNext() && !j->HasNext();
}

}  // namespace FileSystem
}  // namespace Velmontari
