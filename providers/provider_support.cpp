/*
 * Helpers with no state of their own: options, session, records and stats all belong to the
 * caller. Reading a record makes the session if there is none yet, has it read a new record, and
 * returns that one object behind a writing and a reading reference. The moved-from step then takes
 * that pair with the element's stat, checks the recorded value as untrusted text, and either
 * exchanges it with the stat's path or clears it.
 */
#include "velmontari/providers/provider_support.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/dir_metadata_impl.h"
#include "velmontari/records/item_metadata_impl.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Providers {
namespace Support {

using Metadata::ScopedText;
using Utilities::StrUtils;
using Utilities::UniPath;

void SetOptionsByType(std::unique_ptr<OptionsMap>& options, const char* typeName, int value) {
  // Returning before the store is made keeps it null for an ignored name.
  if (StrUtils::IsEmpty(typeName)) return;
  if (!options) options = std::make_unique<OptionsMap>();
  (*options)[typeName] = value;
}

int GetOptionsByType(const OptionsMap* options, const char* typeName) {
  if (options == nullptr || StrUtils::IsEmpty(typeName)) return 0;
  auto found = options->find(typeName);
  return found == options->end() ? 0 : found->second;
}

// A true flag answers before the provider is asked for the element.
int GetOptions(const OptionsMap* options, const Utilities::Provider& provider, int location,
               bool flag) {
  if (flag) return 0;
  return GetOptionsByType(options, provider.GetElement(location).GetTypeName());
}

// expected counts only on the call that makes the session; later calls get the existing one
// whatever they pass.
Metadata::MetadataSession& SessionOf(std::unique_ptr<Metadata::MetadataOutput>& session,
                                     std::size_t expected) {
  if (!session) {
    // The factory's sessions are MetadataSession objects.
    std::unique_ptr<Metadata::MetadataSession> made(
        static_cast<Metadata::MetadataSession*>(Metadata::MetadataFactory::NewMetadataOutput()));
    // Room is reserved while made still owns the session, so a failure here frees it and leaves
    // the caller's pointer null for a later try.
    made->ReserveRecords(expected);
    session = std::move(made);
  }
  return static_cast<Metadata::MetadataSession&>(*session);
}

namespace {

// Whether path climbs out of its root (a ".." component) or names the root itself (no
// component but ".").
bool LeavesOrNamesRoot(const UniPath& path) {
  // Stays false for a path without components, which therefore counts as naming the root. "./a"
  // sets it at "a" and passes; "a/../b" is refused at "..", although it would end inside the root.
  bool names = false;
  auto check = [&](const char* name) {
    if (std::strcmp(name, "..") == 0) return true;
    if (std::strcmp(name, ".") != 0) names = true;
    return false;
  };
  for (int i = 0; i < path.GetFolderCount(); ++i) {
    if (check(path.GetFolder(i))) return true;
  }
  if (path.GetFile() != nullptr && check(path.GetFile())) return true;
  return !names;
}

}  // namespace

ReadRecord<Metadata::ItemMetadataWrite, Metadata::ItemMetadata> ReadItem(
    std::unique_ptr<Metadata::MetadataOutput>& session, const char* path, bool recordFile,
    FileSystem::ScanEngine* engine) {
  bool moved = false;
  Metadata::ItemMetadataImpl& record =
      SessionOf(session).ReadNewItem(path, recordFile, &moved, engine);
  // Only item records need this step; it follows the read because it works on the values just
  // read.
  record.HexDecodeSpecAndStatus();
  return {record, record, moved};
}

ReadRecord<Metadata::DirMetadataWrite, Metadata::DirMetadata> ReadDir(
    std::unique_ptr<Metadata::MetadataOutput>& session, const char* path, bool recordFile,
    FileSystem::ScanEngine* engine) {
  bool moved = false;
  Metadata::DirMetadataImpl& record =
      SessionOf(session).ReadNewDir(path, recordFile, &moved, engine);
  return {record, record, moved};
}

std::unique_ptr<UniPath> MovedFromPath(const char* movedPath, bool isFolder,
                                       Utilities::UniPlatform::Platform platform) {
  if (StrUtils::IsEmpty(movedPath)) return nullptr;
  // The value is parsed as a file path for an item record and as a folder path for a directory
  // record.
  auto moved = std::make_unique<UniPath>(movedPath, !isFolder, platform);
  // An item record's value that names a folder would turn the file into a folder.
  if (moved->IsAbsolute() || LeavesOrNamesRoot(*moved) || Metadata::MetadataUtils::IsPath(*moved) ||
      (!isFolder && moved->IsFolder())) {
    return nullptr;
  }
  return moved;
}

bool IsWorkAreaRoot(const UniPath& root) {
  return Metadata::MetadataUtils::FindRootOffset(root) == root.GetFolderCount();
}

// The append works on a copy, so root is unchanged when it fails. Exceptions other than
// InvalidArgumentException pass to the caller.
std::unique_ptr<UniPath> JoinedOrNull(const UniPath& root, const UniPath& relative) {
  auto joined = std::make_unique<UniPath>(root);
  try {
    joined->AppendPath(relative);
  } catch (const Utilities::InvalidArgumentException&) {
    return nullptr;  // a drive or share of its own: not below the root
  }
  return joined;
}

// Exchanges the two places. With root /w, stat path /w/a/x.c and value b/x.c, the stat ends at
// /w/b/x.c and the record holds a/x.c. A second call on the same pair would exchange them back, so
// apply it once per read.
template <class Write, class Record>
void ApplyMovedFromSimple(const ReadRecord<Write, Record>& read, bool isFolder,
                          FileSystem::LocalStat& stat) {
  const char* value = read.record.GetMovedPath();
  if (StrUtils::IsEmpty(value)) return;
  UniPath& current = stat.GetUniPath();
  std::unique_ptr<UniPath> moved = MovedFromPath(value, isFolder, current.GetPlatform());
  std::unique_ptr<UniPath> root(current.ToRootPath());
  std::unique_ptr<UniPath> target =
      moved && IsWorkAreaRoot(*root) ? JoinedOrNull(*root, *moved) : nullptr;
  if (!target) {
    read.write.SetMovedPath(nullptr);
    return;
  }
  // Taken before Reset, which overwrites the path it is computed from.
  ScopedText relative(current.GetRelPath());
  read.write.SetMovedPath(relative.Get());
  current.Reset(*target);
}

// The template's body stands only in this source file, so each record kind other sources use needs
// an explicit instantiation here.
template void ApplyMovedFromSimple(
    const ReadRecord<Metadata::ItemMetadataWrite, Metadata::ItemMetadata>&, bool,
    FileSystem::LocalStat&);
template void ApplyMovedFromSimple(
    const ReadRecord<Metadata::DirMetadataWrite, Metadata::DirMetadata>&, bool,
    FileSystem::LocalStat&);

void DeleteGivenRecords(std::vector<const Utilities::VmObject*>& given) {
  // Sorting brings equal pointers together, since unique drops only neighbours: p, q, p becomes p,
  // p, q and then p, q. Records are therefore deleted in sorted order, not in the order given.
  std::sort(given.begin(), given.end());
  given.erase(std::unique(given.begin(), given.end()), given.end());
  for (const Utilities::VmObject* record : given) delete record;
  given.clear();
}

// Values are copied unconditionally: a text the record lacks is passed on as null.
void FillItemProperties(const Metadata::ItemMetadata& record, ItemProperties& properties) {
  properties.SetComment(record.GetComment());
  properties.SetDeletionType(record.GetDeletionType());
  properties.SetIssues(record.GetIssues());
  properties.SetPermsAfterDownload(record.GetPermsAfterDownload());
  properties.SetPermsAfterUpload(record.GetPermsAfterUpload());
}

}  // namespace Support
}  // namespace Providers
}  // namespace Velmontari
