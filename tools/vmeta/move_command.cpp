// vmeta mv: moves a file or folder on disk and its record with it. The steps, in order:
//   1. every check that can be made beforehand (source tracked, target free and in the same
//      work area, no record left at the target, not a folder into itself);
//   2. the record is moved by the session (written at its new place, then deleted at the old
//      one), the original kept in memory;
//   3. the file or folder is renamed, never replacing anything.
// A failure in step 2 or 3 puts the record back as it was (from the copy in memory, exactly)
// and removes what was written at the target, so that nothing is lost or left half moved.
// The records of what lies inside a folder live inside it and move with it.
//
// With --after the move was made on disk already (by hand): only step 2 is done. The answers,
// each refusal with its code, nothing changed:
//
//   FROM on disk   TO on disk      record of FROM           record at TO   answer
//   something      any             any                      any            SOURCE_EXISTS
//   nothing        nothing         any                      any            NO_SUCH_PATH
//   nothing        file or link    item record              none           moved
//   nothing        folder          directory record         none           moved
//   nothing        file or link    directory record only    none           KIND_DIFFERS
//   nothing        folder          item record only         none           KIND_DIFFERS
//   nothing        any             none                     none           NOT_TRACKED
//   nothing        any             of TO's kind             of TO's kind   TARGET_TRACKED
//
// A folder renamed by hand took the records of what it holds with it; only its own record, in
// its parent's metadata folder, is left to move.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "command.h"
#include "move_journal.h"
#include "stat_cache.h"
#include "subcommands.h"
#include "tree_walk.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/entry_facts.h"
#include "velmontari/platform/filesystem/local_file.h"
#include "velmontari/platform/filesystem/local_os.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"
#include "work_area_lock.h"

