#include "velmontari/errors/message_texts.h"

#include <cstring>

#include "velmontari/errors/message_codes.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/messages/msg.h"

namespace Velmontari {
namespace Metadata {
namespace MessageCodes {

namespace {

// One entry for every code of the catalogue (a new code of ALL needs its text here).
constexpr Utilities::MessageText kTexts[] = {
    {OWNER_STILL_HOLDS_VALUE, "A holder was asked to release a value it still owns."},
    {UNKNOWN_TABLE_KEY, "The record is not one of the session's live records."},
    {BLOB_NO_STRING, BLOB_NO_STRING_TEXT},
    {BLOB_NO_ITEM_SPEC, BLOB_NO_ITEM_SPEC_TEXT},
    {BLOB_NO_FILE_VERSION, BLOB_NO_FILE_VERSION_TEXT},
    {BLOB_NO_ITEM_UID, BLOB_NO_ITEM_UID_TEXT},
    {BLOB_DIFF_DIR_ACCESS, BLOB_DIFF_DIR_ACCESS_TEXT},
    {BLOB_DIFF_FILE_ACCESS, BLOB_DIFF_FILE_ACCESS_TEXT},
    {BLOB_DIFF_CHECKSUM, BLOB_DIFF_CHECKSUM_TEXT},
    {BLOB_READ_FILE_ACCESS, BLOB_READ_FILE_ACCESS_TEXT},
    {MOVE_EMPTY_PATH, "The source or the target of a move is empty."},
    {READ_EMPTY_PATH, "The path of the record to read is empty."},
    {WRITE_EMPTY_PATH, "The path of the record to write is empty."},
    {READ_NO_FILE, "There is no record file \"%1.filename.s%\"."},
    {FOLDER_ROOT_IN_METADATA, "The root of a folder view lies inside a metadata folder."},
    {ITEM_NAME_IN_METADATA, "The name lies inside a metadata folder."},
    {LIST_NAME_IN_METADATA, "A name of the file list lies inside a metadata folder."},
    {UNKNOWN_WRITE_TYPE, "The record is not one of the session's records."},
    {ITEM_NO_LOCAL_STAT, "The entry has no local file state."},
    {ITEM_NO_PATH, "The entry has neither a local file state nor a path."},
    {ITEM_NO_ITEM_METADATA, "The entry has no local file state, so it has no item record."},
    {LIST_NO_ITEM_METADATA, "The list entry has no local state, so it has no item record."},
    {LIST_NO_LOCAL_STAT, "The list entry has no local state."},
    {FOLDER_NO_DIR_METADATA, "The folder entry has no local state, so it has no record."},
    {FOLDER_NO_ITEM_METADATA, "The entry has no local state, so it has no item record."},
    {FOLDER_NO_LOCAL_STAT, "The entry of the folder view has no local state."},
    {RECORD_NO_SESSION, "The record has no session."},
    {DIR_FROM_STRING, "A directory record cannot be made from a non-empty text."},
    {ITEM_FROM_STRING, "An item record cannot be made from a non-empty text."},
    {RELOCATE_NO_PARENT, "The moved entry's path has no parent folder."},
    {FOLDER_DIR_NOT_LOADED, "The directory record was not supplied and is not read on demand."},
    {FOLDER_ITEM_NOT_LOADED, "The item record was not supplied and is not read on demand."},
    {WORKAREA_FROM_STRING, "A work-area record cannot be made from a non-empty text."},
    {STORE_OPEN_FAILED, "The record store could not be opened."},
    {STORE_OPEN_FAILED_INFO, STORE_OPEN_FAILED_INFO_TEXT},
    {STORE_READ_NOT_ITEM, "Only item records can be read from the record store."},
    {STORE_READ_FAILED_INFO, STORE_READ_FAILED_INFO_TEXT},
    {STORE_READ_FAILED, "The record store has no record \"%1.filename.s%\"."},
    {STORE_WRITE_NOT_ITEM, "Only item records can be written to the record store."},
    {STORE_WRITE_FAILED_INFO, STORE_WRITE_FAILED_INFO_TEXT},
    {STORE_WRITE_FAILED, "The record store could not store the record."},
    {WRITE_METADATA_PATH,
     "The record was written, but its path is a metadata path, so no folder records were."},
    {ITEM_IS_DIRECTORY, "The entry is a directory, so it has no item record."},
    {ITEM_NO_DIR_METADATA, "The entry has no local file state, so it has no directory record."},
    {ITEM_NOT_DIRECTORY, "The entry is not a directory, so it has no directory record."},
    {ITEM_FLAGGED_NAME_IN_METADATA, "The name lies inside a metadata folder."},
    {STORE_DELETE_NO_RECORD, "The record store has no record \"%1.filename.s%\" to delete."},
    {STORE_DELETE_FAILED, "The record store could not delete the record."},
    {ITEM_PATH_IN_METADATA, "The path lies inside a metadata folder."},
    {FOLDER_PATH_IN_METADATA, "The root of a folder view lies inside a metadata folder."},
    {ITEM_OPTIONS_BY_LOCATION, "Options cannot be set by location on a single-item view."},
    {LIST_OPTIONS_BY_LOCATION, "Options cannot be set by location on a file-list view."},
    {FOLDER_OPTIONS_BY_LOCATION, "Options cannot be set by location on a folder-tree view."},
    {DISPATCHING_NOT_INITIALISED,
     "The dispatchers are not set up: MetadataDispatching::Init has not been called."},
    {DOCUMENT_BAD_INDEX, "An index of the view's document names no location, or one twice."},
    {DOCUMENT_BAD_PART, "A part of the document is not of the kind its place asks for."},
    {BLOB_CALC_CHECKSUM, BLOB_CALC_CHECKSUM_TEXT},
    {INT_KEY_ITERATOR_NO_CONTAINER, "The iterator over integer keys has no container."},
    {TEXT_LIST_ITERATOR_NO_CONTAINER, "The iterator over a list of texts has no container."},
};

static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == sizeof(ALL) / sizeof(ALL[0]),
              "every code of the catalogue has a text");

const Utilities::TextCatalogueRegistration kRegistration(&DescribeException);

}  // namespace

const char* TextOf(const char* code) {
  return Utilities::FindMessageText(kTexts, sizeof kTexts / sizeof kTexts[0], code);
}

bool DescribeException(const Utilities::VmException& exception, std::string& text) {
  const char* format = TextOf(exception.GetCode());
  if (format == nullptr) return false;
  const NoMetadataException* missing = dynamic_cast<const NoMetadataException*>(&exception);
  if (missing == nullptr || std::strstr(format, "%1.") == nullptr) {
    text = format;
    return true;
  }
  ScopedText filled(MsgFormat(format, missing->GetPath()));
  if (!filled.HasValue()) return false;
  text = filled.Get();
  return true;
}

}  // namespace MessageCodes
}  // namespace Metadata
}  // namespace Velmontari
