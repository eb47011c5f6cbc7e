// What the blob subsystem sets up when the library loads and undoes when it unloads, for the
// blob's own sources: the module-wide handle on the attribute table that the metadata-string
// writer and reader use.
#ifndef VELMONTARI_BLOB_BLOB_LIBRARY_H
#define VELMONTARI_BLOB_BLOB_LIBRARY_H

#include "velmontari/blob/attribute_table.h"

namespace Velmontari {
namespace Metadata {

// The table of the module-wide handle, taken at load and released at unload; outside that
// time RWTHRInvalidPointer "Invalid pointer".
const MetadataAttributeTable& ModuleAttributeTable();

}  // namespace Metadata
}  // namespace Velmontari

#endif
