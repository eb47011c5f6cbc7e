// DirMetadataImpl: a directory record: the moved-from path of one directory. It implements
// DirMetadata and DirMetadataWrite through MetadataRecordImpl (which see) and adds the typed
// properties.
#ifndef VELMONTARI_RECORDS_DIR_METADATA_IMPL_H
#define VELMONTARI_RECORDS_DIR_METADATA_IMPL_H

#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/metadata_record_impl.h"

namespace Velmontari {
namespace Metadata {

class VM_METADATA_API DirMetadataImpl : public MetadataRecordImpl<DirMetadata, DirMetadataWrite> {
 public:
  DirMetadataImpl(const DirMetadataImpl& other);
  DirMetadataImpl& operator=(const DirMetadataImpl& other);
  ~DirMetadataImpl() override;

  // DirMetadata.
  const char* GetMovedPath() const override;

  // DirMetadataWrite.
  void SetMovedPath(const char* value) override;

 protected:
  friend class MetadataSession;
  friend class DirMetadata;  // FromString and FromDocument build session-less records
  DirMetadataImpl();         // no session
  explicit DirMetadataImpl(const MetadataSession* session);
  DirMetadataImpl(const MetadataSession* session, Unfilled unfilled);

 private:
  // The keys of the properties: their texts stand in record_keys.h.
  static const char* const MOVEDPATH_KEY;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
