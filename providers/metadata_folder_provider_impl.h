// MetadataFolderProviderImpl is the folder-tree provider: a LocalFolder populated recursively,
// each node of its tree an element. Folder nodes are joined with their directory records, file
// nodes with their item records, every node with item properties (the root's from the work-area
// record). Records are read on demand through the provider's own session (dynamic reads) or are
// only those supplied by the builder. Moved files and folders are shown at their moved-from
// places: move processing, at the end of construction from disk, changes their paths (and those
// of everything below a moved folder) and moves their nodes under their moved-from parents at
// their sorted places; the real metadata paths remember where the records of rebased nodes lie.
// The provider owns its folder, its options, its session (and the records read through it), its
// properties session, the records and properties handed to it, and its real metadata paths.
// Not copied.
#ifndef VELMONTARI_PROVIDERS_METADATA_FOLDER_PROVIDER_IMPL_H
#define VELMONTARI_PROVIDERS_METADATA_FOLDER_PROVIDER_IMPL_H

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/filesystem/provider_properties_session.h"
#include "velmontari/platform/utilities/providers.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/providers/parent_index.h"
#include "velmontari/providers/provider_support.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Metadata {
class MetadataFactory;
}
namespace Providers {

class VM_METADATA_API MetadataFolderProviderImpl : public MetadataFolderProvider,
                                                   public Utilities::UniPathProviderWrite {
 public:
  using DirMap = std::map<int, Metadata::DirMetadata*>;
  using ItemMap = std::map<int, Metadata::ItemMetadata*>;
  using PropertiesMap = std::map<int, ItemProperties*>;

  MetadataFolderProviderImpl(const MetadataFolderProviderImpl&) = delete;
  MetadataFolderProviderImpl& operator=(const MetadataFolderProviderImpl&) = delete;
  ~MetadataFolderProviderImpl() override;

  const char* GetTypeName() const override;  // MetadataFolderProvider::TYPENAME
  // The folder, the dynamic-reads flag, and the directory and item records held (with the item
  // properties made for file nodes), by location; records not read yet are not written.
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;

  // Provider and UniPathProvider.
  int Find(const Utilities::VmObject& object, int flags) const override;
  // VmNULL for the root and for a node without a record; else its record.
  const Utilities::VmObject& GetElement(int location) const override;
  const Utilities::VmObject& GetLocation(int location) const override;
  int GetOptions(int location, bool flag) const override;
  int GetOptionsByType(const char* typeName) const override;
  Utilities::Navigator& GetRootNavigator() const override;
  const Utilities::UniPath& GetUniPath(int location) const override;

  // MetadataFolderProvider.
  const Metadata::DirMetadata& GetDirMetadata(int location) const override;
  const Metadata::ItemMetadata& GetItemMetadata(int location) const override;
  ItemProperties& GetItemProperties(int location) const override;
  const FileSystem::LocalStat& GetLocalStat(int location) const override;
  Utilities::TreeNavigator& GetRootTree() const override;
  bool IsFolder(int location) const override;

  // Where the node's metadata file lies: the path the node had before a folder above it was
  // shown at its moved-from place, else its current path. A new string the caller frees with
  // OsFreeMemoryFunc.
  char* GetRealMetaPath(int location) const;
  // Records the node's current path as its real metadata path unless one is recorded already.
  void InitRealMetaPath(int location) const;

  // UniPathProviderWrite.
  Utilities::Provider& GetProvider() override;
  Utilities::NavigatorWrite& GetRootNavigatorWrite() override;
  // Not offered: UnsupportedException "QRXMDT6901250E".
  void SetOptionsByLocation(int location, int options) override;
  void SetOptionsByType(const char* typeName, int options) override;
  Utilities::UniPathProvider& GetUniPathProvider() override;

 protected:
  // Takes the folder and the three maps over (a null folder or map: an empty one), with the
  // records and properties they hold; dynamic reads on; reads nothing, no move processing, no
  // provider hook. When it raises (out of memory) it has taken nothing: the parts are still the
  // caller's. For the factory and the document reader.
  MetadataFolderProviderImpl(FileSystem::LocalFolder* folder, DirMap* dirs, ItemMap* items,
                             PropertiesMap* properties);
  // Builds the tree below root from disk (files, folders, record-only entries, recursively),
  // include and exclude being the folder's two pattern lists (each may be null), then runs move
  // processing and the provider hook. A metadata path raises InvalidArgumentException
  // "QRXMDT6901191E".
  MetadataFolderProviderImpl(const Utilities::UniPath& root, const char* include,
                             const char* exclude);
  // The same with the root given as the work-area root and a folder below it; a folder that is
  // a metadata path raises "QRXMDT6900150E".
  MetadataFolderProviderImpl(const char* workAreaRoot, const char* folder, const char* include,
                             const char* exclude);

  // Without reading: the node's stat (null without one), the held records and properties (null
  // without an entry).
  const FileSystem::LocalStat* GetRawLocalStat(int location) const;
  const Metadata::DirMetadata* GetRawDirMetadata(int location) const;
  const Metadata::ItemMetadata* GetRawItemMetadata(int location) const;
  const ItemProperties* GetRawItemProperties(int location) const;
  const FileSystem::LocalFolder& GetRawLocalFolder() const { return *m_localFolder; }
  const DirMap& GetRawDirMap() const { return *m_dirMetadata; }
  const ItemMap& GetRawItemMap() const { return *m_itemMetadata; }
  const PropertiesMap& GetRawPropertiesMap() const { return *m_itemProperties; }

  bool GetAllowDynamicReads() const { return m_allowDynamicReads; }
  void SetAllowDynamicReads(bool allow) { m_allowDynamicReads = allow; }

  // Rearranges the whole tree so that moved nodes stand at their moved-from places. With
  // first false (the builders' call): with records supplied only, the first pass runs before;
  // then every node with a moved path is relocated. With true: every node's record has its
  // moved-from value applied, then the node is relocated.
  void ProcessMoves(bool first);
  // Move processing of a construction from disk, on the tree as Populate built it, reading the
  // records through engine's read-ahead.
  void ProcessMovesAsPopulated(FileSystem::ScanEngine& engine);
  // Moves the node at location under the node of its path's parent (the tree's root when the
  // parent is not below root), before the first child that sorts strictly after it.
  // IllegalStateException "QRXMDT6900805E" when the node's path has no parent.
  void Relocate(const Utilities::UniPath& root, int location);
  // Whether Relocate finds the new parent through an index of the folder paths (the default) or
  // through Find, which scans the tree; both give the same answers.
  void SetIndexedRelocation(bool indexed) { m_indexRelocation = indexed; }

 private:
  friend class MetadataFolderProvider;  // its document reader and comparer
  friend class Metadata::MetadataFactory;

  // The record of the node from map, else (dynamic reads on) read through reader from its real
  // metadata path, its moved-from value applied, and kept in map. stat is the node's stat when
  // the caller has it (null: looked up here). last is the entry of map read last, the start of
  // the search for the next one. notLoaded and noStat are the codes of the NoMetadataException
  // raised with dynamic reads off and for a node without stat or path. moved, when not null,
  // gets whether the record returned has a moved path.
  template <class Write, class Record>
  const Record& ReadOnDemand(std::map<int, Record*>& map,
                             typename std::map<int, Record*>::iterator& last, int location,
                             const FileSystem::LocalStat* stat, const char* notLoaded,
                             const char* noStat, Support::Reader<Write, Record> reader,
                             bool* moved = nullptr) const;
  // GetDirMetadata and GetItemMetadata with the node's stat when the caller has it (or null).
  const Metadata::DirMetadata& DirAt(int location, const FileSystem::LocalStat* stat) const;
  const Metadata::ItemMetadata& ItemAt(int location, const FileSystem::LocalStat* stat) const;
  // The text of the node's real metadata path (path is the node's current path), valid until
  // the next call.
  const char* RealMetaPathText(int location, const Utilities::UniPath& path) const;
  // The record file of the node as the construction's read-ahead worked it out, when the
  // reader is about to ask for it next and the node's real metadata path is still the path the
  // view listed; else null (the record file is worked out from RealMetaPathText).
  const char* PreparedRecordFile(const FileSystem::LocalStat& stat) const;
  // The folder-tree form of the moved-from application to the record of the node at location;
  // whether the record has a moved path afterwards.
  template <class Write, class Record>
  bool ApplyMovedFrom(Write& write, const Record& record, int location) const;
  // The index of the folder paths while move processing runs (built on the first call), else
  // null.
  ParentIndex* Index() const;
  // Whether the element at location has a moved path (MovedPathOf(GetElement(location)) not
  // empty), read on demand, without asking the element what it is; stat is the node's.
  bool MovedAt(int location, const FileSystem::LocalStat& stat) const;

  // Texts kept for a few nodes (at locations not below 0): that a node has none is told at once.
  class NodeTexts {
   public:
    const std::string* Find(int location) const;  // null when none is kept
    // Keeps text for the node unless one is kept already.
    void Add(int location, const std::string& text);
    void Clear();

   private:
    std::vector<int> m_slots;         // by location: 1 + the text's index in m_texts, 0 for none
    std::deque<std::string> m_texts;  // where the texts stay while they are kept
  };

  bool m_allowDynamicReads = true;
  std::unique_ptr<FileSystem::LocalFolder> m_localFolder;
  std::unique_ptr<Support::OptionsMap> m_options;
  mutable std::unique_ptr<Metadata::MetadataOutput> m_session;
  std::unique_ptr<DirMap> m_dirMetadata;
  std::unique_ptr<ItemMap> m_itemMetadata;
  mutable std::unique_ptr<ProviderPropertiesSession> m_propertiesSession;
  std::unique_ptr<PropertiesMap> m_itemProperties;
  // The entries read last (the maps never lose an entry while the provider lives): a folder's
  // files are read one after the other, and their locations follow each other, so the next
  // entry's place is usually found next to the last one instead of by a search from the top.
  mutable DirMap::iterator m_lastDir;
  mutable ItemMap::iterator m_lastItem;
  // The records held, by location, as tagged addresses (the low bit set for an item record, 0
  // for none kept here): the lookups after the construction find a node's record in one step
  // of a flat table instead of a walk through the map's nodes. Only what the maps hold is kept
  // here (their entries never change once set), and a node beyond the table, or with both a
  // directory and an item record, is found in the map as before.
  mutable std::vector<std::uintptr_t> m_heldAt;
  // The text of the path of the record read now (its room reused from one read to the next).
  mutable std::string m_readPath;
  mutable NodeTexts m_realMetaPaths;
  // Where the records of nodes shown at their moved-from places were found: such a node taken
  // along by a folder shown at its moved-from place afterwards keeps that place as its real
  // metadata path (its current path at that time is its moved-from place, where nothing lies).
  mutable NodeTexts m_foundAt;
  // Whether the root of the folder's root path is a work-area root: 1 yes, 0 no, -1 not asked.
  mutable int m_inWorkArea = -1;
  // The root of the folder's root path, worked out on first need, and its text with a
  // separator after its last folder: where the text of a path below it goes on.
  mutable std::unique_ptr<Utilities::UniPath> m_workRoot;
  mutable std::string m_workRootText;
  // The moved path a moved-from application writes into the record, and before that the text of
  // the place the value names (its room reused).
  mutable std::string m_movedPath;
  // The place the last plain value of an item record named that was read as a path, and the
  // part of the value up to its last separator (its folder below the root).
  mutable std::unique_ptr<Utilities::UniPath> m_lastMovedFile;
  mutable std::string m_lastMovedFolder;
  // The records the construction's move processing reads at most (one per node): the session
  // it makes gets room for them at once.
  std::size_t m_expectedRecords = 0;
  // While the construction's move processing runs on the tree as Populate built it (each
  // folder's children in path order).
  bool m_asPopulated = false;
  // The scan engine of the construction that reads from disk, while it runs; null otherwise.
  FileSystem::ScanEngine* m_engine = nullptr;
  // Present while move processing runs, from the first change of a path or of the tree on:
  // nothing changes before, so it indexes the tree as it was when the processing began, and a
  // tree where nothing moves is never indexed.
  mutable std::unique_ptr<ParentIndex> m_parentIndex;
  mutable bool m_indexPending = false;
  bool m_indexRelocation = true;
  // Records handed to the constructor, which the provider deletes itself.
  std::vector<const Utilities::VmObject*> m_givenRecords;
};

}  // namespace Providers
}  // namespace Velmontari

#endif
