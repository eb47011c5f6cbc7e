// The reading (DirMetadata) and writing (DirMetadataWrite) interfaces of a directory record:
// the path the directory was moved from, over the common record operations.
#ifndef VELMONTARI_RECORDS_DIR_METADATA_H
#define VELMONTARI_RECORDS_DIR_METADATA_H

#include "velmontari/records/metadata_record.h"

namespace Velmontari {
namespace Utilities {
class VmDocument;
}
namespace Metadata {

class VM_METADATA_API DirMetadata : public MetadataRecord {
 public:
  static const char* const TYPENAME;  // "Velmontari::Metadata::DirMetadata"

  DirMetadata() = default;
  DirMetadata(const DirMetadata& other) : MetadataRecord(other) {}
  DirMetadata& operator=(const DirMetadata&) { return *this; }
  ~DirMetadata() override;

  // "moved-from": the plain path, relative to the work-area root, the directory came from.
  virtual const char* GetMovedPath() const = 0;

  // Null or empty text: a new session-less record holding only "version" = "8.5", owned by
  // the caller. Any other text: UnsupportedException "QRXMDT6900466E".
  static Utilities::VmObject* FromString(const char* text);
  static Utilities::VmObject* FromDocument(Utilities::VmDocument& document, int node);
  // The one record comparer (ItemMetadata::Equals and WorkAreaMetadata::Equals are the same):
  // PropertyBag::Equals of the bags behind the two records with the two integers, whatever
  // the records' kinds; 0 when either object is no record.
  static int Equals(const Utilities::VmObject& a, const Utilities::VmObject& b, int flags1,
                    int flags2);
};

class VM_METADATA_API DirMetadataWrite : public MetadataWrite {
 public:
  DirMetadataWrite() = default;
  DirMetadataWrite(const DirMetadataWrite& other) : MetadataWrite(other) {}
  DirMetadataWrite& operator=(const DirMetadataWrite&) { return *this; }
  ~DirMetadataWrite() override;

  virtual void SetMovedPath(const char* path) = 0;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
