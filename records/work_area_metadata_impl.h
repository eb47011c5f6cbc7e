// WorkAreaMetadataImpl: a work-area record: the settings of one work area. It implements
// WorkAreaMetadata and WorkAreaMetadataWrite through MetadataRecordImpl (which see) and adds the
// typed properties.
#ifndef VELMONTARI_RECORDS_WORK_AREA_METADATA_IMPL_H
#define VELMONTARI_RECORDS_WORK_AREA_METADATA_IMPL_H

#include "velmontari/records/metadata_record_impl.h"
#include "velmontari/records/work_area_metadata.h"

namespace Velmontari {
namespace Metadata {

// The reading and writing interfaces are two faces of one object, and the session's
// GetWorkAreaMetadata goes from one to the other without copying. The session recognises a record
// by its exact typeid, so an object of a class derived from this one would be refused as unknown.
class VM_METADATA_API WorkAreaMetadataImpl
    : public MetadataRecordImpl<WorkAreaMetadata, WorkAreaMetadataWrite> {
 public:
  // A copy is not one of the session's live records: operations such as ToString refuse it with
  // "QRXINC6900112E" even while they still accept the source.
  WorkAreaMetadataImpl(const WorkAreaMetadataImpl& other);
  WorkAreaMetadataImpl& operator=(const WorkAreaMetadataImpl& other);
  // The session deletes its records through MetadataRecord pointers, so destruction has to stay
  // virtual for the whole object to go.
  ~WorkAreaMetadataImpl() override;

  // WorkAreaMetadata.
  const char* GetComment() const override;
  const char* GetIssues() const override;
  const char* GetKnownPaths() const override;
  const char* GetLocalExcl() const override;
  const char* GetLocalIncl() const override;
  const char* GetPart() const override;
  Providers::PermsType GetPermsAfterDownload() const override;
  Providers::PermsType GetPermsAfterUpload() const override;
  const char* GetProject() const override;
  const char* GetRemoteExcl() const override;
  const char* GetRemoteIncl() const override;
  bool GetSyncLogEnabled() const override;
  const char* GetSyncLogFolder() const override;

  // WorkAreaMetadataWrite.
  void SetComment(const char* value) override;
  void SetIssues(const char* value) override;
  void SetKnownPaths(const char* value) override;
  void SetLocalExcl(const char* value) override;
  void SetLocalIncl(const char* value) override;
  void SetPart(const char* value) override;
  void SetPermsAfterDownload(Providers::PermsType value) override;
  void SetPermsAfterUpload(Providers::PermsType value) override;
  void SetProject(const char* value) override;
  void SetRemoteExcl(const char* value) override;
  void SetRemoteIncl(const char* value) override;
  void SetSyncLogEnabled(bool value) override;
  void SetSyncLogFolder(const char* value) override;

 protected:
  friend class MetadataSession;
  friend class WorkAreaMetadata;  // FromString and FromDocument build session-less records
  WorkAreaMetadataImpl();         // no session
  // Passing the session is only part of joining it: NewImpl then adds the record to the session's
  // list, which makes the session its owner, and sets the entry number by which lookups accept it.
  explicit WorkAreaMetadataImpl(const MetadataSession* session);
  // The bag starts without the version a new record holds, for a caller about to replace all
  // properties. If that read fails with the bag still empty, the version must be added afterwards,
  // as ReadNew does with SetNewVersion.
  WorkAreaMetadataImpl(const MetadataSession* session, Unfilled unfilled);

 private:
  // The keys of the properties: their texts stand in record_keys.h.
  static const char* const COMMENT_KEY;
  static const char* const ISSUES_KEY;
  static const char* const KNOWNPATHS_KEY;
  static const char* const LOCALEXCL_KEY;
  static const char* const LOCALINCL_KEY;
  static const char* const PART_KEY;
  static const char* const PERMS_AFTER_DOWNLOAD_KEY;
  static const char* const PERMS_AFTER_UPLOAD_KEY;
  static const char* const PROJECT_KEY;
  static const char* const REMOTEEXCL_KEY;
  static const char* const REMOTEINCL_KEY;
  static const char* const SYNCLOG_ENABLED_KEY;
  static const char* const SYNCLOG_FOLDER_KEY;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
