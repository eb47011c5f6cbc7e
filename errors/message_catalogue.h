// The one list of the message catalogue: every message code the library raises or sends, in code
// order, each with its name and its text, written once. An entry is
//   VM_MESSAGE(NAME, "CODE", "text")         a code raised with an exception; the text is what
//                                              what() reads after the code, "%1.filename.s%"
//                                              standing for a NoMetadataException's path;
//   VM_MESSAGE_FORMAT(NAME, "CODE", "text")  a coded message sent through MsgX; the text is the
//                                              format it is sent with, also named NAME_TEXT.
// This header has no include guard: each includer defines both macros, includes it and undefines
// them (errors/message_codes.h makes the constants and ALL from it, errors/message_texts.cpp the
// texts table). The exception a code goes with is noted beside it.
#if !defined(VM_MESSAGE) || !defined(VM_MESSAGE_FORMAT)
#error "define VM_MESSAGE and VM_MESSAGE_FORMAT before including the message list"
#endif

// Generic holders and keyed tables.
VM_MESSAGE(OWNER_STILL_HOLDS_VALUE, "QRXINC6900097E",
           "A holder was asked to release a value it still owns.")  // IllegalStateException
VM_MESSAGE(UNKNOWN_TABLE_KEY, "QRXINC6900112E",
           "The record is not one of the session's live records.")  // InvalidArgumentException

// Blob messages (sent through MsgX, never followed by an exception).
VM_MESSAGE_FORMAT(BLOB_NO_STRING, "QRXMDA0004692E", "Error: Metadata string must be specified.")
VM_MESSAGE_FORMAT(BLOB_NO_ITEM_SPEC, "QRXMDA0004693E",
                  "Error: Invalid metadata string - no item-spec.")
VM_MESSAGE_FORMAT(BLOB_NO_FILE_VERSION, "QRXMDA0004694E",
                  "Error: Invalid metadata string - no file-version.")
VM_MESSAGE_FORMAT(BLOB_NO_ITEM_UID, "QRXMDA0004695E",
                  "Error: Invalid metadata string - no item-uid.")
VM_MESSAGE_FORMAT(BLOB_DIFF_DIR_ACCESS, "QRXMDA4501168E",
                  "Error: Failed to access directory \"%1.filename.s%\" (%2.errcode.d%).")
VM_MESSAGE_FORMAT(BLOB_DIFF_FILE_ACCESS, "QRXMDA4501169E",
                  "Error: Failed to access file \"%1.filename.s%\" (%2.errcode.d%).")
VM_MESSAGE_FORMAT(
    BLOB_DIFF_CHECKSUM, "QRXMDA4501170E",
    "Error: Failed to checksum file \"%1.filename.s%\" (%2.errcode.d%, %3.errmsg.s%).")
VM_MESSAGE_FORMAT(BLOB_READ_FILE_ACCESS, "QRXMDA4501173E",
                  "Error: Failed to access file \"%1.filename.s%\" (%2.errcode.d%).")

// Sessions: reading, writing, deleting and moving.
VM_MESSAGE(MOVE_EMPTY_PATH, "QRXMDT6900068E",
           "The source or the target of a move is empty.")  // InvalidArgumentException
VM_MESSAGE(READ_EMPTY_PATH, "QRXMDT6900069E",
           "The path of the record to read is empty.")  // InvalidArgumentException
VM_MESSAGE(WRITE_EMPTY_PATH, "QRXMDT6900070E",
           "The path of the record to write is empty.")  // InvalidArgumentException
VM_MESSAGE(READ_NO_FILE, "QRXMDT6900096E",
           "There is no record file \"%1.filename.s%\".")  // NoMetadataException, the path

// Provider constructors: a path inside a metadata folder (InvalidArgumentException).
VM_MESSAGE(FOLDER_ROOT_IN_METADATA, "QRXMDT6900150E",
           "The root of a folder view lies inside a metadata folder.")
