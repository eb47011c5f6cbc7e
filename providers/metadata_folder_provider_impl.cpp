#include "velmontari/providers/metadata_folder_provider_impl.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "velmontari/errors/message_codes.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/filter.h"
#include "velmontari/platform/filesystem/local_folder_scope.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/filesystem/plain_name.h"
#include "velmontari/platform/filesystem/scan_engine.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/work_area_metadata.h"
#include "velmontari/session/metadata_input.h"

namespace Velmontari {
namespace Providers {

namespace Codes = Metadata::MessageCodes;
using FileSystem::LocalFolder;
using FileSystem::LocalStat;
using Metadata::DirMetadata;
using Metadata::ItemMetadata;
using Metadata::MetadataUtils;
using Metadata::NoMetadataException;
using Metadata::ScopedText;
using Utilities::ConstIterator;
using Utilities::StrUtils;
using Utilities::UniPath;
using Utilities::VmObject;

const char* const MetadataFolderProvider::TYPENAME =
    "Velmontari::Providers::MetadataFolderProvider";

MetadataFolderProvider::~MetadataFolderProvider() = default;

namespace {

// The view a folder provider builds from disk: files, folders and record-only entries, down
// the whole tree.
LocalFolder* NewTreeView() {
  auto folder = std::make_unique<LocalFolder>();
  FileSystem::LocalFolderScope scope;
  scope.ChildFiles().ChildFolders().Metadata().Recursive();
  folder->SetFilter(new FileSystem::Filter(scope));
  // Its construction reads the record of every node ahead: the view works their paths out.
  folder->PrepareReadAhead();
  return folder.release();
}

template <class Map>
typename Map::mapped_type Held(const Map& map, int location) {
  auto found = map.find(location);
  return found == map.end() ? nullptr : found->second;
}

// The moved path of a directory or item record; null for anything else.
const char* MovedPathOf(const VmObject& element) {
  if (auto* dir = dynamic_cast<const DirMetadata*>(&element)) return dir->GetMovedPath();
  if (auto* item = dynamic_cast<const ItemMetadata*>(&element)) return item->GetMovedPath();
  return nullptr;
}

// The first entry of map whose key is not below location (what lower_bound finds), found at
// once when it is the one after last.
template <class Map>
typename Map::iterator PlaceOf(Map& map, typename Map::iterator last, int location) {
  if (last != map.end() && last->first < location) {
    // Reads in location order append: the end is checked first, as stepping on from the
    // greatest entry climbs the whole height of the map.
    if (std::prev(map.end()) == last) return map.end();
    auto next = std::next(last);
    if (next->first >= location) return next;
  }
  return map.lower_bound(location);
}

// The writing interface of a record the provider holds.
template <class Write, class Record>
Write& WriteOf(const Record& record) {
  return dynamic_cast<Write&>(const_cast<Record&>(record));
}

// Whether value is a relative path made of plain names, as a client writes a moved-from value:
// not empty, no separator first or twice in a row, none last but after a folder's value, and no
// name ".", ".." or the metadata folder's. Support::MovedFromPath accepts such a value (an item
// record's as a file path), and on Unix the place it names is the text of the work-area root
// followed by it.
bool IsPlainRelative(const char* value, bool isFolder) {
  const std::string_view meta = GetMetadataDirNameSymbol();
  const char* name = value;
  for (;;) {
    const char* end = std::strchr(name, '/');
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - name) : std::strlen(name);
    if (!FileSystem::IsPlainName(std::string_view(name, length), meta)) return false;
    if (end == nullptr) return true;
    if (end[1] == '\0') return isFolder;
    name = end + 1;
  }
}

}  // namespace

MetadataFolderProviderImpl::MetadataFolderProviderImpl(LocalFolder* folder, DirMap* dirs,
                                                       ItemMap* items, PropertiesMap* properties) {
  // What can fail (out of memory) comes first, so that a failure leaves the parts to the caller.
  Support::GivenOrMade<LocalFolder> view(folder);
  Support::GivenOrMade<DirMap> dirMap(dirs);
  Support::GivenOrMade<ItemMap> itemMap(items);
  Support::GivenOrMade<PropertiesMap> propertiesMap(properties);
  std::vector<const VmObject*> given;
  given.reserve(dirMap->size() + itemMap->size());
  for (const auto& entry : *dirMap) given.push_back(entry.second);
  for (const auto& entry : *itemMap) given.push_back(entry.second);
  // Nothing fails from here on.
  m_localFolder.reset(view.Take());
  m_dirMetadata.reset(dirMap.Take());
  m_itemMetadata.reset(itemMap.Take());
  m_itemProperties.reset(propertiesMap.Take());
  m_givenRecords.swap(given);
  m_lastDir = m_dirMetadata->end();
  m_lastItem = m_itemMetadata->end();
}

MetadataFolderProviderImpl::MetadataFolderProviderImpl(const UniPath& root, const char* include,
                                                       const char* exclude)
    : m_localFolder(NewTreeView()),
      m_dirMetadata(new DirMap()),
      m_itemMetadata(new ItemMap()),
      m_itemProperties(new PropertiesMap()),
      m_lastDir(m_dirMetadata->end()),
      m_lastItem(m_itemMetadata->end()) {
  if (MetadataUtils::IsPath(root)) {
    throw Utilities::InvalidArgumentException(Codes::FOLDER_PATH_IN_METADATA);
  }
  // One engine lists the tree and then reads the record of every node ahead, in pre-order, while
  // move processing reads them (VM_READ_THREADS), which changes nothing but the time it takes.
  FileSystem::ScanEngine engine;
  m_localFolder->Populate(root, include, exclude, engine);
  ProcessMovesAsPopulated(engine);
  Utilities::VmDisp::Get().ProviderCreated(*this);
}

MetadataFolderProviderImpl::MetadataFolderProviderImpl(const char* workAreaRoot, const char* folder,
                                                       const char* include, const char* exclude)
    : m_localFolder(NewTreeView()),
      m_dirMetadata(new DirMap()),
      m_itemMetadata(new ItemMap()),
      m_itemProperties(new PropertiesMap()),
      m_lastDir(m_dirMetadata->end()),
      m_lastItem(m_itemMetadata->end()) {
  if (MetadataUtils::IsPath(folder, false)) {
    throw Utilities::InvalidArgumentException(Codes::FOLDER_ROOT_IN_METADATA);
  }
  // One engine lists the tree and then reads the record of every node ahead, in pre-order, while
  // move processing reads them (VM_READ_THREADS), which changes nothing but the time it takes.
  FileSystem::ScanEngine engine;
  m_localFolder->Populate(workAreaRoot, folder, include, exclude, engine);
  ProcessMovesAsPopulated(engine);
  Utilities::VmDisp::Get().ProviderCreated(*this);
}

void MetadataFolderProviderImpl::ProcessMovesAsPopulated(FileSystem::ScanEngine& engine) {
  engine.ReadAheadOf(*m_localFolder);
  m_engine = &engine;
  m_expectedRecords = static_cast<std::size_t>(m_localFolder->GetTree().GetCount());
  m_heldAt.assign(m_expectedRecords, 0);
  m_asPopulated = true;
  ProcessMoves(false);
  m_asPopulated = false;
  m_expectedRecords = 0;
  m_engine = nullptr;
  engine.EndReadAhead();  // its threads end before the provider hook runs
}

MetadataFolderProviderImpl::~MetadataFolderProviderImpl() {
  m_localFolder.reset();
  m_options.reset();
  m_session.reset();
  Support::DeleteGivenRecords(m_givenRecords);
  m_dirMetadata.reset();
  m_itemMetadata.reset();
  // Properties made by the properties session leave it when deleted.
  for (const auto& entry : *m_itemProperties) ItemProperties::Destroy(entry.second);
  m_propertiesSession.reset();
  m_itemProperties.reset();
  m_realMetaPaths.Clear();
}

const char* MetadataFolderProviderImpl::GetTypeName() const {
  return MetadataFolderProvider::TYPENAME;
}

int MetadataFolderProviderImpl::Find(const VmObject& object, int flags) const {
  return UniPathProvider::Find(*this, GetRootTree(), object, flags);
}

const VmObject& MetadataFolderProviderImpl::GetElement(int location) const {
  if (location == GetRootTree().GetRoot()) return Utilities::VmNULL::Get();
  const LocalStat* stat = m_localFolder->FindLocalStat(location);
  // Without a stat, IsFolder raises what the view raises for the node.
  const bool folder = stat != nullptr ? stat->IsFolder() : IsFolder(location);
  try {
    if (folder) return DirAt(location, stat);
    return ItemAt(location, stat);
  } catch (const NoMetadataException&) {
    return Utilities::VmNULL::Get();
  }
}

bool MetadataFolderProviderImpl::MovedAt(int location, const LocalStat& stat) const {
  if (location == m_localFolder->GetTree().GetRoot()) return false;
  bool moved = false;
  try {
    if (stat.IsFolder()) {
      ReadOnDemand(*m_dirMetadata, m_lastDir, location, &stat, Codes::FOLDER_DIR_NOT_LOADED,
                   Codes::FOLDER_NO_DIR_METADATA, &Support::ReadDir, &moved);
    } else {
      ReadOnDemand(*m_itemMetadata, m_lastItem, location, &stat, Codes::FOLDER_ITEM_NOT_LOADED,
                   Codes::FOLDER_NO_ITEM_METADATA, &Support::ReadItem, &moved);
    }
  } catch (const NoMetadataException&) {
    return false;
  }
  return moved;
}

const VmObject& MetadataFolderProviderImpl::GetLocation(int location) const {
  return m_localFolder->GetUniPath(location);
}

int MetadataFolderProviderImpl::GetOptions(int location, bool flag) const {
  return Support::GetOptions(m_options.get(), *this, location, flag);
}

int MetadataFolderProviderImpl::GetOptionsByType(const char* typeName) const {
  return Support::GetOptionsByType(m_options.get(), typeName);
}

Utilities::Navigator& MetadataFolderProviderImpl::GetRootNavigator() const { return GetRootTree(); }

const UniPath& MetadataFolderProviderImpl::GetUniPath(int location) const {
  return m_localFolder->GetUniPath(location);
}

// The node's path becomes the work-area root joined with the moved-from value, the paths below a
// moved folder follow it (their real metadata paths recorded first), and the record's moved path
// becomes where the node's record was found, relative to the root: its real metadata path, which
// differs from its path when a moved folder above it was shown at its moved-from place first. A
// descendant that was itself shown at its moved-from place before keeps where its record was
// found as its real metadata path. A value the view may not show is cleared from the record and
// nothing moves.
template <class Write, class Record>
bool MetadataFolderProviderImpl::ApplyMovedFrom(Write& write, const Record& record,
                                                int location) const {
  const char* value = record.GetMovedPath();
  if (value == nullptr || *value == '\0') return false;
  constexpr bool isFolder = std::is_same<Record, DirMetadata>::value;
  LocalFolder& folder = *m_localFolder;
  UniPath& current = folder.GetLocalStat(location).GetUniPath();
  // The root path never changes: its root is worked out once.
  if (!m_workRoot) {
    m_workRoot.reset(folder.GetRootPath().ToRootPath());
    m_workRoot->WritePath(m_workRootText);
    const bool closed = m_workRootText.empty() || m_workRootText.back() == '/';
    if (m_workRoot->GetFolderCount() > 0 && !closed) m_workRootText += '/';
  }
  const UniPath& root = *m_workRoot;
  // The place the value names: the root joined with it, when the view may show it.
  UniPath target;
  bool shown = false;
  if (current.GetPlatform() == Utilities::UniPlatform::UP_UNIX &&
      root.GetPlatform() == Utilities::UniPlatform::UP_UNIX && IsPlainRelative(value, isFolder)) {
    // A Unix path reads back from its text as it is: the joined path is the one the root's text
    // followed by the value reads as, with the root's offset. One path is made instead of two.
    if (m_inWorkArea < 0) m_inWorkArea = Support::IsWorkAreaRoot(root) ? 1 : 0;
    shown = m_inWorkArea == 1;
    if (shown) {
      // Files moved out of one folder name it one after the other: a file's place in the folder
      // the last file's value named is that place with the file's name.
      const char* slash = std::strrchr(value, '/');
      const std::size_t folderLength =
          slash != nullptr ? static_cast<std::size_t>(slash - value) + 1 : 0;
      if (!isFolder && m_lastMovedFile && folderLength == m_lastMovedFolder.size() &&
          m_lastMovedFolder.compare(0, folderLength, value, folderLength) == 0) {
        target = *m_lastMovedFile;
        target.SetFile(value + folderLength);
      } else {
        m_movedPath.assign(m_workRootText).append(value);
        target = root;
        target.Reset(m_movedPath.c_str(), !isFolder);
        target.SetRootOffset(root.GetRootOffset());
        if (!isFolder) {
          m_lastMovedFolder.assign(value, folderLength);
          m_lastMovedFile.reset(new UniPath(target));
        }
      }
    }
  } else {
    std::unique_ptr<UniPath> moved = Support::MovedFromPath(value, isFolder, current.GetPlatform());
    // Whether the tree lies in a work area is asked of the disk once.
    if (moved && m_inWorkArea < 0) m_inWorkArea = Support::IsWorkAreaRoot(root) ? 1 : 0;
    std::unique_ptr<UniPath> joined =
        moved && m_inWorkArea == 1 ? Support::JoinedOrNull(root, *moved) : nullptr;
    shown = joined != nullptr;
    if (shown) target = std::move(*joined);
  }
  if (!shown) {
    write.SetMovedPath(nullptr);
    return false;
  }
  ParentIndex* index = Index();
  std::unique_ptr<UniPath> relative;
  if (const std::string* recorded = m_realMetaPaths.Find(location)) {
    m_foundAt.Add(location, *recorded);
    const UniPath found(recorded->c_str(), current.IsFile(), current.GetPlatform());
    relative.reset(found.StartsWith(root) ? found.ToRelativePath(root) : current.ToRelativePath());
  } else {
    // The record lies at the node's path.
    current.WritePath(m_readPath);
    m_foundAt.Add(location, m_readPath);
    if (current.GetPlatform() == Utilities::UniPlatform::UP_UNIX) {
      // A Unix path reads back from its text as it is, and the text of a path below the root
      // goes on from the root's with the text of the path relative to the root.
      if (current.StartsWith(root)) {
        m_movedPath.assign(m_readPath, std::min(m_workRootText.size(), m_readPath.size()),
                           std::string::npos);
      } else {
        relative.reset(current.ToRelativePath());
      }
    } else {
      const UniPath found(m_readPath.c_str(), current.IsFile(), current.GetPlatform());
      relative.reset(found.StartsWith(root) ? found.ToRelativePath(root)
                                            : current.ToRelativePath());
    }
  }
  // The paths below a moved folder follow it (a file has none).
  const bool hasBelow = folder.GetTree().GetChildCount(location) > 0;
  std::unique_ptr<UniPath> old(hasBelow ? new UniPath(current) : nullptr);
  if (index != nullptr) index->Forget(location);
  current = std::move(target);  // target is not needed afterwards
  if (index != nullptr) index->Remember(location);

  std::unique_ptr<ConstIterator<int>> below(hasBelow ? folder.GetTree().GetChildren(location, true)
                                                     : nullptr);
  while (below && below->HasNext()) {
    const int descendant = below->Next();
    if (const std::string* place = m_foundAt.Find(descendant)) {
      m_realMetaPaths.Add(descendant, *place);
    } else {
      InitRealMetaPath(descendant);
    }
    UniPath& path = folder.GetUniPath(descendant);
    // A file right in the folder takes the folder's new path and keeps its name.
    const bool inFolder = path.IsFile() && path.GetFolderCount() == old->GetFolderCount() &&
                          path.GetPlatform() == Utilities::UniPlatform::UP_UNIX &&
                          path.StartsWith(*old);
    std::unique_ptr<UniPath> tail(inFolder ? nullptr : path.ToRelativePath(*old));
    if (index != nullptr) index->Forget(descendant);
    if (inFolder) {
      UniPath rebased(current);
      rebased.SetFile(path.GetFile());
      path = std::move(rebased);
    } else {
      path.Reset(current);
      path.AppendPath(*tail);
    }
    if (index != nullptr) index->Remember(descendant, true);
  }
  if (relative) relative->WritePath(m_movedPath);
  write.SetMovedPath(m_movedPath.c_str());
  return !m_movedPath.empty();
}

template <class Write, class Record>
const Record& MetadataFolderProviderImpl::ReadOnDemand(
    std::map<int, Record*>& map, typename std::map<int, Record*>::iterator& last, int location,
    const LocalStat* stat, const char* notLoaded, const char* noStat,
    Support::Reader<Write, Record> reader, bool* moved) const {
  constexpr std::uintptr_t kTag = std::is_same<Record, ItemMetadata>::value ? 1 : 0;
  const bool tabled = location >= 0 && static_cast<std::size_t>(location) < m_heldAt.size();
  if (tabled) {
    const std::uintptr_t held = m_heldAt[static_cast<std::size_t>(location)];
    if (held != 0 && (held & 1) == kTag) {
      const Record& record = *reinterpret_cast<const Record*>(held & ~std::uintptr_t{1});
      if (moved != nullptr) *moved = !StrUtils::IsEmpty(record.GetMovedPath());
      return record;
    }
  }
  // Keeps the record in the table unless the node's slot is taken (or beyond the table).
  auto table = [&](const Record* record) {
    const auto address = reinterpret_cast<std::uintptr_t>(record);
    if (!tabled || (address & 1) != 0) return;
    std::uintptr_t& slot = m_heldAt[static_cast<std::size_t>(location)];
    if (slot == 0) slot = address | kTag;
  };
  // One search of the map finds the record or the place where a record read now goes.
  const auto place = PlaceOf(map, last, location);
  const bool entered = place != map.end() && place->first == location;
  if (entered && place->second != nullptr) {
    last = place;  // the next read in location order is found from here
    table(place->second);
    if (moved != nullptr) *moved = !StrUtils::IsEmpty(place->second->GetMovedPath());
    return *place->second;
  }
  if (!m_allowDynamicReads) throw NoMetadataException(notLoaded, nullptr);
  if (stat == nullptr) stat = m_localFolder->FindLocalStat(location);
  if (stat == nullptr) throw NoMetadataException(noStat, nullptr);  // no stat, no record
  Support::SessionOf(m_session, m_expectedRecords);
  const char* recordFile = PreparedRecordFile(*stat);
  auto read =
      recordFile != nullptr
          ? reader(m_session, recordFile, true, m_engine)
          : reader(m_session, RealMetaPathText(location, stat->GetUniPath()), false, m_engine);
  // The read told whether there is a moved-from value: a record without one is not asked again.
  const bool shown = read.moved && ApplyMovedFrom(read.write, read.record, location);
  if (moved != nullptr) *moved = shown;
  Record& record = const_cast<Record&>(read.record);
  if (entered) {
    place->second = &record;
    last = place;
  } else {
    last = map.emplace_hint(place, location, &record);
  }
  table(&record);
  return record;
}

const DirMetadata& MetadataFolderProviderImpl::DirAt(int location, const LocalStat* stat) const {
  return ReadOnDemand(*m_dirMetadata, m_lastDir, location, stat, Codes::FOLDER_DIR_NOT_LOADED,
                      Codes::FOLDER_NO_DIR_METADATA, &Support::ReadDir);
}

const ItemMetadata& MetadataFolderProviderImpl::ItemAt(int location, const LocalStat* stat) const {
  return ReadOnDemand(*m_itemMetadata, m_lastItem, location, stat, Codes::FOLDER_ITEM_NOT_LOADED,
                      Codes::FOLDER_NO_ITEM_METADATA, &Support::ReadItem);
}

const DirMetadata& MetadataFolderProviderImpl::GetDirMetadata(int location) const {
  return DirAt(location, nullptr);
}

const ItemMetadata& MetadataFolderProviderImpl::GetItemMetadata(int location) const {
  return ItemAt(location, nullptr);
}

ItemProperties& MetadataFolderProviderImpl::GetItemProperties(int location) const {
  if (ItemProperties* held = Held(*m_itemProperties, location)) return *held;
  if (!m_propertiesSession) m_propertiesSession = std::make_unique<ProviderPropertiesSession>();
  ItemProperties* properties = m_propertiesSession->NewItemProperties();
  try {
    if (location == GetRootTree().GetRoot()) {
      if (m_allowDynamicReads) {
        Metadata::MetadataOutput& session = Support::SessionOf(m_session);
        Metadata::WorkAreaMetadataWrite& write = session.NewWorkAreaMetadataWrite();
        Metadata::WorkAreaMetadata& area = session.GetWorkAreaMetadata(write);
        if (!m_localFolder->GetRootPath().IsEmpty()) {
          std::unique_ptr<UniPath> path(m_localFolder->GetRootPath().ToRootPath());
          path->SetFile(Metadata::WorkAreaMetadata::GetDefaultName());
          ScopedText text(path->GetPath());
          session.GetMetadataInput().Read(text.Get(), area, false);
        }
        properties->SetComment(area.GetComment());
        ScopedText issues(StrUtils::ToUpper(area.GetIssues()));
        properties->SetIssues(issues.Get());
        ScopedText part(StrUtils::ToUpper(area.GetPart()));
        properties->SetPart(part.Get());
        properties->SetPermsAfterDownload(area.GetPermsAfterDownload());
        properties->SetPermsAfterUpload(area.GetPermsAfterUpload());
      }
    } else {
      Support::FillItemProperties(GetItemMetadata(location), *properties);
    }
  } catch (const Utilities::VmException&) {
    // The properties stay as far as they could be filled.
  }
  (*m_itemProperties)[location] = properties;
  return *properties;
}

const LocalStat& MetadataFolderProviderImpl::GetLocalStat(int location) const {
  try {
    return m_localFolder->GetLocalStat(location);
  } catch (const Utilities::UnavailableException&) {
    throw NoMetadataException(Codes::FOLDER_NO_LOCAL_STAT, nullptr);
  }
}

Utilities::TreeNavigator& MetadataFolderProviderImpl::GetRootTree() const {
  return m_localFolder->GetTree();
}

bool MetadataFolderProviderImpl::IsFolder(int location) const {
  return m_localFolder->GetLocalStat(location).IsFolder();
}

ParentIndex* MetadataFolderProviderImpl::Index() const {
  if (m_indexPending) {
    m_indexPending = false;
    m_parentIndex = ParentIndex::Build(*m_localFolder, m_asPopulated);
  }
  return m_parentIndex.get();
}

const char* MetadataFolderProviderImpl::RealMetaPathText(int location, const UniPath& path) const {
  if (const std::string* recorded = m_realMetaPaths.Find(location)) return recorded->c_str();
  path.WritePath(m_readPath);
  return m_readPath.c_str();
}

const char* MetadataFolderProviderImpl::PreparedRecordFile(const LocalStat& stat) const {
  // While the construction processes moves, a path changes only where a moved record is applied:
  // the moved node's own, once its record is read, and those of the nodes below it, whose real
  // metadata paths are recorded first, from the paths they had. A node whose record is still to
  // be read had no path change of its own, and the path recorded for it, if any, was taken
  // before any change: it is the path the view listed, which the read-ahead's record file was
  // worked out from. On record-store hosts a path may name a record of the store instead of a
  // file: the session decides that from the path.
  if (!m_asPopulated || Metadata::MetadataSession::OnRecordStoreHost()) return nullptr;
  return m_engine != nullptr ? m_engine->NextPathOf(stat) : nullptr;
}

char* MetadataFolderProviderImpl::GetRealMetaPath(int location) const {
  if (const std::string* recorded = m_realMetaPaths.Find(location)) {
    return StrAlloc(recorded->c_str());
  }
  return GetUniPath(location).GetPath();
}

void MetadataFolderProviderImpl::InitRealMetaPath(int location) const {
  if (m_realMetaPaths.Find(location) != nullptr) return;
  GetUniPath(location).WritePath(m_readPath);
  m_realMetaPaths.Add(location, m_readPath);
}

const std::string* MetadataFolderProviderImpl::NodeTexts::Find(int location) const {
  if (location < 0 || static_cast<std::size_t>(location) >= m_slots.size()) return nullptr;
  const int slot = m_slots[location];
  return slot == 0 ? nullptr : &m_texts[slot - 1];
}

void MetadataFolderProviderImpl::NodeTexts::Add(int location, const std::string& text) {
  if (location < 0 || Find(location) != nullptr) return;
  if (static_cast<std::size_t>(location) >= m_slots.size()) m_slots.resize(location + 1, 0);
  m_texts.push_back(text);
  m_slots[location] = static_cast<int>(m_texts.size());
}

void MetadataFolderProviderImpl::NodeTexts::Clear() {
  m_texts.clear();
  m_slots.clear();
}

Utilities::Provider& MetadataFolderProviderImpl::GetProvider() { return *this; }

Utilities::NavigatorWrite& MetadataFolderProviderImpl::GetRootNavigatorWrite() {
  return m_localFolder->GetTreeWrite();
}

void MetadataFolderProviderImpl::SetOptionsByLocation(int, int) {
  throw Utilities::UnsupportedException(Codes::FOLDER_OPTIONS_BY_LOCATION);
}

void MetadataFolderProviderImpl::SetOptionsByType(const char* typeName, int options) {
  Support::SetOptionsByType(m_options, typeName, options);
}

Utilities::UniPathProvider& MetadataFolderProviderImpl::GetUniPathProvider() { return *this; }

const LocalStat* MetadataFolderProviderImpl::GetRawLocalStat(int location) const {
  return m_localFolder->HasLocalStat(location) ? &m_localFolder->GetLocalStat(location) : nullptr;
}

const DirMetadata* MetadataFolderProviderImpl::GetRawDirMetadata(int location) const {
  return Held(*m_dirMetadata, location);
}

const ItemMetadata* MetadataFolderProviderImpl::GetRawItemMetadata(int location) const {
  return Held(*m_itemMetadata, location);
}

const ItemProperties* MetadataFolderProviderImpl::GetRawItemProperties(int location) const {
  return Held(*m_itemProperties, location);
}

// A node without a stat (one added to the tree by hand) has no path to show anywhere: both
// passes leave it where it is.
void MetadataFolderProviderImpl::ProcessMoves(bool first) {
  // The index lives while the outermost call runs: paths change only here, and a provider
  // built keeps no index.
  struct IndexScope {
    std::unique_ptr<ParentIndex>& index;
    bool& pending;
    const bool owner;
    ~IndexScope() {
      if (!owner) return;
      index.reset();
      pending = false;
    }
  } scope{m_parentIndex, m_indexPending, !m_parentIndex && !m_indexPending && m_indexRelocation};
  if (scope.owner) m_indexPending = true;
  const UniPath& root = m_localFolder->GetRootPath();
  std::unique_ptr<ConstIterator<int>> locations(m_localFolder->GetTree().GetIterator(0));
  if (first) {
    while (locations->HasNext()) {
      const int location = locations->Next();
      if (!m_localFolder->HasLocalStat(location)) continue;
      const VmObject& element = GetElement(location);
      if (StrUtils::IsEmpty(MovedPathOf(element))) continue;
      if (auto* dir = dynamic_cast<const DirMetadata*>(&element)) {
        ApplyMovedFrom(WriteOf<Metadata::DirMetadataWrite>(*dir), *dir, location);
      } else {
        auto& item = dynamic_cast<const ItemMetadata&>(element);
        ApplyMovedFrom(WriteOf<Metadata::ItemMetadataWrite>(item), item, location);
      }
      Relocate(root, location);
    }
    return;
  }
  if (!m_allowDynamicReads) ProcessMoves(true);
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(m_localFolder->GetTree().GetCount()));
  while (locations->HasNext()) order.push_back(locations->Next());
  // The stats are looked up once, and asked into the cache some nodes ahead. (Looking a stat
  // up for change lets the view drop the paths it kept for reading ahead: done once here.)
  if (!order.empty()) m_localFolder->FindLocalStat(order.front());
  const LocalFolder& folder = *m_localFolder;
  std::vector<const LocalStat*> stats;
  stats.reserve(order.size());
  for (int location : order) stats.push_back(folder.FindLocalStat(location));
  constexpr std::size_t kAhead = 16;
  const std::size_t count = order.size();
  for (std::size_t i = 0; i < count && i < kAhead; ++i) Support::Prefetch(stats[i]);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) Support::Prefetch(stats[i + kAhead]);
    const int location = order[i];
    const LocalStat* stat = stats[i];
    if (stat == nullptr) continue;
    if (MovedAt(location, *stat)) Relocate(root, location);
  }
}

