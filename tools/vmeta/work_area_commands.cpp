// vmeta init, forget and show: the work-area record, deleting records, printing a record.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "command.h"
#include "ignore_rules.h"
#include "move_journal.h"
#include "subcommands.h"
#include "tree_walk.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/entry_facts.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/records/work_area_metadata.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"
#include "work_area_lock.h"

namespace Velmontari {
namespace Tools {

namespace fs = std::filesystem;
using Metadata::DirMetadata;
using Metadata::ItemMetadata;
using Metadata::MetadataFactory;
using Metadata::MetadataOutput;
using Metadata::MetadataRecord;
using Metadata::MetadataUtils;
using Metadata::NoMetadataException;
using Metadata::WorkAreaMetadata;
using Metadata::WorkAreaMetadataWrite;

namespace {

// Gives the record's path from a work area's root, without doubling the slash when the root is
// "/".
std::string WorkAreaRecordPath(const std::string& root) {
  return (root == "/" ? root : root + "/") + WorkAreaMetadata::GetDefaultName();
}

// ---------------------------------------------------------------------------------------------
// init
// ---------------------------------------------------------------------------------------------

int RunInit(int argc, char** argv) {
  // The short names are told apart by case: p is the project, P the part.
  Options options(
      argc, argv,
      {{"project", true, 'p'}, {"part", true, 'P'}, {"issues", true, 'i'}, {"exclude", true, 'x'}});
  std::vector<std::string> excludes;
  const char* project = nullptr;
  const char* part = nullptr;
  const char* issues = nullptr;
  // Options are all read before the disk is touched. A repeated project, part or issues option
  // replaces the earlier value, while each exclude is added to the list.
  for (int id; (id = options.Next()) != -1;) {
    switch (id) {
      case 'h':
        return 0;
      case 'p':
        project = options.Value();
        break;
      case 'P':
        part = options.Value();
        break;
      case 'i':
        issues = options.Value();
        break;
      case 'x':
        // Checked while parsing, so a bad pattern ends the command before a folder is made or a
        // record changed.
        if (!IgnoreRules::IsPattern(options.Value())) throw UsageError(IgnoreRules::kPatternRule);
        excludes.push_back(options.Value());
        break;
    }
  }
  if (options.Operands().size() > 1) throw UsageError("init takes at most one folder");
  std::string dir = AbsolutePath(options.Operands().empty() ? "." : options.Operands()[0]);
  // Tested before create_directories, so a refused path leaves no new folder inside the metadata
  // folder.
  if (MetadataUtils::IsPath(dir.c_str(), false)) {
    throw CommandError(CliCodes::IN_METADATA_FOLDER,
                       "\"%1.path.s%\" lies inside a metadata folder; a work area cannot.", dir);
  }
  std::error_code error;
  fs::create_directories(dir, error);
  // A folder that exists already is no error. The second test is for a path that
  // create_directories accepts but that is not a real folder, such as a link to one; error is
  // clear then and has no reason to give, hence the fixed text.
  if (error || !IsRealFolder(dir)) {
    throw CommandError(CliCodes::FOLDER_FAILED, "Cannot make the folder \"%1.path.s%\": %2.why.s%.",
                       dir, error ? error.message() : "it is not a folder");
  }

  // Taken before the old record is looked for and held until the function returns, so that
  // reading, changing and writing the record all happen under one lock. Being declared before the
  // session, it also outlives it.
  WorkAreaLock lock(dir);
  EnterWorkArea(lock, WorkAreaLock::Mode::EXCLUSIVE);
  std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
  WorkAreaMetadataWrite& record = session->NewWorkAreaMetadataWrite();
  std::string path = WorkAreaRecordPath(dir);
  // Has to be found out before the write below, after which the record exists in either case and
  // the message could not tell the two apart.
  bool existed = IsWorkAreaRoot(dir);
  if (existed) {
    // Reads into the very record that is changed next, so whatever the options leave alone is
    // written back as it was.
    session->GetMetadataInput().Read(path.c_str(), session->GetWorkAreaMetadata(record), false);
  }
  // Null means that the option was not given, so the value read above stays.
  if (project != nullptr) record.SetProject(project);
  if (part != nullptr) record.SetPart(part);
  if (issues != nullptr) record.SetIssues(issues);
  // Without an exclude option the stored list is not touched, not even to be parsed and written
  // again.
  if (!excludes.empty()) {
    const char* list = session->GetWorkAreaMetadata(record).GetLocalExcl();
    std::vector<std::string> patterns = IgnoreRules::Patterns(list != nullptr ? list : "");
    for (const std::string& pattern : excludes) {
      // Looks through the growing list, so repeats on the command line are dropped as well. Stored
      // patterns a, b with -x b -x c -x c become a, b, c, the old ones keeping their places.
      if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) {
        patterns.push_back(pattern);
      }
    }
    record.SetLocalExcl(IgnoreRules::List(patterns).c_str());
  }
  session->Write(record, path.c_str(), false);
  std::printf("%s work area in %s\n", existed ? "Reinitialized" : "Initialized", dir.c_str());
  return 0;
}

// ---------------------------------------------------------------------------------------------
// forget
// ---------------------------------------------------------------------------------------------

// Deletes the records of a folder and of everything below it; the work-area record stays.
void ForgetFolder(MetadataOutput& session, const std::string& folder, const std::string& root) {
  // The list is complete before the first record is deleted, so a folder below that cannot be read
  // throws while every record is still there. Work areas nested below are not in the list and keep
  // their records.
  for (const std::string& below : FoldersBelow(folder)) {
    // Goes by the record files and not by the files they describe, so records of files that are
    // gone are deleted too.
    for (const std::string& record : RecordFilesOf(below)) session.Delete(record.c_str(), true);
  }
  // The folder's own record is kept in its parent's metadata folder, where the loop does not come.
  // The root has no such record in this work area.
  if (folder != root) session.Delete(folder.c_str(), false);
}

// Forgets the file or folder at path, which may be gone: status shows missing entries too.
void Forget(MetadataOutput& session, const std::string& path, const std::string& root,
            bool folderAsked) {
  FileSystem::EntryFacts facts;
  FileSystem::LookAt(path.c_str(), facts);
  // Judged by what is on disk now, so a folder takes this way with or without a slash after its
  // name.
  if (facts.kind == FileSystem::EntryKind::FOLDER) {
    ForgetFolder(session, path, root);
    return;
  }
  if (facts.kind == FileSystem::EntryKind::NONE) {
    // A deleted folder took the records of what it held with it; its own record is left.
    bool forgotten = false;
    // A path that is gone no longer shows what it was, so both kinds of record are tried, and both
    // go when both exist.
    if (HasRecord(path, false)) {
      session.Delete(path.c_str(), false);
      forgotten = true;
    }
    // DIR/ asks for the folder only; a file's record of the same name is then kept.
    if (!folderAsked && HasRecord(path, true)) {
      session.Delete(path.c_str(), true);
      forgotten = true;
    }
    if (forgotten) return;
    // A missing path named without a slash goes on to the read below, which reports that there is
    // no record.
    if (folderAsked) {
      throw CommandError(CliCodes::NOT_TRACKED, "\"%1.path.s%\" is not a tracked folder.", path);
    }
  }
  // Reading first makes a path without a record an error instead of nothing.
  ItemMetadata& record = session.GetItemMetadata(session.NewItemMetadataWrite());
  session.GetMetadataInput().Read(path.c_str(), record, false);
  session.Delete(path.c_str(), true);
}

int RunForget(int argc, char** argv) {
  Options options(argc, argv, {});
  for (int id; (id = options.Next()) != -1;) {
    if (id == 'h') return 0;
  }
  if (options.Operands().empty()) throw UsageError("name at least one path");
  // One session serves all the operands, which are handled in turn. An operand that throws ends
  // the command: in "forget a b/ c" with b/ untracked, the record of a is already deleted and c is
  // not reached.
  std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
  // One lock for each work area named, kept until the command ends. Operands may lie in different
  // work areas.
  std::map<std::string, std::unique_ptr<WorkAreaLock>> locks;
  for (const std::string& operand : options.Operands()) {
    std::string path = RealPath(operand);
    // Read from the operand as typed, since the slash is the only sign that a path which is gone
    // was meant as a folder.
    const bool folderAsked = !operand.empty() && operand.back() == '/';
    // Anything that is not a real folder counts as a file here, a missing path included.
    std::string root = WorkAreaRootOf(path, !IsRealFolder(path));
    // The first operand of a work area creates an empty entry, which is filled below; later ones
    // find the lock there and do not enter the work area again.
    std::unique_ptr<WorkAreaLock>& lock = locks[root];
    if (!lock) {
      lock.reset(new WorkAreaLock(root));
      EnterWorkArea(*lock, WorkAreaLock::Mode::EXCLUSIVE);
    }
    Forget(*session, path, root, folderAsked);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// show
// ---------------------------------------------------------------------------------------------

// Prints the record of one path; returns 1 when an interrupted move stays, else 0.
int ShowOne(const std::string& operand, bool xml) {
  std::string path = RealPath(operand);
  bool isFolder = IsRealFolder(path);
  std::string root = WorkAreaRootOf(path, !isFolder);
  WorkAreaLock lock(root);
  // An interrupted move that cannot be ended is reported; the record is shown as it is.
  const int status = EnterWorkArea(lock, WorkAreaLock::Mode::SHARED) ? 0 : 1;

  std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
  MetadataRecord* record = nullptr;
  std::string readFrom = path;
  // Comes before the plain folder case, because the root is a folder too and would otherwise be
  // shown by a directory record.
  if (isFolder && path == root) {
    record = &session->GetWorkAreaMetadata(session->NewWorkAreaMetadataWrite());
    // The one case in which the record file is named itself; the other two are read by the path of
    // the entry they describe.
    readFrom = WorkAreaRecordPath(root);
  } else if (isFolder) {
    record = &session->GetDirMetadata(session->NewDirMetadataWrite());
  } else {
    record = &session->GetItemMetadata(session->NewItemMetadataWrite());
  }
  session->GetMetadataInput().Read(readFrom.c_str(), *record, false);
  if (xml) {
    std::unique_ptr<Utilities::VmDocumentWrite> document(record->AsDocument());
    std::string text = document->ToXmlString();
    std::fputs(text.c_str(), stdout);
    // Ends the output with a newline if the document has none, so that what follows starts on a
    // line of its own.
    if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
  } else {
    Metadata::ScopedText text(record->AsString());
    // fputs must not be given a null pointer, so a record without text prints nothing.
    std::fputs(text.HasValue() ? text.Get() : "", stdout);
  }
  return status;
}

int RunShow(int argc, char** argv) {
  Options options(argc, argv, {{"xml", false, 'x'}});
  bool xml = false;
  for (int id; (id = options.Next()) != -1;) {
    if (id == 'h') return 0;
    if (id == 'x') xml = true;
  }
  const std::vector<std::string>& operands = options.Operands();
  if (operands.empty()) throw UsageError("name at least one path");
  int status = 0;
  for (const std::string& operand : operands) {
    // Several records are told apart as head and tail tell files apart.
    if (operands.size() > 1) {
      // Compares addresses and not text, so in "show a a" only the first heading goes without the
      // blank line before it.
      std::printf("%s==> %s <==\n", &operand == &operands.front() ? "" : "\n", operand.c_str());
    }
    // The largest status wins: one interrupted move makes the result 1, whatever the later
    // operands return. A record that cannot be read throws instead, and the operands after it are
    // not shown.
    status = std::max(status, ShowOne(operand, xml));
  }
  return status;
}

}  // namespace

// The usage text is written by hand beside the option table in RunInit, so a new option has to be
// added in both. It is printed after a UsageError and by "vmeta help init".
const Command kInitCommand = {
    "init", "make a folder a work area",
    "usage: vmeta init [DIR] [--project P] [--part P] [--issues I] [--exclude PATTERN]...\n"
    "\n"
    "Makes DIR (default: the current folder) a work area by writing its work-area record;\n"
    "the folder is made when it does not exist. Run again, it keeps the record and changes\n"
    "only what the options give.\n"
    "\n"
    "  -p, --project P   the repository project the work area mirrors\n"
    "  -P, --part P      the part of that project\n"
    "  -i, --issues I    the issues the work area is for\n"
    "  -x, --exclude PATTERN  keep untracked files that PATTERN matches out of status and\n"
    "                    track (see vmeta exclude); may be given several times\n"
    "  -h, --help        this text\n",
    RunInit};

// The promises made here are kept in Forget: the slash of DIR/ arrives as folderAsked, and a file
// without a record fails at the read before the delete.
const Command kForgetCommand = {
    "forget", "delete records; the files stay",
    "usage: vmeta forget PATH...\n"
    "\n"
    "Deletes the record of each file, or, for a folder, the records of the folder and of\n"
    "everything below it. The files and folders themselves stay; the work-area record stays.\n"
    "A file or folder that is gone may be named too (a folder also as DIR/). A file without a\n"
    "record is an error.\n"
    "\n"
    "  -h, --help   this text\n",
    RunForget};

// The three kinds of record named here match the three branches of ShowOne, in which the root is
// tested first.
const Command kShowCommand = {
    "show", "print a record",
    "usage: vmeta show PATH... [--xml]\n"
    "\n"
    "Prints the record of each PATH as its property text (key=value lines): the item record of\n"
    "a file, the directory record of a folder, the work-area record of a work area's root.\n"
    "Several records are each headed by \"==> PATH <==\". The folder view's document of a\n"
    "folder (every node and record below it) is vmeta status --view-xml.\n"
    "\n"
    "  -x, --xml    print the record's document form (XML) instead\n"
    "  -h, --help   this text\n",
    RunShow};

}  // namespace Tools
}  // namespace Velmontari