VM_MESSAGE(ITEM_NAME_IN_METADATA, "QRXMDT6900160E", "The name lies inside a metadata folder.")
VM_MESSAGE(LIST_NAME_IN_METADATA, "QRXMDT6900161E",
           "A name of the file list lies inside a metadata folder.")

VM_MESSAGE(UNKNOWN_WRITE_TYPE, "QRXMDT6900323E",
           "The record is not one of the session's records.")  // InvalidArgumentException

// Providers without local state or entries of the wrong kind.
VM_MESSAGE(ITEM_NO_LOCAL_STAT, "QRXMDT6900324E",
           "The entry has no local file state.")  // NoMetadataException
VM_MESSAGE(ITEM_NO_PATH, "QRXMDT6900325E",
           "The entry has neither a local file state nor a path.")  // IllegalStateException
VM_MESSAGE(ITEM_NO_ITEM_METADATA, "QRXMDT6900326E",
           "The entry has no local file state, so it has no item record.")  // NoMetadataException
VM_MESSAGE(LIST_NO_ITEM_METADATA, "QRXMDT6900343E",
           "The list entry has no local state, so it has no item record.")  // NoMetadataException
VM_MESSAGE(LIST_NO_LOCAL_STAT, "QRXMDT6900344E",
           "The list entry has no local state.")  // NoMetadataException
VM_MESSAGE(FOLDER_NO_DIR_METADATA, "QRXMDT6900345E",
           "The folder entry has no local state, so it has no record.")  // NoMetadataException
VM_MESSAGE(FOLDER_NO_ITEM_METADATA, "QRXMDT6900346E",
           "The entry has no local state, so it has no item record.")  // NoMetadataException
VM_MESSAGE(FOLDER_NO_LOCAL_STAT, "QRXMDT6900347E",
           "The entry of the folder view has no local state.")  // NoMetadataException

// Records.
VM_MESSAGE(RECORD_NO_SESSION, "QRXMDT6900463E",
           "The record has no session.")  // UninitializedException
VM_MESSAGE(DIR_FROM_STRING, "QRXMDT6900466E",
           "A directory record cannot be made from a non-empty text.")  // UnsupportedException
VM_MESSAGE(ITEM_FROM_STRING, "QRXMDT6900467E",
           "An item record cannot be made from a non-empty text.")  // UnsupportedException

VM_MESSAGE(RELOCATE_NO_PARENT, "QRXMDT6900805E",
           "The moved entry's path has no parent folder.")  // IllegalStateException
VM_MESSAGE(
    FOLDER_DIR_NOT_LOADED, "QRXMDT6900897E",
    "The directory record was not supplied and is not read on demand.")  // NoMetadataException
VM_MESSAGE(FOLDER_ITEM_NOT_LOADED, "QRXMDT6900898E",
           "The item record was not supplied and is not read on demand.")  // NoMetadataException
VM_MESSAGE(WORKAREA_FROM_STRING, "QRXMDT6900904E",
           "A work-area record cannot be made from a non-empty text.")  // UnsupportedException

// The record store on OS/390 hosts.
VM_MESSAGE(STORE_OPEN_FAILED, "QRXMDT6900908E",
           "The record store could not be opened.")  // MetadataException
VM_MESSAGE_FORMAT(STORE_OPEN_FAILED_INFO, "QRXMDT6900909I", "meta: %1.meta_rc.d% %2.meta_err.s%")
VM_MESSAGE(STORE_READ_NOT_ITEM, "QRXMDT6900910E",
           "Only item records can be read from the record store.")  // UnsupportedException
VM_MESSAGE_FORMAT(STORE_READ_FAILED_INFO, "QRXMDT6900911I", "meta: %1.meta_rc.d%")
VM_MESSAGE(STORE_READ_FAILED, "QRXMDT6900912E",
           "The record store has no record \"%1.filename.s%\".")  // NoMetadataException
VM_MESSAGE(STORE_WRITE_NOT_ITEM, "QRXMDT6900913E",
           "Only item records can be written to the record store.")  // UnsupportedException
