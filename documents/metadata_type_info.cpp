#include "documents/metadata_type_info.h"

#include "errors/metadata_exceptions.h"
#include "platform/utilities/providers.h"
#include "platform/utilities/vm_disp.h"
#include "platform/utilities/vm_exception.h"
#include "platform/utilities/vm_object.h"
#include "providers/metadata_provider.h"
#include "records/dir_metadata.h"
#include "records/item_metadata.h"
#include "records/metadata_record.h"
#include "session/metadata_input.h"

namespace Velmontari {
namespace Metadata {

void MetadataTypeInfo::Init() {
  using Providers::MetadataProvider;
  using Utilities::UniPathProvider;
  using Utilities::VmException;
  using Utilities::VmObject;
  // (base, derived), in registration order. The work-area record is not registered.
  const char* const hierarchy[][2] = {
      {VmException::TYPENAME, MetadataException::TYPENAME},
      {MetadataException::TYPENAME, NoMetadataException::TYPENAME},
      {VmObject::TYPENAME, MetadataInput::TYPENAME},
      {UniPathProvider::TYPENAME, MetadataProvider::TYPENAME},
      {VmObject::TYPENAME, MetadataRecord::TYPENAME},
      {MetadataRecord::TYPENAME, DirMetadata::TYPENAME},
      {MetadataRecord::TYPENAME, ItemMetadata::TYPENAME},
  };
  for (const auto& pair : hierarchy) Utilities::VmTypeInfo::Get().RegisterType(pair[0], pair[1]);
}

}  // namespace Metadata
}  // namespace Velmontari
