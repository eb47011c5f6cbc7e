// vmeta status: the folder-tree view of a work area, every entry with one state. The view
// shows moved entries at the places they were moved from and joins every file with its record;
// the file's own facts are then compared with the record as git's stat cache does: another
// size is a change; the same size and time is no change; the same size with another time is
// settled by the checksum when checksums are used and by the time when they are not.
#include "status_command.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "progress.h"
#include "subcommands.h"
#include "tree_walk.h"
#include "velmontari/blob/local_file_diff.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/filesystem/read_ahead.h"
#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/providers/metadata_folder_provider_impl.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_factory.h"

namespace Velmontari {
namespace Tools {

using Metadata::ChecksumUse;
using Metadata::DirMetadata;
using Metadata::ItemMetadata;
using Metadata::LocalFileDiff;
using Providers::MetadataFolderProvider;
using Providers::MetadataFolderProviderImpl;

namespace {

const char* StateName(EntryState state) {
  switch (state) {
    case EntryState::UNCHANGED:
      return "unchanged";
    case EntryState::MODIFIED:
      return "modified";
    case EntryState::MISSING:
      return "missing";
    case EntryState::MOVED:
      return "moved";
    case EntryState::UNTRACKED:
      return "untracked";
    case EntryState::UNKNOWN:
      return "unknown";
  }
  return "unknown";
}

std::string PathText(const Utilities::UniPath& path) {
  Metadata::ScopedText text(path.GetPath());
  std::string result = text.HasValue() ? text.Get() : "";
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

// Whether nodes lie below a folder shown at its moved-from place: their paths were changed with
// the folder's, and their files are where the view's real metadata paths say. The walk is
// pre-order, so only the folders on the way down to the current node are kept, each with its
// answer: once the walk has left a folder, nothing below it comes again. The folders' answers
// come from the records the walk asked for itself, so no record is asked for twice.
class MovedAncestry {
 public:
  explicit MovedAncestry(Utilities::TreeNavigator& tree) : m_tree(tree) {}

  // Enters a node that may hold others (a folder, or a node without a stat); movedItself: it is
  // shown at its moved-from place. Returns Below(location).
  bool Enter(int location, bool movedItself) {
    const bool below = Below(location);
    m_folders.push_back({location, movedItself || below});
    return below;
  }

  // Whether the node lies below a folder shown at its moved-from place. Asked of the nodes in
  // the walk's order: a node entered earlier that is not on the way down to this one is let go.
  bool Below(int location) {
    const int parent = m_tree.GetParent(location);
    while (!m_folders.empty() && m_folders.back().location != parent) m_folders.pop_back();
    return !m_folders.empty() && m_folders.back().movedOrBelow;
  }

 private:
  struct Folder {
    int location;
    bool movedOrBelow;
  };
  Utilities::TreeNavigator& m_tree;
  std::vector<Folder> m_folders;
};

// Where the node's file really is: a node below a moved folder has its path from before the
// folder was shown at its moved-from place; a moved node itself lies where its record says.
std::string RealPathOf(const MetadataFolderProvider& provider, int location, bool belowMoved,
                       const std::string& shown, const std::string& root, const char* movedTo) {
  const auto* impl =
      belowMoved ? dynamic_cast<const MetadataFolderProviderImpl*>(&provider) : nullptr;
  if (impl != nullptr) {
    Metadata::ScopedText real(impl->GetRealMetaPath(location));
    std::string text = real.HasValue() ? real.Get() : "";
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text != shown) return text;
  }
  if (movedTo != nullptr && *movedTo != '\0') {
    std::string moved = movedTo;
    while (moved.size() > 1 && moved.back() == '/') moved.pop_back();
    return (root == "/" ? root : root + "/") + moved;
  }
  return shown;
}

// The texts of one node's paths, each made when first asked for: only entries that are shown
// and files whose content is compared need them, so a clean tree is judged without any.
class NodePaths {
 public:
  NodePaths(const MetadataFolderProvider& provider, MovedAncestry& ancestry,
            const std::string& root, const FileSystem::LocalStat& stat, int location)
      : m_provider(provider),
        m_ancestry(ancestry),
        m_root(root),
        m_stat(stat),
        m_location(location) {}

