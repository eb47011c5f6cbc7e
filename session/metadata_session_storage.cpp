// The storage operations of the session: reading, writing, deleting and moving records in the
// metadata store (one property file per record, placed by the metadata path rules), and their
// record-store branch for "//" paths on OS/390 hosts, where item records live in the record
// store as numbered attributes.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "velmontari/errors/message_codes.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/local_file.h"
#include "velmontari/platform/filesystem/local_os.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/messages/msg.h"
#include "velmontari/platform/recordstore/record_store_attributes.h"
#include "velmontari/platform/recordstore/vel_record_store.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/dir_metadata_impl.h"
#include "velmontari/records/item_metadata_impl.h"
#include "velmontari/records/record_keys.h"
#include "velmontari/records/work_area_metadata_impl.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Metadata {

using Utilities::StrUtils;
using Utilities::UniPath;

namespace {

// The prefix of the paths that name records of the record store.
constexpr char kStorePrefix[] = "//";

bool IsStorePath(const char* path) {
  return MetadataSession::OnRecordStoreHost() && StrUtils::StartsWith(path, kStorePrefix);
}

// The metadata file class of a record kind.
int ClassOf(const char* typeName) {
  // The session's own records answer with these very texts: most need no comparison.
  if (typeName == ItemMetadata::TYPENAME) return MetadataUtils::CLASS_ITEM;
  if (typeName == DirMetadata::TYPENAME) return MetadataUtils::CLASS_DIR;
  if (StrUtils::Equals(typeName, DirMetadata::TYPENAME)) return MetadataUtils::CLASS_DIR;
  if (StrUtils::Equals(typeName, WorkAreaMetadata::TYPENAME)) return MetadataUtils::CLASS_CONFIG;
  return MetadataUtils::CLASS_ITEM;
}

// The record file of path for a record of recordClass: path itself when asGiven or when it
// names a record file already, else the record file it maps to, kept in converted.
const char* RecordFilePath(const char* path, int recordClass, bool asGiven, ScopedText& converted) {
  if (asGiven || MetadataUtils::IsPath(path, true)) return path;
  converted.Reset(MetadataUtils::ToPath(path, recordClass));
  return converted.Get();
}

// Is path a record file in a metadata folder (a name with a record suffix in a metadata folder
// that lies in no other)?
bool IsRecordFile(const char* path) {
  try {
    ScopedText element(MetadataUtils::FromPath(path, true));
    return true;
  } catch (const Utilities::InvalidArgumentException&) {
    return false;
  }
}

// Item and directory records carry the moved-from value; work-area records do not.
bool HasMovedFrom(int recordClass) { return recordClass != MetadataUtils::CLASS_CONFIG; }

// How one item property travels as a record-store attribute: texts as their bytes, flags and
// the other numbers as 4-byte ints, the fetch size as an 8-byte int. Apply gives a stored value
// to the record (false when it has the wrong size); Update stores the record's value as the
// attribute code of the current record.
struct StoreField {
  int code;
  bool (*apply)(const VelAttribute& attribute, ItemMetadataWrite& item);
  int (*update)(void* store, int code, const ItemMetadata& item);
};

int UpdateBytes(void* store, int code, const void* value, int length) {
  return VelUpdateAttribute(store, code, VEL_UPDATE_REPLACE, value, length);
}

template <const char* (ItemMetadata::*Get)() const, void (ItemMetadataWrite::*Set)(const char*)>
struct TextField {
  static bool Apply(const VelAttribute& attribute, ItemMetadataWrite& item) {
    std::string text;
    if (attribute.length > 0) {
      text.assign(static_cast<const char*>(attribute.value),
                  static_cast<std::size_t>(attribute.length));
    }
    (item.*Set)(text.c_str());
    return true;
  }
  static int Update(void* store, int code, const ItemMetadata& item) {
    const char* value = (item.*Get)();
    if (value == nullptr) value = "";
    return UpdateBytes(store, code, value, static_cast<int>(std::strlen(value)));
  }
};

// A number stored as a Stored (std::int32_t or std::int64_t), read and set as a Value; a flag
// (Value bool) is stored as 1 or 0 and reads as true for exactly 1.
template <class Stored, class Value, Value (ItemMetadata::*Get)() const,
          void (ItemMetadataWrite::*Set)(Value)>
struct NumberField {
  static bool Apply(const VelAttribute& attribute, ItemMetadataWrite& item) {
    Stored stored;
    if (attribute.length != static_cast<std::int32_t>(sizeof stored)) return false;
    std::memcpy(&stored, attribute.value, sizeof stored);
    if constexpr (std::is_same_v<Value, bool>) {
      (item.*Set)(stored == 1);
    } else {
      (item.*Set)(static_cast<Value>(stored));
    }
    return true;
  }
  static int Update(void* store, int code, const ItemMetadata& item) {
    const Stored stored = static_cast<Stored>((item.*Get)());
    return UpdateBytes(store, code, &stored, sizeof stored);
  }
};

template <class Field>
constexpr StoreField FieldOf(int code) {
  return StoreField{code, &Field::Apply, &Field::Update};
}

using Item = ItemMetadata;
using ItemWrite = ItemMetadataWrite;

// The record-store attributes of an item record, in the order both directions handle them.
constexpr StoreField kStoreFields[] = {
    FieldOf<TextField<&Item::GetChecksum, &ItemWrite::SetChecksum>>(RecordStore::CHECKSUM),
    FieldOf<NumberField<std::int32_t, bool, &Item::GetExtracted, &ItemWrite::SetExtracted>>(
        RecordStore::IS_EXTRACTED),
    FieldOf<NumberField<std::int64_t, std::int64_t, &Item::GetFetchSize, &ItemWrite::SetFetchSize>>(
        RecordStore::FETCH_SIZE),
    FieldOf<NumberField<std::int32_t, int, &Item::GetFileVersion, &ItemWrite::SetFileVersion>>(
        RecordStore::FILE_VERSION),
    FieldOf<NumberField<std::int32_t, bool, &Item::GetHeaderSubst, &ItemWrite::SetHeaderSubst>>(
        RecordStore::IS_HEADERSUBST),
    FieldOf<TextField<&Item::GetItemSpec, &ItemWrite::SetItemSpec>>(RecordStore::ITEM_SPEC),
    FieldOf<NumberField<std::int32_t, long, &Item::GetModTime, &ItemWrite::SetModTime>>(
        RecordStore::MOD_TIME),
    FieldOf<TextField<&Item::GetItemStatus, &ItemWrite::SetItemStatus>>(RecordStore::ITEM_STATUS),
    FieldOf<NumberField<std::int32_t, int, &Item::GetItemUid, &ItemWrite::SetItemUid>>(
        RecordStore::UID),
};

// The work-area root of a four-argument Write: path without the folders of relativePath.
std::string RootOfWrite(const char* path, const char* relativePath) {
  UniPath root(path, true);
  UniPath relative(relativePath, true);
  for (int i = 0; i < relative.GetFolderCount(); ++i) ScopedText dropped(root.DetachFolder());
  root.SetFile(nullptr);
  ScopedText text(root.GetPath());
  return text.HasValue() ? std::string(text.Get()) : std::string();
}

// Is text names joined by single separators (a leading one allowed when rooted), none of them
// empty, "." or ".."? Such a text names what it says, and the folders above it are found by
// cutting it.
bool IsPlainText(const char* text, bool rooted) {
  const char* p = text;
  if (rooted && *p == '/') ++p;
  for (;;) {
    const char* begin = p;
    while (*p != '\0' && *p != '/') ++p;
    const std::size_t length = static_cast<std::size_t>(p - begin);
    if (length == 0 || (begin[0] == '.' && (length == 1 || (length == 2 && begin[1] == '.')))) {
      return false;
    }
    if (*p == '\0') return true;
    ++p;
  }
}

// The length of the part of path before relativePath when both are plain texts and path is
// that part followed by relativePath (the part is empty or ends with a separator); npos when
// the texts must be taken apart as paths.
std::size_t PlainRootLength(const char* path, const char* relativePath) {
  const std::size_t pathLength = std::strlen(path);
  const std::size_t relativeLength = std::strlen(relativePath);
  if (pathLength <= relativeLength || !IsPlainText(path, true) ||
      !IsPlainText(relativePath, false)) {
    return std::string::npos;
  }
  const std::size_t root = pathLength - relativeLength;
  if (path[root - 1] != '/' || std::memcmp(path + root, relativePath, relativeLength) != 0) {
    return std::string::npos;
  }
  return root;
}

// Sets the root of the four-argument Write under way for the length of a scope.
class WriteRootScope {
 public:
  WriteRootScope(std::string& slot, std::string root) : m_slot(slot) { m_slot.swap(root); }
  ~WriteRootScope() { m_slot.clear(); }
  WriteRootScope(const WriteRootScope&) = delete;
  WriteRootScope& operator=(const WriteRootScope&) = delete;

