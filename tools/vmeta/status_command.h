// The printing of vmeta status: the entries a status scan found, grouped for people or one a
// line for scripts.
#ifndef VELMONTARI_TOOLS_VMETA_STATUS_COMMAND_H
#define VELMONTARI_TOOLS_VMETA_STATUS_COMMAND_H

#include <cstdio>
#include <string>

#include "status_scan.h"

namespace Velmontari {
namespace Tools {

// Human form (grouped) or short form (one line an entry); all lists the unchanged files.
void PrintStatus(const StatusReport& report, const std::string& root, bool brief, bool all,
                 std::FILE* out);

}  // namespace Tools
}  // namespace Velmontari

#endif
