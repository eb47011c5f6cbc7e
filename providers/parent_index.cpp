#include "velmontari/providers/parent_index.h"

#include <algorithm>
#include <cstring>

#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/uni_platform.h"
#include "velmontari/providers/provider_support.h"

namespace Velmontari {
namespace Providers {

using Utilities::UniPath;
using Utilities::UniPlatform;

namespace {

// The last name of path: its file, else its last folder.
const char* LastName(const UniPath& path) {
  return path.IsFile() ? path.GetFile() : path.GetFolder(path.GetFolderCount() - 1);
}

// UniPath::Compare of two paths made of one folder path and one more name each, on a platform
// whose names compare byte-wise: a file sorts before a folder, then the names decide.
int CompareLastNames(const UniPath& a, const UniPath& b) {
  if (a.IsFile() != b.IsFile()) return a.IsFile() ? -1 : 1;
  return std::strcmp(LastName(a), LastName(b));
}

}  // namespace

bool ParentIndex::Serves(const UniPath& path) { return path.GetPlatform() == UniPlatform::UP_UNIX; }

std::unique_ptr<ParentIndex> ParentIndex::Build(const FileSystem::LocalFolder& folder,
                                                bool asPopulated) {
  auto index = std::make_unique<ParentIndex>(folder);
  index->m_allSorted = asPopulated;
  const Utilities::TreeNavigator& tree = folder.GetTree();
  if (asPopulated) {
    // Populate gives every node a stat and the platform of the root, and lists a folder's files
    // before its subfolders; only folders have children. So the folders are found from the root
    // down, those below each node at the end of its children, without the whole tree walked,
    // in the same pre-order as below.
    const int root = tree.GetRoot();
    const FileSystem::LocalStat* top = folder.FindLocalStat(root);
    if (top == nullptr || !Serves(top->GetUniPath())) return nullptr;
    index->m_namedUnder.assign(static_cast<std::size_t>(tree.GetCount()), 1);
    if (top->GetUniPath().IsFolder()) index->Add(top->GetUniPath(), root);
    std::vector<int> pending{root};  // folders whose subfolders are still to add, the next last
    while (!pending.empty()) {
      const int node = pending.back();
      pending.pop_back();
      const int count = tree.GetChildCount(node);
      auto isFolder = [&](int at) { return folder.GetUniPath(tree.GetChild(node, at)).IsFolder(); };
      // Searched from the last child back: the subfolders are read anyway, and most folders hold
      // none, so of their files only the last one is looked at.
      int low = count;
      while (low > 0 && isFolder(low - 1)) --low;
      for (int at = low; at < count; ++at) {
        const int child = tree.GetChild(node, at);
        index->Add(folder.GetUniPath(child), child);
      }
      for (int at = count; at-- > low;) pending.push_back(tree.GetChild(node, at));
    }
    return index;
  }
  std::unique_ptr<Utilities::ConstIterator<int>> nodes(tree.GetIterator(0));
  std::vector<std::pair<int, const FileSystem::LocalStat*>> stats;
  stats.reserve(static_cast<std::size_t>(tree.GetCount()));
  while (nodes->HasNext()) {
    const int node = nodes->Next();
    stats.emplace_back(node, folder.FindLocalStat(node));
    if (stats.back().second == nullptr) return nullptr;
  }
  // The stats lie wherever the listing threads made them: those a few nodes on are asked into
  // the cache while this one is looked at.
  constexpr std::size_t kAhead = 8;
  auto prefetch = [&](std::size_t at) {
    if (at < stats.size()) Support::Prefetch(stats[at].second);
  };
  for (std::size_t at = 0; at < kAhead; ++at) prefetch(at);
  for (std::size_t at = 0; at < stats.size(); ++at) {
    prefetch(at + kAhead);
    const UniPath& path = stats[at].second->GetUniPath();
    if (!Serves(path)) return nullptr;
    if (path.IsFolder()) index->Add(path, stats[at].first);
  }
  return index;
}

std::string ParentIndex::KeyOf(const UniPath& path, int folders) {
  std::string key = path.IsAbsolute() ? "/" : "";
  for (int i = 0; i < folders; ++i) {
    key += path.GetFolder(i);
    key += '/';
  }
  return key;
}

void ParentIndex::Forget(int node) {
  const UniPath& path = m_folder.GetUniPath(node);
  if (!path.IsFolder()) return;
  m_lastTarget.reset();
  auto found = m_nodes.find(KeyOf(path, path.GetFolderCount()));
  if (found == m_nodes.end()) return;
  std::vector<int>& nodes = found->second;
  nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
  if (nodes.empty()) m_nodes.erase(found);
}

void ParentIndex::Add(const UniPath& path, int node) {
  m_lastTarget.reset();
  m_nodes[KeyOf(path, path.GetFolderCount())].push_back(node);
  m_fewestFolders = std::min(m_fewestFolders, path.GetFolderCount());
}

void ParentIndex::Remember(int node, bool followed) {
  const UniPath& path = m_folder.GetUniPath(node);
  if (!followed && static_cast<std::size_t>(node) < m_namedUnder.size()) m_namedUnder[node] = 0;
  if (path.IsFolder()) Add(path, node);
}

bool ParentIndex::NamedUnder(const UniPath& path, int parent) const {
  const UniPath& folder = m_folder.GetUniPath(parent);
  const int names = path.GetFolderCount() + (path.IsFile() ? 1 : 0);
  return folder.IsFolder() && names == folder.GetFolderCount() + 1 && path.StartsWith(folder);
}

int ParentIndex::DepthOf(int node) const {
  int depth = 0;
  for (int at = m_folder.GetTree().GetParent(node); at >= 0;
       at = m_folder.GetTree().GetParent(at)) {
    ++depth;
  }
  return depth;
}

bool ParentIndex::BeforeInPreorder(int a, int b) const {
  const Utilities::TreeNavigator& tree = m_folder.GetTree();
  // The chains from the root down to each node.
  auto chain = [&](int node) {
    std::vector<int> nodes;
    for (int at = node; at >= 0; at = tree.GetParent(at)) nodes.push_back(at);
    std::reverse(nodes.begin(), nodes.end());
    return nodes;
  };
  const std::vector<int> first = chain(a);
  const std::vector<int> second = chain(b);
  std::size_t common = 0;
  while (common < first.size() && common < second.size() && first[common] == second[common]) {
    ++common;
  }
  if (common == first.size()) return true;    // a is b or encloses it
  if (common == second.size()) return false;  // b encloses a
  const int parent = first[common - 1];
  for (int i = 0; i < tree.GetChildCount(parent); ++i) {
    const int child = tree.GetChild(parent, i);
    if (child == first[common]) return true;
    if (child == second[common]) return false;
  }
  return false;
}

void ParentIndex::Moving(int node, int newParent, int index) {
  const Utilities::TreeNavigator& tree = m_folder.GetTree();
  if (m_folder.GetUniPath(node).IsFolder() || tree.GetChildCount(node) > 0) m_lastTarget.reset();
  if (m_lastParent < 0) return;
  if (tree.GetParent(node) == m_lastParent) {
    m_lastParent = -1;  // a child leaves, or moves among the others: listed again when asked
  } else if (newParent == m_lastParent) {
    const std::size_t at = index >= 0 ? static_cast<std::size_t>(index) : m_children.size();
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(at), node);
    m_childStats.insert(m_childStats.begin() + static_cast<std::ptrdiff_t>(at),
                        m_folder.FindLocalStat(node));
  }
}

int ParentIndex::FindEnclosing(const UniPath& target, bool* equal) const {
  if (equal != nullptr) *equal = false;
  if (!target.IsFolder() || !Serves(target)) return -1;
  if (m_lastTarget && UniPath::Equals(*m_lastTarget, target)) {
    if (equal != nullptr) *equal = m_lastEqual;
    return m_lastEnclosing;
  }
  int best = -1;
  int bestDepth = -1;
  int bestFolders = -1;
  // The key of the first folders folders of target, one folder longer each round.
  std::string key = target.IsAbsolute() ? "/" : "";
  for (int folders = 0; folders <= target.GetFolderCount(); ++folders) {
    if (folders > 0) {
      key += target.GetFolder(folders - 1);
      key += '/';
    }
    if (folders < m_fewestFolders) continue;  // no node has a path that short
    auto found = m_nodes.find(key);
    if (found == m_nodes.end()) continue;
    for (int node : found->second) {
      const int depth = DepthOf(node);
      if (depth > bestDepth || (depth == bestDepth && BeforeInPreorder(node, best))) {
        best = node;
        bestDepth = depth;
        bestFolders = folders;
      }
    }
  }
  m_lastTarget.reset(new UniPath(target));
  m_lastEnclosing = best;
  // The nodes under one key have the paths of its folders.
  m_lastEqual = best >= 0 && bestFolders == target.GetFolderCount();
  if (equal != nullptr) *equal = m_lastEqual;
  return best;
}

int ParentIndex::InsertionIndex(int parent, int node, const UniPath& path, int parentOfPath) {
  const Utilities::TreeNavigator& tree = m_folder.GetTree();
  const int count = tree.GetChildCount(parent);
  // Where Populate's shape holds for path and a child, their last names are compared. A parent
  // whose path is path's parent is a folder path with one name fewer than path, and path starts
  // with it; one whose path is a shorter folder path has fewer still.
  const bool named = !m_namedUnder.empty() &&
                     (parentOfPath >= 0 ? parentOfPath == 1 : NamedUnder(path, parent));
  if (static_cast<std::size_t>(node) < m_namedUnder.size()) m_namedUnder[node] = named ? 1 : 0;
  if (parent != m_lastParent || m_children.size() != static_cast<std::size_t>(count)) {
    // A parent often takes several nodes one after the other: its children and their stats are
    // listed once, and the stats asked into the cache at once for the halvings to come.
    m_lastParent = parent;
    m_children.clear();
    m_childStats.clear();
    m_children.reserve(static_cast<std::size_t>(count));
    m_childStats.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const int child = tree.GetChild(parent, i);
      const FileSystem::LocalStat* stat = m_folder.FindLocalStat(child);
      Support::Prefetch(stat);
      m_children.push_back(child);
      m_childStats.push_back(stat);
    }
  }
  auto after = [&](int index) {
    const int child = m_children[static_cast<std::size_t>(index)];
    const FileSystem::LocalStat* stat = m_childStats[static_cast<std::size_t>(index)];
    const UniPath& other = stat != nullptr ? stat->GetUniPath() : m_folder.GetUniPath(child);
    if (named && static_cast<std::size_t>(child) < m_namedUnder.size() &&
        m_namedUnder[child] != 0) {
      return CompareLastNames(path, other) < 0;
    }
    return UniPath::Compare(path, other) < 0;
  };
  // Where node stands among the children, if it does: the halving skips it.
  int own = -1;
  if (tree.GetParent(node) == parent) {
    for (int i = 0; i < count && own < 0; ++i) {
      if (m_children[static_cast<std::size_t>(i)] == node) own = i;
    }
  }
  if (!m_allSorted && m_sortedParents.count(parent) == 0) {
    const UniPath* previous = nullptr;
    for (int i = 0; i < count; ++i) {
      if (i == own) continue;
      const UniPath& current = m_folder.GetUniPath(tree.GetChild(parent, i));
      if (previous != nullptr && UniPath::Compare(*previous, current) > 0) {
        for (int j = 0; j < count; ++j) {
          if (after(j)) return j;
        }
        return -1;
      }
      previous = &current;
    }
    m_sortedParents.insert(parent);
  }
  // The first of the other children that sorts after path, by halving over them.
  const int others = own < 0 ? count : count - 1;
  int low = 0;
  int high = others;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    const int index = own >= 0 && middle >= own ? middle + 1 : middle;
    if (after(index)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  if (low == others) return -1;
  return own >= 0 && low >= own ? low + 1 : low;
}

}  // namespace Providers
}  // namespace Velmontari
