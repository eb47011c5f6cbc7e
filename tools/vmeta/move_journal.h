// The journal of a move under way, so that a move killed halfway finishes or undoes itself: the
// file "move-journal" in the root's metadata folder (no record-file or temporary-file rule
// matches that name), written before the move's first change and removed after its last. It
// names both places, below the root, whether a file or a folder moves, and every key of the
// record as it was. It is written as records are: atomically, flushed only when VM_FSYNC=1.
//
// The next command on the work area, holding the lock exclusively, ends the move:
//
//   entry on disk            record at FROM   record at TO   done
//   at TO, none at FROM      yes              yes            FROM's record deleted
//   at TO, none at FROM      yes              no             the record moved to TO
//   at TO, none at FROM      no               yes            nothing more
//   at TO, none at FROM      no               no             the journal's record moved to TO
//   anywhere else            any              yes            TO's record deleted
//   anywhere else            no               any            the journal's record back at FROM
//
// so that file and record are together with the record's facts intact.
#ifndef VELMONTARI_TOOLS_VMETA_MOVE_JOURNAL_H
#define VELMONTARI_TOOLS_VMETA_MOVE_JOURNAL_H

#include <string>
#include <utility>
#include <vector>

#include "work_area_lock.h"

namespace Velmontari {
namespace Metadata {
class MetadataRecord;
}
namespace Tools {

struct MoveJournal {
  std::string from;  // below the root
  std::string to;
  bool isFile = true;
  std::vector<std::pair<std::string, std::string>> record;  // every key, as the session reads it

  // The journal that names record, read for from.
  static MoveJournal Of(const std::string& from, const std::string& to, bool isFile,
                        const Metadata::MetadataRecord& record);
  // Writes it as the journal of the work area at root; VmException when it cannot be written.
  void Write(const std::string& root) const;
  // Removes the journal of the work area at root; a missing one is no failure.
  static void Remove(const std::string& root);
};

// Ends a move that a killed command left in the work area at root, as the table above says,
// when writable; otherwise changes nothing. Call it holding the lock exclusively. False when a
// move stays unfinished; report then says which, else what was done ("CODE text", empty when
// no move was there).
bool FinishInterruptedMove(const std::string& root, bool writable, std::string* report);

// What every command does first on the work area of lock: takes the lock in mode and ends an
// interrupted move, telling standard error. False when a move stays unfinished (a work area
// that cannot be written): the caller goes on with reading and exits 1.
bool EnterWorkArea(WorkAreaLock& lock, WorkAreaLock::Mode mode);

}  // namespace Tools
}  // namespace Velmontari

#endif
