// DirMetadataImpl: a directory record: the moved-from path of one directory. It implements the
// reading interface DirMetadata and the writing interface DirMetadataWrite over the one bag of its
// MetadataBase part, in this order of parts: bag, reading part, writing part. Each property is a
// text under a fixed key. Only the session, the text and document readers construct it; callers may
// copy it (the copy is unknown to the session) and delete it through any of its parts.
#ifndef VELMONTARI_RECORDS_DIR_METADATA_IMPL_H
#define VELMONTARI_RECORDS_DIR_METADATA_IMPL_H

#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/metadata_base.h"

namespace Velmontari {
namespace Metadata {

class VM_METADATA_API DirMetadataImpl : public MetadataBase,
                                        public DirMetadata,
                                        public DirMetadataWrite {
 public:
  DirMetadataImpl(const DirMetadataImpl& other);
  DirMetadataImpl& operator=(const DirMetadataImpl& other);
  ~DirMetadataImpl() override;

  // MetadataRecord.
  Utilities::ConstIterator<char*>* GetCustomKeys() const override { return GetKeys(); }
  const char* GetCustomValue(const char* key) const override { return GetValue(key); }
  const char* GetVersion() const override { return BaseGetVersion(); }
  // The property string of this record from its session; UninitializedException
  // "QRXMDT6900463E" without a session, InvalidArgumentException "QRXINC6900112E" when the
  // session does not know this object (a copy).
  char* AsString() const override;
  const char* GetTypeName() const override;
  // The record's bag, as the bag itself writes it.
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;

  // MetadataWrite.
  void RemoveAllCustom() override { RemoveAll(); }
  void RemoveCustom(const char* key) override { Remove(key); }
  void SetCustomValue(const char* key, const char* value) override { SetValue(key, value); }
  void SetVersion(const char* version) override { BaseSetVersion(version); }

  // DirMetadata.
  const char* GetMovedPath() const override;

  // DirMetadataWrite.
  void SetMovedPath(const char* value) override;

 protected:
  friend class MetadataSession;
  friend class DirMetadata;  // FromString and FromDocument build session-less records
  DirMetadataImpl();         // no session
  explicit DirMetadataImpl(const MetadataSession* session);

 private:
  // The keys of the properties: their texts stand in record_keys.h.
  static const char* const MOVEDPATH_KEY;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
