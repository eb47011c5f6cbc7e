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

  ~DirMetadata() override;

  // "moved-from": the plain path, relative to the work-area root, the directory came from.
  virtual const char* GetMovedPath() const = 0;

  // FromString, FromDocument and Equals (see VM_DECLARE_RECORD_READERS); FromString refuses a
  // text with "QRXMDT6900466E".
  VM_DECLARE_RECORD_READERS();
};

class VM_METADATA_API DirMetadataWrite : public MetadataWrite {
 public:
  ~DirMetadataWrite() override;

  virtual void SetMovedPath(const char* path) = 0;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
