// The reading (ItemMetadata) and writing (ItemMetadataWrite) interfaces of an item record:
// what the client keeps for one file of a work area. The sixteen properties appear in the same
// order on both interfaces.
#ifndef VELMONTARI_RECORDS_ITEM_METADATA_H
#define VELMONTARI_RECORDS_ITEM_METADATA_H

#include <cstdint>

#include "velmontari/platform/filesystem/provider_types.h"
#include "velmontari/records/metadata_record.h"

namespace Velmontari {
namespace Utilities {
class VmDocument;
}
namespace Metadata {

class VM_METADATA_API ItemMetadata : public MetadataRecord {
 public:
  static const char* const TYPENAME;  // "Velmontari::Metadata::ItemMetadata"

  ~ItemMetadata() override;

  // Texts are returned as stored (null when absent); numbers, flags and enumerations read
  // an absent or empty value as 0, false or the default.
  virtual const char* GetChecksum() const = 0;
  virtual const char* GetComment() const = 0;
  virtual Providers::DeletionType GetDeletionType() const = 0;
  virtual bool GetExtracted() const = 0;  // true only for "1"
  virtual std::int64_t GetFetchSize() const = 0;
  virtual int GetFileVersion() const = 0;
  virtual bool GetHeaderSubst() const = 0;  // true only for "1"
  virtual const char* GetIssues() const = 0;
  virtual const char* GetItemSpec() const = 0;
  virtual long GetModTime() const = 0;  // seconds since 1970-01-01 UTC
  virtual const char* GetMovedPath() const = 0;
  virtual const char* GetItemStatus() const = 0;
  virtual int GetItemUid() const = 0;
  virtual Providers::PermsType GetPermsAfterDownload() const = 0;
  virtual Providers::PermsType GetPermsAfterUpload() const = 0;
  virtual const char* GetRevisionList() const = 0;

  // FromString, FromDocument and Equals (see VM_DECLARE_RECORD_READERS); FromString refuses a
  // text with "QRXMDT6900467E".
  VM_DECLARE_RECORD_READERS();
};

class VM_METADATA_API ItemMetadataWrite : public MetadataWrite {
 public:
  ~ItemMetadataWrite() override;

  // Texts are stored unchanged (an empty text stays an empty value).
  virtual void SetChecksum(const char* checksum) = 0;
  virtual void SetComment(const char* comment) = 0;
  // "from-project", "from-repository", otherwise "0".
  virtual void SetDeletionType(Providers::DeletionType type) = 0;
  virtual void SetExtracted(bool extracted) = 0;  // "1" or "0"
  virtual void SetFetchSize(std::int64_t size) = 0;
  virtual void SetFileVersion(int version) = 0;
  virtual void SetHeaderSubst(bool headerSubst) = 0;  // "1" or "0"
  virtual void SetIssues(const char* issues) = 0;
  virtual void SetItemSpec(const char* spec) = 0;
  virtual void SetModTime(long time) = 0;
  virtual void SetMovedPath(const char* path) = 0;
  virtual void SetItemStatus(const char* status) = 0;
  virtual void SetItemUid(int uid) = 0;
  // "read-only", "writable", otherwise "0".
  virtual void SetPermsAfterDownload(Providers::PermsType perms) = 0;
  // "keep", "read-only", otherwise "0".
  virtual void SetPermsAfterUpload(Providers::PermsType perms) = 0;
  virtual void SetRevisionList(const char* list) = 0;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
