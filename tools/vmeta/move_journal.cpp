/*
 * Records a move of a file or folder before it starts, and later uses that record to finish or
 * undo a move that was cut short. Of gathers both places and the old record's keys, Write stores
 * them as a property bag in the root's metadata folder, and Remove deletes that file.
 * EnterWorkArea takes the lock and looks for the journal. When one is there, FinishInterruptedMove
 * reads it back through FromBag, checks its paths and lets EndMove bring entry and record
 * together. The journal goes only after EndMove has returned, so an ending that is itself cut
 * short can be run again.
 */
#include "move_journal.h"

#include <cstdio>
#include <memory>
#include <string>

#include "command.h"
#include "tree_walk.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/entry_facts.h"
#include "velmontari/platform/filesystem/local_file.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/metadata_record.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Tools {

using FileSystem::EntryKind;
using FileSystem::PropertiesSession;
using FileSystem::PropertyBag;

namespace {

constexpr char kJournalName[] = "move-journal";
constexpr char kFrom[] = "from";
constexpr char kTo[] = "to";
constexpr char kKind[] = "kind";
constexpr char kRecordPrefix[] = "record.";

// A root of "/" already ends in the separator, so "a" becomes "/a" there and "/w/a" below "/w".
std::string Below(const std::string& root, const std::string& relative) {
  return (root == "/" ? root : root + "/") + relative;
}

std::string JournalPath(const std::string& root) {
  return Below(root, std::string(GetMetadataDirNameSymbol()) + "/" + kJournalName);
}

// Whatever is not a folder counts as a file here. A place with no entry matches neither kind.
bool EntryOfKindAt(const std::string& path, bool isFile) {
  FileSystem::EntryFacts facts;
  FileSystem::LookAt(path.c_str(), facts);
  if (facts.kind == EntryKind::NONE) return false;
  return isFile ? facts.kind != EntryKind::FOLDER : facts.kind == EntryKind::FOLDER;
}

// Whether a journal's place is a path below the root made of plain names: a journal that
// names anything else (an absolute path, "..", a metadata folder) ends no move, so that no
// journal reaches out of its work area.
bool PlainRelative(const std::string& path) {
  // FromBag turns a missing "from" or "to" into an empty string, so an incomplete journal is
  // refused here too.
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string name = path.substr(start, slash == std::string::npos ? slash : slash - start);
    // An empty name comes from a doubled or a trailing slash: in "a/" the second round starts at
    // the end of the text and finds "".
    if (name.empty() || name == "." || name == ".." || name == GetMetadataDirNameSymbol()) {
      return false;
    }
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

MoveJournal FromBag(const PropertyBag& bag) {
  MoveJournal journal;
  const char* from = bag.GetValue(kFrom);
  const char* to = bag.GetValue(kTo);
  const char* kind = bag.GetValue(kKind);
  journal.from = from != nullptr ? from : "";
  journal.to = to != nullptr ? to : "";
  // Only the exact word "folder" makes a folder move; a missing or different kind reads as a file.
  journal.isFile = kind == nullptr || std::string(kind) != "folder";
  std::unique_ptr<Utilities::ConstIterator<char*>> keys(bag.GetKeys());
  const std::string prefix = kRecordPrefix;
  while (keys->HasNext()) {
    std::string key = keys->Next();
    // Skips "from", "to" and "kind". The prefix keeps record keys apart from these three: a record
    // key "to" is stored as "record.to" and gets its own name back below.
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    journal.record.emplace_back(key.substr(prefix.size()), bag.GetValue(key.c_str()));
  }
  return journal;
}

// Writes the journal's record as the record of path, exactly as it was.
void WriteOriginal(Metadata::MetadataOutput& session, const MoveJournal& journal,
                   const std::string& path) {
  // The cast gives both branches of the conditional one pointer type. The object belongs to the
  // session, so it is not deleted here.
  Metadata::MetadataWrite* write =
      journal.isFile ? static_cast<Metadata::MetadataWrite*>(&session.NewItemMetadataWrite())
                     : &session.NewDirMetadataWrite();
  // Clears the custom keys first, so that those set afterwards are the journal's alone.
  write->RemoveAllCustom();
  for (const auto& key : journal.record)
    write->SetCustomValue(key.first.c_str(), key.second.c_str());
  session.Write(*write, path.c_str(), false);
}

// Ends the move of journal as the table in the header says; true when it went forward.
bool EndMove(const std::string& root, const MoveJournal& journal) {
  const std::string from = Below(root, journal.from);
  const std::string to = Below(root, journal.to);
  const bool isFile = journal.isFile;
  std::unique_ptr<Metadata::MetadataOutput> session(Metadata::MetadataFactory::NewMetadataOutput());
  // Forward needs both halves: an entry of the journal's kind at the new place and nothing at the
  // old one. With entries at both places, or at neither, the move is undone.
  const bool forward = EntryOfKindAt(to, isFile) && !EntryExists(from);
  if (forward) {
    // Each step looks at the records as they are now, so a second run after a kill goes on from
    // where the first stopped. If only the new place has a record, neither branch applies.
    if (HasRecord(from, isFile) && HasRecord(to, isFile)) {
      session->Delete(from.c_str(), isFile);
    } else if (!HasRecord(to, isFile)) {
      // Puts the lost record back at the old place first, so that the one Move below serves both
      // cases. A kill between the two leaves a record at the old place only, which the next run
      // moves.
      if (!HasRecord(from, isFile)) WriteOriginal(*session, journal, from);
      session->Move(from.c_str(), to.c_str(), isFile);
    }
    return true;
  }
  // Undoing leaves a record that still stands at the old place untouched; the journal's copy is
  // written only when there is none.
  if (HasRecord(to, isFile)) session->Delete(to.c_str(), isFile);
  if (!HasRecord(from, isFile)) WriteOriginal(*session, journal, from);
  return false;
}

}  // namespace

// Copies keys and values into strings of its own, so the journal does not depend on record
// afterwards. A key without a value is kept with an empty one.
MoveJournal MoveJournal::Of(const std::string& from, const std::string& to, bool isFile,
                            const Metadata::MetadataRecord& record) {
  MoveJournal journal;
  journal.from = from;
  journal.to = to;
  journal.isFile = isFile;
  std::unique_ptr<Utilities::ConstIterator<char*>> keys(record.GetCustomKeys());
  while (keys->HasNext()) {
    std::string key = keys->Next();
    const char* value = record.GetCustomValue(key.c_str());
    journal.record.emplace_back(key, value != nullptr ? value : "");
  }
  return journal;
}

void MoveJournal::Write(const std::string& root) const {
  PropertiesSession properties;
  std::unique_ptr<PropertyBag> bag(properties.NewCustomProperties());
  bag->SetValue(kFrom, from.c_str());
  bag->SetValue(kTo, to.c_str());
  bag->SetValue(kKind, isFile ? "file" : "folder");
  for (const auto& key : record) {
    bag->SetValue((kRecordPrefix + key.first).c_str(), key.second.c_str());
  }
  properties.Write(*bag, JournalPath(root).c_str(), PropertiesSession::WRITE_ATOMIC);
}

void MoveJournal::Remove(const std::string& root) {
  FileSystem::LocalFile::Delete(JournalPath(root).c_str());
}

bool FinishInterruptedMove(const std::string& root, bool writable, std::string* report) {
  report->clear();
  const std::string path = JournalPath(root);
  std::unique_ptr<PropertyBag> bag;
  PropertiesSession properties;
  try {
    bag.reset(properties.Read(path.c_str()));
  } catch (const FileSystem::NoFileException&) {
    // No journal means no move was under way: success, with the report left empty.
    return true;
  } catch (const std::exception& e) {
    *report = CommandError(CliCodes::MOVE_UNFINISHED,
                           "The journal of an interrupted move, \"%1.path.s%\", cannot be read: "
                           "%2.why.s%.",
                           path, e.what())
                  .what();
    return false;
  }
  const MoveJournal journal = FromBag(*bag);
  // Checked before either path is joined to the root. A refused journal stays on disk, so later
  // commands meet it again.
  if (!PlainRelative(journal.from) || !PlainRelative(journal.to)) {
    *report =
        CommandError(CliCodes::MOVE_UNFINISHED,
                     "The journal of an interrupted move, \"%1.path.s%\", names no move.", path)
            .what();
    return false;
  }
  if (!writable) {
    *report = CommandError(CliCodes::MOVE_UNFINISHED,
                           "The move of \"%1.path.s%\" to \"%2.path.s%\" was interrupted; it ends "
                           "with the next vmeta command that can write the work area.",
                           journal.from, journal.to)
                  .what();
    return false;
  }
  try {
    const bool forward = EndMove(root, journal);
    // Comes after EndMove, since the journal may hold the last copy of the record. If either call
    // throws, the move is reported as unfinished.
    MoveJournal::Remove(root);
    *report = CommandError(CliCodes::MOVE_ENDED,
                           forward ? "The interrupted move of \"%1.path.s%\" to \"%2.path.s%\" "
                                     "was finished."
                                   : "The interrupted move of \"%1.path.s%\" to \"%2.path.s%\" "
                                     "was undone.",
                           journal.from, journal.to)
                  .what();
    return true;
  } catch (const std::exception& e) {
    *report = CommandError(CliCodes::MOVE_UNFINISHED,
                           "The interrupted move of \"%1.path.s%\" cannot be ended: %2.why.s%.",
                           journal.from, e.what())
                  .what();
    return false;
  }
}

bool EnterWorkArea(WorkAreaLock& lock, WorkAreaLock::Mode mode) {
  lock.Take(mode);
  FileSystem::EntryFacts facts;
  FileSystem::LookAt(JournalPath(lock.Root()).c_str(), facts);
  // The usual case ends here, after a single look at the disk.
  if (facts.kind == EntryKind::NONE) return true;
  const bool writable = lock.Writable();
  // The writer that wrote the journal held the lock exclusively until it died: once we hold
  // it that way, the journal is stale.
  if (writable) lock.Take(WorkAreaLock::Mode::EXCLUSIVE);
  std::string report;
  const bool ended = FinishInterruptedMove(lock.Root(), writable, &report);
  // A caller that asked for the exclusive lock cannot go on over an unfinished move. In any other
  // mode the report goes to standard error and false is returned.
  if (!ended && mode == WorkAreaLock::Mode::EXCLUSIVE) throw CommandError::OfText(report);
  if (!report.empty()) std::fprintf(stderr, "vmeta: %s\n", report.c_str());
  // Goes back to the mode the caller asked for, as the lock may have been raised to exclusive
  // above.
  lock.Take(mode);
  return ended;
}

}  // namespace Tools
}  // namespace Velmontari
