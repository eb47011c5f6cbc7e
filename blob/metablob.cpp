/*
 * Keeps a blob's fields consistent through construction, copying, reuse and the setters, and
 * supplies its collectable operations. Is-modified, change type and result code describe one
 * outcome three ways, so setting one may adjust the others. The used flag tells StartUse whether
 * an earlier operation left values that must go before the next one. Assignment goes through a
 * full copy and a swap, while identity and order rest on the hash of the item spec.
 */
#include "velmontari/blob/metablob.h"

#include <type_traits>
#include <utility>

namespace Velmontari {
namespace Metadata {

using Utilities::CXString;

// Must stay equal to the 2 that classIsA returns.
const RWClassID MetadataBlob::myAtom = 2;

MetadataBlob::MetadataBlob() { Init(); }

MetadataBlob::MetadataBlob(const MetadataBlob& other)
    : RWCollectable(other),
      m_resultCode(other.m_resultCode),
      m_uid(other.m_uid),
      m_fileVersion(other.m_fileVersion),
      m_isModified(other.m_isModified),
      m_extracted(other.m_extracted),
      m_changeType(other.m_changeType),
      m_fetchSize(other.m_fetchSize),
      m_diskSize(other.m_diskSize),
      m_headerSubst(other.m_headerSubst),
      m_isDir(other.m_isDir),
      m_modTime(other.m_modTime),
      m_spec(other.m_spec),
      m_movedFrom(other.m_movedFrom),
      m_checksum(other.m_checksum),
      m_status(other.m_status),
      m_relPath(other.m_relPath),
      m_revisionList(other.m_revisionList),
      m_fileEncoding(other.m_fileEncoding),
      m_used(other.m_used) {}

MetadataBlob::MetadataBlob(int resultCode, char* text, int flags, int options) {
  Init();
  // Clear also wipes the fields a failed parse had already applied, and sets the result code back
  // to -1, so the caller does not find the parse's own code there.
  if (FromString(resultCode, text, flags, options) == 0) Clear();
}

MetadataBlob& MetadataBlob::operator=(const MetadataBlob& other) {
  MetadataBlob copy(other);
  Swap(copy);
  return *this;
}

MetadataBlob::~MetadataBlob() = default;

// Leaves the texts alone, which lets the constructors call it on freshly built members. The
// starting pair, is-modified -1 with change type 8, differs from what the setters produce: they
// pair -1 with 4 and 8 with 2.
void MetadataBlob::Init() {
  m_resultCode = -1;
  m_uid = -1;
  m_fileVersion = -1;
  m_isModified = -1;
  m_extracted = -1;
  m_changeType = CHANGE_NO_METADATA;
  m_fetchSize = -1;
  m_diskSize = -1;
  m_headerSubst = 0;
  m_isDir = 0;
  m_modTime = 0;
  m_used = 0;
}

void MetadataBlob::Clear() {
  for (CXString* text : {&m_spec, &m_movedFrom, &m_checksum, &m_status, &m_relPath, &m_revisionList,
                         &m_fileEncoding}) {
    text->resize(0);
  }
  Init();
}

namespace {
// The text's bytes live in its string part, which moves without allocating; the collectable
// part holds nothing.
static_assert(std::is_nothrow_move_constructible<RWCString>::value &&
                  std::is_nothrow_move_assignable<RWCString>::value,
              "texts swap without allocating");
void SwapText(CXString& a, CXString& b) noexcept {
  RWCString& left = a;
  RWCString& right = b;
  std::swap(left, right);
}
}  // namespace

// Has to list each data member: one left out would keep its old value after an assignment, with no
// error. The same holds for the copy constructor's list.
void MetadataBlob::Swap(MetadataBlob& other) noexcept {
  using std::swap;
  swap(m_resultCode, other.m_resultCode);
  swap(m_uid, other.m_uid);
  swap(m_fileVersion, other.m_fileVersion);
  swap(m_isModified, other.m_isModified);
  swap(m_extracted, other.m_extracted);
  swap(m_changeType, other.m_changeType);
  swap(m_fetchSize, other.m_fetchSize);
  swap(m_diskSize, other.m_diskSize);
  swap(m_headerSubst, other.m_headerSubst);
  swap(m_isDir, other.m_isDir);
  swap(m_modTime, other.m_modTime);
  SwapText(m_spec, other.m_spec);
  SwapText(m_movedFrom, other.m_movedFrom);
  SwapText(m_checksum, other.m_checksum);
  SwapText(m_status, other.m_status);
  SwapText(m_relPath, other.m_relPath);
  SwapText(m_revisionList, other.m_revisionList);
  SwapText(m_fileEncoding, other.m_fileEncoding);
  swap(m_used, other.m_used);
}

// Reading appends to the text fields, so without the clearing a second read of "a" after "b" would
// leave "ba". Plain setters do not mark the blob used, so values set on a new blob survive the
// first call.
void MetadataBlob::StartUse() {
  if (m_used) Clear();
  m_used = 1;
}

void MetadataBlob::SetResultCode(int value) {
  m_resultCode = value;
  if (value == RESULT_NO_METADATA) {
    m_isModified = 2;
    m_changeType = CHANGE_NO_METADATA;
  }
}

void MetadataBlob::SetIsModified(int value) {
  m_isModified = value;
  // Set before the switch so that case 2 can replace it with RESULT_NO_METADATA.
  m_resultCode = RESULT_DONE;
  switch (value) {
    case 0:
      m_changeType = CHANGE_UNCHANGED;
      break;
    case 1:
      m_changeType = CHANGE_MODIFIED;
      break;
    case 2:
      m_changeType = CHANGE_NO_METADATA;
      m_resultCode = RESULT_NO_METADATA;
      break;
    case -1:
      m_changeType = CHANGE_MISSING;
      break;
    default:
      break;
  }
}

void MetadataBlob::SetChangeType(int value) {
  m_changeType = value;
  m_resultCode = RESULT_DONE;
  // The order of the tests settles combined bits: 6 (missing and modified) gives is-modified -1,
  // and 0x12 (moved and modified) gives 1 while the moved bit stays in the change type.
  if (value & CHANGE_MISSING) {
    m_isModified = -1;
  } else if (value & CHANGE_UNCHANGED) {
    m_isModified = 0;
  } else if (value & CHANGE_MODIFIED) {
    m_isModified = 1;
  } else if (value & CHANGE_NO_METADATA) {
    m_isModified = 2;
    m_resultCode = RESULT_NO_METADATA;
  }
}

namespace {
// Null leaves the field as it is; emptying a field takes an empty string.
void SetText(CXString& field, const char* value) {
  if (value != nullptr) field = value;
}
}  // namespace

void MetadataBlob::SetSpec(const char* value) { SetText(m_spec, value); }
void MetadataBlob::SetMovedFrom(const char* value) { SetText(m_movedFrom, value); }
void MetadataBlob::SetChecksum(const char* value) { SetText(m_checksum, value); }
void MetadataBlob::SetStatus(const char* value) { SetText(m_status, value); }
void MetadataBlob::SetRelPath(const char* value) { SetText(m_relPath, value); }
void MetadataBlob::SetRevisionList(const char* value) { SetText(m_revisionList, value); }
void MetadataBlob::SetFileEncoding(const char* value) { SetText(m_fileEncoding, value); }

RWCollectable* MetadataBlob::newSpecies() const { return new MetadataBlob(); }

RWCollectable* MetadataBlob::copy() const { return new MetadataBlob(*this); }

RWClassID MetadataBlob::isA() const { return myAtom; }

unsigned MetadataBlob::hash() const { return m_spec.hash(); }

// Agrees with compareTo, which returns 0 for the same pairs.
bool MetadataBlob::isEqual(const RWCollectable* other) const {
  return other != nullptr && other->hash() == hash();
}

int MetadataBlob::compareTo(const RWCollectable* other) const {
  if (other == nullptr) return 1;
  const unsigned mine = hash();
  const unsigned theirs = other->hash();
  if (mine == theirs) return 0;
  // Compared rather than subtracted, because the hashes are unsigned: 3000000000 against 1 gives 1
  // here, while their difference would not fit a positive int.
  return mine > theirs ? 1 : -1;
}

}  // namespace Metadata
}  // namespace Velmontari
