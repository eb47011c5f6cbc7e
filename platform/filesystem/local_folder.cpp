#include "velmontari/platform/filesystem/local_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "velmontari/platform/filesystem/local_view_codes.h"
#include "velmontari/platform/filesystem/local_view_support.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/filesystem/xml_file_tags.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {

using Utilities::ConstIterator;
using Utilities::TreeNavigator;
using Utilities::TreeNavigatorWrite;
using Utilities::UniPath;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmObject;
using Utilities::XmlUtilTags;

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

const int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

LocalFolderScope DefaultScope() {
  LocalFolderScope scope;
  scope.ChildFiles().ChildFolders().Recursive();
  return scope;
}

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The base name of a record file of the given suffix ("a.c" of "a.c.vmi"), or empty.
std::string RecordBase(const char* name, const char* suffix) {
  std::size_t length = std::strlen(name);
  std::size_t suffixLength = std::strlen(suffix);
  if (length <= suffixLength || std::strcmp(name + length - suffixLength, suffix) != 0) return "";
  return std::string(name, length - suffixLength);
}

}  // namespace

// One walk of a folder tree into a fresh tree and stat table. Everything it needs is passed in
// or held here, so that several walks can run at once on different views.
class LocalFolder::Walker {
 public:
  Walker(const Filter& filter, TreeNavigatorWrite& tree,
         std::vector<std::unique_ptr<LocalStat>>& stats, dev_t rootDevice)
      : m_filter(filter),
        m_scope(filter.GetScope()),
        m_tree(tree),
        m_stats(stats),
        m_rootDevice(rootDevice),
        m_metaName(GetMetadataDirNameSymbol()),
        m_itemSuffix(GetItemMetadataSuffixSymbol()),
        m_dirSuffix(GetDirMetadataSuffixSymbol()) {}

  // Adds the children of the folder open at fd (taken over) under location; relative is the
  // folder's path below the view's root ("" or "a/b/").
  void Walk(int fd, int location, const UniPath& folder, std::string& relative);

 private:
  struct Item {
    std::unique_ptr<LocalStat> stat;
    dev_t device;
  };

  // Whether an entry of that name and kind is shown (scope and patterns).
  bool Selected(const char* name, bool isFolder, std::string& relative) const;
  void AddRecordOnly(int fd, const UniPath& folder, std::string& relative,
                     std::vector<std::string>& present, std::vector<Item>& items) const;

  const Filter& m_filter;
  const LocalFolderScope& m_scope;
  TreeNavigatorWrite& m_tree;
  std::vector<std::unique_ptr<LocalStat>>& m_stats;
  dev_t m_rootDevice;
  const char* m_metaName;
  const char* m_itemSuffix;
  const char* m_dirSuffix;
};

bool LocalFolder::Walker::Selected(const char* name, bool isFolder, std::string& relative) const {
  if (isFolder ? !m_scope.HasChildFolders() : !m_scope.HasChildFiles()) return false;
  const char* rel = nullptr;
  std::size_t keep = relative.size();
  if (m_filter.UsesRelativePaths()) {
    relative += name;
    rel = relative.c_str();
  }
  bool shown = !m_filter.IsExcluded(name, rel) && (isFolder || m_filter.IsIncluded(name, rel));
  relative.resize(keep);
  return shown;
}

void LocalFolder::Walker::AddRecordOnly(int fd, const UniPath& folder, std::string& relative,
                                        std::vector<std::string>& present,
                                        std::vector<Item>& items) const {
  int metaFd = ::openat(fd, m_metaName, kOpenFolderFlags | O_NOFOLLOW);
  if (metaFd < 0) return;
  DirHandle meta(::fdopendir(metaFd));
  if (!meta) {
    ::close(metaFd);
    return;
  }
  std::sort(present.begin(), present.end());
  while (struct dirent* entry = ::readdir(meta.get())) {
    const char* name = entry->d_name;
    if (IsDotEntry(name)) continue;
    bool isFolder = false;
    std::string base = RecordBase(name, m_itemSuffix);
    if (base.empty()) {
      base = RecordBase(name, m_dirSuffix);
      isFolder = true;
    }
    // "a.vmi" describes a; names that could only mean the folder itself, its parent or the
    // metadata folder describe no element.
    if (base.empty() || base == "." || base == ".." || base == m_metaName) continue;
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    if (std::binary_search(present.begin(), present.end(), base)) continue;
    if (!Selected(base.c_str(), isFolder, relative)) continue;
    items.push_back(Item{std::unique_ptr<LocalStat>(new LocalStat(
                             UniPath(&folder, base.c_str(), !isFolder), isFolder, false, 0, 0)),
                         0});
  }
}

