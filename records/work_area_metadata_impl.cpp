/*
 * Gives each work-area setting its key and its stored form, leaving the storage itself to the bag
 * in MetadataBase. Getters and setters name a key constant and hand over to the shared typed
 * helpers, so a getter and its setter must use the same key and the same helper pair. Nothing is
 * cached: a value changed through SetCustomValue under one of these keys shows at once in the
 * typed getter.
 */
#include "velmontari/records/work_area_metadata_impl.h"

#include "velmontari/errors/message_codes.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/records/record_keys.h"

namespace Velmontari {
namespace Metadata {

const char* const WorkAreaMetadata::TYPENAME = "Velmontari::Metadata::WorkAreaMetadata";

// These texts are the stored form of the settings. Changing one would leave values already saved
// under the old key out of reach of the typed getters.
const char* const WorkAreaMetadataImpl::COMMENT_KEY = RecordKeys::COMMENT;
const char* const WorkAreaMetadataImpl::ISSUES_KEY = RecordKeys::ISSUES;
const char* const WorkAreaMetadataImpl::KNOWNPATHS_KEY = RecordKeys::KNOWN_PATHS;
const char* const WorkAreaMetadataImpl::LOCALEXCL_KEY = RecordKeys::LOCAL_EXCL;
const char* const WorkAreaMetadataImpl::LOCALINCL_KEY = RecordKeys::LOCAL_INCL;
const char* const WorkAreaMetadataImpl::PART_KEY = RecordKeys::PART;
const char* const WorkAreaMetadataImpl::PERMS_AFTER_DOWNLOAD_KEY = RecordKeys::PERMS_AFTER_DOWNLOAD;
const char* const WorkAreaMetadataImpl::PERMS_AFTER_UPLOAD_KEY = RecordKeys::PERMS_AFTER_UPLOAD;
const char* const WorkAreaMetadataImpl::PROJECT_KEY = RecordKeys::PROJECT;
const char* const WorkAreaMetadataImpl::REMOTEEXCL_KEY = RecordKeys::REMOTE_EXCL;
const char* const WorkAreaMetadataImpl::REMOTEINCL_KEY = RecordKeys::REMOTE_INCL;
const char* const WorkAreaMetadataImpl::SYNCLOG_ENABLED_KEY = RecordKeys::SYNC_LOG_ENABLED;
const char* const WorkAreaMetadataImpl::SYNCLOG_FOLDER_KEY = RecordKeys::SYNC_LOG_FOLDER;

WorkAreaMetadata::~WorkAreaMetadata() = default;
WorkAreaMetadataWrite::~WorkAreaMetadataWrite() = default;

// Reaches the session-less MetadataBase constructor, so the record starts with its version and no
// settings.
WorkAreaMetadataImpl::WorkAreaMetadataImpl() = default;
WorkAreaMetadataImpl::WorkAreaMetadataImpl(const MetadataSession* session)
    : MetadataRecordImpl(session) {}
// Unlike the constructor above, this one does not even set the version; the read that follows has
// to supply it.
WorkAreaMetadataImpl::WorkAreaMetadataImpl(const MetadataSession* session, Unfilled unfilled)
    : MetadataRecordImpl(session, unfilled) {}
// Copying runs down to MetadataBase, which duplicates the bag, keeps the session pointer and
// leaves the copy unlisted.
WorkAreaMetadataImpl::WorkAreaMetadataImpl(const WorkAreaMetadataImpl& other) = default;
WorkAreaMetadataImpl& WorkAreaMetadataImpl::operator=(const WorkAreaMetadataImpl& other) = default;
WorkAreaMetadataImpl::~WorkAreaMetadataImpl() = default;

// The text getters return the record's own storage, not a copy, so the caller must not free it. An
// absent setting gives null, which callers have to check before using the text.
const char* WorkAreaMetadataImpl::GetComment() const { return GetText(COMMENT_KEY); }
const char* WorkAreaMetadataImpl::GetIssues() const { return GetText(ISSUES_KEY); }
const char* WorkAreaMetadataImpl::GetKnownPaths() const { return GetText(KNOWNPATHS_KEY); }
const char* WorkAreaMetadataImpl::GetLocalExcl() const { return GetText(LOCALEXCL_KEY); }
const char* WorkAreaMetadataImpl::GetLocalIncl() const { return GetText(LOCALINCL_KEY); }
const char* WorkAreaMetadataImpl::GetPart() const { return GetText(PART_KEY); }
Providers::PermsType WorkAreaMetadataImpl::GetPermsAfterDownload() const {
  return GetPermsAfterDownloadOf(PERMS_AFTER_DOWNLOAD_KEY);
}
// Download and upload use different tables: a stored "keep" is PERMS_KEEP here but would read as
// PERMS_DEFAULT under the download key.
Providers::PermsType WorkAreaMetadataImpl::GetPermsAfterUpload() const {
  return GetPermsAfterUploadOf(PERMS_AFTER_UPLOAD_KEY);
}
const char* WorkAreaMetadataImpl::GetProject() const { return GetText(PROJECT_KEY); }
const char* WorkAreaMetadataImpl::GetRemoteExcl() const { return GetText(REMOTEEXCL_KEY); }
const char* WorkAreaMetadataImpl::GetRemoteIncl() const { return GetText(REMOTEINCL_KEY); }
// Absent and "false" give the same answer; only a look at the raw text through GetCustomValue
// tells them apart.
bool WorkAreaMetadataImpl::GetSyncLogEnabled() const { return GetBool(SYNCLOG_ENABLED_KEY); }
const char* WorkAreaMetadataImpl::GetSyncLogFolder() const { return GetText(SYNCLOG_FOLDER_KEY); }

void WorkAreaMetadataImpl::SetComment(const char* value) { SetText(COMMENT_KEY, value); }
void WorkAreaMetadataImpl::SetIssues(const char* value) { SetText(ISSUES_KEY, value); }
void WorkAreaMetadataImpl::SetKnownPaths(const char* value) { SetText(KNOWNPATHS_KEY, value); }
void WorkAreaMetadataImpl::SetLocalExcl(const char* value) { SetText(LOCALEXCL_KEY, value); }
void WorkAreaMetadataImpl::SetLocalIncl(const char* value) { SetText(LOCALINCL_KEY, value); }
void WorkAreaMetadataImpl::SetPart(const char* value) { SetText(PART_KEY, value); }
void WorkAreaMetadataImpl::SetPermsAfterDownload(Providers::PermsType value) {
  SetPermsAfterDownloadOf(PERMS_AFTER_DOWNLOAD_KEY, value);
}
// PERMS_WRITABLE is not an upload choice: it is stored as "0" and GetPermsAfterUpload then returns
// PERMS_DEFAULT.
void WorkAreaMetadataImpl::SetPermsAfterUpload(Providers::PermsType value) {
  SetPermsAfterUploadOf(PERMS_AFTER_UPLOAD_KEY, value);
}
void WorkAreaMetadataImpl::SetProject(const char* value) { SetText(PROJECT_KEY, value); }
void WorkAreaMetadataImpl::SetRemoteExcl(const char* value) { SetText(REMOTEEXCL_KEY, value); }
void WorkAreaMetadataImpl::SetRemoteIncl(const char* value) { SetText(REMOTEINCL_KEY, value); }
void WorkAreaMetadataImpl::SetSyncLogEnabled(bool value) { SetBool(SYNCLOG_ENABLED_KEY, value); }
void WorkAreaMetadataImpl::SetSyncLogFolder(const char* value) {
  SetText(SYNCLOG_FOLDER_KEY, value);
}

// The new record is created before the text is examined, and FromText or FromElement owns it at
// once, so an exception while refusing or reading destroys it. On success the caller receives the
// VmObject part of the reading face. That address may differ from the start of the object, but
// deleting through it works because the destructor is virtual.
VM_DEFINE_RECORD_READERS(WorkAreaMetadata, WorkAreaMetadataImpl, MessageCodes::WORKAREA_FROM_STRING)

const char* WorkAreaMetadata::GetDefaultName() { return MetadataUtils::WORKAREA_DEFNAME; }

}  // namespace Metadata
}  // namespace Velmontari
