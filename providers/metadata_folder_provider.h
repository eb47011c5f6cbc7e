// MetadataFolderProvider is the read view of a folder tree of a work area: every node of the
// folder's tree navigator is an element, folders joined with their DirMetadata, files with
// their ItemMetadata, every node with item properties (the root's from the work-area record).
// Moved files and folders are shown at their moved-from places, at their sorted position under
// their moved-from parent. Obtained from MetadataFactory or a document and owned by the caller.
#ifndef VELMONTARI_PROVIDERS_METADATA_FOLDER_PROVIDER_H
#define VELMONTARI_PROVIDERS_METADATA_FOLDER_PROVIDER_H

#include "velmontari/metadata_export.h"
#include "velmontari/platform/filesystem/item_properties.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/providers.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"

namespace Velmontari {
namespace Providers {

class VM_METADATA_API MetadataFolderProvider : public Utilities::UniPathProvider {
 public:
  static const char* const TYPENAME;  // "Velmontari::Providers::MetadataFolderProvider"

  MetadataFolderProvider() = default;
  MetadataFolderProvider(const MetadataFolderProvider& other) : UniPathProvider(other) {}
  MetadataFolderProvider& operator=(const MetadataFolderProvider&) { return *this; }
  ~MetadataFolderProvider() override;

  // NoMetadataException when the node has no record, or (records supplied only) none was given.
  virtual const Metadata::DirMetadata& GetDirMetadata(int location) const = 0;
  virtual const Metadata::ItemMetadata& GetItemMetadata(int location) const = 0;
  // Never fails for lack of metadata: the properties that could be filled.
  virtual ItemProperties& GetItemProperties(int location) const = 0;
  // NoMetadataException for a node without a stat.
  virtual const FileSystem::LocalStat& GetLocalStat(int location) const = 0;
  virtual Utilities::TreeNavigator& GetRootTree() const = 0;
  virtual bool IsFolder(int location) const = 0;

  // A new provider (owned by the caller) rebuilt from the element its PopulateDocument filled,
  // with the dynamic-reads flag the document gives.
  static Utilities::VmObject* FromDocument(Utilities::VmDocument& document, int node);
  // Non-zero when both are folder-tree providers with equal trees and, node by node, equal
  // elements, held records (and item properties of file nodes), stats, locations and paths;
  // the integers are not used.
  static int Equals(const Utilities::VmObject& a, const Utilities::VmObject& b, int, int);
};

}  // namespace Providers
}  // namespace Velmontari

#endif