void LocalFolder::Walker::Walk(int fd, int location, const UniPath& folder, std::string& relative) {
  DirHandle dir(::fdopendir(fd));
  if (!dir) {
    ::close(fd);
    return;  // not readable: shown without children
  }
  int dirFd = ::dirfd(dir.get());
  const bool recordOnly = m_scope.HasMetadata();
  bool hasMetaFolder = false;
  std::vector<Item> items;
  std::vector<std::string> present;  // every entry on disk, when record-only entries are asked
  while (struct dirent* entry = ::readdir(dir.get())) {
    const char* name = entry->d_name;
    if (IsDotEntry(name)) continue;
    if (std::strcmp(name, m_metaName) == 0) {
      hasMetaFolder = true;
      continue;
    }
    if (recordOnly) present.emplace_back(name);
    // Settle what d_type already tells before paying for a stat.
    if (entry->d_type != DT_UNKNOWN && !Selected(name, entry->d_type == DT_DIR, relative)) {
      continue;
    }
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    bool isFolder = S_ISDIR(st.st_mode);
    if (entry->d_type == DT_UNKNOWN && !Selected(name, isFolder, relative)) continue;
    items.push_back(Item{
        std::unique_ptr<LocalStat>(new LocalStat(UniPath(&folder, name, !isFolder), isFolder, true,
                                                 static_cast<std::int64_t>(st.st_size),
                                                 static_cast<std::int64_t>(st.st_mtim.tv_sec))),
        st.st_dev});
  }
  if (recordOnly && hasMetaFolder) AddRecordOnly(dirFd, folder, relative, present, items);

  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return UniPath::Compare(a.stat->GetUniPath(), b.stat->GetUniPath()) < 0;
  });
  std::vector<int> locations(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    int child = m_tree.AddChild(location);
    if (m_stats.size() <= static_cast<std::size_t>(child)) m_stats.resize(child + 1);
    locations[i] = child;
    m_stats[child] = std::move(items[i].stat);
  }
  if (!m_scope.IsRecursive()) return;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const LocalStat& stat = *m_stats[locations[i]];
    if (!stat.IsFolder() || !stat.Exists()) continue;
    if (m_scope.IsLocal() && items[i].device != m_rootDevice) continue;
    const UniPath& path = stat.GetUniPath();
    const char* name = path.GetFolder(path.GetFolderCount() - 1);
    int childFd = ::openat(dirFd, name, kOpenFolderFlags | O_NOFOLLOW);
    if (childFd < 0) continue;  // not readable: shown without children
    std::size_t keep = relative.size();
    relative += name;
    relative += '/';
    Walk(childFd, locations[i], path, relative);
    relative.resize(keep);
  }
}

const char* const LocalFolder::TYPENAME = "Velmontari::FileSystem::LocalFolder";

LocalFolder::LocalFolder()
    : m_filter(new Filter(DefaultScope())),
      m_tree(Utilities::UtilsFactory::NewTreeNavigatorWrite()) {}

LocalFolder::~LocalFolder() = default;

void LocalFolder::SetFilter(Filter* filter) {
  m_filter.reset(filter != nullptr ? filter : new Filter(DefaultScope()));
}

