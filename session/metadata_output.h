// MetadataOutput is the writing side of a metadata session: it creates records seen through
// their writing interfaces, finds their reading side, names their kind, hands records over to
// the caller (Detach) and writes, deletes and moves records in the metadata store.
//
// An operation that takes a write interface the session does not know (a copy, one of another
// session, a detached one) raises InvalidArgumentException "QRXINC6900112E" and changes nothing;
// GetMetadataType and Write raise "QRXMDT6900323E" instead. A path names the file or directory
// a record describes, or its record file; asGiven true takes path as the record file without
// any test, and isFile tells a file's record (true) from a directory's (false). Exceptions of the
// file-system library other than those named pass unchanged.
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

  // Deletes the record file of the record kind typeName (one of the three TYPENAMEs; any other
  // text counts as an item record's). No record-store branch.
  virtual void Delete(const char* path, const char* typeName) const = 0;
  // Deletes the record file of a file or directory. On an OS/390 host a "//" path deletes the
  // record-store record of a file first: NoMetadataException "QRXMDT6901025E" when it has none,
  // MetadataException "QRXMDT6901026E" when the store fails.
  virtual void Delete(const char* path, bool isFile) const = 0;
  // Hands the record over to the caller, who deletes it; it keeps its properties and no longer
  // has a session. Detaching it again raises "QRXINC6900112E".
  virtual void Detach(const MetadataWrite& write) = 0;
  // The reading side of the same record.
  virtual DirMetadata& GetDirMetadata(DirMetadataWrite& write) = 0;
  virtual ItemMetadata& GetItemMetadata(ItemMetadataWrite& write) = 0;
  virtual WorkAreaMetadata& GetWorkAreaMetadata(WorkAreaMetadataWrite& write) = 0;
  // The session seen from its reading side.
  virtual MetadataInput& GetMetadataInput() = 0;
  // The TYPENAME of the record's kind, also of a detached record; a record the session never
  // created: InvalidArgumentException "QRXMDT6900323E".
  virtual const char* GetMetadataType(const MetadataWrite& write) const = 0;
  // Carries the record of a file or directory from fromPath to toPath; the file or directory
  // itself is the caller's to move. Records move only within one work area: when either path is
  // outside every work area, or the two lie in different work areas, Move does nothing. Equal
  // texts, or two texts naming one record file, do nothing either. The record keeps, under
  // "moved-from", the path relative to the root where it first stood; moved back there, it loses
  // it. Raises InvalidArgumentException "QRXMDT6900068E" for a null or empty path, and
  // NoMetadataException "QRXMDT6900096E" when fromPath has no record file. A move that fails
  // leaves both places as they were.
  virtual void Move(const char* fromPath, const char* toPath, bool isFile) = 0;
  // New records owned by the session, seen through their writing interface.
  virtual DirMetadataWrite& NewDirMetadataWrite() = 0;
  virtual ItemMetadataWrite& NewItemMetadataWrite() = 0;
  virtual WorkAreaMetadataWrite& NewWorkAreaMetadataWrite() = 0;
  // Writes the record for path as the three-argument Write does, then, unless asGiven, makes
  // sure every folder between path and the work-area root has a directory record and the root a
  // work-area record, stopping at the first folder that has one. relativePath is the tail of
  // path below the root; when it is empty or is not the tail of path, only the record is
  // written. MetadataException "QRXMDT6900922E" when path is itself a record file (the record
  // has been written by then). The records made stay in the session.
  virtual void Write(const MetadataWrite& record, const char* path, const char* relativePath,
                     bool asGiven) = 0;
  // Writes the record for path, making its metadata folder when missing; the record in memory
  // keeps its plain moved-from value, also when the write fails. Raises
  // InvalidArgumentException "QRXMDT6900070E" for a null or empty path. On an OS/390 host a "//"
  // path stores an item record in the record store (other kinds: UnsupportedException
  // "QRXMDT6900913E"; a failing store: MetadataException "QRXMDT6900915E").
  virtual void Write(const MetadataWrite& record, const char* path, bool asGiven) const = 0;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
