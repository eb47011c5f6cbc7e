// Walks the folders of a work area the way its records see them: metadata folders are not
// entered, symbolic links are never followed (a linked folder is not part of the tree), and a
// folder that is the root of another work area is left to that work area.
#ifndef VELMONTARI_TOOLS_VMETA_TREE_WALK_H
#define VELMONTARI_TOOLS_VMETA_TREE_WALK_H

#include <string>
#include <vector>

namespace Velmontari {
namespace Tools {

// Every folder at and below folder (folder first, then depth-first in name order).
std::vector<std::string> FoldersBelow(const std::string& folder);
// The regular files and symbolic links directly in folder, in name order (no FIFOs, sockets or
// devices).
std::vector<std::string> FilesIn(const std::string& folder);
// The record files directly in the metadata folder of folder, in name order.
std::vector<std::string> RecordFilesOf(const std::string& folder);
// True when folder holds the work-area record of a work area rooted there.
bool IsWorkAreaRoot(const std::string& folder);
// True when path is a folder (not a link to one).
bool IsRealFolder(const std::string& path);
// True when the file (isFile) or folder at path has a record.
bool HasRecord(const std::string& path, bool isFile);
// True when anything (a dangling link included) is at path.
bool EntryExists(const std::string& path);

}  // namespace Tools
}  // namespace Velmontari

#endif
