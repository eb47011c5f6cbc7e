/*
 * Carries the exported calls over a record store, turning exceptions into a number or a plain
 * return value so that none crosses the C interface. Testing for a record and marking one as a
 * directory each have a shared helper, which takes the store function that opens the record;
 * ordinary and work-area records thus follow one path. Reading a record first turns a record
 * file's path back into the path it describes, then lets a MetadataBlob do the reading and the
 * formatting. The store handle carries the open record between calls, so the helpers close or put
 * what they opened.
 */
#include "velmontari/blob/mtacutil.h"

#include <cstdint>
#include <cstring>

#include "velmontari/blob/attribute_table.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/recordstore/record_store_attributes.h"
#include "velmontari/platform/recordstore/vel_record_store.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/uni_platform.h"
#include "velmontari/platform/utilities/utf8.h"

using Velmontari::Metadata::MetadataBlob;
using Velmontari::RecordStore::IS_DIR;

namespace {

constexpr int kNullArgument = 3;

// The record files' names, measured once for the life of the process.
struct RecordNames {
  const char* itemSuffix = GetItemMetadataSuffixSymbol();
  const char* dirSuffix = GetDirMetadataSuffixSymbol();
  const char* folder = GetMetadataDirNameSymbol();
  // Members are initialised in declaration order, so the lengths must stay below the pointers they
  // measure.
  std::size_t itemLength = std::strlen(itemSuffix);
  std::size_t dirLength = std::strlen(dirSuffix);
  std::size_t folderLength = std::strlen(folder);
};

const RecordNames& Names() {
  static const RecordNames names;
  return names;
}

bool EndsWithEitherCase(const char* text, const char* suffix) {
  return StrEndsWith(text, suffix) || StrIEndsWith(text, suffix);
}

// The ending of an item or directory record file, in either case.
bool IsRecordSuffix(const char* text) {
  const RecordNames& names = Names();
  const std::size_t length = std::strlen(text);
  if (length < names.itemLength && length < names.dirLength) return false;
  // Each suffix is compared only when the text is at least as long as it; the two may differ in
  // length.
  if (length >= names.itemLength && EndsWithEitherCase(text, names.itemSuffix)) return true;
  return length >= names.dirLength && EndsWithEitherCase(text, names.dirSuffix);
}

// The name of the record folder, in either case.
bool IsRecordFolderName(const char* text) {
  const RecordNames& names = Names();
  return std::strlen(text) >= names.folderLength && EndsWithEitherCase(text, names.folder);
}

// Works on a copy and stores it through allocated only at the very end, so each earlier return
// gives back path itself and the copy is released by its holder.
const char* CleanPath(const char* path, int platform, char** allocated) {
  const char* dot = _utcsrchr(path, '.');
  if (dot == nullptr || !IsRecordSuffix(dot)) return path;
  Velmontari::Metadata::ScopedText copy(StrAlloc(path));
  char* text = copy.Get();
  // The dot was found in path, so its offset is carried over to the copy: dir/.vmeta/a.c.vmi
  // becomes dir/.vmeta/a.c.
  text[dot - path] = '\0';
  const char separator = OsGetDirSeparator(platform);
  char* last = std::strrchr(text, separator);
  if (last == nullptr) return path;
  *last = '\0';
  const char* name = last + 1;
  // The record folder: the whole last folder name must be the record folder's name, so that
  // replacing it (from its leading dot) by the file name leaves the folder above it intact.
  char* folderDot = const_cast<char*>(_utcsrchr(text, '.'));
  if (folderDot == nullptr || !IsRecordFolderName(folderDot)) return path;
  // Refuses dir/x.vmeta/a.c.vmi, where the dot is inside the folder name. Testing for the start of
  // the text first keeps folderDot[-1] from reading before it, as with .vmeta/a.c.vmi.
  if (folderDot != text && folderDot[-1] != separator) return path;
  // The name moves towards the front of the same buffer, so it always fits, but a name longer than
  // the folder's overlaps its old place, which memmove allows.
  std::memmove(folderDot, name, std::strlen(name) + 1);
  *allocated = copy.Release();
  return *allocated;
}

// The open result is the answer; the record is closed with its content discarded whatever that
// result was, and also after an exception.
int OpenAndClose(int (*open)(void*, const char*, int), void* store, const char* path) {
  if (store == nullptr || path == nullptr) return kNullArgument;
  try {
    const int result = open(store, path, VEL_MODE_READ);
    VelCloseRecordEx(store, VEL_CLOSE_DISCARD);
    return result;
  } catch (...) {
    VelCloseRecordEx(store, VEL_CLOSE_DISCARD);
    return MetadataBlob::RESULT_READ_FAILED;
  }
}

// A failed open returns at once with the store's code. After a successful one, the record ends
// either in the discard below or in VelPutRecord, whose result decides the outcome.
int MarkAsDirectoryOnce(int (*open)(void*, const char*, int), void* store, const char* path) {
  int result = open(store, path, VEL_MODE_UPDATE);
  if (result != VEL_OK) return result;
  const std::int32_t value = 1;
  result = VelUpdateAttribute(store, IS_DIR, VEL_UPDATE_REPLACE, &value, sizeof value);
  if (result != VEL_OK) {
    // The record is not left open with its update pending.
    VelCloseRecordEx(store, VEL_CLOSE_DISCARD);
    return result;
  }
  return VelPutRecord(store);
}

int MarkAsDirectory(int (*open)(void*, const char*, int), void* store, const char* path) {
  if (store == nullptr || path == nullptr) return kNullArgument;
  try {
    return MarkAsDirectoryOnce(open, store, path);
  } catch (...) {
    VelCloseRecordEx(store, VEL_CLOSE_DISCARD);
    return MetadataBlob::RESULT_UPDATE_FAILED;
  }
}

}  // namespace

