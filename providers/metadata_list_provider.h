// MetadataListProvider is the read view of a list of files named by the caller inside one
// folder: each entry, at a location of the list's navigator, is joined with its ItemMetadata and
// with the item properties derived from it. Every element is read as an item. Obtained from
// its exported constructor's callers or a document and owned by the caller.
#ifndef VELMONTARI_PROVIDERS_METADATA_LIST_PROVIDER_H
#define VELMONTARI_PROVIDERS_METADATA_LIST_PROVIDER_H

#include "velmontari/metadata_export.h"
#include "velmontari/platform/filesystem/item_properties.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/providers.h"
#include "velmontari/records/item_metadata.h"

namespace Velmontari {
namespace Providers {

class VM_METADATA_API MetadataListProvider : public Utilities::UniPathProvider {
 public:
  static const char* const TYPENAME;  // "Velmontari::Providers::MetadataListProvider"

  MetadataListProvider() = default;
  MetadataListProvider(const MetadataListProvider& other) : UniPathProvider(other) {}
  MetadataListProvider& operator=(const MetadataListProvider&) { return *this; }
  ~MetadataListProvider() override;

  // NoMetadataException when the entry has no record (or no stat or path).
  virtual const Metadata::ItemMetadata& GetItemMetadata(int location) const = 0;
  // The properties of the entry's record; the record's exceptions pass and nothing is kept.
  virtual ItemProperties& GetItemProperties(int location) const = 0;
  // NoMetadataException for an entry without a stat.
  virtual const FileSystem::LocalStat& GetLocalStat(int location) const = 0;
  virtual Utilities::ListNavigator& GetRootList() const = 0;

  // A new provider (owned by the caller) rebuilt from the element its PopulateDocument filled;
  // the records the document does not hold are read from the store on first request.
  static Utilities::VmObject* FromDocument(Utilities::VmDocument& document, int node);
  // Non-zero when both are file-list providers with equal lists and, entry by entry, equal
  // elements, held records and item properties, stats, locations and paths; the integers are
  // not used.
  static int Equals(const Utilities::VmObject& a, const Utilities::VmObject& b, int, int);
};

}  // namespace Providers
}  // namespace Velmontari

#endif
