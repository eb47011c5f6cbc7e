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
// What track takes at and below folder: the regular files and symbolic links, folder by folder
// in the order of FoldersBelow, each folder's in name order (FIFOs, sockets and devices are
// left out, as git leaves them). Whatever cannot be listed, entered or looked at, a path too
// long to be opened and a name whose record file's name would be too long are left out too,
// each named in problems ("CODE text") in the order the walk met them.
std::vector<std::string> TrackableBelow(const std::string& folder,
                                        std::vector<std::string>& problems);
// The problem of a file or folder whose record file's name would be longer than a name may
// be, or empty.
std::string RecordNameProblem(const std::string& path, bool isFile);
// The record files directly in the metadata folder of folder, in name order.
std::vector<std::string> RecordFilesOf(const std::string& folder);
// True when folder holds the work-area record of a work area rooted there.
bool IsWorkAreaRoot(const std::string& folder);
// True when path is a folder (not a link to one).
bool IsRealFolder(const std::string& path);
// True when the file (isFile) or folder at path has a record.
bool HasRecord(const std::string& path, bool isFile);

// The rule by which a status takes a folder for one of the work area's: inside a tracked folder,
// one with its own record, or one without where nothing says the work area keeps folder records
// (its parent's folder holds none, its parent has no record of its own) and no file of its name
// was tracked. Anything else, and all below it, is untracked: a folder renamed by hand, say.
inline bool FolderTracked(bool parentTracked, bool ownRecord, bool parentHoldsFolderRecords,
                          bool parentLinked, bool fileRecord) {
  return parentTracked &&
         (ownRecord || (!parentHoldsFolderRecords && !parentLinked && !fileRecord));
}
// The folders from below root down to folder (both absolute) that the rule takes for untracked,
// top first: empty when every one is tracked.
std::vector<std::string> UntrackedFoldersDownTo(const std::string& root, const std::string& folder);
// True when anything (a dangling link included) is at path.
bool EntryExists(const std::string& path);

}  // namespace Tools
}  // namespace Velmontari

#endif
