// vmeta status: every entry of a work area below the paths it is given, each with one state as
// the status scan judges it (status_scan.h, status_rule.h), printed in the form asked for
// (status_output.h).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "command.h"
#include "move_journal.h"
#include "status_output.h"
#include "status_scan.h"
#include "subcommands.h"
#include "tree_walk.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/utilities/option_parser.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/session/metadata_factory.h"
#include "work_area_lock.h"

namespace Velmontari {
namespace Tools {

namespace {

// One path to report on: a folder (everything below it) or one entry of its folder.
struct Limit {
  std::string folder;  // absolute, a folder on disk
  // Goes to the scan as its onlyName. The entry need not exist, so a deleted tracked file can
  // still be asked about.
  std::string name;    // the entry in it, or empty for the whole folder
};

// What status exits with under --exit-code, as git's diff does: an error is 128.
constexpr int kChanged = 1;
// Under --exit-code the value 1 says that entries changed, so an error needs a number of its own;
// without the option 1 says that something could not be read.
constexpr int kErrorForExitCode = 128;

// Strictly below: a folder is not below itself. The byte after the prefix has to be a slash, so
// "/w/ab" is not below "/w/a"; the folder "/" already ends in one, so there the prefix alone
// decides. The size is compared first, which keeps path[folder.size()] in range.
bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (folder == "/" || path[folder.size()] == '/');
}

// An explicit always or never is answered before NO_COLOR is looked at, so --color=always colours
// even with NO_COLOR set. A NO_COLOR that is set but empty does not count; then it depends on
// whether descriptor 1, standard output, is a terminal.
bool ColourWanted(const std::string& setting) {
  if (setting == "always") return true;
  if (setting == "never") return false;
  Metadata::ScopedText off(OsGetSymbol("NO_COLOR"));
  if (off.HasValue() && *off != '\0') return false;
  return Utilities::OsIsTerminal(1);
}

// The limits the operands name, all in one work area, whose root comes back in root. A folder
// on disk is walked whole; anything else (a file, a link, or a path that is gone) is looked
// for in its folder. Limits inside another limit are dropped.
std::vector<Limit> LimitsOf(const std::vector<std::string>& operands, std::string& root) {
  std::vector<Limit> limits;
  for (const std::string& operand : operands) {
    const std::string path = RealPath(operand);
    Limit limit;
    if (IsRealFolder(path)) {
      limit.folder = path;
    } else {
      limit.folder = ParentOf(path);
      limit.name = BaseName(path);
      if (!IsRealFolder(limit.folder)) {
        throw CommandError(CliCodes::NO_SUCH_PATH, "There is no folder \"%1.path.s%\".",
                           limit.folder);
      }
    }
    // root must come in empty: the first operand fixes the work area and each later one is held
    // against it. The caller takes one lock and prints paths from one root.
    const std::string itsRoot = WorkAreaRootOf(limit.folder, false);
    if (root.empty()) {
      root = itsRoot;
    } else if (itsRoot != root) {
      throw CommandError(CliCodes::OTHER_WORK_AREA,
                         "\"%1.path.s%\" is in another work area than \"%2.path.s%\"; a status "
                         "is of one work area.",
                         path, root);
    }
    if (limit.name == GetMetadataDirNameSymbol()) {
      throw CommandError(CliCodes::IN_METADATA_FOLDER,
                         "\"%1.path.s%\" is a metadata folder; name the files it describes.", path);
    }
    limits.push_back(limit);
  }
  // A limit inside another one adds nothing.
  std::vector<Limit> kept;
  for (const Limit& limit : limits) {
    const std::string path = limit.name.empty()
                                 ? limit.folder
                                 : (limit.folder == "/" ? "/" : limit.folder + "/") + limit.name;
    bool inside = false;
    for (const Limit& other : limits) {
      if (&other == &limit || !other.name.empty()) continue;
      // Of operands that name the same folder the first wins: limits does not change during the
      // loop, so the addresses of its elements follow the operand order. For "src src/a.c src" the
      // first src stays, a.c is dropped as below it, and the second src is dropped because an
      // equal folder has the lower address.
      if (Below(path, other.folder) || (path == other.folder && &other < &limit)) inside = true;
    }
    // An entry named twice gets past the loop above, which compares only with whole folders; it is
    // caught here by its folder and name.
    for (const Limit& other : kept) {
      if (other.folder == limit.folder && other.name == limit.name) inside = true;
    }
    if (!inside) kept.push_back(limit);
  }
  return kept;
}

// The folder view's document of each folder: the object dump of every node and record.
int PrintViewDocument(const std::vector<std::string>& operands) {
  // Operands may lie in different work areas here, as LimitsOf is not used. The documents follow
  // one another on standard output, each ending in a line feed; text.empty() is asked first
  // because back() on an empty string is undefined.
  for (const std::string& operand : operands) {
    const std::string folder = RealPath(operand);
    if (!IsRealFolder(folder)) {
      throw CommandError(CliCodes::NO_SUCH_PATH, "There is no folder \"%1.path.s%\".", folder);
    }
    WorkAreaRootOf(folder, false);
    Utilities::UniPath path((folder == "/" ? folder : folder + "/").c_str(), false);
    std::unique_ptr<Providers::MetadataFolderProvider> provider(
        Metadata::MetadataFactory::NewMetadataFolderProvider(path));
    std::unique_ptr<Utilities::VmDocumentWrite> document(provider->AsDocument());
    std::string text = document->ToXmlString();
    std::fputs(text.c_str(), stdout);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
  }
  return 0;
}

// exitCode is a reference so that RunStatus still knows, after an exception, whether --exit-code
// had been read.
int Status(int argc, char** argv, bool& exitCode);

// Under --exit-code an error is 128, as git's; a usage error stays 2.
int RunStatus(int argc, char** argv) {
  bool exitCode = false;
  try {
    return Status(argc, argv, exitCode);
  } catch (const UsageError&) {
    // Handlers are tried in the order they stand, so a usage error is passed on before a wider
    // handler below could turn it into 128.
    throw;
  } catch (const CommandError& e) {
    // Without --exit-code the error goes on to the caller; with it the exception ends here, so its
    // message is printed here and control falls through to 128.
    if (!exitCode) throw;
    std::fprintf(stderr, "vmeta: %s\n", e.what());
  } catch (const Utilities::VmException& e) {
    if (!exitCode) throw;
    std::fprintf(stderr, "vmeta: %s\n", e.what());
  } catch (const std::exception& e) {
    if (!exitCode) throw;
    std::fprintf(stderr, "vmeta: %s %s\n", CliCodes::FAILED, e.what());
  }
  return kErrorForExitCode;
}

int Status(int argc, char** argv, bool& exitCode) {
  Options options(argc, argv,
                  {{"xml", false, 'x'},
                   {"short", false, 's'},
                   {"porcelain", false, 'p'},
                   {"z", false, 'z'},
                   {"all", false, 'a'},
                   {"checksums", false, 'c'},
                   {"untracked", true, 'u'},
                   {"exit-code", false, 'e'},
                   {"color", true, 'C'},
                   {"no-color", false, 'N'},
                   {"view-xml", false, 'V'}});
  OutputOptions output;
  ScanOptions scan;
  scan.rule.useChecksums = Utilities::VmSymbols::UseChecksums();
  bool viewXml = false;
  bool porcelain = false;
  bool nul = false;
  std::string colour = "auto";
  // The last of --xml and --short wins, as does the last of --color and --no-color, while
  // porcelain and nul are only noted and settled after the loop.
  for (int id; (id = options.Next()) != -1;) {
    switch (id) {
      case 'h':
        return 0;
      case 'x':
        output.form = StatusForm::XML;
        break;
      case 's':
        output.form = StatusForm::SHORT;
        break;
      case 'p':
        porcelain = true;
        break;
      case 'z':
        nul = true;
        break;
      case 'a':
        output.all = true;
        break;
      case 'c':
        scan.rule.checkAll = true;
        break;
      case 'u': {
        const std::string value = options.Value();
        if (value == "normal") {
          output.untracked = UntrackedShown::FOLDERS;
        } else if (value == "all") {
          output.untracked = UntrackedShown::ALL;
        } else if (value == "no") {
          output.untracked = UntrackedShown::NONE;
        } else {
          throw UsageError("--untracked takes normal, all or no");
        }
        break;
      }
      case 'e':
        exitCode = true;
        break;
      case 'C':
        colour = options.Value();
        if (colour != "auto" && colour != "always" && colour != "never") {
          throw UsageError("--color takes auto, always or never");
        }
        break;
      case 'N':
        colour = "never";
        break;
      case 'V':
        viewXml = true;
        break;
    }
  }
  // The script forms beat --xml and --short in whatever order they were given, and -z selects the
  // NUL form with or without --porcelain.
  if (nul) {
    output.form = StatusForm::NUL;
  } else if (porcelain) {
    output.form = StatusForm::PORCELAIN;
  }
  scan.keepUnchanged = output.all;
  std::vector<std::string> operands = options.Operands();
  if (operands.empty()) operands.push_back(".");
  if (viewXml) return PrintViewDocument(operands);
  std::string root;
  const std::vector<Limit> limits = LimitsOf(operands, root);
  output.root = root;
  std::error_code error;
  output.here = std::filesystem::current_path(error).string();
  // The overload with an error code does not throw when the current folder cannot be told; the
  // human forms then print paths from the root.
  if (error) output.here = root;
  output.colour = ColourWanted(colour);

  // Shared with other readers; a move a killed command left half done ends first.
  WorkAreaLock lock(root);
  // A false result does not stop the command: the scan still runs and its report is printed, but
  // the exit status is then that of an error.
  const bool entered = EnterWorkArea(lock, WorkAreaLock::Mode::SHARED);
  StatusReport report;
  for (const Limit& limit : limits) {
    // scan is shared by all rounds, so onlyName is set each time, also to empty; else a folder
    // would be scanned with the name of the limit before it.
    scan.onlyName = limit.name;
    StatusReport part = ScanStatus(root, limit.folder, scan, &lock);
    report.unchanged += part.unchanged;
    for (StatusEntry& entry : part.entries) report.entries.push_back(std::move(entry));
    for (std::string& text : part.errors) report.errors.push_back(std::move(text));
  }
  // Each scan's entries were appended after those of the one before. SelectEntries needs an
  // untracked folder ahead of what lies below it, so the joined list is sorted before the
  // selection.
  if (limits.size() > 1) SortEntries(report);
  // The selection also decides what --exit-code sees: AnythingChanged looks at the entries that
  // are left, so with --untracked=no a work area whose only news is an untracked file exits 0.
  SelectEntries(report, output);
  for (const std::string& text : report.errors) std::fprintf(stderr, "vmeta: %s\n", text.c_str());
  PrintStatus(report, output, stdout);
  // Errors come before changes: an incomplete scan gives 128 under --exit-code even when changes
  // were found.
  if (!report.errors.empty() || !entered) return exitCode ? kErrorForExitCode : 1;
  return exitCode && AnythingChanged(report) ? kChanged : 0;
}

}  // namespace

// In the -z entry the backslash is doubled so that the help shows a backslash and a zero; a real
// NUL would end the C string there.
const Command kStatusCommand = {
    "status", "show what changed in a work area",
    "usage: vmeta status [PATH...] [-s | --porcelain [-z] | --xml] [--all] [--checksums]\n"
    "                    [--untracked=normal|all|no] [--exit-code] [--color=WHEN | --no-color]\n"
    "\n"
    "Shows every entry of the work area below each PATH (a folder, or a file, a link or a path\n"
    "that is gone; default: the current folder) with one state: unchanged, modified (its\n"
    "content or its execute bit), missing, moved (with where from), typechange (a file that\n"
    "became a link, or the other way round), untracked, nested (a work area inside this one),\n"
    "or unknown (it cannot be judged, and why). A file is modified when its size differs from\n"
    "the record's; with the same size and time it is unchanged, unless it was written too\n"
    "close to when its facts were taken to tell (then its content decides); with another time\n"
    "its checksum decides (VM_USE_CHECKSUMS=0: the time decides). What a status proves is kept\n"
    "in a stat cache in the work area's metadata folder, so that the next one need not prove it\n"
    "again. Every entry is shown where it is now, with where it was moved from. Paths are\n"
    "relative to the current folder; an untracked folder is one entry, DIR/. Names that could\n"
    "be misread are quoted C-style. Untracked entries the work area's exclude list hides (see\n"
    "vmeta exclude) are not shown. The exit status is 1 when a record, a folder or a file\n"
    "cannot be read (each named on standard error), else 0 whatever the states.\n"
    "\n"
    "  -s, --short          one line an entry: STATE PATH (moved: STATE FROM -> PATH)\n"
    "  -p, --porcelain      the stable form for scripts, git's codes, paths from the root:\n"
    "                       \" M\" modified, \" D\" missing, \" T\" type changed, \"R \" moved,\n"
    "                       \"RM\" moved and modified, \"RD\" moved and missing, \"??\" "
    "untracked,\n"
    "                       \"!!\" cannot be judged\n"
    "  -z, --z              with --porcelain: entries ended by NUL, names unquoted, a move as\n"
    "                       \"XY TO\\0FROM\\0\"\n"
    "  -x, --xml            a status document\n"
    "      --view-xml       the folder view's own document of each folder (every node and record)\n"
    "  -a, --all            list the unchanged files too\n"
    "  -c, --checksums      compare the content of every tracked file\n"
    "  -u, --untracked=MODE normal: untracked folders as DIR/; all: every untracked file; no:\n"
    "                       none\n"
    "  -e, --exit-code      exit 1 when anything changed, and 128 on an error\n"
    "      --color=WHEN     auto (on a terminal, unless NO_COLOR is set), always or never\n"
    "      --no-color       the same as --color=never\n"
    "  -h, --help           this text\n",
    RunStatus};

}  // namespace Tools
}  // namespace Velmontari
