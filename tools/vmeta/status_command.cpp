// vmeta status: every entry of a work area below a folder with one state, as the status scan
// judges it (status_scan.h, status_rule.h), printed grouped or one a line.
#include "status_command.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "subcommands.h"
#include "tree_walk.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/session/metadata_factory.h"

namespace Velmontari {
namespace Tools {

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
    case EntryState::TYPE_CHANGED:
      return "typechange";
    case EntryState::UNTRACKED:
      return "untracked";
    case EntryState::NESTED:
      return "nested";
    case EntryState::UNKNOWN:
      return "unknown";
  }
  return "unknown";
}

std::string Shown(const std::string& path, bool isFolder) { return isFolder ? path + "/" : path; }

// The entry's text after its state: where it came from when it moved, and what else is known.
std::string EntryText(const StatusEntry& entry, bool brief) {
  std::string text = Shown(entry.path, entry.isFolder);
  const bool fromShown = !entry.from.empty();
  if (fromShown && (brief || entry.state == EntryState::MOVED)) {
    text = Shown(entry.from, entry.isFolder) + " -> " + text;
  } else if (fromShown) {
    text += " (moved from " + Shown(entry.from, entry.isFolder) + ")";
  }
  if (entry.modified) text += " (modified)";
  if (!entry.note.empty() && (entry.state == EntryState::UNTRACKED || !brief)) {
    text += " (" + entry.note + ")";
  }
  return text;
}

}  // namespace

void PrintStatus(const StatusReport& report, const std::string& root, bool brief, bool all,
                 std::FILE* out) {
  const std::vector<StatusEntry>& entries = report.entries;
  if (brief) {
    for (const StatusEntry& entry : entries) {
      if (entry.state == EntryState::UNCHANGED && !all) continue;
      std::fprintf(out, "%-9s %s\n", StateName(entry.state), EntryText(entry, true).c_str());
    }
    return;
  }
  std::fprintf(out, "Work area %s\n", root.c_str());
  // Changed entries first, grouped as git and svn group them; then what is not tracked.
  struct Group {
    const char* title;
    EntryState state;
  };
  const Group groups[] = {{"Modified", EntryState::MODIFIED},
                          {"Type changed", EntryState::TYPE_CHANGED},
                          {"Moved", EntryState::MOVED},
                          {"Missing", EntryState::MISSING},
                          {"Cannot be judged", EntryState::UNKNOWN},
                          {"Untracked", EntryState::UNTRACKED},
                          {"Work areas inside", EntryState::NESTED},
                          {"Unchanged", EntryState::UNCHANGED}};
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
      std::fprintf(out, "        %s\n", EntryText(entry, false).c_str());
    }
  }
  if (!anything) std::fputs("\nNothing changed.\n", out);
  if (!all) std::fprintf(out, "\n%zu tracked files unchanged.\n", report.unchanged);
}

namespace {

// The folder view's document of folder, the object dump of every node and record.
void PrintViewDocument(const std::string& folder) {
  Utilities::UniPath path((folder == "/" ? folder : folder + "/").c_str(), false);
  std::unique_ptr<Providers::MetadataFolderProvider> provider(
      Metadata::MetadataFactory::NewMetadataFolderProvider(path));
  std::unique_ptr<Utilities::VmDocumentWrite> document(provider->AsDocument());
  std::string text = document->ToXmlString();
  std::fputs(text.c_str(), stdout);
  if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
}

int RunStatus(int argc, char** argv) {
  Options options(
      argc, argv,
      {{"xml", false, 'x'}, {"short", false, 's'}, {"all", false, 'a'}, {"checksums", false, 'c'}});
  bool xml = false;
  bool brief = false;
  ScanOptions scan;
  scan.rule.useChecksums = Utilities::VmSymbols::UseChecksums();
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
        scan.keepUnchanged = true;
        break;
      case 'c':
        scan.rule.checkAll = true;
        break;
    }
  }
  if (options.Operands().size() > 1) throw UsageError("status takes at most one folder");
  std::string folder = RealPath(options.Operands().empty() ? "." : options.Operands()[0]);
  if (!IsRealFolder(folder)) {
    throw CommandError(CliCodes::NO_SUCH_PATH, "There is no folder \"%1.path.s%\".", folder);
  }
  std::string root = WorkAreaRootOf(folder, false);
  if (xml) {
    PrintViewDocument(folder);
    return 0;
  }
  StatusReport report = ScanStatus(root, folder, scan);
  for (const std::string& error : report.errors) std::fprintf(stderr, "vmeta: %s\n", error.c_str());
  PrintStatus(report, root, brief, scan.keepUnchanged, stdout);
  return report.errors.empty() ? 0 : 1;
}

}  // namespace

const Command kStatusCommand = {
    "status", "show what changed in a work area",
    "usage: vmeta status [PATH] [--short] [--all] [--checksums] [--xml]\n"
    "\n"
    "Shows every entry of the work area below PATH (default: the current folder) with one\n"
    "state: unchanged, modified (its content or its execute bit), missing, moved (with where\n"
    "from), typechange (a file that became a link, or the other way round), untracked, nested\n"
    "(a work area inside this one), or unknown (it cannot be judged, and why). A file is\n"
    "modified when its size differs from the record's; with the same size and time it is\n"
    "unchanged, unless it was written too close to when its facts were taken to tell (then\n"
    "its content decides); with another time its checksum decides (VM_USE_CHECKSUMS=0: the\n"
    "time decides). What a status proves is kept in a stat cache in the work area's metadata\n"
    "folder, so that the next one need not prove it again. Every entry is shown where it is\n"
    "now, with where it was moved from. Paths are relative to the work area's root. The exit\n"
    "status is 1 when a record, a folder or a file cannot be read (each named on standard\n"
    "error), else 0 whatever the states.\n"
    "\n"
    "  -s, --short       one line an entry: STATE PATH (moved: STATE FROM -> PATH)\n"
    "  -a, --all         list the unchanged files too\n"
    "  -c, --checksums   compare the content of every tracked file\n"
    "  -x, --xml         print the folder view's document (XML)\n"
    "  -h, --help        this text\n",
    RunStatus};

}  // namespace Tools
}  // namespace Velmontari
