// The walk of vmeta status: every folder of a work area below a start folder, listed together
// with its metadata folder, each name joined with its records and judged (status_rule.h). Each
// entry is reported where it is now, with the place a record says it came from beside it.
//
//   on disk      item record   folder record   entries
//   file, link   yes           -               judged: unchanged, modified, type changed, moved
//   file, link   -             -               untracked (FIFOs, sockets and devices are skipped)
//   file, link   -             yes             the folder missing, the file untracked
//   folder       -             yes             moved, when its record says so; walked
//   folder       yes           -               the file missing, the folder untracked
//   folder       -             -               untracked when its folder holds folder records
//                                              (it says how many records it holds that are not
//                                              linked here); else walked as tracked
//   work area    any           any             one entry of its own, never walked from outside
//   nothing      yes / -       - / yes         missing (with where it was moved from)
//
// Below an untracked folder every file and link is untracked, whatever records it holds. A
// record that cannot be read, or a folder that cannot be listed, is named in the report's
// errors with its code; the rest of the work area is still judged.
#ifndef VELMONTARI_TOOLS_VMETA_STATUS_SCAN_H
#define VELMONTARI_TOOLS_VMETA_STATUS_SCAN_H

#include <cstddef>
#include <string>
#include <vector>

#include "status_rule.h"
#include "work_area_lock.h"

namespace Velmontari {
namespace Tools {

enum class EntryState {
  UNCHANGED,
  MODIFIED,
  MISSING,
  MOVED,
  TYPE_CHANGED,
  UNTRACKED,
  NESTED,
  UNKNOWN
};

struct StatusEntry {
  EntryState state = EntryState::UNKNOWN;
  bool isFolder = false;
  bool modified = false;  // a moved entry whose content or mode changed too
  std::string path;       // below the work-area root, where the entry is now
  std::string from;       // where its record says it was moved from, or empty
  std::string note;       // unknown: why it cannot be judged; untracked folder: what it holds
};

struct StatusReport {
  std::vector<StatusEntry> entries;  // sorted by path
  std::size_t unchanged = 0;         // tracked files unchanged (listed only when kept)
  std::vector<std::string> errors;   // "CODE text", in the walk's order
};

struct ScanOptions {
  RuleOptions rule;
  bool keepUnchanged = false;  // list the unchanged files too
  bool writeCache = true;      // keep what was proven in the stat cache
  std::string onlyName;        // not empty: only this entry of the start folder
};

// The status of the entries below start (a folder at or below root, both absolute); what it
// proves is kept in the stat cache through lock (null: nothing is written).
StatusReport ScanStatus(const std::string& root, const std::string& start,
                        const ScanOptions& options, WorkAreaLock* lock);
// Puts the entries in path order; where one path is shown twice (a tracked entry gone and a new
// one in its place), the gone one first.
void SortEntries(StatusReport& report);

}  // namespace Tools
}  // namespace Velmontari

#endif
