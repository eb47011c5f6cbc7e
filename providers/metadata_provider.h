// MetadataProvider is the read view of one file or folder of a work area, joined with its
// record (a DirMetadata for a folder, an ItemMetadata for a file) and with the item properties
// derived from the record. Its one element sits at the atom of its atom navigator; every
// location argument is ignored. Obtained from MetadataFactory (or a document) and owned by the
// caller, who deletes it through this interface.
#ifndef VELMONTARI_PROVIDERS_METADATA_PROVIDER_H
#define VELMONTARI_PROVIDERS_METADATA_PROVIDER_H

#include "velmontari/metadata_export.h"
#include "velmontari/platform/filesystem/item_properties.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/providers.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"

namespace Velmontari {
namespace Providers {

class VM_METADATA_API MetadataProvider : public Utilities::UniPathProvider {
 public:
  static const char* const TYPENAME;  // "Velmontari::Providers::MetadataProvider"

  MetadataProvider() = default;
  MetadataProvider(const MetadataProvider& other) : UniPathProvider(other) {}
  MetadataProvider& operator=(const MetadataProvider&) { return *this; }
  ~MetadataProvider() override;

  using Utilities::UniPathProvider::GetElement;
  using Utilities::UniPathProvider::GetLocation;
  using Utilities::UniPathProvider::GetOptions;
  using Utilities::UniPathProvider::GetUniPath;

  // The element's record, or VmNULL when it has none.
  virtual const Utilities::VmObject& GetElement() const = 0;
  // NoMetadataException without a stat; MetadataException when the element is not a folder.
  virtual const Metadata::DirMetadata& GetDirMetadata() const = 0;
  // NoMetadataException without a stat; MetadataException when the element is a folder.
  virtual const Metadata::ItemMetadata& GetItemMetadata() const = 0;
  // Comment, deletion type, issues and permissions of the element's item record.
  virtual ItemProperties& GetItemProperties() const = 0;
  // NoMetadataException when no metadata was found for the element.
  virtual const FileSystem::LocalStat& GetLocalStat() const = 0;
  virtual const Utilities::VmObject& GetLocation() const = 0;  // the element's path
  virtual int GetOptions(bool flag) const = 0;
  virtual Utilities::AtomNavigator& GetRootAtom() const = 0;
  // The stat's path, else the path given; IllegalStateException when there is neither.
  virtual const Utilities::UniPath& GetUniPath() const = 0;
  virtual bool IsFolder() const = 0;

  // A new provider (owned by the caller) rebuilt from the element its PopulateDocument filled.
  static Utilities::VmObject* FromDocument(Utilities::VmDocument& document, int node);
  // Non-zero when both are single-item providers with equal element, records, properties,
  // stat, location, atom and path; the integers are not used.
  static int Equals(const Utilities::VmObject& a, const Utilities::VmObject& b, int, int);
};

}  // namespace Providers
}  // namespace Velmontari

#endif
