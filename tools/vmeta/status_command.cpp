// vmeta status: the folder-tree view of a work area, every entry with one state. The view
// shows moved entries at the places they were moved from and joins every file with its record;
// the file's own facts are then compared with the record as git's stat cache does: another
// size is a change; the same size and time is no change; the same size with another time is
// settled by the checksum when checksums are used and by the time when they are not.
#include "status_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "command.h"
#include "progress.h"
#include "subcommands.h"
#include "tree_walk.h"
#include "velmontari/blob/local_file_diff.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/os_symbols.h"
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

// Which nodes lie below a folder shown at its moved-from place: their paths were changed with
// the folder's, and their files are where the view's real metadata paths say. Answers are kept
// per folder, so every folder is looked at once.
class MovedFolders {
 public:
  explicit MovedFolders(const MetadataFolderProvider& provider)
      : m_provider(provider), m_tree(provider.GetRootTree()), m_root(m_tree.GetRoot()) {}

  bool Below(int location) { return IsOrBelow(m_tree.GetParent(location)); }

 private:
  bool IsOrBelow(int folder) {
    if (folder < 0 || folder == m_root) return false;
    auto known = m_answers.find(folder);
    if (known != m_answers.end()) return known->second;
    const auto* dir = dynamic_cast<const DirMetadata*>(&m_provider.GetElement(folder));
    bool moved = dir != nullptr && dir->GetMovedPath() != nullptr && *dir->GetMovedPath() != '\0';
    bool answer = moved || IsOrBelow(m_tree.GetParent(folder));
    m_answers.emplace(folder, answer);
    return answer;
  }

  const MetadataFolderProvider& m_provider;
  Utilities::TreeNavigator& m_tree;
  int m_root;
  std::unordered_map<int, bool> m_answers;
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

ChecksumUse ChecksumRule(bool checkAll) {
  if (checkAll) return ChecksumUse::ALWAYS;
  return Utilities::VmSymbols::UseChecksums() ? ChecksumUse::WHEN_TIME_DIFFERS : ChecksumUse::NEVER;
}

}  // namespace

StatusReport CollectStatus(const MetadataFolderProvider& provider, const std::string& root,
                           bool checkAll, bool keepUnchanged) {
  StatusReport report;
  std::vector<StatusEntry>& entries = report.entries;
  Utilities::TreeNavigator& tree = provider.GetRootTree();
  const int top = tree.GetRoot();
  const ChecksumUse use = ChecksumRule(checkAll);
  Progress progress("status", static_cast<std::uint64_t>(tree.GetCount()));
  MovedFolders movedFolders(provider);
  std::unique_ptr<Utilities::ConstIterator<int>> it(tree.GetIterator(0));
  while (it->HasNext()) {
    const int location = it->Next();
    progress.Step();
    if (location == top) continue;
    const FileSystem::LocalStat* stat = nullptr;
    try {
      stat = &provider.GetLocalStat(location);
    } catch (const Utilities::VmException&) {
      continue;  // a node without a stat shows nothing
    }
    const Utilities::VmObject& element = provider.GetElement(location);
    const std::string shown = PathText(stat->GetUniPath());
    StatusEntry entry;
    entry.isFolder = stat->IsFolder();
    if (entry.isFolder) {
      // Folders report only what happened to themselves; their files report the rest.
      const auto* dir = dynamic_cast<const DirMetadata*>(&element);
      if (dir == nullptr) continue;
      if (!stat->Exists()) {
        entry.state = EntryState::MISSING;
      } else if (dir->GetMovedPath() != nullptr && *dir->GetMovedPath() != '\0') {
        entry.state = EntryState::MOVED;
        entry.from = RelativeTo(shown, root);
        entry.path = RelativeTo(RealPathOf(provider, location, movedFolders.Below(location), shown,
                                           root, dir->GetMovedPath()),
                                root);
      } else {
        continue;
      }
      if (entry.path.empty()) entry.path = RelativeTo(shown, root);
      entries.push_back(entry);
      continue;
    }
    const auto* item = dynamic_cast<const ItemMetadata*>(&element);
    const char* movedTo = item != nullptr ? item->GetMovedPath() : nullptr;
    const std::string real =
        RealPathOf(provider, location, movedFolders.Below(location), shown, root, movedTo);
    if (item == nullptr) {
      if (!stat->Exists()) continue;
      entry.path = RelativeTo(real, root);
      entry.state = EntryState::UNTRACKED;
      entries.push_back(entry);
      continue;
    }
    if (!stat->Exists()) {
      entry.path = RelativeTo(shown, root);
      entry.state = EntryState::MISSING;
      entries.push_back(entry);
      continue;
    }
    OsStatRecord facts = {};
    facts.size = stat->GetSize();
    facts.modTime = stat->GetModTime();
    LocalFileDiff diff = Metadata::DiffLocalFile(real.c_str(), &facts, item->GetFetchSize(),
                                                 item->GetModTime(), item->GetChecksum(), use);
    entry.modified = diff.change == 2;
    if (diff.change == 1 || diff.change == 2) {
      entry.state = diff.change == 1 ? EntryState::UNCHANGED : EntryState::MODIFIED;
    } else {
      entry.state = EntryState::UNKNOWN;
      entry.why = diff.decidedBy == LocalFileDiff::NOT_JUDGED
                      ? "the file has no modification time"
                      : (diff.errorText.empty() ? std::strerror(diff.error) : diff.errorText);
    }
    if (movedTo != nullptr && *movedTo != '\0') {
      entry.state = EntryState::MOVED;
      entry.from = RelativeTo(shown, root);
    }
    if (entry.state == EntryState::UNCHANGED) {
      ++report.unchanged;
      if (!keepUnchanged) continue;
    }
    entry.path = RelativeTo(real, root);
    entries.push_back(std::move(entry));
  }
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
