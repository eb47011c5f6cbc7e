/*
 * Lists the folders, files and record files of a work area in a repeatable order and decides which
 * folders count as tracked. Both walks keep their own stack of pending folders instead of
 * recursing, and sort names so that the result does not depend on the order in which the system
 * lists a folder. They differ on failure: FoldersBelow goes through Entries, which throws at the
 * first folder it cannot read, while TrackableBelow notes a problem and goes on. The yes-or-no
 * questions about paths look only at what exists on disk and read no record's contents.
 * UntrackedFoldersDownTo puts those answers together, going from the root downwards.
 */
#include "tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "command.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/entry_facts.h"
#include "velmontari/platform/filesystem/folder_scan.h"
#include "velmontari/platform/filesystem/local_os.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/filesystem/record_path.h"
#include "velmontari/platform/utilities/os_symbols.h"

namespace Velmontari {
namespace Tools {

namespace fs = std::filesystem;
using Metadata::MetadataUtils;

namespace {

// The entries of folder of one kind, sorted by name; a folder that cannot be read is reported.
template <typename Keep>
std::vector<std::string> Entries(const std::string& folder, Keep keep) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    throw CommandError(CliCodes::FOLDER_FAILED, "Cannot read the folder \"%1.path.s%\": %2.why.s%.",
                       folder, error.message());
  }
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code kindError;
    fs::file_status status = it->symlink_status(kindError);
    // An entry whose kind cannot be read is left out without a report; only a failure of the
    // folder itself throws.
    if (kindError) continue;
    std::string name = it->path().filename().string();
    if (keep(name, status)) names.push_back(name);
  }
  // A failing increment can end the loop by itself, so the error is looked at once more here.
  // Without this a half-read folder would pass for a complete one.
  if (error) {
    throw CommandError(CliCodes::FOLDER_FAILED, "Cannot read the folder \"%1.path.s%\": %2.why.s%.",
                       folder, error.message());
  }
  // Plain byte order, whatever the locale: "B" comes before "a".
  std::sort(names.begin(), names.end());
  return names;
}

// The root folder already ends in its slash, so "/" and "a" give "/a" and not "//a".
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

}  // namespace

bool IsWorkAreaRoot(const std::string& folder) {
  std::string named = Join(folder, MetadataUtils::WORKAREA_DEFNAME);
  Metadata::ScopedText record(MetadataUtils::ToPath(named.c_str(), MetadataUtils::CLASS_CONFIG));
  return FileSystem::LocalOS::Exists(record.Get());
}

bool HasRecord(const std::string& path, bool isFile) {
  // The flag is turned round for ToPath, which gets false for a file and true for a folder.
  Metadata::ScopedText record(MetadataUtils::ToPath(path.c_str(), !isFile));
  return FileSystem::LocalOS::Exists(record.Get());
}

bool IsRealFolder(const std::string& path) {
  std::error_code error;
  // The status is that of the entry itself, so a link to a folder gives false. So does a path that
  // cannot be looked at, as the error is dropped.
  return fs::is_directory(fs::symlink_status(path, error));
}

bool EntryExists(const std::string& path) {
  std::error_code error;
  // The && has error read only after the call has set it. A path that cannot be looked at, say for
  // want of rights, counts as not there.
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

std::vector<std::string> FoldersBelow(const std::string& folder) {
  const std::string metadataName = GetMetadataDirNameSymbol();
  std::vector<std::string> folders;
  std::vector<std::string> pending{folder};
  // With children a and b the stack holds b, a. Taking a puts its child a/x on top of b, so the
  // order is a, a/x, b: a folder's whole subtree comes before its next sibling.
  while (!pending.empty()) {
    std::string current = pending.back();
    pending.pop_back();
    folders.push_back(current);
    std::vector<std::string> children =
        Entries(current, [&](const std::string& name, const fs::file_status& status) {
          return status.type() == fs::file_type::directory && name != metadataName;
        });
    // Pushed in reverse so that the first name is walked first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      std::string child = Join(current, *it);
      // Only children are tested, so the starting folder is listed even though it is a work-area
      // root itself.
      if (!IsWorkAreaRoot(child)) pending.push_back(child);
    }
  }
  return folders;
}

std::string RecordNameProblem(const std::string& path, bool isFile) {
  const std::string suffix = isFile ? GetItemMetadataSuffixSymbol() : GetDirMetadataSuffixSymbol();
  // Counted in bytes and without the folder part. With a NAME_MAX of 255 and a suffix of 5 bytes,
  // a name of 250 bytes still fits and one of 251 does not.
  if (BaseName(path).size() + suffix.size() <= NAME_MAX) return std::string();
  return CommandError(CliCodes::NAME_TOO_LONG,
                      "\"%1.path.s%\" is not tracked: the name of its record file would be "
                      "longer than a name may be.",
                      path)
      .what();
}

