// MetadataTypeInfo registers the library's types in the utilities' type hierarchy (the
// exceptions under VmException, the records under MetadataRecord, the providers under
// UniPathProvider, the session under VmObject), so that IsA answers for them. The host calls
// Init(); it keeps no state of its own. The work-area record takes no part in it.
#ifndef VELMONTARI_DOCUMENTS_METADATA_TYPE_INFO_H
#define VELMONTARI_DOCUMENTS_METADATA_TYPE_INFO_H

#include "velmontari/metadata_export.h"

namespace Velmontari {
namespace Metadata {

class VM_METADATA_API MetadataTypeInfo {
 public:
  MetadataTypeInfo() = delete;
  // The type registrations, in their fixed order, through VmTypeInfo::Get().
  static void Init();
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
