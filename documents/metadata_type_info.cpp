/*
 * Records which of the library's types derives from which, by type name, in the type registry
 * shared through VmTypeInfo::Get(), one call for each base and derived pair.
 */
#include "velmontari/documents/metadata_type_info.h"

#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/utilities/providers.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/platform/utilities/vm_object.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/providers/metadata_list_provider.h"
#include "velmontari/providers/metadata_provider.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/records/metadata_record.h"
#include "velmontari/session/metadata_input.h"

namespace Velmontari {
namespace Metadata {

// Each row gives one direct step, so a deeper type needs a row for each level: NoMetadataException
// reaches VmException through MetadataException, using the first two rows. A row that introduces a
// base stands before the rows that derive from it, as MetadataRecord does before DirMetadata and
// ItemMetadata.
void MetadataTypeInfo::Init() {
  using Providers::MetadataFolderProvider;
  using Providers::MetadataListProvider;
  using Providers::MetadataProvider;
  using Utilities::UniPathProvider;
  using Utilities::VmException;
  using Utilities::VmObject;
  // (base, derived), in registration order. The work-area record is not registered.
  const char* const hierarchy[][2] = {
      {VmException::TYPENAME, MetadataException::TYPENAME},
      {MetadataException::TYPENAME, NoMetadataException::TYPENAME},
      {UniPathProvider::TYPENAME, MetadataFolderProvider::TYPENAME},
      {VmObject::TYPENAME, MetadataInput::TYPENAME},
      {UniPathProvider::TYPENAME, MetadataListProvider::TYPENAME},
      {UniPathProvider::TYPENAME, MetadataProvider::TYPENAME},
      {VmObject::TYPENAME, MetadataRecord::TYPENAME},
      {MetadataRecord::TYPENAME, DirMetadata::TYPENAME},
      {MetadataRecord::TYPENAME, ItemMetadata::TYPENAME},
  };
  // pair[0] is the base and pair[1] the derived type; swapping them would turn the hierarchy
  // upside down. An exception from a registration ends the loop, leaving later rows unregistered.
  for (const auto& pair : hierarchy) Utilities::VmTypeInfo::Get().RegisterType(pair[0], pair[1]);
}

}  // namespace Metadata
}  // namespace Velmontari