namespace Velmontari {
namespace Tools {

namespace fs = std::filesystem;
using Metadata::MetadataFactory;
using Metadata::MetadataOutput;
using Metadata::MetadataRecord;
using Metadata::MetadataUtils;
using Metadata::MetadataWrite;
using Metadata::NoMetadataException;

namespace {

// The key of a record's moved-from place, as the records keep it.
constexpr char kMovedFromKey[] = "moved-from";

// A new record of the kind a file or folder has, seen from both sides.
struct Record {
  MetadataWrite* write;
  MetadataRecord* read;
};

Record NewRecord(MetadataOutput& session, bool isFile) {
  if (isFile) {
    Metadata::ItemMetadataWrite& write = session.NewItemMetadataWrite();
    return {&write, &session.GetItemMetadata(write)};
  }
  Metadata::DirMetadataWrite& write = session.NewDirMetadataWrite();
  return {&write, &session.GetDirMetadata(write)};
}

std::string MetadataFolderBeside(const std::string& path) {
  return ParentOf(path) + "/" + GetMetadataDirNameSymbol();
}

// Puts the source's record back and takes away what the move wrote at the target. Returns an
// empty text, or what could not be undone.
std::string PutBack(MetadataOutput& session, const MetadataWrite& original, const std::string& from,
                    const std::string& to, bool isFile, bool targetFolderExisted) {
  std::string failure;
  try {
    if (!HasRecord(from, isFile)) session.Write(original, from.c_str(), false);
  } catch (const std::exception& e) {
    failure = std::string("the record of \"") + from + "\" could not be written back: " + e.what();
    return failure;  // the target's record is then the only one: keep it
  }
  try {
    if (HasRecord(to, isFile)) session.Delete(to.c_str(), isFile);
  } catch (const std::exception& e) {
    failure = std::string("a copy of the record stays at \"") + to + "\": " + e.what();
  }
  if (!targetFolderExisted) {
    std::error_code ignored;
    fs::remove(MetadataFolderBeside(to), ignored);  // only when empty
  }
  return failure;
}

// Gives the folders between the moved entry and the root the records they lack, as track does,
// so that a status knows the folder the entry landed in as one of the work area's own.
// Where the entry at path first stood, below root: the moved-from place of its own record, or
// of the nearest folder above it that has one, with the rest of the path below it; its own
// path when nothing above it moved. (The session's Move knows only the entry's own record.)
std::string OriginOf(MetadataOutput& session, const std::string& path, const std::string& root,
                     bool isFile) {
  for (std::string at = path; at != root && at.size() > root.size(); at = ParentOf(at)) {
    Record record = NewRecord(session, isFile && at == path);
    try {
      session.GetMetadataInput().Read(at.c_str(), *record.read, false);
    } catch (const NoMetadataException&) {
      continue;
    }
    const char* movedFrom = record.read->GetCustomValue(kMovedFromKey);
    if (movedFrom == nullptr || *movedFrom == '\0') continue;
    std::string origin = movedFrom;
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin + path.substr(at.size());
  }
  return RelativeTo(path, root);
}

// Refuses a target inside a folder that a status takes for untracked but that holds records (a
// folder renamed by hand): the move would link it, and its stale records with it.
void CheckLinkedFolders(const std::string& root, const std::string& to) {
  for (const std::string& folder : UntrackedFoldersDownTo(root, ParentOf(to))) {
    if (RecordFilesOf(folder).empty()) continue;
    throw CommandError(CliCodes::UNLINKED_FOLDER,
                       "\"%1.path.s%\" holds records but is not linked here (a folder renamed "
                       "by hand?); record where it came from with vmeta mv --after first.",
                       folder);
  }
}

// Takes what the stat cache knew of the entry along to its new place.
void MoveInCache(WorkAreaLock& lock, const std::string& root, const std::string& from,
                 const std::string& to, bool isFile) {
  Metadata::ScopedText recordPath(MetadataUtils::ToPath(to.c_str(), !isFile));
  FileSystem::EntryFacts record;
  if (FileSystem::LookAt(recordPath.Get(), record) != 0) return;
  StatCache::Move(lock, RelativeTo(from, root), RelativeTo(to, root), isFile, Stamp::Of(record));
}

void LinkFolders(MetadataOutput& session, const std::string& to, const std::string& relative,
                 bool isFile, const std::string& origin) {
  try {
    Record moved = NewRecord(session, isFile);
    session.GetMetadataInput().Read(to.c_str(), *moved.read, false);
    // The record remembers where the entry first stood, also when a folder above it moved
    // first; moved back there, it forgets.
    if (origin == relative) {
      moved.write->RemoveCustom(kMovedFromKey);
    } else {
      moved.write->SetCustomValue(kMovedFromKey, (isFile ? origin : origin + "/").c_str());
    }
    session.Write(*moved.write, to.c_str(), relative.c_str(), false);
  } catch (const std::exception& e) {
    // The move itself is done; only the folders' own records are missing.
    std::fprintf(stderr, "vmeta: %s\n", e.what());
  }
}

void CheckOneWorkArea(const std::string& from, const std::string& fromRoot, const std::string& to,
                      const std::string& toRoot) {
  if (toRoot != fromRoot) {
    throw CommandError(CliCodes::OTHER_WORK_AREA,
                       "\"%1.path.s%\" is in another work area than \"%2.path.s%\"; records move "
                       "only within one work area.",
                       to, from);
  }
}

// The journal stays when the undo failed, so that the next command tries again.
[[noreturn]] void Fail(const std::string& root, const std::string& from, const std::string& why,
                       const std::string& undoFailure) {
  if (undoFailure.empty()) {
    MoveJournal::Remove(root);
    throw CommandError(CliCodes::MOVE_FAILED,
                       "Cannot move \"%1.path.s%\": %2.why.s%; nothing was moved.", from, why);
  }
  throw CommandError(CliCodes::UNDO_FAILED, "Cannot move \"%1.path.s%\": %2.why.s%.", from,
                     why + "; and " + undoFailure);
}

// Writes the journal of the move before its first change.
void WriteJournal(const std::string& root, const std::string& from, const std::string& to,
                  bool isFile, const MetadataRecord& original) {
  try {
    MoveJournal::Of(RelativeTo(from, root), RelativeTo(to, root), isFile, original).Write(root);
  } catch (const std::exception& e) {
    throw CommandError(CliCodes::MOVE_FAILED,
                       "Cannot move \"%1.path.s%\": its journal cannot be written: %2.why.s%; "
                       "nothing was moved.",
                       from, e.what());
  }
}

// Records the move of from to to that was made on disk already.
int RecordMoveAfter(WorkAreaLock& lock, const std::string& root, const std::string& from,
                    const std::string& to) {
  if (EntryExists(from)) {
    throw CommandError(CliCodes::SOURCE_EXISTS,
                       "\"%1.path.s%\" is still there; --after records a move already made.", from);
  }
  if (!EntryExists(to)) {
    throw CommandError(CliCodes::NO_SUCH_PATH, "There is no file or folder \"%1.path.s%\".", to);
  }
  bool isFile = !IsRealFolder(to);
  std::string fromRoot = WorkAreaRootOf(from, isFile);
  std::string toRoot = WorkAreaRootOf(to, isFile);
  CheckOneWorkArea(from, fromRoot, to, toRoot);
  if (!HasRecord(from, isFile)) {
    if (HasRecord(from, !isFile)) {
      throw CommandError(CliCodes::KIND_DIFFERS,
                         isFile ? "\"%1.path.s%\" was tracked as a folder, and \"%2.path.s%\" "
                                  "is not one."
                                : "\"%1.path.s%\" was tracked as a file, and \"%2.path.s%\" is "
                                  "a folder.",
                         from, to);
    }
    throw CommandError(CliCodes::NOT_TRACKED, "\"%1.path.s%\" is not tracked.", from);
  }
  if (HasRecord(to, isFile)) {
    throw CommandError(CliCodes::TARGET_TRACKED, "\"%1.path.s%\" has a record already.", to);
  }
  CheckLinkedFolders(root, to);
  std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
  Record original = NewRecord(*session, isFile);
  session->GetMetadataInput().Read(from.c_str(), *original.read, false);
  const std::string origin = OriginOf(*session, from, root, isFile);
  WriteJournal(root, from, to, isFile, *original.read);
  // The session's Move puts the record back itself when it fails.
  session->Move(from.c_str(), to.c_str(), isFile);
  LinkFolders(*session, to, RelativeTo(to, toRoot), isFile, origin);
  MoveInCache(lock, root, from, to, isFile);
  MoveJournal::Remove(root);
  return 0;
}

int RunMove(int argc, char** argv) {
  Options options(argc, argv, {{"after", false, 'a'}});
  bool after = false;
  for (int id; (id = options.Next()) != -1;) {
    if (id == 'h') return 0;
    if (id == 'a') after = true;
  }
  if (options.Operands().size() != 2) throw UsageError("name a source and a target");
  std::string from = RealPath(options.Operands()[0]);
  std::string root = WorkAreaRootOf(from, !IsRealFolder(from));
  // Every check is made again once the lock is held: another command may have moved things.
  WorkAreaLock lock(root);
  EnterWorkArea(lock, WorkAreaLock::Mode::EXCLUSIVE);
  if (after) return RecordMoveAfter(lock, root, from, RealPath(options.Operands()[1]));

  if (!EntryExists(from)) {
    throw CommandError(CliCodes::NO_SUCH_PATH, "There is no file or folder \"%1.path.s%\".", from);
  }
  bool isFile = !IsRealFolder(from);
  std::string fromRoot = WorkAreaRootOf(from, isFile);
  if (!isFile && from == fromRoot) {
    throw CommandError(CliCodes::WORK_AREA_ROOT, "\"%1.path.s%\" is the root of a work area.",
                       from);
  }
  CheckOneWorkArea(root, root, from, fromRoot);
  std::string to = RealPath(options.Operands()[1]);
  if (IsRealFolder(to)) to = (to == "/" ? to : to + "/") + BaseName(from);
  if (!IsRealFolder(ParentOf(to))) {
    throw CommandError(CliCodes::NO_SUCH_PATH, "There is no folder \"%1.path.s%\".", ParentOf(to));
  }
  if (EntryExists(to)) {
    throw CommandError(CliCodes::TARGET_EXISTS, "\"%1.path.s%\" exists already.", to);
  }
  std::string toRoot = WorkAreaRootOf(to, isFile);
  CheckOneWorkArea(from, fromRoot, to, toRoot);
  if (!isFile && to.compare(0, from.size() + 1, from + "/") == 0) {
    throw CommandError(CliCodes::MOVE_INTO_ITSELF,
                       "Cannot move the folder \"%1.path.s%\" into "
                       "itself.",
                       from);
  }
  if (HasRecord(to, isFile)) {
    throw CommandError(CliCodes::TARGET_TRACKED,
                       "\"%1.path.s%\" still has a record (of a file that is gone); forget it "
                       "first.",
                       to);
  }
  CheckLinkedFolders(root, to);

  std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
  Record original = NewRecord(*session, isFile);
  try {
    session->GetMetadataInput().Read(from.c_str(), *original.read, false);
  } catch (const NoMetadataException&) {
    throw CommandError(CliCodes::NOT_TRACKED, "\"%1.path.s%\" is not tracked.", from);
  }
  bool targetFolderExisted = IsRealFolder(MetadataFolderBeside(to));
  const std::string origin = OriginOf(*session, from, root, isFile);
  WriteJournal(root, from, to, isFile, *original.read);

  try {
    session->Move(from.c_str(), to.c_str(), isFile);
  } catch (const std::exception& e) {
    std::string undo = PutBack(*session, *original.write, from, to, isFile, targetFolderExisted);
    Fail(root, from, e.what(), undo);
  }
  int error = FileSystem::LocalFile::Rename(from.c_str(), to.c_str());
  if (error != 0) {
    std::string undo = PutBack(*session, *original.write, from, to, isFile, targetFolderExisted);
    Fail(root, from, std::string("renaming it to \"") + to + "\" failed: " + std::strerror(error),
         undo);
  }
  LinkFolders(*session, to, RelativeTo(to, toRoot), isFile, origin);
  MoveInCache(lock, root, from, to, isFile);
  MoveJournal::Remove(root);
  return 0;
}

}  // namespace

const Command kMoveCommand = {
    "mv", "move a file or folder and its record",
    "usage: vmeta mv [--after] FROM TO\n"
    "\n"
    "Moves the file or folder FROM to TO (into TO when TO is a folder) and its record with\n"
    "it; the record remembers where it first stood. Both must lie in the same work area, and\n"
    "nothing may be at TO. When any step fails, the file and its record stay where they were.\n"
    "\n"
    "  -a, --after  the move was made already (FROM is gone, TO is where it went): only the\n"
    "               record moves, and nothing on disk is renamed\n"
    "  -h, --help   this text\n",
    RunMove};

}  // namespace Tools
}  // namespace Velmontari
