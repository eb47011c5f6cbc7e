// ParentIndex answers, for a folder-tree provider's move processing, which node a moved node
// goes under: the deepest node whose path equals or encloses a given folder path, the tree's
// root included, the first in pre-order among equally deep ones. That is what the provider's
// Find answers with UniPath::CEF_ALLOW_ROOT_MATCH, which scans the whole tree; the index keeps
// the nodes whose paths are folder paths by the text of their folders, so that an answer costs
// one lookup per folder of the path instead of a scan, and relocating many moved nodes never
// turns quadratic. The provider tells it every path it changes (Forget before, Remember after).
// It serves case-sensitive platforms whose paths have no prefix (Unix); Build says when it
// cannot serve a tree.
#ifndef VELMONTARI_PROVIDERS_PARENT_INDEX_H
#define VELMONTARI_PROVIDERS_PARENT_INDEX_H

#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/utilities/uni_path.h"

namespace Velmontari {
namespace Providers {

class ParentIndex {
 public:
  // An index of every node of folder, or null when the tree has a node without a stat or paths
  // of a platform the index does not serve. asPopulated: the tree is as Populate built it, every
  // node with a stat, each folder's children in path order (so no parent needs checking before
  // its first halving) and each path its parent's with one more name.
  static std::unique_ptr<ParentIndex> Build(const FileSystem::LocalFolder& folder,
                                            bool asPopulated = false);

  explicit ParentIndex(const FileSystem::LocalFolder& folder) : m_folder(folder) {}

  // Before and after the node's path changes. followed: the node lies below the node whose path
  // changed and its path followed that one (the part of it that path was replaced alike), so it
  // still stands to its parent's path as it did.
  void Forget(int node);
  void Remember(int node, bool followed = false);

  // Before node moves to another place in the tree, under newParent before its child at index
  // (-1: after the last): the answers of FindEnclosing depend on where folders stand, and the
  // children of the parent InsertionIndex looked at last are kept.
  void Moving(int node, int newParent, int index);

  // The deepest node whose path equals or encloses target (a folder path), the first in
  // pre-order among equally deep ones; -1 when there is none. equal (may be null) gets whether
  // that node's path is target itself.
  int FindEnclosing(const Utilities::UniPath& target, bool* equal = nullptr) const;
  // The index among parent's children (node itself counted where it stands) of the first child
  // whose path sorts strictly after path, or -1 when none does: what a scan of the children
  // finds, found by halving when the other children stand in sorted order. Move processing keeps
  // them so (it inserts at sorted places, and moving a folder keeps the order below it), so each
  // parent is checked once, and none in a tree as Populate built it. Asked as node is about to
  // be put there. parentOfPath: whether parent's path is known to be path's parent (as
  // FindEnclosing tells of the parent of path), 1 yes, 0 no, -1 not known.
  int InsertionIndex(int parent, int node, const Utilities::UniPath& path, int parentOfPath = -1);

 private:
  static bool Serves(const Utilities::UniPath& path);
  // The key of the folder path made of path's first folders folders.
  static std::string KeyOf(const Utilities::UniPath& path, int folders);
  // Indexes node under the key of path, a folder path.
  void Add(const Utilities::UniPath& path, int node);
  // Whether path is the path of parent with one more name.
  bool NamedUnder(const Utilities::UniPath& path, int parent) const;
  int DepthOf(int node) const;
  bool BeforeInPreorder(int a, int b) const;

  const FileSystem::LocalFolder& m_folder;
  std::unordered_map<std::string, std::vector<int>> m_nodes;  // folder-path nodes by key
  std::unordered_set<int> m_sortedParents;                    // children known to be sorted
  // The fewest folders a path indexed so far had: shorter keys are never looked up.
  int m_fewestFolders = std::numeric_limits<int>::max();
  // By node, in a tree as Populate built it: 1 when the node's path is its parent's path with
  // one more name, as Populate makes them. Two such children of one parent compare by that name
  // alone, which lies in their stats, where the rest of their paths lies in blocks of their own.
  // Empty for other trees.
  std::vector<char> m_namedUnder;
  // The last FindEnclosing: moved files often go back to one folder one after the other. Its
  // answer holds until a folder path is indexed or forgotten, or a folder or a node with children
  // moves in the tree (depths and pre-order among the folders stay as they are otherwise).
  mutable std::unique_ptr<Utilities::UniPath> m_lastTarget;
  mutable int m_lastEnclosing = -1;
  mutable bool m_lastEqual = false;
  int m_lastParent = -1;     // the parent of the last InsertionIndex (-1: none)
  // Its children and their stats, in order, as the moves into and out of it leave them.
  std::vector<int> m_children;
  std::vector<const FileSystem::LocalStat*> m_childStats;
  bool m_allSorted = false;  // every parent's children are
};

}  // namespace Providers
}  // namespace Velmontari

#endif