 private:
  std::string& m_slot;
};

// The metadata path and the plain path of one side of a move.
struct MoveSide {
  ScopedText owned;
  const char* metadataPath = nullptr;
  const char* plainPath = nullptr;

  MoveSide(const char* path, bool isFile) {
    if (MetadataUtils::IsPath(path, isFile)) {
      owned.Reset(MetadataUtils::FromPath(path, isFile));
      metadataPath = path;
      plainPath = owned.Get();
    } else {
      owned.Reset(MetadataUtils::ToPath(path, !isFile));
      metadataPath = owned.Get();
      plainPath = path;
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------

void MetadataSession::Read(const char* path, MetadataRecord& record, bool asGiven) {
  ReadRecord(path, record, nullptr, ClassOf(record.GetTypeName()), asGiven);
}

bool MetadataSession::ReadRecord(const char* path, MetadataRecord& record, MetadataBase* own,
                                 int recordClass, bool asGiven, FileSystem::ScanEngine* engine) {
  if (StrUtils::IsEmpty(path)) {
    throw Utilities::InvalidArgumentException(MessageCodes::READ_EMPTY_PATH);
  }
  if (IsStorePath(path)) {
    ReadOS390(path, record);
    return !StrUtils::IsEmpty(GetImpl(record).GetText(RecordKeys::MOVED_FROM));
  }
  ScopedText converted;
  const char* metadataPath = !asGiven && MetadataUtils::ToPlainPath(path, recordClass, m_readPath)
                                 ? m_readPath.c_str()
                                 : RecordFilePath(path, recordClass, asGiven, converted);
  MetadataBase& bag = own != nullptr ? *own : GetImpl(record);
  try {
    m_propertiesSession->Read(metadataPath, bag, engine);
  } catch (const FileSystem::NoFileException&) {
    throw NoMetadataException(MessageCodes::READ_NO_FILE, metadataPath);
  }
  // Only a read that succeeded gets here: a refused file left the bag as it was.
  if (!HasMovedFrom(recordClass)) return false;
  const char* stored = bag.GetText(RecordKeys::MOVED_FROM);
  if (StrUtils::IsEmpty(stored)) return false;
  ScopedText plain(StrUtils::PropDecode(stored));
  bag.SetValue(RecordKeys::MOVED_FROM, plain.Get());
  return !StrUtils::IsEmpty(plain.Get());
}

// ---------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------

void MetadataSession::Write(const MetadataWrite& record, const char* path, bool asGiven) const {
  if (StrUtils::IsEmpty(path)) {
    throw Utilities::InvalidArgumentException(MessageCodes::WRITE_EMPTY_PATH);
  }
  if (IsStorePath(path)) {
    WriteOS390(record, path);
    return;
  }
  const int recordClass = ClassOf(GetMetadataType(record));
  ScopedText converted;
  const char* metadataPath = RecordFilePath(path, recordClass, asGiven, converted);
  MetadataBase& bag = GetImpl(record);

  // The moved-from value is stored encoded; the record in memory keeps the plain text, also
  // when the write fails.
  std::string plain;
  bool encoded = false;
  if (HasMovedFrom(recordClass)) {
    const char* value = bag.GetValue(RecordKeys::MOVED_FROM);
    if (!StrUtils::IsEmpty(value)) {
      plain = value;
      ScopedText encodedValue(StrUtils::PropEncode(value));
      bag.SetValue(RecordKeys::MOVED_FROM, encodedValue.Get());
      encoded = true;
    }
  }
  try {
    WriteRecordFile(bag, path, metadataPath, recordClass);
  } catch (...) {
    if (encoded) bag.SetValue(RecordKeys::MOVED_FROM, plain.c_str());
    throw;
  }
  if (encoded) bag.SetValue(RecordKeys::MOVED_FROM, plain.c_str());
}

void MetadataSession::WriteRecordFile(const MetadataBase& bag, const char* path,
                                      const char* metadataPath, int recordClass) const {
  const char* root = m_writeRoot.empty() ? nullptr : m_writeRoot.c_str();
  m_seenWorkAreaRecord.clear();
  if (metadataPath != path || IsRecordFile(path)) {
    // The record file lies in the metadata folder that would be made for the path: the write
    // makes it on the way, after refusing what the file could not take.
    m_propertiesSession->Write(bag, metadataPath,
                               FileSystem::PropertiesSession::WRITE_ATOMIC |
                                   FileSystem::PropertiesSession::WRITE_MAKE_FOLDERS,
                               root, &m_seenWorkAreaRecord);
    return;
  }
  // What the file could not take (a record larger than a record file may be, a path longer
  // than the system takes) is refused before anything is made: a refused write leaves no
  // folder behind.
  m_propertiesSession->CheckWrite(bag, metadataPath);
  // The metadata folder is found from the caller's path; a directory's own record needs its
  // path without the trailing separator, so that the folder beside it is meant.
  if (recordClass == MetadataUtils::CLASS_DIR) {
    UniPath folder(path, false);
    folder.SetTrailingFolderSep(false);
    ScopedText text(folder.GetPath());
    MetadataUtils::EnsureFolderExists(text.Get(), true, root);
  } else {
    MetadataUtils::EnsureFolderExists(path, true, root);
  }
  m_propertiesSession->Write(bag, metadataPath, FileSystem::PropertiesSession::WRITE_ATOMIC, root);
}

void MetadataSession::Write(const MetadataWrite& record, const char* path, const char* relativePath,
                            bool asGiven) {
  const bool withParents = !asGiven && !StrUtils::IsEmpty(relativePath) && !IsStorePath(path) &&
                           StrUtils::EndsWithOnPlatform(path, relativePath);
  // The common texts (plain names, the path ending in the relative path) are cut as texts.
  const std::size_t plainRoot =
      withParents ? PlainRootLength(path, relativePath) : std::string::npos;
  const bool plain = plainRoot != std::string::npos;
  // The relative path names the work area's root: every record written here is checked from
  // that root down, also the first ones of a work area that has no record yet.
  std::string root;
  if (plain) {
    root.assign(path, plainRoot);
  } else if (withParents) {
    root = RootOfWrite(path, relativePath);
  }
  WriteRootScope scope(m_writeRoot, std::move(root));
  Write(record, path, asGiven);
  if (!withParents) return;
  if (MetadataUtils::IsPath(path, true)) {
    throw MetadataException(MessageCodes::WRITE_METADATA_PATH);
  }
  if (plain) {
    // The work-area record that the item's write found in place needs no second look.
    std::string seen;
    seen.swap(m_seenWorkAreaRecord);
    WriteParentRecords(path, plainRoot, seen);
    return;
  }
  // Walk up from the item, one folder of the relative path at a time: every directory between
  // the item and the work-area root gets a record. The walk does not stop at the first record
  // it finds: a writer killed half way up leaves holes above it, and the next write mends them.
  UniPath folder(path, true);
  UniPath relative(relativePath, true);
  while (relative.GetFolderCount() > 0) {
    {
      ScopedText name(folder.DetachFolder());
      folder.SetFile(name.Get());
    }
    UniPath recordPath(folder);
    MetadataUtils::ToPath(recordPath, MetadataUtils::CLASS_DIR);
    ScopedText text(recordPath.GetPath());
    if (!FileSystem::LocalOS::Exists(text.Get())) Write(NewDirMetadataWrite(), text.Get(), false);
    ScopedText dropped(relative.DetachFolder());
  }
  folder.SetFile(nullptr);
  UniPath recordPath(folder);
  recordPath.SetFile(MetadataUtils::WORKAREA_DEFNAME);
  MetadataUtils::ToPath(recordPath, MetadataUtils::CLASS_CONFIG);
  ScopedText text(recordPath.GetPath());
  if (!FileSystem::LocalOS::Exists(text.Get()))
    Write(NewWorkAreaMetadataWrite(), text.Get(), false);
}

void MetadataSession::WriteParentRecords(const char* path, std::size_t rootLength,
                                         const std::string& seen) {
  // From the item's folder up: the folder path "ROOT/a/b" has its record at "ROOT/a/.vmeta/b.vmd".
  std::string folder(path);
  std::string::size_type slash = folder.rfind('/');
  while (slash != std::string::npos && slash >= rootLength) {
    folder.resize(slash);
    ScopedText recordPath(MetadataUtils::ToPath(folder.c_str(), MetadataUtils::CLASS_DIR));
    if (!FileSystem::LocalOS::Exists(recordPath.Get())) {
      Write(NewDirMetadataWrite(), recordPath.Get(), false);
    }
    slash = folder.rfind('/');
  }
  folder.resize(rootLength);
  folder += MetadataUtils::WORKAREA_DEFNAME;
  ScopedText recordPath(MetadataUtils::ToPath(folder.c_str(), MetadataUtils::CLASS_CONFIG));
  if (seen != recordPath.Get() && !FileSystem::LocalOS::Exists(recordPath.Get())) {
    Write(NewWorkAreaMetadataWrite(), recordPath.Get(), false);
  }
}

// ---------------------------------------------------------------------------------------------
// Deleting and moving
// ---------------------------------------------------------------------------------------------

void MetadataSession::Delete(const char* path, bool isFile) const {
  if (IsStorePath(path)) {
    // Directories have no records in the record store.
    if (!isFile) return;
    const int result = VelDeleteRecord(m_recordStore, path, 0);
    if (result == VEL_NO_RECORD) {
      throw NoMetadataException(MessageCodes::STORE_DELETE_NO_RECORD, path);
    }
    if (result != VEL_OK) throw MetadataException(MessageCodes::STORE_DELETE_FAILED);
  }
  FileSystem::FolderCache* folders = m_propertiesSession->GetFolderCache();
  if (MetadataUtils::IsPath(path, isFile)) {
    FileSystem::LocalFile::Delete(path, folders);
    return;
  }
  ScopedText metadataPath(MetadataUtils::ToPath(path, !isFile));
  FileSystem::LocalFile::Delete(metadataPath.Get(), folders);
}

void MetadataSession::Delete(const char* path, const char* typeName) const {
  FileSystem::FolderCache* folders = m_propertiesSession->GetFolderCache();
  if (MetadataUtils::IsPath(path, true)) {
    FileSystem::LocalFile::Delete(path, folders);
    return;
  }
  ScopedText metadataPath(MetadataUtils::ToPath(path, ClassOf(typeName)));
  FileSystem::LocalFile::Delete(metadataPath.Get(), folders);
}

void MetadataSession::Move(const char* fromPath, const char* toPath, bool isFile) {
  if (StrUtils::IsEmpty(fromPath) || StrUtils::IsEmpty(toPath)) {
    throw Utilities::InvalidArgumentException(MessageCodes::MOVE_EMPTY_PATH);
  }
  if (StrUtils::Equals(fromPath, toPath)) return;
  MoveSide from(fromPath, isFile);
  MoveSide to(toPath, isFile);

  // Records move only within one work area.
  ScopedText fromRoot(MetadataUtils::GetWorkAreaRoot(from.plainPath, isFile));
  ScopedText toRoot(MetadataUtils::GetWorkAreaRoot(to.plainPath, isFile));
  if (!fromRoot.HasValue() || !toRoot.HasValue() ||
      !StrUtils::EqualsOnPlatform(fromRoot.Get(), toRoot.Get())) {
    return;
  }
  // Texts that differ can name one record file ("w/sub/../sub/a.c", a folder reached through a
  // link): the record is already where it is to go, and stays as it is.
  const bool toExists = FileSystem::LocalOS::Exists(to.metadataPath);
  if (toExists && FileSystem::LocalOS::IsSameFile(from.metadataPath, to.metadataPath)) return;

  UniPath plain(from.plainPath, isFile);
  ScopedText oldRelative;
  {
    ScopedObject<UniPath> relative(plain.ToRelativePath(fromRoot.Get()));
    oldRelative.Reset(relative->GetPath());
  }
  plain.Reset(to.plainPath, isFile);
  ScopedText newRelative;
  {
    ScopedObject<UniPath> relative(plain.ToRelativePath(toRoot.Get()));
    newRelative.Reset(relative->GetPath());
  }

  MovedRecord moved = NewMovedRecord(isFile);
  Read(from.metadataPath, *moved.read, false);

  // The moved-from value names where the record first stood: set on the first move, kept on
  // later ones, cleared when the record comes back there.
  const char* movedFrom = moved.bag->GetValue(RecordKeys::MOVED_FROM);
  if (StrUtils::IsEmpty(movedFrom)) {
    moved.bag->SetValue(RecordKeys::MOVED_FROM, oldRelative.Get());
  } else if (StrUtils::Equals(movedFrom, newRelative.Get())) {
    moved.bag->SetValue(RecordKeys::MOVED_FROM, nullptr);
  }

  // The record is written at its new place before the old file goes, so that a write that
  // fails (a folder that cannot take the record, a full disk) loses nothing; when the old file
  // then cannot go, the new place gets back what it held, so that a failed move changes
  // nothing.
  MovedRecord replaced = toExists ? KeepRecordAt(to.metadataPath, isFile) : MovedRecord();
  Write(*moved.write, to.metadataPath, false);
  try {
    Delete(from.metadataPath, true);
  } catch (...) {
    UndoMovedRecord(to.metadataPath, replaced);
    throw;
  }
}

MetadataSession::MovedRecord MetadataSession::NewMovedRecord(bool isFile) {
  MovedRecord record;
  if (isFile) {
    ItemMetadataImpl& item = NewItemMetadataImpl();
    record.bag = &item;
    record.read = &static_cast<ItemMetadata&>(item);
    record.write = &static_cast<ItemMetadataWrite&>(item);
  } else {
    DirMetadataImpl& dir = NewDirMetadataImpl();
    record.bag = &dir;
    record.read = &static_cast<DirMetadata&>(dir);
    record.write = &static_cast<DirMetadataWrite&>(dir);
  }
  return record;
}

MetadataSession::MovedRecord MetadataSession::KeepRecordAt(const char* metadataPath, bool isFile) {
  MovedRecord kept;
  if (!FileSystem::LocalOS::Exists(metadataPath)) return kept;
  kept = NewMovedRecord(isFile);
  kept.present = true;
  try {
    Read(metadataPath, *kept.read, false);
    kept.readable = true;
  } catch (const Utilities::VmException&) {
    // A record file that cannot be read cannot be put back; the moved record replaces it.
  }
  return kept;
}

void MetadataSession::UndoMovedRecord(const char* metadataPath, const MovedRecord& replaced) {
  try {
    if (!replaced.present) {
      Delete(metadataPath, true);
    } else if (replaced.readable) {
      Write(*replaced.write, metadataPath, false);
    }
  } catch (const Utilities::VmException&) {
    // The failure of the move is what the caller hears of.
  }
}

// ---------------------------------------------------------------------------------------------
// The record store (OS/390)
// ---------------------------------------------------------------------------------------------

void MetadataSession::ReadOS390(const char* path, MetadataRecord& record) {
  if (!StrUtils::Equals(record.GetTypeName(), ItemMetadata::TYPENAME)) {
    throw Utilities::UnsupportedException(MessageCodes::STORE_READ_NOT_ITEM);
  }
  auto& item = static_cast<ItemMetadataImpl&>(GetImpl(record));
  const int result = VelGetRecord(m_recordStore, path, VEL_MODE_READ);
  if (result != VEL_OK) {
    MsgX(0, MessageCodes::STORE_READ_FAILED_INFO, MessageCodes::STORE_READ_FAILED_INFO_TEXT, 0,
         result);
    throw NoMetadataException(MessageCodes::STORE_READ_FAILED, path);
  }
  // A missing attribute, or one the store cannot deliver, leaves that property as it was.
  for (const StoreField& field : kStoreFields) {
    if (VelStartSearch(m_recordStore, field.code) != VEL_OK) continue;
    VelAttribute* found = nullptr;
    if (VelGetNextAttribute(m_recordStore, &found) != VEL_OK || found == nullptr) continue;
    field.apply(*found, item);
  }
}

void MetadataSession::WriteOS390(const MetadataWrite& record, const char* path) const {
  if (!StrUtils::Equals(GetMetadataType(record), ItemMetadata::TYPENAME)) {
    throw Utilities::UnsupportedException(MessageCodes::STORE_WRITE_NOT_ITEM);
  }
  const auto& item = static_cast<const ItemMetadataImpl&>(GetImpl(record));
  int result = VelGetRecord(m_recordStore, path, VEL_MODE_UPDATE);
  if (result == VEL_OK) {
    for (const StoreField& field : kStoreFields) {
      result = field.update(m_recordStore, field.code, item);
      if (result != VEL_OK) break;
    }
  }
  if (result == VEL_OK) result = VelPutRecord(m_recordStore);
  if (result == VEL_OK) return;
  const auto* connection = static_cast<const VelConnection*>(m_recordStore);
  const char* info = connection != nullptr && connection->info != nullptr ? connection->info : "";
  MsgX(0, MessageCodes::STORE_WRITE_FAILED_INFO, MessageCodes::STORE_WRITE_FAILED_INFO_TEXT, 0,
       result, info);
  throw MetadataException(MessageCodes::STORE_WRITE_FAILED);
}

}  // namespace Metadata
}  // namespace Velmontari
