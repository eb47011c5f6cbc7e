/*
 * Maps the typed properties of an item record onto values stored under text keys. Each getter and
 * its setter share a key and a matching pair of base-class helpers, which convert between the
 * stored text and a number, flag or enumeration. The class holds no values of its own, so a change
 * made through the writing interface shows at once through the reading one. HexDecodeSpecAndStatus
 * is the exception to the pattern: it rewrites two stored values in place and belongs directly
 * after a read.
 */
#include "velmontari/records/item_metadata_impl.h"

#include "velmontari/errors/message_codes.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/records/record_keys.h"

namespace Velmontari {
namespace Metadata {

const char* const ItemMetadata::TYPENAME = "Velmontari::Metadata::ItemMetadata";

// A getter and setter that used different keys would still compile but lose the value between
// them, so a new property needs one key here used by both.
const char* const ItemMetadataImpl::CHECKSUM_KEY = RecordKeys::CHECKSUM;
const char* const ItemMetadataImpl::COMMENT_KEY = RecordKeys::COMMENT;
const char* const ItemMetadataImpl::DELETIONTYPE_KEY = RecordKeys::DELETION_TYPE;
const char* const ItemMetadataImpl::EXTRACTED_KEY = RecordKeys::IS_EXTRACTED;
const char* const ItemMetadataImpl::FETCHSIZE_KEY = RecordKeys::FETCH_SIZE;
const char* const ItemMetadataImpl::FILEVERSION_KEY = RecordKeys::FILE_VERSION;
const char* const ItemMetadataImpl::HEADERSUBST_KEY = RecordKeys::IS_HEADERSUBST;
const char* const ItemMetadataImpl::ISSUES_KEY = RecordKeys::ISSUES;
const char* const ItemMetadataImpl::ITEMSPEC_KEY = RecordKeys::ITEM_SPEC;
const char* const ItemMetadataImpl::MODTIME_KEY = RecordKeys::MTIME;
const char* const ItemMetadataImpl::MOVEDPATH_KEY = RecordKeys::MOVED_FROM;
const char* const ItemMetadataImpl::ITEMSTATUS_KEY = RecordKeys::ITEM_STATUS;
const char* const ItemMetadataImpl::ITEMUID_KEY = RecordKeys::ITEM_UID;
const char* const ItemMetadataImpl::PERMS_AFTER_DOWNLOAD_KEY = RecordKeys::PERMS_AFTER_DOWNLOAD;
const char* const ItemMetadataImpl::PERMS_AFTER_UPLOAD_KEY = RecordKeys::PERMS_AFTER_UPLOAD;
const char* const ItemMetadataImpl::REVISIONLIST_KEY = RecordKeys::REVISION_LIST;

ItemMetadata::~ItemMetadata() = default;
ItemMetadataWrite::~ItemMetadataWrite() = default;

ItemMetadataImpl::ItemMetadataImpl() = default;
ItemMetadataImpl::ItemMetadataImpl(const MetadataSession* session) : MetadataRecordImpl(session) {}
ItemMetadataImpl::ItemMetadataImpl(const MetadataSession* session, Unfilled unfilled)
    : MetadataRecordImpl(session, unfilled) {}
// The class adds only static members, so what a copy contains is decided by MetadataRecordImpl.
ItemMetadataImpl::ItemMetadataImpl(const ItemMetadataImpl& other) = default;
ItemMetadataImpl& ItemMetadataImpl::operator=(const ItemMetadataImpl& other) = default;
ItemMetadataImpl::~ItemMetadataImpl() = default;

const char* ItemMetadataImpl::GetChecksum() const { return GetText(CHECKSUM_KEY); }
const char* ItemMetadataImpl::GetComment() const { return GetText(COMMENT_KEY); }
Providers::DeletionType ItemMetadataImpl::GetDeletionType() const {
  return GetDeletionTypeOf(DELETIONTYPE_KEY);
}
// The flag form is strict: a stored "true" or "yes" reads as false, just like an absent value.
bool ItemMetadataImpl::GetExtracted() const { return GetOneZeroFlag(EXTRACTED_KEY); }
// Needs the 64-bit helper: a size of 3000000000 is above 2147483647, the largest 32-bit int.
std::int64_t ItemMetadataImpl::GetFetchSize() const { return GetInt64(FETCHSIZE_KEY); }
// A result of 0 does not tell a stored 0 from an absent or empty value.
int ItemMetadataImpl::GetFileVersion() const { return GetInt(FILEVERSION_KEY); }
bool ItemMetadataImpl::GetHeaderSubst() const { return GetOneZeroFlag(HEADERSUBST_KEY); }
const char* ItemMetadataImpl::GetIssues() const { return GetText(ISSUES_KEY); }
const char* ItemMetadataImpl::GetItemSpec() const { return GetText(ITEMSPEC_KEY); }
long ItemMetadataImpl::GetModTime() const { return GetLong(MODTIME_KEY); }
const char* ItemMetadataImpl::GetMovedPath() const { return GetText(MOVEDPATH_KEY); }
const char* ItemMetadataImpl::GetItemStatus() const { return GetText(ITEMSTATUS_KEY); }
int ItemMetadataImpl::GetItemUid() const { return GetInt(ITEMUID_KEY); }
// The two permission properties share PermsType but not their stored words ("writable" belongs to
// this one, "keep" to the other), so each has its own pair of helpers and they must not be
// interchanged.
Providers::PermsType ItemMetadataImpl::GetPermsAfterDownload() const {
  return GetPermsAfterDownloadOf(PERMS_AFTER_DOWNLOAD_KEY);
}
Providers::PermsType ItemMetadataImpl::GetPermsAfterUpload() const {
  return GetPermsAfterUploadOf(PERMS_AFTER_UPLOAD_KEY);
}
const char* ItemMetadataImpl::GetRevisionList() const { return GetText(REVISIONLIST_KEY); }

void ItemMetadataImpl::SetChecksum(const char* value) { SetText(CHECKSUM_KEY, value); }
void ItemMetadataImpl::SetComment(const char* value) { SetText(COMMENT_KEY, value); }
// A type without a word of its own is stored as "0", so the value stays present rather than being
// removed.
void ItemMetadataImpl::SetDeletionType(Providers::DeletionType value) {
  SetDeletionTypeOf(DELETIONTYPE_KEY, value);
}
void ItemMetadataImpl::SetExtracted(bool value) { SetOneZeroFlag(EXTRACTED_KEY, value); }
void ItemMetadataImpl::SetFetchSize(std::int64_t value) { SetInt64(FETCHSIZE_KEY, value); }
void ItemMetadataImpl::SetFileVersion(int value) { SetInt(FILEVERSION_KEY, value); }
void ItemMetadataImpl::SetHeaderSubst(bool value) { SetOneZeroFlag(HEADERSUBST_KEY, value); }
void ItemMetadataImpl::SetIssues(const char* value) { SetText(ISSUES_KEY, value); }
// Stores the text as given, without hex-encoding it. A plain spec set here should not then go
// through HexDecodeSpecAndStatus, which would change it if it happened to be valid hex.
void ItemMetadataImpl::SetItemSpec(const char* value) { SetText(ITEMSPEC_KEY, value); }

// Decoding fits in place because two hex digits become one character: "612F62" shrinks from six
// characters to "a/b". Call it once per read: "3132" decodes to "12", which is valid hex again and
// would become a single byte on a second call.
void ItemMetadataImpl::HexDecodeSpecAndStatus() {
  auto decode = [](char* text, std::size_t size) {
    return Utilities::StrUtils::HexDecodeInPlace(text, size);
  };
  // ShortenValue works on the stored value under the key, and the spec and status are handled
  // separately, so one that is not hex does not keep the other from being decoded.
  ShortenValue(ITEMSPEC_KEY, decode);
  ShortenValue(ITEMSTATUS_KEY, decode);
}

void ItemMetadataImpl::SetModTime(long value) { SetLong(MODTIME_KEY, value); }
void ItemMetadataImpl::SetMovedPath(const char* value) { SetText(MOVEDPATH_KEY, value); }
void ItemMetadataImpl::SetItemStatus(const char* value) { SetText(ITEMSTATUS_KEY, value); }
void ItemMetadataImpl::SetItemUid(int value) { SetInt(ITEMUID_KEY, value); }
void ItemMetadataImpl::SetPermsAfterDownload(Providers::PermsType value) {
  SetPermsAfterDownloadOf(PERMS_AFTER_DOWNLOAD_KEY, value);
}
void ItemMetadataImpl::SetPermsAfterUpload(Providers::PermsType value) {
  SetPermsAfterUploadOf(PERMS_AFTER_UPLOAD_KEY, value);
}
void ItemMetadataImpl::SetRevisionList(const char* value) { SetText(REVISIONLIST_KEY, value); }

// FromString, FromDocument and Equals come from the macro that directory records use too; only the
// types and the message code differ.
VM_DEFINE_RECORD_READERS(ItemMetadata, ItemMetadataImpl, MessageCodes::ITEM_FROM_STRING)

}  // namespace Metadata
}  // namespace Velmontari