  // Where the view shows the node.
  const std::string& Shown() {
    if (!m_hasShown) {
      m_shown = PathText(m_stat.GetUniPath());
      m_hasShown = true;
    }
    return m_shown;
  }
  // Where the node's file is (RealPathOf); belowMoved < 0: asked of the ancestry.
  const std::string& Real(const char* movedTo, int belowMoved = -1) {
    if (!m_hasReal) {
      const bool below = belowMoved < 0 ? m_ancestry.Below(m_location) : belowMoved != 0;
      m_real = RealPathOf(m_provider, m_location, below, Shown(), m_root, movedTo);
      m_hasReal = true;
    }
    return m_real;
  }

 private:
  const MetadataFolderProvider& m_provider;
  MovedAncestry& m_ancestry;
  const std::string& m_root;
  const FileSystem::LocalStat& m_stat;
  const int m_location;
  bool m_hasShown = false;
  bool m_hasReal = false;
  std::string m_shown;
  std::string m_real;
};

// The walk's locations with their stats, each stat asked for a few nodes before its turn: the
// view's stats lie all over the heap (the folder walk makes them on several threads), so every
// node would begin with a wait on memory; touched early, its stat is in the cache when it is
// judged.
class StatLookAhead {
 public:
  StatLookAhead(const MetadataFolderProvider& provider, Utilities::ConstIterator<int>& locations)
      : m_provider(provider), m_locations(locations) {}

  // The next location of the walk and its stat (null: the node has none); false at the end.
  bool Next(int& location, const FileSystem::LocalStat*& stat) {
    while (m_count < kDistance && m_locations.HasNext()) {
      Node& node = m_ring[(m_first + m_count) % kDistance];
      node.location = m_locations.Next();
      node.stat = Touch(node.location);
      ++m_count;
    }
    if (m_count == 0) return false;
    location = m_ring[m_first].location;
    stat = m_ring[m_first].stat;
    m_first = (m_first + 1) % kDistance;
    --m_count;
    return true;
  }

 private:
  static constexpr std::size_t kDistance = 8;
  struct Node {
    int location = 0;
    const FileSystem::LocalStat* stat = nullptr;
  };

  const FileSystem::LocalStat* Touch(int location) const {
    const FileSystem::LocalStat* stat = nullptr;
    try {
      stat = &m_provider.GetLocalStat(location);
    } catch (const Utilities::VmException&) {
      return nullptr;  // no stat: nothing to touch
    }
#if defined(__GNUC__)
    const char* bytes = reinterpret_cast<const char*>(stat);
    for (std::size_t offset = 0; offset < sizeof *stat; offset += 64) {
      __builtin_prefetch(bytes + offset);
    }
    __builtin_prefetch(bytes + sizeof *stat - 1);
#endif
    return stat;
  }

  const MetadataFolderProvider& m_provider;
  Utilities::ConstIterator<int>& m_locations;
  Node m_ring[kDistance];
  std::size_t m_first = 0;
  std::size_t m_count = 0;
};

bool HasText(const char* text) { return !Utilities::StrUtils::IsEmpty(text); }

// The node's record, or null when it has none (an untracked entry).
template <class Record>
const Record* RecordOf(const Record& (MetadataFolderProvider::*get)(int) const,
                       const MetadataFolderProvider& provider, int location) {
  try {
    return &(provider.*get)(location);
  } catch (const Metadata::NoMetadataException&) {
    return nullptr;
  }
}

ChecksumUse ChecksumRule(bool checkAll) {
  if (checkAll) return ChecksumUse::ALWAYS;
  return Utilities::VmSymbols::UseChecksums() ? ChecksumUse::WHEN_TIME_DIFFERS : ChecksumUse::NEVER;
}

// A node of the walk with its stat and record (null: none), and what they tell apart from any
// path: whether the entry exists, whether its record names a moved path, and for a file, the
// comparison its stat settles (change 0: only the checksum can settle it). Small, as a status
// keeps one for every node of the tree.
struct WalkedNode {
  const FileSystem::LocalStat* stat = nullptr;
  union {
    const DirMetadata* dir = nullptr;  // isFolder
    const ItemMetadata* item;          // !isFolder
  };
  int location = 0;
  bool isFolder : 1;
  bool exists : 1;
  bool moved : 1;
  std::int8_t change = 0;  // a LocalFileDiff change (-1 to 8), 0: not settled
  std::uint8_t decidedBy = LocalFileDiff::STAT_FAILED;

