// The states of a work area's entries, as vmeta status finds them through the folder-tree
// view, and their printing; shared by status and demo.
#ifndef VELMONTARI_TOOLS_VMETA_STATUS_COMMAND_H
#define VELMONTARI_TOOLS_VMETA_STATUS_COMMAND_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "velmontari/providers/metadata_folder_provider.h"

namespace Velmontari {
namespace Tools {

enum class EntryState { UNCHANGED, MODIFIED, MISSING, MOVED, UNTRACKED, UNKNOWN };

struct StatusEntry {
  EntryState state = EntryState::UNKNOWN;
  bool isFolder = false;
  bool modified = false;  // a moved file whose content changed too
  std::string path;       // below the work-area root, where the entry is now
  std::string from;       // moved: where it was moved from
  std::string why;        // unknown: why it cannot be judged
};

struct StatusReport {
  std::vector<StatusEntry> entries;  // sorted by path
  std::size_t unchanged = 0;         // tracked files unchanged (listed only when kept)
};

// The folder-tree view of folder (read from disk, records read as needed).
std::unique_ptr<Providers::MetadataFolderProvider> NewStatusProvider(const std::string& folder);
// Every entry of the view that has something to say (the unchanged files too when
// keepUnchanged), sorted by path; checkAll compares every tracked file's content.
StatusReport CollectStatus(const Providers::MetadataFolderProvider& provider,
                           const std::string& root, bool checkAll, bool keepUnchanged);
// Human form (grouped) or short form (one line an entry); all lists the unchanged files.
void PrintStatus(const StatusReport& report, const std::string& root, bool brief, bool all,
                 std::FILE* out);

}  // namespace Tools
}  // namespace Velmontari

#endif
