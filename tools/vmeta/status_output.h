// The forms vmeta status prints its entries in: for people (grouped, or one a line with
// --short), paths relative to the current folder, names quoted where they could be misread,
// colour on a terminal; and for scripts, paths from the work-area root:
//
//   --porcelain    one line an entry, "XY PATH", a move "XY FROM -> TO", names quoted as for
//                  people. The codes are git's porcelain v1 where the states meet:
//                    " M" modified (content or execute bit)   " D" missing
//                    " T" type changed                        "R " moved
//                    "RM" moved and modified                  "RD" moved and missing
//                    "??" untracked (a folder, or a work area inside, ends in '/')
//                    "!!" cannot be judged (vmeta's own)
//   -z             the same codes, each entry ended by NUL, names as they are; a move
//                  "XY TO\0FROM\0", as git's.
//   --xml          <status root="..."> with one <entry path="..." state="..."/> an entry, and
//                  from="..." (moved), modified="true" (moved and changed), why="..." (cannot be
//                  judged), note="..." (an untracked folder's records). States: modified,
//                  missing, moved, typechange, untracked, nested, unknown, unchanged. A value
//                  that is not valid UTF-8 or holds a character XML cannot carry is written in
//                  hex, with NAME-encoding="hex" beside it (path-encoding="hex", ...).
#ifndef VELMONTARI_TOOLS_VMETA_STATUS_OUTPUT_H
#define VELMONTARI_TOOLS_VMETA_STATUS_OUTPUT_H

#include <cstdio>
#include <string>

#include "status_scan.h"

namespace Velmontari {
namespace Tools {

enum class UntrackedShown { FOLDERS, ALL, NONE };  // --untracked=normal|all|no
enum class StatusForm { HUMAN, SHORT, PORCELAIN, NUL, XML };

struct OutputOptions {
  StatusForm form = StatusForm::HUMAN;
  bool all = false;  // the unchanged files too
  UntrackedShown untracked = UntrackedShown::FOLDERS;
  bool colour = false;
  std::string root;  // the work area's, absolute
  std::string here;  // the current folder, absolute: human forms print paths from it
};

// Drops what the options do not show: the unchanged files unless all, the untracked entries
// below an untracked folder unless every untracked file is asked for, or every untracked one.
void SelectEntries(StatusReport& report, const OutputOptions& options);
// Prints the report in its form.
void PrintStatus(const StatusReport& report, const OutputOptions& options, std::FILE* out);
// Whether any entry says something changed (anything but unchanged).
bool AnythingChanged(const StatusReport& report);

}  // namespace Tools
}  // namespace Velmontari

#endif