  WalkedNode() : isFolder(false), exists(false), moved(false) {}
};

void JudgeByStat(WalkedNode& node, ChecksumUse use) {
  if (node.stat == nullptr) return;
  node.exists = node.stat->Exists();
  if (node.isFolder) {
    node.moved = node.dir != nullptr && HasText(node.dir->GetMovedPath());
    return;
  }
  if (node.item == nullptr || !node.exists) return;
  node.moved = HasText(node.item->GetMovedPath());
  OsStatRecord facts = {};
  facts.size = node.stat->GetSize();
  facts.modTime = node.stat->GetModTime();
  LocalFileDiff diff;
  if (Metadata::DiffLocalFileByStat(facts, node.item->GetFetchSize(), node.item->GetModTime(), use,
                                    diff)) {
    node.change = static_cast<std::int8_t>(diff.change);
    node.decidedBy = static_cast<std::uint8_t>(diff.decidedBy);
  }
}

// The walk's nodes in slices, each judged (JudgeByStat) on a thread of its own once the walk
// has filled it, while the walk goes on. Most of a clean tree's judging is the first touch of
// records and stats that the view's threads made all over the heap; spread over as many threads
// as the view was read with (VM_READ_THREADS), those waits overlap. A thread only reads values
// the view holds: the records' and stats' getters change nothing, read no file and throw
// nothing, and each node is written by the one thread that judges its slice. The walk itself,
// and every call into the view, stays on the calling thread.
class JudgedNodes {
 public:
  JudgedNodes(std::size_t expected, ChecksumUse use) : m_use(use) {
    constexpr std::size_t kLeast = 2048;  // fewer nodes than this are not worth a thread
    const std::size_t wanted = (expected + kLeast - 1) / kLeast;
    // The calling thread walks; the others judge (none when one thread is asked for).
    const int threads = FileSystem::ReadAhead::GetThreadCount();
    m_helpers = std::min(wanted, static_cast<std::size_t>(std::max(threads, 1) - 1));
    const std::size_t slices = std::max<std::size_t>(1, m_helpers);
    m_sliceSize = std::max<std::size_t>(1, (expected + slices - 1) / slices);
  }
  ~JudgedNodes() {
    for (Slice& slice : m_slices) {
      if (slice.judge.joinable()) slice.judge.join();
    }
  }
  JudgedNodes(const JudgedNodes&) = delete;
  JudgedNodes& operator=(const JudgedNodes&) = delete;

  // Whether threads judge the nodes; when none does, the caller judges each node itself and
  // adds none.
  bool Threaded() const { return m_helpers > 0; }

  void Add(const WalkedNode& node) {
    if (m_slices.empty() || m_slices.back().nodes.size() == m_sliceSize) {
      if (!m_slices.empty()) Hand(m_slices.back());
      m_slices.emplace_back();
      m_slices.back().nodes.reserve(m_sliceSize);
    }
    m_slices.back().nodes.push_back(node);
  }

  // The walk is over: the last slice is handed on too.
  void End() {
    if (!m_slices.empty()) Hand(m_slices.back());
  }

  // Calls visit(node) for every node, judged, in the walk's order: a slice is waited for when
  // its turn comes, so the last ones are judged while the first are visited; a slice no thread
  // took is judged here then.
  template <class Visit>
  void ForEach(Visit visit) {
    for (Slice& slice : m_slices) {
      if (slice.judge.joinable()) {
        slice.judge.join();
      } else {
        Judge(slice);
      }
      for (const WalkedNode& node : slice.nodes) visit(node);
    }
  }

