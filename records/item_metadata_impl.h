// ItemMetadataImpl: an item record: what the client keeps for one file of a work area. It
// implements ItemMetadata and ItemMetadataWrite through MetadataRecordImpl (which see) and adds the
// typed properties.
#ifndef VELMONTARI_RECORDS_ITEM_METADATA_IMPL_H
#define VELMONTARI_RECORDS_ITEM_METADATA_IMPL_H

#include <cstdint>

#include "velmontari/records/item_metadata.h"
#include "velmontari/records/metadata_record_impl.h"

namespace Velmontari {
namespace Metadata {

class VM_METADATA_API ItemMetadataImpl
    : public MetadataRecordImpl<ItemMetadata, ItemMetadataWrite> {
 public:
  ItemMetadataImpl(const ItemMetadataImpl& other);
  ItemMetadataImpl& operator=(const ItemMetadataImpl& other);
  ~ItemMetadataImpl() override;

  // ItemMetadata.
  const char* GetChecksum() const override;
  const char* GetComment() const override;
  Providers::DeletionType GetDeletionType() const override;
  bool GetExtracted() const override;
  std::int64_t GetFetchSize() const override;
  int GetFileVersion() const override;
  bool GetHeaderSubst() const override;
  const char* GetIssues() const override;
  const char* GetItemSpec() const override;
  long GetModTime() const override;
  const char* GetMovedPath() const override;
  const char* GetItemStatus() const override;
  int GetItemUid() const override;
  Providers::PermsType GetPermsAfterDownload() const override;
  Providers::PermsType GetPermsAfterUpload() const override;
  const char* GetRevisionList() const override;

  // ItemMetadataWrite.
  void SetChecksum(const char* value) override;
  void SetComment(const char* value) override;
  void SetDeletionType(Providers::DeletionType value) override;
  void SetExtracted(bool value) override;
  void SetFetchSize(std::int64_t value) override;
  void SetFileVersion(int value) override;
  void SetHeaderSubst(bool value) override;
  void SetIssues(const char* value) override;
  void SetItemSpec(const char* value) override;
  void SetModTime(long value) override;
  void SetMovedPath(const char* value) override;
  void SetItemStatus(const char* value) override;
  void SetItemUid(int value) override;
  void SetPermsAfterDownload(Providers::PermsType value) override;
  void SetPermsAfterUpload(Providers::PermsType value) override;
  void SetRevisionList(const char* value) override;

  // The item spec and the item status, each when it is valid hex, replaced by the text it
  // encodes (StrUtils::HexDecodeTo): what setting the decoded texts leaves, without a search of
  // the record for each setting.
  void HexDecodeSpecAndStatus();

 protected:
  friend class MetadataSession;
  friend class ItemMetadata;  // FromString and FromDocument build session-less records
  ItemMetadataImpl();         // no session
  explicit ItemMetadataImpl(const MetadataSession* session);
  ItemMetadataImpl(const MetadataSession* session, Unfilled unfilled);

 private:
  // The keys of the properties: their texts stand in record_keys.h.
  static const char* const CHECKSUM_KEY;
  static const char* const COMMENT_KEY;
  static const char* const DELETIONTYPE_KEY;
  static const char* const EXTRACTED_KEY;
  static const char* const FETCHSIZE_KEY;
  static const char* const FILEVERSION_KEY;
  static const char* const HEADERSUBST_KEY;
  static const char* const ISSUES_KEY;
  static const char* const ITEMSPEC_KEY;
  static const char* const MODTIME_KEY;
  static const char* const MOVEDPATH_KEY;
  static const char* const ITEMSTATUS_KEY;
  static const char* const ITEMUID_KEY;
  static const char* const PERMS_AFTER_DOWNLOAD_KEY;
  static const char* const PERMS_AFTER_UPLOAD_KEY;
  static const char* const REVISIONLIST_KEY;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