VM_MESSAGE_FORMAT(STORE_WRITE_FAILED_INFO, "QRXMDT6900914E",
                  "Unexpected response from Metadata interface: %1.meta_rc.d% - %2.info.s%")
VM_MESSAGE(STORE_WRITE_FAILED, "QRXMDT6900915E",
           "The record store could not store the record.")  // MetadataException

// MetadataException.
VM_MESSAGE(WRITE_METADATA_PATH, "QRXMDT6900922E",
           "The record was written, but its path is a metadata path, so no folder records were.")

// Single-item provider.
VM_MESSAGE(ITEM_IS_DIRECTORY, "QRXMDT6900928E",
           "The entry is a directory, so it has no item record.")  // MetadataException
VM_MESSAGE(
    ITEM_NO_DIR_METADATA, "QRXMDT6900929E",
    "The entry has no local file state, so it has no directory record.")  // NoMetadataException
VM_MESSAGE(ITEM_NOT_DIRECTORY, "QRXMDT6900930E",
           "The entry is not a directory, so it has no directory record.")  // MetadataException
VM_MESSAGE(ITEM_FLAGGED_NAME_IN_METADATA, "QRXMDT6900931E",
           "The name lies inside a metadata folder.")  // InvalidArgument

// Deleting a record of the record store.
VM_MESSAGE(STORE_DELETE_NO_RECORD, "QRXMDT6901025E",
           "The record store has no record \"%1.filename.s%\" to delete.")  // NoMetadataException
VM_MESSAGE(STORE_DELETE_FAILED, "QRXMDT6901026E",
           "The record store could not delete the record.")  // MetadataException

VM_MESSAGE(ITEM_PATH_IN_METADATA, "QRXMDT6901190E",
           "The path lies inside a metadata folder.")  // InvalidArgument
VM_MESSAGE(FOLDER_PATH_IN_METADATA, "QRXMDT6901191E",
           "The root of a folder view lies inside a metadata folder.")  // InvalidArgument

// Options cannot be set by location (UnsupportedException).
VM_MESSAGE(ITEM_OPTIONS_BY_LOCATION, "QRXMDT6901248E",
           "Options cannot be set by location on a single-item view.")
VM_MESSAGE(LIST_OPTIONS_BY_LOCATION, "QRXMDT6901249E",
           "Options cannot be set by location on a file-list view.")
VM_MESSAGE(FOLDER_OPTIONS_BY_LOCATION, "QRXMDT6901250E",
           "Options cannot be set by location on a folder-tree view.")

// Documents and the dispatchers.
// MetadataDispatching::Get before Init or after Exit (UninitializedException).
VM_MESSAGE(DISPATCHING_NOT_INITIALISED, "QRXMDT6901301E",
           "The dispatchers are not set up: MetadataDispatching::Init has not been called.")

// A provider document's index that is not a decimal location, names no location of the view,
// or names one twice (InvalidArgumentException).
VM_MESSAGE(DOCUMENT_BAD_INDEX, "QRXMDT6901302E",
           "An index of the view's document names no location, or one twice.")

// A document element holding something other than the part expected there: an element that is
// no record under a session element, or an object of another class than the part's type
// (InvalidArgumentException).
VM_MESSAGE(DOCUMENT_BAD_PART, "QRXMDT6901303E",
           "A part of the document is not of the kind its place asks for.")

// The blob's checksum (sent through MsgX).
VM_MESSAGE_FORMAT(
    BLOB_CALC_CHECKSUM, "QRXNCL4501262E",
    "Error: Failed to checksum file \"%1.filename.s%\" (%2.errcode.d%, %3.errmsg.s%).")

// Iterators without a container (IllegalStateException).
VM_MESSAGE(INT_KEY_ITERATOR_NO_CONTAINER, "QRXUTL6900246E",
           "The iterator over integer keys has no container.")
VM_MESSAGE(TEXT_LIST_ITERATOR_NO_CONTAINER, "QRXUTL6900249E",
           "The iterator over a list of texts has no container.")
