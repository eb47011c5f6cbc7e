// MetadataInput is the reading side of a metadata session: it creates records seen through
// their reading interfaces, reads records from the metadata store and turns records into their
// property string and back. The session behind it owns every record it hands out.
#ifndef VELMONTARI_SESSION_METADATA_INPUT_H
#define VELMONTARI_SESSION_METADATA_INPUT_H

#include "velmontari/metadata_export.h"
#include "velmontari/platform/utilities/vm_object.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/records/work_area_metadata.h"

namespace Velmontari {
namespace Utilities {
class VmDocument;
}
namespace Metadata {

class VM_METADATA_API MetadataInput : public Utilities::VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::Metadata::MetadataInput"

  MetadataInput() = default;
  MetadataInput(const MetadataInput&) : VmObject() {}
  MetadataInput& operator=(const MetadataInput&) { return *this; }
  ~MetadataInput() override;  // deleting the reading side destroys the whole session

  // Replaces the record's properties with those of the property string text. Unknown record:
  // InvalidArgumentException "QRXINC6900112E".
  virtual void FromString(const char* text, MetadataRecord& record) = 0;
  // New records owned by the session, seen through their reading interface.
  virtual DirMetadata& NewDirMetadata() = 0;
  virtual ItemMetadata& NewItemMetadata() = 0;
  virtual WorkAreaMetadata& NewWorkAreaMetadata() = 0;
  // Fills record from the properties stored for path (the described file or directory, or
  // the metadata file itself; asGiven: path is the metadata file, untested).
  virtual void Read(const char* path, MetadataRecord& record, bool asGiven) = 0;
  // The property string of record, a new string released with OsFreeMemoryFunc. Unknown
  // record: InvalidArgumentException "QRXINC6900112E".
  virtual char* ToString(const MetadataRecord& record) const = 0;

  // Compares two sessions record by record, in list order.
  static int Equals(const Utilities::VmObject& a, const Utilities::VmObject& b, int flags1,
                    int flags2);
  // A new, empty session (owned by the caller) for a session element.
  static Utilities::VmObject* FromDocument(Utilities::VmDocument& document, int node);
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
