// The keys under which records keep their properties, in record files, in the text form of a
// record and in documents. Each text stands here once; the records, the storage and the blob
// name them from here.
#ifndef VELMONTARI_RECORDS_RECORD_KEYS_H
#define VELMONTARI_RECORDS_RECORD_KEYS_H

namespace Velmontari {
namespace Metadata {
namespace RecordKeys {

// Every record.
inline constexpr const char* VERSION = "version";

// Item records; MOVED_FROM is a directory record's key too, COMMENT, ISSUES and the two
// permissions a work-area record's.
inline constexpr const char* CHECKSUM = "checksum";
inline constexpr const char* COMMENT = "comment";
inline constexpr const char* DELETION_TYPE = "deletion-type";
inline constexpr const char* IS_EXTRACTED = "is-extracted";
inline constexpr const char* FETCH_SIZE = "fetch-size";
inline constexpr const char* FILE_VERSION = "file-version";
inline constexpr const char* IS_HEADERSUBST = "is-headersubst";
inline constexpr const char* ISSUES = "issues";
inline constexpr const char* ITEM_SPEC = "item-spec";
inline constexpr const char* MTIME = "mtime";
inline constexpr const char* MOVED_FROM = "moved-from";
inline constexpr const char* ITEM_STATUS = "item-status";
inline constexpr const char* ITEM_UID = "item-uid";
inline constexpr const char* PERMS_AFTER_DOWNLOAD = "perms-after-download";
inline constexpr const char* PERMS_AFTER_UPLOAD = "perms-after-upload";
inline constexpr const char* REVISION_LIST = "revision-list";

// Work-area records.
inline constexpr const char* KNOWN_PATHS = "known-paths";
inline constexpr const char* LOCAL_EXCL = "local-excl";
inline constexpr const char* LOCAL_INCL = "local-incl";
inline constexpr const char* PART = "part";
inline constexpr const char* PROJECT = "project";
inline constexpr const char* REMOTE_EXCL = "remote-excl";
inline constexpr const char* REMOTE_INCL = "remote-incl";
inline constexpr const char* SYNC_LOG_ENABLED = "sync-log-enabled";
inline constexpr const char* SYNC_LOG_FOLDER = "sync-log-folder";

}  // namespace RecordKeys
}  // namespace Metadata
}  // namespace Velmontari

#endif
