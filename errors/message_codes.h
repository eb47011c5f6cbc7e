// The catalogue of every message code the library raises or sends, in one place. Each raise
// site names its code from here; the message formats that go with coded messages sit beside
// their codes. A code is 14 characters: "QRX", the area ("INC" holders and keyed tables, "MDA"
// the blob, "MDT" sessions, records and providers, "NCL" the blob's checksum, "UTL" the
// iterators), seven digits and the severity, "E" (error) or "I" (information).
#ifndef VELMONTARI_ERRORS_MESSAGE_CODES_H
#define VELMONTARI_ERRORS_MESSAGE_CODES_H

namespace Velmontari {
namespace Metadata {
namespace MessageCodes {

// Generic holders and keyed tables.
inline constexpr char OWNER_STILL_HOLDS_VALUE[] = "QRXINC6900097E";  // IllegalStateException
inline constexpr char UNKNOWN_TABLE_KEY[] = "QRXINC6900112E";        // InvalidArgumentException

// Blob messages (sent through MsgX, never followed by an exception).
inline constexpr char BLOB_NO_STRING[] = "QRXMDA0004692E";
inline constexpr char BLOB_NO_STRING_TEXT[] = "Error: Metadata string must be specified.";
inline constexpr char BLOB_NO_ITEM_SPEC[] = "QRXMDA0004693E";
inline constexpr char BLOB_NO_ITEM_SPEC_TEXT[] = "Error: Invalid metadata string - no item-spec.";
inline constexpr char BLOB_NO_FILE_VERSION[] = "QRXMDA0004694E";
inline constexpr char BLOB_NO_FILE_VERSION_TEXT[] =
    "Error: Invalid metadata string - no file-version.";
inline constexpr char BLOB_NO_ITEM_UID[] = "QRXMDA0004695E";
inline constexpr char BLOB_NO_ITEM_UID_TEXT[] = "Error: Invalid metadata string - no item-uid.";
inline constexpr char BLOB_DIFF_DIR_ACCESS[] = "QRXMDA4501168E";
inline constexpr char BLOB_DIFF_DIR_ACCESS_TEXT[] =
    "Error: Failed to access directory \"%1.filename.s%\" (%2.errcode.d%).";
inline constexpr char BLOB_DIFF_FILE_ACCESS[] = "QRXMDA4501169E";
inline constexpr char BLOB_DIFF_FILE_ACCESS_TEXT[] =
    "Error: Failed to access file \"%1.filename.s%\" (%2.errcode.d%).";
inline constexpr char BLOB_DIFF_CHECKSUM[] = "QRXMDA4501170E";
inline constexpr char BLOB_DIFF_CHECKSUM_TEXT[] =
    "Error: Failed to checksum file \"%1.filename.s%\" (%2.errcode.d%, %3.errmsg.s%).";
inline constexpr char BLOB_READ_FILE_ACCESS[] = "QRXMDA4501173E";
inline constexpr char BLOB_READ_FILE_ACCESS_TEXT[] =
    "Error: Failed to access file \"%1.filename.s%\" (%2.errcode.d%).";

// Sessions: reading, writing, deleting and moving.
inline constexpr char MOVE_EMPTY_PATH[] = "QRXMDT6900068E";   // InvalidArgumentException
inline constexpr char READ_EMPTY_PATH[] = "QRXMDT6900069E";   // InvalidArgumentException
inline constexpr char WRITE_EMPTY_PATH[] = "QRXMDT6900070E";  // InvalidArgumentException
inline constexpr char READ_NO_FILE[] = "QRXMDT6900096E";      // NoMetadataException, the path

// Provider constructors: a path inside a metadata folder (InvalidArgumentException).
inline constexpr char FOLDER_ROOT_IN_METADATA[] = "QRXMDT6900150E";
inline constexpr char ITEM_NAME_IN_METADATA[] = "QRXMDT6900160E";
inline constexpr char LIST_NAME_IN_METADATA[] = "QRXMDT6900161E";

inline constexpr char UNKNOWN_WRITE_TYPE[] = "QRXMDT6900323E";  // InvalidArgumentException

// Providers without local state or entries of the wrong kind.
inline constexpr char ITEM_NO_LOCAL_STAT[] = "QRXMDT6900324E";       // NoMetadataException
inline constexpr char ITEM_NO_PATH[] = "QRXMDT6900325E";             // IllegalStateException
inline constexpr char ITEM_NO_ITEM_METADATA[] = "QRXMDT6900326E";    // NoMetadataException
inline constexpr char LIST_NO_ITEM_METADATA[] = "QRXMDT6900343E";    // NoMetadataException
inline constexpr char LIST_NO_LOCAL_STAT[] = "QRXMDT6900344E";       // NoMetadataException
inline constexpr char FOLDER_NO_DIR_METADATA[] = "QRXMDT6900345E";   // NoMetadataException
inline constexpr char FOLDER_NO_ITEM_METADATA[] = "QRXMDT6900346E";  // NoMetadataException
inline constexpr char FOLDER_NO_LOCAL_STAT[] = "QRXMDT6900347E";     // NoMetadataException

// Records.
inline constexpr char RECORD_NO_SESSION[] = "QRXMDT6900463E";  // UninitializedException
inline constexpr char DIR_FROM_STRING[] = "QRXMDT6900466E";    // UnsupportedException
inline constexpr char ITEM_FROM_STRING[] = "QRXMDT6900467E";   // UnsupportedException

inline constexpr char RELOCATE_NO_PARENT[] = "QRXMDT6900805E";      // IllegalStateException
inline constexpr char FOLDER_DIR_NOT_LOADED[] = "QRXMDT6900897E";   // NoMetadataException
inline constexpr char FOLDER_ITEM_NOT_LOADED[] = "QRXMDT6900898E";  // NoMetadataException
inline constexpr char WORKAREA_FROM_STRING[] = "QRXMDT6900904E";    // UnsupportedException

// The record store on OS/390 hosts.
inline constexpr char STORE_OPEN_FAILED[] = "QRXMDT6900908E";  // MetadataException
inline constexpr char STORE_OPEN_FAILED_INFO[] = "QRXMDT6900909I";
inline constexpr char STORE_OPEN_FAILED_INFO_TEXT[] = "meta: %1.meta_rc.d% %2.meta_err.s%";
inline constexpr char STORE_READ_NOT_ITEM[] = "QRXMDT6900910E";  // UnsupportedException
inline constexpr char STORE_READ_FAILED_INFO[] = "QRXMDT6900911I";
inline constexpr char STORE_READ_FAILED_INFO_TEXT[] = "meta: %1.meta_rc.d%";
inline constexpr char STORE_READ_FAILED[] = "QRXMDT6900912E";     // NoMetadataException
inline constexpr char STORE_WRITE_NOT_ITEM[] = "QRXMDT6900913E";  // UnsupportedException
inline constexpr char STORE_WRITE_FAILED_INFO[] = "QRXMDT6900914E";
inline constexpr char STORE_WRITE_FAILED_INFO_TEXT[] =
    "Unexpected response from Metadata interface: %1.meta_rc.d% - %2.info.s%";
inline constexpr char STORE_WRITE_FAILED[] = "QRXMDT6900915E";  // MetadataException

inline constexpr char WRITE_METADATA_PATH[] = "QRXMDT6900922E";  // MetadataException

// Single-item provider.
inline constexpr char ITEM_IS_DIRECTORY[] = "QRXMDT6900928E";              // MetadataException
inline constexpr char ITEM_NO_DIR_METADATA[] = "QRXMDT6900929E";           // NoMetadataException
inline constexpr char ITEM_NOT_DIRECTORY[] = "QRXMDT6900930E";             // MetadataException
inline constexpr char ITEM_FLAGGED_NAME_IN_METADATA[] = "QRXMDT6900931E";  // InvalidArgument

// Deleting a record of the record store.
inline constexpr char STORE_DELETE_NO_RECORD[] = "QRXMDT6901025E";  // NoMetadataException
inline constexpr char STORE_DELETE_FAILED[] = "QRXMDT6901026E";     // MetadataException

inline constexpr char ITEM_PATH_IN_METADATA[] = "QRXMDT6901190E";    // InvalidArgument
inline constexpr char FOLDER_PATH_IN_METADATA[] = "QRXMDT6901191E";  // InvalidArgument

// Options cannot be set by location (UnsupportedException).
inline constexpr char ITEM_OPTIONS_BY_LOCATION[] = "QRXMDT6901248E";
inline constexpr char LIST_OPTIONS_BY_LOCATION[] = "QRXMDT6901249E";
inline constexpr char FOLDER_OPTIONS_BY_LOCATION[] = "QRXMDT6901250E";

// Documents and the dispatchers.
// MetadataDispatching::Get before Init or after Exit (UninitializedException).
inline constexpr char DISPATCHING_NOT_INITIALISED[] = "QRXMDT6901301E";
// A provider document's index that is not a decimal location, names no location of the view,
// or names one twice (InvalidArgumentException).
inline constexpr char DOCUMENT_BAD_INDEX[] = "QRXMDT6901302E";
// A document element holding something other than the part expected there: an element that is
// no record under a session element, or an object of another class than the part's type
// (InvalidArgumentException).
inline constexpr char DOCUMENT_BAD_PART[] = "QRXMDT6901303E";

// The blob's checksum (sent through MsgX).
inline constexpr char BLOB_CALC_CHECKSUM[] = "QRXNCL4501262E";
inline constexpr char BLOB_CALC_CHECKSUM_TEXT[] =
    "Error: Failed to checksum file \"%1.filename.s%\" (%2.errcode.d%, %3.errmsg.s%).";

// Iterators without a container (IllegalStateException).
inline constexpr char INT_KEY_ITERATOR_NO_CONTAINER[] = "QRXUTL6900246E";
inline constexpr char TEXT_LIST_ITERATOR_NO_CONTAINER[] = "QRXUTL6900249E";

// Every code of the catalogue above, in code order, for checks over
// the whole catalogue.
inline constexpr const char* ALL[] = {
    OWNER_STILL_HOLDS_VALUE,
    UNKNOWN_TABLE_KEY,
    BLOB_NO_STRING,
    BLOB_NO_ITEM_SPEC,
    BLOB_NO_FILE_VERSION,
    BLOB_NO_ITEM_UID,
    BLOB_DIFF_DIR_ACCESS,
    BLOB_DIFF_FILE_ACCESS,
    BLOB_DIFF_CHECKSUM,
    BLOB_READ_FILE_ACCESS,
    MOVE_EMPTY_PATH,
    READ_EMPTY_PATH,
    WRITE_EMPTY_PATH,
    READ_NO_FILE,
    FOLDER_ROOT_IN_METADATA,
    ITEM_NAME_IN_METADATA,
    LIST_NAME_IN_METADATA,
    UNKNOWN_WRITE_TYPE,
    ITEM_NO_LOCAL_STAT,
    ITEM_NO_PATH,
    ITEM_NO_ITEM_METADATA,
    LIST_NO_ITEM_METADATA,
    LIST_NO_LOCAL_STAT,
    FOLDER_NO_DIR_METADATA,
    FOLDER_NO_ITEM_METADATA,
    FOLDER_NO_LOCAL_STAT,
    RECORD_NO_SESSION,
    DIR_FROM_STRING,
    ITEM_FROM_STRING,
    RELOCATE_NO_PARENT,
    FOLDER_DIR_NOT_LOADED,
    FOLDER_ITEM_NOT_LOADED,
    WORKAREA_FROM_STRING,
    STORE_OPEN_FAILED,
    STORE_OPEN_FAILED_INFO,
    STORE_READ_NOT_ITEM,
    STORE_READ_FAILED_INFO,
    STORE_READ_FAILED,
    STORE_WRITE_NOT_ITEM,
    STORE_WRITE_FAILED_INFO,
    STORE_WRITE_FAILED,
    WRITE_METADATA_PATH,
    ITEM_IS_DIRECTORY,
    ITEM_NO_DIR_METADATA,
    ITEM_NOT_DIRECTORY,
    ITEM_FLAGGED_NAME_IN_METADATA,
    STORE_DELETE_NO_RECORD,
    STORE_DELETE_FAILED,
    ITEM_PATH_IN_METADATA,
    FOLDER_PATH_IN_METADATA,
    ITEM_OPTIONS_BY_LOCATION,
    LIST_OPTIONS_BY_LOCATION,
    FOLDER_OPTIONS_BY_LOCATION,
    DISPATCHING_NOT_INITIALISED,
    DOCUMENT_BAD_INDEX,
    DOCUMENT_BAD_PART,
    BLOB_CALC_CHECKSUM,
    INT_KEY_ITERATOR_NO_CONTAINER,
    TEXT_LIST_ITERATOR_NO_CONTAINER,
};

}  // namespace MessageCodes
}  // namespace Metadata
}  // namespace Velmontari

#endif
