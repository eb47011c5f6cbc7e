// The metadata string of a blob: length-prefixed NAME=VALUE entries, "N NAME=VALUE " each,
// where N counts the characters of NAME=VALUE (a multi-byte UTF-8 character counts once). The
// reader takes any text a caller hands over: it never reads past the terminating NUL nor
// writes outside the text, and a malformed entry ends the split cleanly.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "velmontari/blob/attribute_table.h"
#include "velmontari/blob/blob_library.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/errors/message_codes.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/messages/msg.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/utf8.h"

namespace Velmontari {
namespace Metadata {

namespace {

constexpr char kTrue[] = "true";
constexpr char kFalse[] = "false";
constexpr char kNoMeta[] = "nometa";

struct Entry {
  int code;
  const char* value;
};

// At most the twelve entries of an item.
struct EntryList {
  Entry entries[16];
  int count = 0;
  void Add(int code, const char* value) { entries[count++] = Entry{code, value}; }
};

std::size_t DecimalLength(std::size_t value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// Writes value in decimal at out; the place after the last digit.
char* WriteDecimal(char* out, std::size_t value) {
  char* end = out + DecimalLength(value);
  char* at = end;
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

// Writes the entries whose codes the table names; null when there is none.
char* WriteEntries(const EntryList& list) {
  const MetadataAttributeTable& table = ModuleAttributeTable();
  struct Sized {
    const char* name;
    std::size_t nameBytes;
    std::size_t valueBytes;
    std::size_t count;  // characters of NAME=VALUE
  } sized[16];
  std::size_t total = 0;
  bool any = false;
  for (int i = 0; i < list.count; ++i) {
    Sized& s = sized[i];
    s.name = table.NameOf(list.entries[i].code, &s.nameBytes);
    if (s.name == nullptr) continue;
    const char* value = list.entries[i].value;
    s.valueBytes = std::strlen(value);
    s.count = s.nameBytes + 1 + _utcsclen(value);
    total += DecimalLength(s.count) + 1 + s.nameBytes + 1 + s.valueBytes + 1;
    any = true;
  }
  if (!any) return nullptr;
  char* text = static_cast<char*>(VM_ALLOC(total + 1));
  char* out = text;
  for (int i = 0; i < list.count; ++i) {
    const Sized& s = sized[i];
    if (s.name == nullptr) continue;
    out = WriteDecimal(out, s.count);
    *out++ = ' ';
    std::memcpy(out, s.name, s.nameBytes);
    out += s.nameBytes;
    *out++ = '=';
    std::memcpy(out, list.entries[i].value, s.valueBytes);
    out += s.valueBytes;
    *out++ = ' ';
  }
  *out = '\0';
  return text;
}

const char* Flag(int value) { return value == 1 ? kTrue : kFalse; }

// IS_MODIFIED of the change type: "true" for bit 2, else "false" for bit 1, else none.
void AddIsModified(EntryList& list, int changeType) {
  if (changeType & MetadataBlob::CHANGE_MODIFIED) {
    list.Add(RecordStore::IS_MODIFIED, kTrue);
  } else if (changeType & MetadataBlob::CHANGE_UNCHANGED) {
    list.Add(RecordStore::IS_MODIFIED, kFalse);
  }
}

void AddIfNotEmpty(EntryList& list, int code, const Utilities::CXString& text) {
  if (text.length() != 0 && text.data()[0] != '\0') list.Add(code, text.data());
}

// The decimal number at text as atoi and atol read it (leading blanks, an optional sign,
// digits), held at the limits of T where they would overflow; *end is after the digits.
template <class T>
T ParseDecimal(const char* text, const char** end = nullptr) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Accumulate negatively: the negative range is the larger one.
  T value = 0;
  const T low = std::numeric_limits<T>::min();
  bool overflow = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const int digit = *p - '0';
    if (overflow || value < (low + digit) / 10) {
      overflow = true;
      continue;
    }
    value = static_cast<T>(value * 10 - digit);
  }
  if (end != nullptr) *end = p;
  if (overflow) return negative ? low : std::numeric_limits<T>::max();
  if (negative) return value;
  return value == low ? std::numeric_limits<T>::max() : static_cast<T>(-value);
}

bool IsTrue(const char* value) { return _utcsicmp(value, kTrue) == 0; }

// Splits the next entry off the text at *at, in place: its name and value become texts of
// their own, and *at moves to the entry after it (null after the last one). False, with
// nothing taken, at the end of the text or at a malformed entry, which ends the split.
bool NextEntry(char** at, const MetadataAttributeTable& table, Entry* entry) {
  char* start = *at;
  if (start == nullptr || *start == '\0') return false;
  const char* afterCount = nullptr;
  const std::int64_t n = ParseDecimal<std::int64_t>(start, &afterCount);
  if (n <= 0) return false;
  char* space = std::strchr(start + (afterCount - start), ' ');
  if (space == nullptr) return false;
  char* name = space + 1;
  char* reached = const_cast<char*>(_utcsninc(name, static_cast<std::size_t>(n)));
  const bool last = *reached == '\0';
  if (last && _utcsclen(name) != static_cast<std::size_t>(n)) return false;  // runs past the end
  *reached = '\0';
  char* equals = std::strchr(name, '=');
  if (equals == nullptr) return false;
  *equals = '\0';
  *entry = Entry{table.CodeOf(name), equals + 1};
  *at = last ? nullptr : reached + 1;
  return true;
}

void Report(const char* code, const char* text, int options) {
  if (!(options & MetadataBlob::STRING_QUIET)) MsgX(0, code, text, 0);
}

}  // namespace

char* MetadataBlob::ToString() const {
  return m_isDir != 0 ? DirectoryMetadataToString() : ItemMetadataToString();
}

char* MetadataBlob::DirectoryMetadataToString() const {
  EntryList list;
  if (m_resultCode == RESULT_DONE) {
    list.Add(RecordStore::IS_DIR, kTrue);
    AddIsModified(list, m_changeType);
    AddIfNotEmpty(list, RecordStore::MOVED_FROM, m_movedFrom);
  } else if (m_resultCode == RESULT_NO_METADATA) {
    list.Add(RecordStore::IS_DIR, kTrue);
    list.Add(RecordStore::IS_MODIFIED, kNoMeta);
  } else {
    return nullptr;
  }
  return WriteEntries(list);
}

char* MetadataBlob::ItemMetadataToString() const {
  if (m_resultCode != RESULT_DONE) return nullptr;
  char uid[16];
  char fileVersion[16];
  char fetchSize[INT64_STRING_SIZE];
  char modTime[INT64_STRING_SIZE];
  std::snprintf(uid, sizeof uid, "%d", m_uid);
  std::snprintf(fileVersion, sizeof fileVersion, "%d", m_fileVersion);
  int64_asString(m_fetchSize, fetchSize);
  int64_asString(static_cast<std::int64_t>(m_modTime), modTime);
  EntryList list;
  list.Add(RecordStore::ITEM_SPEC, m_spec.data());
  list.Add(RecordStore::ITEM_STATUS, m_status.data());
  list.Add(RecordStore::IS_EXTRACTED, Flag(m_extracted));
  list.Add(RecordStore::IS_HEADERSUBST, Flag(m_headerSubst));
  list.Add(RecordStore::UID, uid);
  list.Add(RecordStore::FILE_VERSION, fileVersion);
  list.Add(RecordStore::FETCH_SIZE, fetchSize);
  list.Add(RecordStore::MOD_TIME, modTime);
  list.Add(RecordStore::CHECKSUM, m_checksum.data());
  AddIsModified(list, m_changeType);
  AddIfNotEmpty(list, RecordStore::MOVED_FROM, m_movedFrom);
  AddIfNotEmpty(list, RecordStore::REL_PATH, m_relPath);
  AddIfNotEmpty(list, RecordStore::REVISION_LIST, m_revisionList);
  return WriteEntries(list);
}

int MetadataBlob::FromString(int resultCode, char* text, int flags, int options) {
  StartUse();
  m_resultCode = resultCode;
  if (resultCode != RESULT_DONE && resultCode != RESULT_NO_METADATA) return 1;
  if (text == nullptr || text[0] == '\0') {
    if (resultCode == RESULT_NO_METADATA) return 1;
    Report(MessageCodes::BLOB_NO_STRING, MessageCodes::BLOB_NO_STRING_TEXT, options);
    return 0;
  }

  const MetadataAttributeTable& table = ModuleAttributeTable();
  bool changeTypeGiven = false;
  // Splitting an entry never looks at the fields, so each is applied as soon as it is split.
  char* at = text;
  Entry entry;
  while (NextEntry(&at, table, &entry)) {
    const char* value = entry.value;
    switch (entry.code) {
      case RecordStore::UID:
        m_uid = ParseDecimal<int>(value);
        break;
      case RecordStore::FILE_VERSION:
        m_fileVersion = ParseDecimal<int>(value);
        break;
      case RecordStore::MOD_TIME:
        m_modTime = ParseDecimal<long>(value);
        break;
      case RecordStore::IS_EXTRACTED:
        m_extracted = IsTrue(value) ? 1 : 0;
        break;
      case RecordStore::IS_HEADERSUBST:
        m_headerSubst = IsTrue(value) ? 1 : 0;
        break;
      case RecordStore::IS_MODIFIED:
        if (_utcsicmp(value, kNoMeta) == 0) {
          m_isModified = 2;
        } else if (IsTrue(value)) {
          m_isModified = 1;
        } else if (_utcsicmp(value, kFalse) == 0) {
          m_isModified = 0;
        }
        break;
      case RecordStore::IS_DIR:
        m_isDir = IsTrue(value) ? 1 : 0;
        break;
      case RecordStore::DIFFTYPE:
        SetChangeType(ParseDecimal<int>(value) & 0x1FF);
        changeTypeGiven = true;
        break;
      case RecordStore::FETCH_SIZE:
        m_fetchSize = ParseDecimal<std::int64_t>(value);
        break;
      case RecordStore::ITEM_SPEC:
      case RecordStore::ITEM_STATUS: {
        if (*value == '\0') break;
        Utilities::CXString& field = entry.code == RecordStore::ITEM_SPEC ? m_spec : m_status;
        if (flags & STRING_TEXTS_AS_GIVEN) {
          field = value;
        } else {
          ScopedText decoded(hexstring_decode(value));
          field = decoded.Get();
        }
        break;
      }
      case RecordStore::CHECKSUM:
        if (*value != '\0') m_checksum = value;
        break;
      case RecordStore::MOVED_FROM:
        if (*value != '\0') m_movedFrom = value;
        break;
      case RecordStore::REL_PATH:
        if (*value != '\0') m_relPath = value;
        break;
      case RecordStore::REVISION_LIST:
        if (*value != '\0') m_revisionList = value;
        break;
      default:  // unknown names, and entries that only the record store uses
        break;
    }
  }

  if (m_isDir == 0) {
    if (m_uid == -1) {
      Report(MessageCodes::BLOB_NO_ITEM_UID, MessageCodes::BLOB_NO_ITEM_UID_TEXT, options);
      return 0;
    }
    if (m_fileVersion == -1) {
      Report(MessageCodes::BLOB_NO_FILE_VERSION, MessageCodes::BLOB_NO_FILE_VERSION_TEXT, options);
      return 0;
    }
    if (m_spec.length() == 0) {
      Report(MessageCodes::BLOB_NO_ITEM_SPEC, MessageCodes::BLOB_NO_ITEM_SPEC_TEXT, options);
      return 0;
    }
  }
  if (!changeTypeGiven) SetIsModified(m_isModified);
  if (m_movedFrom.length() != 0) m_changeType |= CHANGE_MOVED;
  return 1;
}

}  // namespace Metadata
}  // namespace Velmontari
