// The reading (WorkAreaMetadata) and writing (WorkAreaMetadataWrite) interfaces of a work-area
// record: the settings of one work area. The thirteen properties appear in the same order on
// both interfaces.
#ifndef VELMONTARI_RECORDS_WORK_AREA_METADATA_H
#define VELMONTARI_RECORDS_WORK_AREA_METADATA_H

#include "velmontari/platform/filesystem/provider_types.h"
#include "velmontari/records/metadata_record.h"

namespace Velmontari {
namespace Utilities {
class VmDocument;
}
namespace Metadata {

class VM_METADATA_API WorkAreaMetadata : public MetadataRecord {
 public:
  static const char* const TYPENAME;  // "Velmontari::Metadata::WorkAreaMetadata"

  ~WorkAreaMetadata() override;

  virtual const char* GetComment() const = 0;
  virtual const char* GetIssues() const = 0;
  virtual const char* GetKnownPaths() const = 0;
  virtual const char* GetLocalExcl() const = 0;
  virtual const char* GetLocalIncl() const = 0;
  virtual const char* GetPart() const = 0;
  virtual Providers::PermsType GetPermsAfterDownload() const = 0;
  virtual Providers::PermsType GetPermsAfterUpload() const = 0;
  virtual const char* GetProject() const = 0;
  virtual const char* GetRemoteExcl() const = 0;
  virtual const char* GetRemoteIncl() const = 0;
  // The utilities' boolean reading of the stored text; false when empty.
  virtual bool GetSyncLogEnabled() const = 0;
  virtual const char* GetSyncLogFolder() const = 0;

  // The file name of a work-area record in its metadata folder (MetadataUtils::WORKAREA_DEFNAME).
  static const char* GetDefaultName();
  // FromString, FromDocument and Equals (see VM_DECLARE_RECORD_READERS); FromString refuses a
  // text with "QRXMDT6900904E".
  VM_DECLARE_RECORD_READERS();
};

class VM_METADATA_API WorkAreaMetadataWrite : public MetadataWrite {
 public:
  ~WorkAreaMetadataWrite() override;

  virtual void SetComment(const char* comment) = 0;
  virtual void SetIssues(const char* issues) = 0;
  virtual void SetKnownPaths(const char* paths) = 0;
  virtual void SetLocalExcl(const char* exclude) = 0;
  virtual void SetLocalIncl(const char* include) = 0;
  virtual void SetPart(const char* part) = 0;
  virtual void SetPermsAfterDownload(Providers::PermsType perms) = 0;
  virtual void SetPermsAfterUpload(Providers::PermsType perms) = 0;
  virtual void SetProject(const char* project) = 0;
  virtual void SetRemoteExcl(const char* exclude) = 0;
  virtual void SetRemoteIncl(const char* include) = 0;
  // Stores the utilities' spelling of the flag (StrUtils::ToString(bool)).
  virtual void SetSyncLogEnabled(bool enabled) = 0;
  virtual void SetSyncLogFolder(const char* folder) = 0;
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
