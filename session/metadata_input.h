// MetadataInput is the reading side of a metadata session: it creates records seen through
// their reading interfaces, reads records from the metadata store and turns records into their
// property string and back. The session behind it owns every record it hands out.
//
// Every operation that takes a record raises InvalidArgumentException "QRXINC6900112E" when the
// record is not one of this session's live records (a copy, one of another session, a
// detached one) and then changes nothing. Exceptions of the file-system library other than
// those named pass unchanged.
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

  // Replaces the record's properties with those of the property string text (the text form
  // ToString gives).
  virtual void FromString(const char* text, MetadataRecord& record) = 0;
  // New records owned by the session, seen through their reading interface.
  virtual DirMetadata& NewDirMetadata() = 0;
  virtual ItemMetadata& NewItemMetadata() = 0;
  virtual WorkAreaMetadata& NewWorkAreaMetadata() = 0;
  // Fills record from the properties stored for path. path is the file or directory the
  // record describes, or its record file; asGiven true: path is taken as the record file
  // without any test. A stored moved-from value comes back as plain text.
  // Raises InvalidArgumentException "QRXMDT6900069E" for a null or empty path, and
  // NoMetadataException "QRXMDT6900096E", carrying the record file's path, when there is no
  // record file. On an OS/390 host a "//" path names a record of the record store: only item
  // records live there (others: UnsupportedException "QRXMDT6900910E"), and a record the store
  // cannot give raises NoMetadataException "QRXMDT6900912E" carrying path.
  virtual void Read(const char* path, MetadataRecord& record, bool asGiven) = 0;
  // The property string of record, a new string released with OsFreeMemoryFunc.
  virtual char* ToString(const MetadataRecord& record) const = 0;

  // The comparer of sessions: non-zero when both hold as many records and the records compare
  // equal one by one in list order (through the dispatcher; work-area records through the
  // record comparer); 0 when either object is no session. flags1 and flags2 are not used.
  static int Equals(const Utilities::VmObject& a, const Utilities::VmObject& b, int flags1,
                    int flags2);
  // A new session (owned by the caller) holding, in order, a record for each child of the
  // session element node; a child that is no record raises InvalidArgumentException
  // "QRXMDT6901303E" and nothing is kept.
  static Utilities::VmObject* FromDocument(Utilities::VmDocument& document, int node);
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