 private:
  struct Slice {
    std::vector<WalkedNode> nodes;  // never more than the slice size: they never move
    std::thread judge;              // judging the slice, when a thread took it
  };

  void Judge(Slice& slice) const {
    for (WalkedNode& node : slice.nodes) JudgeByStat(node, m_use);
  }

  void Hand(Slice& slice) {
    if (m_handed >= m_helpers || slice.judge.joinable()) return;
    try {
      slice.judge = std::thread([this, &slice] { Judge(slice); });
      ++m_handed;
    } catch (...) {
      // No more threads (the system or the memory refuses one): ForEach judges it.
    }
  }

  const ChecksumUse m_use;
  std::size_t m_helpers;  // threads started at most (0: ForEach judges every slice)
  std::size_t m_sliceSize;
  std::size_t m_handed = 0;
  // Adding a slice moves no other, so a thread may judge its slice while the walk adds more.
  std::deque<Slice> m_slices;
};

}  // namespace

StatusReport CollectStatus(const MetadataFolderProvider& provider, const std::string& root,
                           bool checkAll, bool keepUnchanged) {
  StatusReport report;
  std::vector<StatusEntry>& entries = report.entries;
  Utilities::TreeNavigator& tree = provider.GetRootTree();
  const int top = tree.GetRoot();
  const ChecksumUse use = ChecksumRule(checkAll);
  Progress progress("status", static_cast<std::uint64_t>(tree.GetCount()));
  JudgedNodes nodes(static_cast<std::size_t>(tree.GetCount()), use);
  MovedAncestry ancestry(tree);
  // Makes the entry of a judged node, if it has one; nodes come in the walk's order.
  auto visit = [&](const WalkedNode& node) {
    progress.Step();
    const int location = node.location;
    const FileSystem::LocalStat* stat = node.stat;
    if (stat == nullptr) {
      ancestry.Enter(location, false);
      return;  // a node without a stat shows nothing
    }
    NodePaths paths(provider, ancestry, root, *stat, location);
    if (node.isFolder) {
      // Folders report only what happened to themselves; their files report the rest.
      const DirMetadata* dir = node.dir;
      const bool belowMoved = ancestry.Enter(location, node.moved);
      if (dir == nullptr) return;
      StatusEntry entry;
      entry.isFolder = true;
      if (!node.exists) {
        entry.state = EntryState::MISSING;
      } else if (node.moved) {
        entry.state = EntryState::MOVED;
        entry.from = RelativeTo(paths.Shown(), root);
        entry.path = RelativeTo(paths.Real(dir->GetMovedPath(), belowMoved ? 1 : 0), root);
      } else {
        return;
      }
      if (entry.path.empty()) entry.path = RelativeTo(paths.Shown(), root);
      entries.push_back(std::move(entry));
      return;
    }
    const ItemMetadata* item = node.item;
    if (item == nullptr) {
      if (!node.exists) return;
      StatusEntry entry;
      entry.path = RelativeTo(paths.Real(nullptr), root);
      entry.state = EntryState::UNTRACKED;
      entries.push_back(std::move(entry));
      return;
    }
    if (!node.exists) {
      StatusEntry entry;
      entry.path = RelativeTo(paths.Shown(), root);
      entry.state = EntryState::MISSING;
      entries.push_back(std::move(entry));
      return;
    }
    const char* movedTo = node.moved ? item->GetMovedPath() : nullptr;
    const bool moved = node.moved;
    LocalFileDiff diff;
    if (node.change != 0) {
      diff.change = node.change;
      diff.decidedBy = static_cast<LocalFileDiff::Step>(node.decidedBy);
    } else {
      // Only the checksum's cases need the path.
      OsStatRecord facts = {};
      facts.size = stat->GetSize();
      facts.modTime = stat->GetModTime();
      diff = Metadata::DiffLocalFile(paths.Real(movedTo).c_str(), &facts, item->GetFetchSize(),
                                     item->GetModTime(), item->GetChecksum(), use);
    }
    if (diff.change == 1 && !moved) {
      ++report.unchanged;
      if (!keepUnchanged) return;
    }
    StatusEntry entry;
    entry.modified = diff.change == 2;
    if (diff.change == 1 || diff.change == 2) {
      entry.state = diff.change == 1 ? EntryState::UNCHANGED : EntryState::MODIFIED;
    } else {
      entry.state = EntryState::UNKNOWN;
      entry.why = diff.decidedBy == LocalFileDiff::NOT_JUDGED
                      ? "the file has no modification time"
                      : (diff.errorText.empty() ? std::strerror(diff.error) : diff.errorText);
    }
    if (moved) {
      entry.state = EntryState::MOVED;
      entry.from = RelativeTo(paths.Shown(), root);
    }
    entry.path = RelativeTo(paths.Real(movedTo), root);
    entries.push_back(std::move(entry));
  };
  {
    // Every node's stat and record are asked for once, here, in the walk's order.
    std::unique_ptr<Utilities::ConstIterator<int>> it(tree.GetIterator(0));
    StatLookAhead walk(provider, *it);
    int location;
    const FileSystem::LocalStat* stat;
    while (walk.Next(location, stat)) {
      if (location == top) {
        progress.Step();
        continue;
      }
      WalkedNode node;
      node.location = location;
      node.stat = stat;
      node.isFolder = stat != nullptr && stat->IsFolder();
      if (node.isFolder) {
        node.dir = RecordOf(&MetadataFolderProvider::GetDirMetadata, provider, location);
      } else if (stat != nullptr) {
        node.item = RecordOf(&MetadataFolderProvider::GetItemMetadata, provider, location);
      }
      if (nodes.Threaded()) {
        nodes.Add(node);
      } else {
        // No thread judges: the node is judged and its entry made now, while its stat and
        // record are still in the cache, and nothing is kept for a second pass.
        JudgeByStat(node, use);
        visit(node);
      }
    }
  }
  nodes.End();
  nodes.ForEach(visit);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const StatusEntry& a, const StatusEntry& b) { return a.path < b.path; });
  return report;
}