extern "C" {

int PathEndsWith(const char* path, const char* suffix, int caseSensitiveOnly) {
  try {
    if (StrEndsWith(path, suffix)) return 1;
    return caseSensitiveOnly != 1 && StrIEndsWith(path, suffix) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

const char* CleanMetadataRecordPath(const char* path, int platform, char** allocated) {
  if (allocated == nullptr) return path;
  *allocated = nullptr;
  if (path == nullptr) return path;
  try {
    return CleanPath(path, platform, allocated);
  } catch (...) {
    return path;
  }
}

int GetMetadataRecordStrEx(const char* path, void* store, char** text, int* changeType,
                           long long* diskSize) {
  // Outputs get their defaults before the arguments are checked, so a refused call still leaves
  // null and -1 behind. The change type has no default and keeps the caller's value on failure.
  if (text != nullptr) *text = nullptr;
  if (diskSize != nullptr) *diskSize = -1;
  if (path == nullptr || store == nullptr || text == nullptr) return kNullArgument;
  char* cleaned = nullptr;
  try {
    const char* recordPath =
        CleanMetadataRecordPath(path, Velmontari::Utilities::UniPlatform::UP_UNIX, &cleaned);
    // recordPath may point into this text, so the holder has to outlive ReadFromFile.
    Velmontari::Metadata::ScopedText owned(cleaned);
    MetadataBlob blob;
    const int result = blob.ReadFromFile(store, recordPath, 0);
    *text = blob.ToString();
    if (changeType != nullptr) *changeType = blob.GetChangeType();
    if (diskSize != nullptr) *diskSize = blob.GetDiskSize();
    return result;
  } catch (...) {
    // Memory exhausted or the library not loaded: the record could not be read.
    return MetadataBlob::RESULT_READ_FAILED;
  }
}

int GetMetadataRecordStr(const char* path, void* store, char** text, int* changeType) {
  return GetMetadataRecordStrEx(path, store, text, changeType, nullptr);
}

int HasMetadataRecord(void* store, const char* path) {
  return OpenAndClose(VelGetRecord, store, path);
}

int WriteDirectoryMetadataRecord(void* store, const char* path) {
  return MarkAsDirectory(VelGetRecord, store, path);
}

int HasWorkAreaMetadataConfig(void* store, const char* path) {
  return OpenAndClose(VelGetWorkAreaRecord, store, path);
}

int WriteWorkAreaMetadataConfig(void* store, const char* path) {
  return MarkAsDirectory(VelGetWorkAreaRecord, store, path);
}

}  // extern "C"
