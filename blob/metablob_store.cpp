// The blob in the record store: one record per path, attributes by the codes of the attribute
// table. Integers and flags travel as 4-byte ints, the fetch size as 8 bytes, texts as their
// bytes without a NUL. Reading also compares the record with the local file; writing can
// first take the file's checksum, size and time, or keep the stored ones. Also the blob's
// change detection.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "velmontari/blob/attribute_table.h"
#include "velmontari/blob/local_file_diff.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/errors/message_codes.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/os_file.h"
#include "velmontari/platform/messages/msg.h"
#include "velmontari/platform/recordstore/record_store_attributes.h"
#include "velmontari/platform/recordstore/vel_record_store.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/utf8.h"

namespace Velmontari {
namespace Metadata {

namespace {

constexpr int kInitBufferSize = 1000;
constexpr char kPlaceholderChecksum[] = "dummy";

// A value of exactly the size of T; false for a value of another length, which is skipped
// rather than read past its end.
template <class T>
bool ReadNumber(const VelAttribute& attribute, T* value) {
  // The caller's variable is untouched on a mismatch, so the field keeps its earlier value.
  if (attribute.length != static_cast<std::int32_t>(sizeof(T))) return false;
  // Copied bytewise, so the stored value need not be aligned for T.
  std::memcpy(value, attribute.value, sizeof(T));
  return true;
}

int UpdateInt(void* store, int code, std::int32_t value) {
  return VelUpdateAttribute(store, code, VEL_UPDATE_REPLACE, &value, sizeof value);
}

// An empty text is sent as well, with length 0, so that the update is not skipped for a field that
// has been emptied.
int UpdateText(void* store, int code, const Utilities::CXString& text) {
  return VelUpdateAttribute(store, code, VEL_UPDATE_REPLACE, text.data(),
                            static_cast<int>(text.length()));
}

}  // namespace

// Opens a connection, runs the given member function on it and closes it again. The operation's
// own result code is returned; when the connection cannot be opened, the operation does not run
// and the initialization's code is stored in its place.
int MetadataBlob::WithOwnStore(int (MetadataBlob::*operation)(void*, const char*, int),
                               const char* path, int flags) {
  void* store = nullptr;
  char buffer[kInitBufferSize] = "";
  int result = VelInitMetaData(&store, buffer, kInitBufferSize);
  if (result != VEL_OK) {
    // The operation that would normally mark the blob used is not reached, so it is marked here
    // and the next read starts from cleared fields.
    m_used = 1;
    QFSTrace("Metadata initialization failed with %d (%s)", 0, result, buffer, 0);
    m_resultCode = result;
    // The same adjustment SetResultCode makes for code 2, keeping the three state fields in step.
    if (result == RESULT_NO_METADATA) {
      m_isModified = 2;
      m_changeType = CHANGE_NO_METADATA;
    }
    return result;
  }
  // Both callbacks are installed before the operation runs, so its calls on the store already find
  // them.
  VelSetMsgStrPushFunc(store, MsgStrPush);
  VelSetOsGetSymbolFunc(store, OsGetSymbol);
  result = (this->*operation)(store, path, flags);
  // Reached whatever the operation returned. It relies on operations reporting failure by code,
  // since an exception would pass over it.
  VelTermMetaData(store);
  return result;
}

int MetadataBlob::ReadFromFile(const char* path, int flags) {
  // Done before the connection is opened, so a failed initialization does not leave an earlier
  // record's facts beside the new result code. Clear also resets the used flag, so StartUse in the
  // connection form has nothing left to clear.
  if (m_used) Clear();
  return WithOwnStore(
      static_cast<int (MetadataBlob::*)(void*, const char*, int)>(&MetadataBlob::ReadFromFile),
      path, flags);
}

int MetadataBlob::WriteToFile(const char* path, int flags) {
  return WithOwnStore(
      static_cast<int (MetadataBlob::*)(void*, const char*, int)>(&MetadataBlob::WriteToFile), path,
      flags);
}

// Splits on what opening the record returned: a record is applied and compared, a missing record
// is told apart by whether the path exists, and other codes are returned as they came. For a
// missing record the outcome is 2 when the path exists, 3 when it does not and 7 when that cannot
// be found out.
int MetadataBlob::ReadFromFile(void* store, const char* path, int flags) {
  StartUse();
  m_resultCode = VelGetRecord2(store, path, VEL_MODE_READ, VEL_FLAG_STAT);
  if (m_resultCode == VEL_OK) {
    // On success the result code is the one SetChangeType left, which is 0, or 2 when the file
    // could not be judged. Fields applied before a failure stay set.
    if (ReadRecord(store, path, flags) == 0) m_resultCode = RESULT_READ_FAILED;
  } else if (m_resultCode == VEL_NO_RECORD) {
    if (_uutfaccess(path, 0) != 0) {
      // Saved at once, because later library calls may overwrite errno.
      const int error = errno;
      if (error == ENOENT) {
        m_resultCode = RESULT_NO_METADATA_NO_FILE;
      } else {
        MsgX(0, MessageCodes::BLOB_READ_FILE_ACCESS, MessageCodes::BLOB_READ_FILE_ACCESS_TEXT, 0,
             path, error);
        m_resultCode = RESULT_READ_FAILED;
      }
    } else {
      m_changeType = CHANGE_NO_METADATA;
      m_isModified = 2;
      m_resultCode = RESULT_NO_METADATA;
      m_isDir = VelGetRecordType(store) == 1 ? 1 : 0;
      m_diskSize = VelGetDiskSize(store);
    }
  }
  // Runs on each path, including those where no record was found; reading changes nothing, so the
  // record is closed with discard.
  VelCloseRecordEx(store, VEL_CLOSE_DISCARD);
  return m_resultCode;
}

int MetadataBlob::ReadRecord(void* store, const char* path, int /*flags*/) {
  if (VelStartSearch(store, -1) != VEL_OK) return 0;
  VelAttribute* attribute = nullptr;
  // The return value is not needed here: attribute starts as null, so the loop is skipped if
  // nothing is delivered.
  VelGetNextAttribute(store, &attribute);
  while (attribute != nullptr) {
    std::int32_t number = 0;
    const char* bytes = static_cast<const char*>(attribute->value);
    // A negative length counts as 0, since converting it to unsigned would yield a huge count for
    // the appends below.
    const unsigned length = attribute->length > 0 ? static_cast<unsigned>(attribute->length) : 0;
    switch (attribute->code) {
      case RecordStore::UID:
        if (ReadNumber(*attribute, &number)) m_uid = number;
        break;
      case RecordStore::FILE_VERSION:
        if (ReadNumber(*attribute, &number)) m_fileVersion = number;
        break;
      case RecordStore::MOD_TIME:
        if (ReadNumber(*attribute, &number)) m_modTime = number;
        break;
      case RecordStore::IS_EXTRACTED:
        // Flags are reduced to 0 or 1, with zero and negative numbers both giving 0.
        if (ReadNumber(*attribute, &number)) m_extracted = number > 0 ? 1 : 0;
        break;
      case RecordStore::IS_HEADERSUBST:
        if (ReadNumber(*attribute, &number)) m_headerSubst = number > 0 ? 1 : 0;
        break;
      case RecordStore::IS_DIR:
        if (ReadNumber(*attribute, &number)) m_isDir = number > 0 ? 1 : 0;
        break;
      case RecordStore::FETCH_SIZE:
        // A value that is not 8 bytes long leaves the fetch size as it was. If that is the initial
        // -1, DiffFile reports a file with a usable stat as modified, since its size cannot equal
        // -1.
        ReadNumber(*attribute, &m_fetchSize);
        break;
      case RecordStore::ITEM_SPEC:
        m_spec.append(bytes, length);
        break;
      case RecordStore::CHECKSUM:
        m_checksum.append(bytes, length);
        break;
      case RecordStore::ITEM_STATUS:
        m_status.append(bytes, length);
        break;
      case RecordStore::MOVED_FROM:
        m_movedFrom.append(bytes, length);
        break;
      case RecordStore::REL_PATH:
        m_relPath.append(bytes, length);
        break;
      case RecordStore::REVISION_LIST:
        m_revisionList.append(bytes, length);
        break;
      // Stored comparison results are passed over because the comparison below works them out
      // afresh.
      default:  // IS_MODIFIED, DIFFTYPE and codes of other users of the record
        break;
    }
    // A failed step ends the loop without failing the read; what was applied so far is then
    // compared with the file.
    if (VelGetNextAttribute(store, &attribute) != VEL_OK) break;
  }
  m_diskSize = VelGetDiskSize(store);
  // The store took the path's stat when it opened the record: change detection uses that one
  // rather than a second stat (a failed one is taken again, for its error).
  OsStatRecord taken{};
  int statError = 0;
  // Both the call and the stat it reports must have succeeded; otherwise DiffFile gets null.
  const bool haveStat =
      VelGetFileStat(store, &taken.size, &taken.modTime, &statError) == VEL_OK && statError == 0;
  // Must follow the loop, because DiffFile reads the is-dir flag, checksum, fetch size and
  // modification time just applied.
  const int change = DiffFile(path, haveStat ? &taken : nullptr);
  // Tested before SetChangeType, which works on bits: -1 has them all set and would be taken for a
  // missing file.
  if (change == -1) return 0;
  SetChangeType(change);
  // Added directly after SetChangeType so that is-modified and the result code keep the
  // comparison's outcome. An unchanged file with a moved-from path ends with change type 0x11 and
  // is-modified 0.
  if (m_movedFrom.length() != 0) m_changeType |= CHANGE_MOVED;
  return 1;
}

// Opens the record for update, settles where checksum, size and time come from, then updates the
// attributes and puts the record. A failure before the put closes the record with discard, so the
// updates made so far are dropped.
int MetadataBlob::WriteToFile(void* store, const char* path, int flags) {
  // Marked but not cleared: the current fields are what is to be written.
  m_used = 1;
  int result = VelGetRecord(store, path, VEL_MODE_UPDATE);
  if (result == VEL_OK && (flags & WRITE_KEEP_PROPERTIES)) {
    VelAttribute* stored = nullptr;
    result = VelStartSearch(store, RecordStore::CHECKSUM);
    if (result == VEL_OK) result = VelGetNextAttribute(store, &stored);
    // No stored checksum means there is nothing to keep, so the keep bit has to go or WriteRecord
    // would leave the three properties out. Flags 0xA00 become 0x800 when
    // metadata_checkfile_exists accepts the path and 0x100 otherwise; 0x200 alone becomes 0x100.
    if (result == VEL_OK && stored == nullptr) {
      if ((flags & WRITE_FAKE_PROPERTIES) && metadata_checkfile_exists(path)) {
        flags &= ~WRITE_KEEP_PROPERTIES;
      } else {
        flags &= ~(WRITE_KEEP_PROPERTIES | WRITE_FAKE_PROPERTIES);
        flags |= WRITE_LOCAL_PROPERTIES;
      }
    }
  }
  if (result == VEL_OK) {
    // Local properties win when both bits are set. If the keep bit is still set, these calls
    // change the blob's own fields but WriteRecord does not store them.
    if (flags & WRITE_LOCAL_PROPERTIES) {
      result = CalcLocalProperties(path, flags);
    } else if (flags & WRITE_FAKE_PROPERTIES) {
      result = FakeLocalProperties(path, flags);
    }
  }
  if (result == VEL_OK) {
    if (WriteRecord(store, path, flags) == 0) {
      result = RESULT_UPDATE_FAILED;
    } else {
      // The put ends the record, stored or not.
      m_resultCode = VelPutRecord(store);
      // Returns here because the record has already ended; falling through would close it a second
      // time.
      return m_resultCode;
    }
  }
  // Also reached when the record could not be opened or its properties could not be taken.
  VelCloseRecordEx(store, VEL_CLOSE_DISCARD);
  m_resultCode = result;
  return result;
}

// The updates form one chain that stops at the first failure and yields 0; WriteToFile then
// discards the record, so a partial set of attributes is not put.
int MetadataBlob::WriteRecord(void* store, const char* /*path*/, int flags) {
  // Keeping skips checksum, fetch size and modification time together, as they describe one
  // fetched state and a mix of old and new would not match any file.
  const bool keep = (flags & WRITE_KEEP_PROPERTIES) != 0;
  std::int64_t fetchSize = m_fetchSize;
  const bool stored =
      UpdateInt(store, RecordStore::UID, m_uid) == VEL_OK &&
      UpdateInt(store, RecordStore::FILE_VERSION, m_fileVersion) == VEL_OK &&
      (keep ||
       (UpdateText(store, RecordStore::CHECKSUM, m_checksum) == VEL_OK &&
        VelUpdateAttribute(store, RecordStore::FETCH_SIZE, VEL_UPDATE_REPLACE, &fetchSize,
                           sizeof fetchSize) == VEL_OK &&
        UpdateInt(store, RecordStore::MOD_TIME, static_cast<std::int32_t>(m_modTime)) == VEL_OK)) &&
      UpdateText(store, RecordStore::ITEM_SPEC, m_spec) == VEL_OK &&
      UpdateText(store, RecordStore::ITEM_STATUS, m_status) == VEL_OK &&
      UpdateInt(store, RecordStore::IS_EXTRACTED, m_extracted == 1 ? 1 : 0) == VEL_OK &&
      UpdateInt(store, RecordStore::IS_HEADERSUBST, m_headerSubst == 1 ? 1 : 0) == VEL_OK &&
      UpdateText(store, RecordStore::MOVED_FROM, m_movedFrom) == VEL_OK &&
      UpdateText(store, RecordStore::REVISION_LIST, m_revisionList) == VEL_OK;
  return stored ? 1 : 0;
}

// A directory is judged by its existence alone. A file goes through DiffLocalFile, and this method
// adds the trace or message that fits the deciding step.
int MetadataBlob::DiffFile(const char* path, const OsStatRecord* stat) {
  if (m_isDir != 0) {
    if (_uutfaccess(path, 0) == 0) return CHANGE_UNCHANGED;
    const int error = errno;
    if (error == ENOENT) {
      QFSTrace("Directory %s was deleted", 0, path, 0);
      return CHANGE_MISSING;
    }
    MsgX(0, MessageCodes::BLOB_DIFF_DIR_ACCESS, MessageCodes::BLOB_DIFF_DIR_ACCESS_TEXT, 0, path,
         error);
    return -1;
  }
  // Without a recorded checksum, or with checksums switched off, the time decides. Otherwise the
  // checksum does, so a file with a new time but the same content counts as unchanged.
  const ChecksumUse use = m_checksum.length() == 0 || !Utilities::VmSymbols::UseChecksums()
                              ? ChecksumUse::NEVER
                              : ChecksumUse::ALWAYS;
  const LocalFileDiff diff =
      DiffLocalFile(path, stat, m_fetchSize, m_modTime, m_checksum.data(), use);
  switch (diff.decidedBy) {
    case LocalFileDiff::STAT_FAILED:
      if (diff.error != ENOENT) {
        MsgX(0, MessageCodes::BLOB_DIFF_FILE_ACCESS, MessageCodes::BLOB_DIFF_FILE_ACCESS_TEXT, 0,
             path, diff.error);
        return -1;
      }
      return CHANGE_MISSING;
    case LocalFileDiff::SIZE:
      QFSTrace("File %s has a different size from when it was fetched", 0, path, 0);
      break;
    case LocalFileDiff::TIME:
      QFSTrace("File %s has a different mod time from when it was fetched", 0, path, 0);
      break;
    case LocalFileDiff::CHECKSUM:
      QFSTrace("File %s has a different checksum from when it was fetched", 0, path, 0);
      break;
    case LocalFileDiff::CHECKSUM_FAILED:
      MsgX(0, MessageCodes::BLOB_DIFF_CHECKSUM, MessageCodes::BLOB_DIFF_CHECKSUM_TEXT, 0, path,
           diff.error, diff.errorText.c_str());
      // diff.change is -1 here, so ReadRecord returns 0 and the read ends with RESULT_READ_FAILED.
      break;
    case LocalFileDiff::NOT_JUDGED:
    case LocalFileDiff::SAME:
      break;
  }
  return diff.change;
}

int MetadataBlob::CalcLocalProperties(const char* path, int /*flags*/) {
  char checksum[33] = {0};
  std::int64_t size = 0;
  char* errorText = nullptr;
  const int error = metadata_checkfile(path, checksum, &size, &errorText);
  // Declared before the message is sent and released at the end of the method, so errorText is
  // still valid when MsgX uses it.
  ScopedText ownedError(errorText);
  int result = RESULT_DONE;
  if (error != 0) {
    MsgX(0, MessageCodes::BLOB_CALC_CHECKSUM, MessageCodes::BLOB_CALC_CHECKSUM_TEXT, 0, path, error,
         errorText);
    result = RESULT_CHECKSUM_FAILED;
  }
  // The three fields are overwritten even when the checksum failed. The 10 returned then makes
  // WriteToFile discard the record, so these values reach the blob but not the store.
  m_checksum = checksum;
  m_fetchSize = size;
  m_modTime = static_cast<long>(OsGetFileModTime(path));
  return result;
}

// A later read compares the file with these values: one holding 5 bytes differs from the fetch
// size 0 and is reported as modified. An empty file passes the size test, and then "dummy" or the
// time decides.
int MetadataBlob::FakeLocalProperties(const char* /*path*/, int /*flags*/) {
  m_checksum = kPlaceholderChecksum;
  m_fetchSize = 0;
  m_modTime = static_cast<long>(std::time(nullptr));
  return RESULT_DONE;
}

}  // namespace Metadata
}  // namespace Velmontari