void MetadataFolderProviderImpl::Relocate(const UniPath& root, int location) {
  if (!m_localFolder->HasLocalStat(location)) return;
  const UniPath& path = m_localFolder->GetUniPath(location);
  std::unique_ptr<UniPath> parent(path.GetParent());
  if (!parent) throw Utilities::IllegalStateException(Codes::RELOCATE_NO_PARENT);
  const Utilities::TreeNavigator& tree = m_localFolder->GetTree();
  ParentIndex* index = Index();
  int newParent = tree.GetRoot();
  int parentOfPath = -1;  // whether newParent's path is parent, when the index tells
  if (parent->StartsWith(root)) {
    bool equal = false;
    newParent = index != nullptr ? index->FindEnclosing(*parent, &equal)
                                 : Find(*parent, UniPath::CEF_ALLOW_ROOT_MATCH);
    if (index != nullptr) parentOfPath = equal ? 1 : 0;
  }
  int before = -1;
  if (index != nullptr) {
    before = index->InsertionIndex(newParent, location, path, parentOfPath);
  } else {
    const int count = tree.GetChildCount(newParent);
    for (int index = 0; index < count && before < 0; ++index) {
      if (UniPath::Compare(path, m_localFolder->GetUniPath(tree.GetChild(newParent, index))) < 0) {
        before = index;
      }
    }
  }
  if (index != nullptr) index->Moving(location, newParent, before);
  if (before >= 0) {
    m_localFolder->Move(location, newParent, before);
  } else {
    m_localFolder->MoveToEnd(location, newParent);
  }
}

}  // namespace Providers
}  // namespace Velmontari
