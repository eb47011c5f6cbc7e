// MetadataFactory is the library's front door: static operations only, never instantiated.
// It gives new sessions, seen from their reading or writing side, and new providers; the caller
// owns each and deletes it through the returned interface. A constructor that throws leaves
// nothing behind: the exception reaches the caller and no half-built object is returned.
#ifndef VELMONTARI_SESSION_METADATA_FACTORY_H
#define VELMONTARI_SESSION_METADATA_FACTORY_H

#include <map>

#include "velmontari/metadata_export.h"
#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/providers/metadata_provider.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Metadata {

class MetadataBlob;

class VM_METADATA_API MetadataFactory {
 public:
  MetadataFactory& operator=(const MetadataFactory&) { return *this; }

  // A new session; on OS/390 hosts a record store that cannot be opened raises
  // MetadataException "QRXMDT6900908E" and no session results.
  static MetadataInput* NewMetadataInput();
  static MetadataOutput* NewMetadataOutput();

  // A single-item provider of the file or folder at path, its record read when it has one. The
  // path's root offset is found first (HasRootOffset(true)); its exceptions pass.
  static Providers::MetadataProvider* NewMetadataProvider(const Utilities::UniPath& path);
  // A single-item provider over a stat and an item record (both taken over; nothing read).
  static Providers::MetadataProvider* NewMetadataProvider(FileSystem::LocalStat* stat,
                                                          ItemMetadata* record);
  // A single-item provider over a path and an item record (both taken over; no stat, so the
  // provider reports no metadata although it holds the record).
  static Providers::MetadataProvider* NewMetadataProvider(Utilities::UniPath* path,
                                                          ItemMetadata* record);

  // A folder-tree provider of the tree below root, built from disk: records read on demand,
  // moved files and folders shown at their moved-from places. The root's root offset is found
  // first (HasRootOffset(true)); its exceptions pass.
  static Providers::MetadataFolderProvider* NewMetadataFolderProvider(
      const Utilities::UniPath& root);
  // The same, the folder view showing only what the include and exclude pattern lists select
  // (each may be null).
  static Providers::MetadataFolderProvider* NewMetadataFolderProviderWithFilter(
      const Utilities::UniPath& root, const char* include, const char* exclude);
  // A folder-tree provider over a given folder view and given records (each map may be null),
  // all taken over, also when the call fails. Records come only from the maps, never from disk:
  // a node without a given record has none. Moves are processed as for a tree built from disk.
  static Providers::MetadataFolderProvider* NewMetadataFolderProvider(
      FileSystem::LocalFolder* folder, std::map<int, DirMetadata*>* dirs,
      std::map<int, ItemMetadata*>* items);

  // A new standalone item record (no session) holding the blob's checksum, extracted flag,
  // fetch size, file version, header-substitution flag, item spec, modification time,
  // moved-from path, item status and uid; the caller deletes it. Flags are true exactly when
  // the blob's value is 1. The session used on the way goes however the call ends.
  static ItemMetadata* FromMetadataBlobToItemMetadata(const MetadataBlob& blob);

 private:
  MetadataFactory() = default;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
