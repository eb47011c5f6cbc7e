// LocalFolder is the local view of a folder tree of a work area. Each node of its tree
// navigator is an element: the root node is the view's root folder, the other nodes are the
// files and folders below it that the view's filter selects, each folder's children sorted in
// the path order (UniPath::Compare: files before subfolders, then by name). Every node built
// by Populate has a LocalStat, which owns the node's path object: GetUniPath(node) is that
// object (one per node), so a provider that changes it in place changes the stat's path too.
// The view owns its tree, its stats and its filter.
//
// Walking the tree: metadata folders (".vmeta") are never shown as elements; symbolic links are
// shown as file entries and never followed; a folder that cannot be opened or read is shown
// without children (the walk goes on); the children's paths keep the root offset of the root
// path. The walk keeps all its state in the view (no global state) and opens each folder from
// the root when its turn comes, so a tree of any depth holds a few descriptors a thread.
// With a scan engine of more than one thread (VM_READ_THREADS), the folders of a recursive walk
// are listed on the engine's threads; the tree, its locations and its stats are the same as
// those of one thread.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_FOLDER_H
#define VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_FOLDER_H

#include <memory>
#include <string>
#include <vector>

#include "velmontari/platform/filesystem/filter.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/filesystem/read_ahead.h"
#include "velmontari/platform/filesystem/scan_engine.h"
#include "velmontari/platform/utilities/navigators.h"

namespace Velmontari {
namespace FileSystem {

class VM_PLATFORM_API LocalFolder : public Utilities::VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::FileSystem::LocalFolder"

  // An empty view: a tree of the root alone, without stat, an empty root path, and the default
  // filter (files and folders, recursively; no record-only entries).
  LocalFolder();
  LocalFolder(const LocalFolder&) = delete;
  LocalFolder& operator=(const LocalFolder&) = delete;
  ~LocalFolder() override;

  // Gives the view its filter, which it takes over (deletes); null restores the default.
  void SetFilter(Filter* filter);
  const Filter& GetFilter() const { return *m_filter; }

  // Replaces the view's content with the tree below root (a folder), as the filter's scope
  // selects, include and exclude being the filter's two pattern lists (null or empty: no
  // filter; see Filter). NoFileException "QRXFSL0000501E" when root does not exist,
  // InvalidArgumentException "QRXFSL0000505E" when it is not a folder; on an exception the
  // view is left as it was.
  void Populate(const Utilities::UniPath& root, const char* include, const char* exclude);
  // The same with the root given as two texts: workAreaRoot, the work-area root folder (the
  // root offset of every path of the view), and folder, the folder to show, relative to it (null
  // or empty: the work-area root itself).
  void Populate(const char* workAreaRoot, const char* folder, const char* include,
                const char* exclude);
  // The same two, listing the folders with engine's threads (the two above make an engine of
  // their own for the call).
  void Populate(const Utilities::UniPath& root, const char* include, const char* exclude,
                ScanEngine& engine);
  void Populate(const char* workAreaRoot, const char* folder, const char* include,
                const char* exclude, ScanEngine& engine);

  // Asks the next Populate to work out, while it lists folders (on its listing threads, or on
  // the calling thread alone), the record files of the nodes for the read-ahead made right after
  // it, with what the listing of each metadata folder showed of them (ReadAhead(view) takes them
  // over instead of working them out on its own thread, or, with reading ahead off, instead of
  // working each out again from its node's path and listing the metadata folder again). Any
  // change of the view drops what was worked out.
  void PrepareReadAhead() { m_prepareReadAhead = true; }
  // The record files worked out by the last Populate, given up to the caller; null when none
  // were, or when the view changed since.
  std::unique_ptr<ReadAheadPaths> TakeReadAheadPaths() const { return std::move(m_readAheadPaths); }

  Utilities::TreeNavigator& GetTree();
  const Utilities::TreeNavigator& GetTree() const;
  Utilities::TreeNavigatorWrite& GetTreeWrite();
  // The path of the root node, with its root offset (empty before Populate).
  const Utilities::UniPath& GetRootPath() const { return m_rootPath; }

  // The node's stat; UnavailableException "QRXFSL0000503E" for a node without one (a node
  // added through GetTreeWrite, or the root of a view never populated) and "QRXFSL0000504E"
  // for a location the tree does not have.
  LocalStat& GetLocalStat(int node);
  const LocalStat& GetLocalStat(int node) const;
  bool HasLocalStat(int node) const;
  // The node's stat, or null for a node without one and for a location the tree does not have;
  // raises nothing.
  LocalStat* FindLocalStat(int node);
  const LocalStat* FindLocalStat(int node) const;
  // The node's path object (the stat's own); the same exceptions as GetLocalStat.
  Utilities::UniPath& GetUniPath(int node);
  const Utilities::UniPath& GetUniPath(int node) const;

  // The tree navigator's Move and MoveToEnd: the node with its subtree goes under newParent,
  // at index among its children (counted with the node itself when it is already there), or
  // at the end. Paths are not changed.
  void Move(int node, int newParent, int index);
  void MoveToEnd(int node, int newParent);

  const char* GetTypeName() const override;
  // The root path (element "folder" holding the path), the filter, the tree navigator, then
  // per node with a stat an element "stat" with attribute "index" (the location) holding the
  // LocalStat.
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;
  // A new view (owned by the caller); InvalidArgumentException "QRXFSL0000506E" for a malformed
  // element.
  static Utilities::VmObject* FromDocument(Utilities::VmDocument& document, int node);
  // Non-zero when both are folder views with equal root paths, trees of the same locations and
  // shape, and equal stats.
  static int Equals(const Utilities::VmObject& a, const Utilities::VmObject& b, int, int);

 private:
  class Walker;
  const LocalStat* Find(int node) const;

  Utilities::UniPath m_rootPath;
  std::unique_ptr<Filter> m_filter;
  std::unique_ptr<Utilities::TreeNavigatorWrite> m_tree;
  std::vector<LocalStat*> m_stats;  // by location; null where none
  // The stats: a walk makes one block per folder listed. A block never grows once made, so its
  // stats stay where they are.
  std::vector<std::vector<LocalStat>> m_statBlocks;
  bool m_prepareReadAhead = false;
  // Dropped by every access that may change the tree or a path.
  mutable std::unique_ptr<ReadAheadPaths> m_readAheadPaths;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