void LocalFolder::Populate(const UniPath& root, const char* include, const char* exclude) {
  UniPath rootPath(root);
  Utilities::OwnedText text(rootPath.GetPath());
  if (text == nullptr || *text == '\0') {
    throw Utilities::InvalidArgumentException(Codes::kNullArgument, "no root folder to show");
  }
  struct stat st;
  if (::stat(text.get(), &st) != 0) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      throw NoFileException(Codes::kStatNoFile,
                            std::string("no such folder: \"") + text.get() + "\"");
    }
    throw Utilities::VmException(Codes::kStatFailed, std::string("cannot examine \"") + text.get() +
                                                         "\": " + std::strerror(error));
  }
  if (!S_ISDIR(st.st_mode)) {
    throw Utilities::InvalidArgumentException(Codes::kRootNotFolder,
                                              std::string("not a folder: \"") + text.get() + "\"");
  }
  if (rootPath.IsFile()) {
    std::string name = rootPath.GetFile();
    rootPath.SetFile(nullptr);
    rootPath.AppendFolder(name.c_str());
  }

  std::unique_ptr<Filter> filter(new Filter(*m_filter));
  filter->SetPatterns(include, exclude);
  std::unique_ptr<TreeNavigatorWrite> tree(Utilities::UtilsFactory::NewTreeNavigatorWrite());
  std::vector<std::unique_ptr<LocalStat>> stats;
  int rootLocation = tree->GetTreeNavigator().GetRoot();
  stats.resize(rootLocation + 1);
  stats[rootLocation].reset(new LocalStat(rootPath, true, true,
                                          static_cast<std::int64_t>(st.st_size),
                                          static_cast<std::int64_t>(st.st_mtim.tv_sec)));
  int fd = ::open(text.get(), kOpenFolderFlags);
  if (fd >= 0) {
    Walker walker(*filter, *tree, stats, st.st_dev);
    std::string relative;
    walker.Walk(fd, rootLocation, stats[rootLocation]->GetUniPath(), relative);
  }
  m_rootPath = rootPath;
  m_filter = std::move(filter);
  m_tree = std::move(tree);
  m_stats = std::move(stats);
}

void LocalFolder::Populate(const char* workAreaRoot, const char* folder, const char* include,
                           const char* exclude) {
  if (workAreaRoot == nullptr || *workAreaRoot == '\0') {
    throw Utilities::InvalidArgumentException(Codes::kNullArgument, "no work-area root");
  }
  UniPath root(workAreaRoot, false);
  root.SetRootOffset(root.GetFolderCount());
  if (folder != nullptr && *folder != '\0') root.AppendPath(UniPath(folder, false));
  Populate(root, include, exclude);
}

TreeNavigator& LocalFolder::GetTree() { return m_tree->GetTreeNavigator(); }
const TreeNavigator& LocalFolder::GetTree() const { return m_tree->GetTreeNavigator(); }
TreeNavigatorWrite& LocalFolder::GetTreeWrite() { return *m_tree; }

const LocalStat* LocalFolder::Find(int node) const {
  if (!GetTree().Contains(node)) {
    throw Utilities::UnavailableException(
        Codes::kNoLocation, "the folder view has no location " + std::to_string(node));
  }
  if (static_cast<std::size_t>(node) >= m_stats.size()) return nullptr;
  return m_stats[node].get();
}

const LocalStat& LocalFolder::GetLocalStat(int node) const {
  const LocalStat* stat = Find(node);
  if (stat == nullptr) {
    throw Utilities::UnavailableException(Codes::kNoLocalStat,
                                          "no local state for location " + std::to_string(node));
  }
  return *stat;
}

LocalStat& LocalFolder::GetLocalStat(int node) {
  return const_cast<LocalStat&>(static_cast<const LocalFolder&>(*this).GetLocalStat(node));
}

bool LocalFolder::HasLocalStat(int node) const {
  return GetTree().Contains(node) && static_cast<std::size_t>(node) < m_stats.size() &&
         m_stats[node] != nullptr;
}

const UniPath& LocalFolder::GetUniPath(int node) const { return GetLocalStat(node).GetUniPath(); }

UniPath& LocalFolder::GetUniPath(int node) { return GetLocalStat(node).GetUniPath(); }

void LocalFolder::Move(int node, int newParent, int index) { m_tree->Move(node, newParent, index); }

void LocalFolder::MoveToEnd(int node, int newParent) { m_tree->MoveToEnd(node, newParent); }

const char* LocalFolder::GetTypeName() const { return TYPENAME; }

