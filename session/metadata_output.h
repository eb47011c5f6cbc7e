// MetadataOutput is the writing side of a metadata session: it creates records seen through
// their writing interfaces, finds their reading side, names their kind, hands records over to
// the caller (Detach) and writes, deletes and moves records in the metadata store.
#ifndef VELMONTARI_SESSION_METADATA_OUTPUT_H
#define VELMONTARI_SESSION_METADATA_OUTPUT_H

#include "velmontari/metadata_export.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/records/work_area_metadata.h"

namespace Velmontari {
namespace Metadata {

class MetadataInput;

class VM_METADATA_API MetadataOutput {
 public:
  MetadataOutput() = default;
  MetadataOutput(const MetadataOutput&) {}
  MetadataOutput& operator=(const MetadataOutput&) { return *this; }
  virtual ~MetadataOutput();  // deleting the writing side destroys the whole session

  // Deletes the metadata file of the record kind typeName (one of the three TYPENAMEs).
  virtual void Delete(const char* path, const char* typeName) const = 0;
  // Deletes the metadata file of a file (isFile true) or directory.
  virtual void Delete(const char* path, bool isFile) const = 0;
  // Hands the record over to the caller, who deletes it; it keeps its properties and no longer
  // has a session. Unknown or already detached: InvalidArgumentException "QRXINC6900112E".
  virtual void Detach(const MetadataWrite& write) = 0;
  // The reading side of the same record; unknown: "QRXINC6900112E".
  virtual DirMetadata& GetDirMetadata(DirMetadataWrite& write) = 0;
  virtual ItemMetadata& GetItemMetadata(ItemMetadataWrite& write) = 0;
  virtual WorkAreaMetadata& GetWorkAreaMetadata(WorkAreaMetadataWrite& write) = 0;
  // The session seen from its reading side.
  virtual MetadataInput& GetMetadataInput() = 0;
  // The TYPENAME of the record's kind; a record the session never created:
  // InvalidArgumentException "QRXMDT6900323E".
  virtual const char* GetMetadataType(const MetadataWrite& write) const = 0;
  // Carries the record of a file (isFile true) or directory from fromPath to toPath.
  virtual void Move(const char* fromPath, const char* toPath, bool isFile) = 0;
  // New records owned by the session, seen through their writing interface.
  virtual DirMetadataWrite& NewDirMetadataWrite() = 0;
  virtual ItemMetadataWrite& NewItemMetadataWrite() = 0;
  virtual WorkAreaMetadataWrite& NewWorkAreaMetadataWrite() = 0;
  // Writes the record for path, then (unless asGiven) makes sure every folder between it and
  // the work-area root has a directory record and the root a work-area record; relativePath is
  // the tail of path below the root.
  virtual void Write(const MetadataWrite& record, const char* path, const char* relativePath,
                     bool asGiven) = 0;
  // Writes the record for path (asGiven: path is the metadata file, untested).
  virtual void Write(const MetadataWrite& record, const char* path, bool asGiven) const = 0;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