void PrintStatus(const StatusReport& report, const std::string& root, bool brief, bool all,
                 std::FILE* out) {
  const std::vector<StatusEntry>& entries = report.entries;
  if (brief) {
    for (const StatusEntry& entry : entries) {
      if (entry.state == EntryState::UNCHANGED && !all) continue;
      std::string path = entry.path + (entry.isFolder ? "/" : "");
      if (entry.state == EntryState::MOVED) {
        std::fprintf(out, "%-9s %s%s -> %s\n", StateName(entry.state), entry.from.c_str(),
                     entry.isFolder ? "/" : "", path.c_str());
      } else {
        std::fprintf(out, "%-9s %s\n", StateName(entry.state), path.c_str());
      }
    }
    return;
  }
  std::fprintf(out, "Work area %s\n", root.c_str());
  // Changed entries first, grouped as git and svn group them; then what is not tracked.
  struct Group {
    const char* title;
    EntryState state;
  };
  const Group groups[] = {
      {"Modified", EntryState::MODIFIED},   {"Moved", EntryState::MOVED},
      {"Missing", EntryState::MISSING},     {"Cannot be judged", EntryState::UNKNOWN},
      {"Untracked", EntryState::UNTRACKED}, {"Unchanged", EntryState::UNCHANGED}};
  bool anything = false;
  for (const Group& group : groups) {
    if (group.state == EntryState::UNCHANGED && !all) continue;
    bool titled = false;
    for (const StatusEntry& entry : entries) {
      if (entry.state != group.state) continue;
      if (!titled) {
        std::fprintf(out, "\n%s:\n", group.title);
        titled = true;
      }
      anything = true;
      std::string path = entry.path + (entry.isFolder ? "/" : "");
      if (entry.state == EntryState::MOVED) {
        std::fprintf(out, "        %s%s -> %s%s\n", entry.from.c_str(), entry.isFolder ? "/" : "",
                     path.c_str(), entry.modified ? " (modified)" : "");
      } else if (entry.state == EntryState::UNKNOWN) {
        std::fprintf(out, "        %s (%s)\n", path.c_str(), entry.why.c_str());
      } else {
        std::fprintf(out, "        %s\n", path.c_str());
      }
    }
  }
  if (!anything) std::fputs("\nNothing changed.\n", out);
  if (!all) std::fprintf(out, "\n%zu tracked files unchanged.\n", report.unchanged);
}