void LocalFolder::PopulateDocument(VmDocumentWrite& document, int node) const {
  int folder = document.AddElement(node, XmlFileTags::FOLDER, nullptr);
  m_rootPath.AddToDocument(document, folder);
  m_filter->AddToDocument(document, node);
  const TreeNavigator& tree = GetTree();
  tree.AddToDocument(document, node);
  std::unique_ptr<ConstIterator<int>> it(tree.GetIterator(0));
  while (it->HasNext()) {
    int location = it->Next();
    if (static_cast<std::size_t>(location) >= m_stats.size() || !m_stats[location]) continue;
    int stat = document.AddElement(node, XmlFileTags::STAT, nullptr);
    document.SetAttribute(stat, XmlUtilTags::INDEX, std::to_string(location).c_str());
    m_stats[location]->AddToDocument(document, stat);
  }
}

VmObject* LocalFolder::FromDocument(VmDocument& document, int node) {
  std::unique_ptr<LocalFolder> result(new LocalFolder());
  result->m_rootPath =
      ViewSupport::ReadFolderPath(document, node, "a folder view without its root path");

  int filterNode = ViewSupport::FindChildOrNone(document, node, Filter::TYPENAME);
  if (filterNode >= 0) {
    std::unique_ptr<VmObject> filter(Filter::FromDocument(document, filterNode));
    result->m_filter.reset(static_cast<Filter*>(filter.release()));
  }

  TreeNavigatorWrite* write = ViewSupport::ReadWritableNavigator<TreeNavigatorWrite>(
      document, node, TreeNavigator::TYPENAME, &TreeNavigator::FromDocument,
      "a folder view without its tree navigator");
  result->m_tree.reset(write);

  const TreeNavigator& navigator = result->GetTree();
  int count = document.GetChildCount(node);
  for (int i = 0; i < count; ++i) {
    int statElement = document.GetChild(node, i);
    if (std::strcmp(document.GetName(statElement), XmlFileTags::STAT) != 0) continue;
    int location = ViewSupport::ReadInt(document, statElement, XmlUtilTags::INDEX);
    if (!navigator.Contains(location)) {
      ViewSupport::ThrowBadDocument("a stat at location " + std::to_string(location) +
                                    " that the tree does not have");
    }
    std::vector<std::unique_ptr<LocalStat>>& stats = result->m_stats;
    if (static_cast<std::size_t>(location) < stats.size() && stats[location]) {
      ViewSupport::ThrowBadDocument("two stats at location " + std::to_string(location));
    }
    int statNode = ViewSupport::RequireChild(document, statElement, LocalStat::TYPENAME,
                                             "a stat element without its stat");
    std::unique_ptr<VmObject> stat(LocalStat::FromDocument(document, statNode));
    if (stats.size() <= static_cast<std::size_t>(location)) stats.resize(location + 1);
    stats[location].reset(static_cast<LocalStat*>(stat.release()));
  }
  return result.release();
}

int LocalFolder::Equals(const VmObject& a, const VmObject& b, int, int) {
  const LocalFolder* x = dynamic_cast<const LocalFolder*>(&a);
  const LocalFolder* y = dynamic_cast<const LocalFolder*>(&b);
  if (x == nullptr || y == nullptr) return 0;
  if (x == y) return 1;
  if (!UniPath::Equals(x->m_rootPath, y->m_rootPath) ||
      x->m_rootPath.GetRootOffset() != y->m_rootPath.GetRootOffset()) {
    return 0;
  }
  const Filter& f = *x->m_filter;
  const Filter& g = *y->m_filter;
  if (f.GetScope().GetFlags() != g.GetScope().GetFlags() || f.GetInclude() != g.GetInclude() ||
      f.GetExclude() != g.GetExclude()) {
    return 0;
  }
  const TreeNavigator& s = x->GetTree();
  const TreeNavigator& t = y->GetTree();
  if (s.GetCount() != t.GetCount() || s.GetRoot() != t.GetRoot()) return 0;
  std::unique_ptr<ConstIterator<int>> i(s.GetIterator(0));
  std::unique_ptr<ConstIterator<int>> j(t.GetIterator(0));
  while (i->HasNext() && j->HasNext()) {
    int location = i->Next();
    if (j->Next() != location || s.GetParent(location) != t.GetParent(location)) return 0;
    bool has = x->HasLocalStat(location);
    if (has != y->HasLocalStat(location)) return 0;
    if (has && !LocalStat::Equals(*x->m_stats[location], *y->m_stats[location], 0, 0)) return 0;
  }
  return !i->HasNext() && !j->HasNext();
}

}  // namespace FileSystem
}  // namespace Velmontari