std::vector<std::string> TrackableBelow(const std::string& top,
                                        std::vector<std::string>& problems) {
  const std::string metadataName = GetMetadataDirNameSymbol();
  auto problem = [&problems](const char* code, const char* format, const std::string& path,
                             int error) {
    // The exception is built for its text alone and not thrown, which lets the walk go on with the
    // next folder.
    problems.push_back(CommandError(code, format, path, std::strerror(error)).what());
  };
  std::vector<std::string> files;
  std::vector<std::string> pending{top};
  while (!pending.empty()) {
    // Must be a copy: pop_back destroys the element, and a reference to it would dangle.
    const std::string folder = pending.back();
    pending.pop_back();
    // A path longer than a path may be is refused here, as every folder that cannot be read.
    FileSystem::ScanFolder open;
    std::vector<FileSystem::ListedName> names;
    int error = open.Open(folder);
    if (error != 0) {
      problem(CliCodes::FOLDER_FAILED, "Cannot read the folder \"%1.path.s%\": %2.why.s%.", folder,
              error);
      continue;
    }
    // Opened for reading, a folder without search rights cannot be listed through it.
    error = open.List(names);
    if (error != 0) {
      problem(CliCodes::FOLDER_FAILED,
              error == EACCES ? "Cannot enter the folder \"%1.path.s%\": %2.why.s%."
                              : "Cannot read the folder \"%1.path.s%\": %2.why.s%.",
              folder, error);
      continue;
    }
    std::vector<std::string> here;
    std::vector<std::string> children;
    int entered = 0;
    for (const FileSystem::ListedName& listed : names) {
      FileSystem::EntryFacts facts;
      entered = open.Look(listed.name, facts);
      // A folder that can be listed but not entered: named once, for all it holds.
      if (entered != 0) break;
      // The metadata folder fails this test by its name and the next one by its kind, so it lands
      // in neither list.
      if (facts.kind == FileSystem::EntryKind::FOLDER && listed.name != metadataName) {
        children.push_back(listed.name);
      } else if (facts.kind == FileSystem::EntryKind::FILE ||
                 facts.kind == FileSystem::EntryKind::LINK) {
        here.push_back(listed.name);
      }
    }
    // Nothing from here or children has been passed on yet, so a folder given up at this point
    // adds no partial list.
    if (entered != 0) {
      problem(CliCodes::FOLDER_FAILED, "Cannot enter the folder \"%1.path.s%\": %2.why.s%.", folder,
              entered);
      continue;
    }
    std::sort(here.begin(), here.end());
    std::sort(children.begin(), children.end());
    // All files of this folder are added before any child is taken from the stack. That keeps one
    // folder's files next to each other, as Tracker requires of its jobs.
    for (const std::string& name : here) {
      std::string path = Join(folder, name);
      std::string tooLong = RecordNameProblem(path, true);
      if (tooLong.empty()) {
        files.push_back(std::move(path));
      } else {
        problems.push_back(std::move(tooLong));
      }
    }
    // Pushed in reverse so that the first name is walked first; nested work areas stay theirs.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      // Named from the open folder, as the names given to Look above are, and not by its absolute
      // path.
      const std::string named = *it + "/" + MetadataUtils::WORKAREA_DEFNAME;
      Metadata::ScopedText rootRecord(
          MetadataUtils::ToPath(named.c_str(), MetadataUtils::CLASS_CONFIG));
      FileSystem::EntryFacts record;
      open.Look(rootRecord.Get(), record);
      if (record.kind != FileSystem::EntryKind::NONE) continue;
      std::string child = Join(folder, *it);
      // A folder whose own record could not be named is left out with everything below it.
      std::string tooLong = RecordNameProblem(child, false);
      if (tooLong.empty()) {
        pending.push_back(std::move(child));
      } else {
        problems.push_back(std::move(tooLong));
      }
    }
  }
  return files;
}

std::vector<std::string> RecordFilesOf(const std::string& folder) {
  std::string metadataFolder = Join(folder, GetMetadataDirNameSymbol());
  // Without this, a folder that has no records yet would make Entries throw.
  if (!IsRealFolder(metadataFolder)) return {};
  const std::string item = GetItemMetadataSuffixSymbol();
  const std::string dir = GetDirMetadataSuffixSymbol();
  auto endsWith = [](const std::string& text, const std::string& end) {
    // Strictly longer, so a name that is nothing but the suffix is not taken for a record.
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  std::vector<std::string> names = Entries(metadataFolder, [&](const std::string& name,
                                                               const fs::file_status& status) {
    return status.type() == fs::file_type::regular && (endsWith(name, item) || endsWith(name, dir));
  });
  for (std::string& name : names) name = Join(metadataFolder, name);
  return names;
}

namespace {

bool HoldsFolderRecords(const std::string& folder) {
  for (const std::string& record : RecordFilesOf(folder)) {
    bool isFolder = false;
    // Both parts are needed: the name must yield a base, and the record must be a folder's and not
    // a file's. The first such record settles it.
    if (!FileSystem::RecordFileBase(BaseName(record), isFolder).empty() && isFolder) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> UntrackedFoldersDownTo(const std::string& root,
                                                const std::string& folder) {
  std::vector<std::string> chain;
  // Climbs from folder and inserts at the front, so root /w and folder /w/a/b give /w/a, /w/a/b.
  // The chain is empty when folder is the root, and the length test ends the climb when root is
  // not among the parents.
  for (std::string at = folder; at != root && at.size() > root.size(); at = ParentOf(at)) {
    chain.insert(chain.begin(), at);
  }
  std::vector<std::string> untracked;
  bool tracked = true;
  bool linked = false;  // the root has no record of its own
  std::string parent = root;
  for (const std::string& at : chain) {
    const bool ownRecord = HasRecord(at, false);
    // An untracked folder makes everything below it untracked. If /w holds folder records but none
    // for /w/a, then /w/a is untracked, and so is /w/a/b even with a record of its own.
    tracked =
        FolderTracked(tracked, ownRecord, HoldsFolderRecords(parent), linked, HasRecord(at, true));
    if (!tracked) untracked.push_back(at);
    // Carried to the next level: below a folder with its own record, a child without one is
    // untracked.
    linked = ownRecord;
    parent = at;
  }
  return untracked;
}

}  // namespace Tools
}  // namespace Velmontari