std::unique_ptr<MetadataFolderProvider> NewStatusProvider(const std::string& folder) {
  Utilities::UniPath path((folder == "/" ? folder : folder + "/").c_str(), false);
  return std::unique_ptr<MetadataFolderProvider>(
      Metadata::MetadataFactory::NewMetadataFolderProvider(path));
}

namespace {

// The view's memory goes back with the process: taking 100,000 records apart one by one costs
// a fifth of the run. The view stays reachable from here until the process ends.
MetadataFolderProvider* g_keptView = nullptr;

void KeepView(std::unique_ptr<MetadataFolderProvider> view) {
  delete g_keptView;  // a second status in one process (the demo) gives the first one back
  g_keptView = view.release();
}

int RunStatus(int argc, char** argv) {
  Options options(
      argc, argv,
      {{"xml", false, 'x'}, {"short", false, 's'}, {"all", false, 'a'}, {"checksums", false, 'c'}});
  bool xml = false;
  bool brief = false;
  bool all = false;
  bool checkAll = false;
  for (int id; (id = options.Next()) != -1;) {
    switch (id) {
      case 'h':
        return 0;
      case 'x':
        xml = true;
        break;
      case 's':
        brief = true;
        break;
      case 'a':
        all = true;
        break;
      case 'c':
        checkAll = true;
        break;
    }
  }
  if (options.Operands().size() > 1) throw UsageError("status takes at most one folder");
  std::string folder = RealPath(options.Operands().empty() ? "." : options.Operands()[0]);
  if (!IsRealFolder(folder)) {
    throw CommandError(CliCodes::NO_SUCH_PATH, "There is no folder \"%1.path.s%\".", folder);
  }
  std::string root = WorkAreaRootOf(folder, false);
  std::unique_ptr<MetadataFolderProvider> provider = NewStatusProvider(folder);
  if (xml) {
    std::unique_ptr<Utilities::VmDocumentWrite> document(provider->AsDocument());
    std::string text = document->ToXmlString();
    std::fputs(text.c_str(), stdout);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
    KeepView(std::move(provider));
    return 0;
  }
  StatusReport report = CollectStatus(*provider, root, checkAll, all);
  for (const StatusEntry& entry : report.entries) {
    if (entry.state == EntryState::UNKNOWN) {
      std::fprintf(stderr, "vmeta: cannot judge \"%s\": %s\n", entry.path.c_str(),
                   entry.why.c_str());
    }
  }
  PrintStatus(report, root, brief, all, stdout);
  KeepView(std::move(provider));
  return 0;
}

}  // namespace

const Command kStatusCommand = {
    "status", "show what changed in a work area",
    "usage: vmeta status [PATH] [--short] [--all] [--checksums] [--xml]\n"
    "\n"
    "Shows every entry of the work area below PATH (default: the current folder) with one\n"
    "state: unchanged, modified, missing, moved (with where from), untracked. A file is\n"
    "modified when its size differs from the record's; with the same size and time it is\n"
    "unchanged; with the same size and another time its checksum decides (VM_USE_CHECKSUMS=0:\n"
    "the time decides). Moved entries are shown with the place they were moved from. Paths are\n"
    "relative to the work area's root. The exit status is 0 whatever the states.\n"
    "\n"
    "  -s, --short       one line an entry: STATE PATH (moved: STATE FROM -> PATH)\n"
    "  -a, --all         list the unchanged files too\n"
    "  -c, --checksums   compare the content of every tracked file\n"
    "  -x, --xml         print the folder view's document (XML)\n"
    "  -h, --help        this text\n",
    RunStatus};

}  // namespace Tools
}  // namespace Velmontari
