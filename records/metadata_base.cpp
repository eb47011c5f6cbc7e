/*
 * Keeps a record's typed properties as texts in one string-keyed bag and turns them back into
 * numbers, flags and enumerations on reading. Each typed setter forms its text and passes it to
 * SetValue, while each typed getter looks its key up with ValueOf and converts what it finds. The
 * session pointer travels beside the bag: copying and assignment carry it along, and the calls
 * that need a session go through it. A record must therefore be detached before its session is
 * destroyed if it is to outlive it.
 */
#include "velmontari/records/metadata_base.h"

#include <charconv>

#include "velmontari/errors/message_codes.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/metadata_record.h"
#include "velmontari/records/record_keys.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Metadata {

using Providers::DeletionType;
using Providers::PermsType;
using Utilities::StrUtils;

namespace {

// The version every new record carries.
constexpr char kCurrentVersion[] = "8.5";

// Stored texts of the enumerations.
constexpr char kReadOnly[] = "read-only";
constexpr char kWritable[] = "writable";
constexpr char kKeep[] = "keep";
constexpr char kFromProject[] = "from-project";
constexpr char kFromRepository[] = "from-repository";
constexpr char kNoValue[] = "0";

// An enumeration stored as one of two texts. Any other stored text, and none, reads as the
// default, and every other value is stored as kNoValue.
template <class E>
struct StoredChoice {
  E first;
  const char* firstText;
  E second;
  const char* secondText;
  E fallback;
};

// A permission outside a table's pair does not survive storing: PERMS_KEEP written with this table
// becomes "0", which matches neither text and reads back as PERMS_DEFAULT.
constexpr StoredChoice<PermsType> kDownloadPerms{Providers::PERMS_READ_ONLY, kReadOnly,
                                                 Providers::PERMS_WRITABLE, kWritable,
                                                 Providers::PERMS_DEFAULT};
// "read-only" stands second here and first in the download table, but names the same value in
// both. "writable" is no upload text, so it reads as PERMS_DEFAULT under an upload key.
constexpr StoredChoice<PermsType> kUploadPerms{
    Providers::PERMS_KEEP, kKeep, Providers::PERMS_READ_ONLY, kReadOnly, Providers::PERMS_DEFAULT};
constexpr StoredChoice<DeletionType> kDeletionTypes{Providers::DELETION_FROM_PROJECT, kFromProject,
                                                    Providers::DELETION_FROM_REPOSITORY,
                                                    kFromRepository, Providers::DELETION_DEFAULT};

// The decimal text of value (what StrUtils::ToStringFromINT64 gives), written into text.
using DecimalText = char[24];
// The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
// of room in 24. The result points into the caller's buffer and lives no longer than that.
const char* Decimal(std::int64_t value, DecimalText& text) {
  // std::to_chars writes no terminator; holding back one character leaves room for the one added
  // below.
  const std::to_chars_result written = std::to_chars(text, text + sizeof text - 1, value);
  *written.ptr = '\0';
  return text;
}

template <class E>
E ReadChoice(const char* value, const StoredChoice<E>& choice) {
  if (StrUtils::Equals(value, choice.firstText)) return choice.first;
  if (StrUtils::Equals(value, choice.secondText)) return choice.second;
  return choice.fallback;
}

// The fallback is not consulted on writing. DELETION_DEFAULT, for example, is stored as "0", so
// the key stays present and ReadChoice reaches the default because "0" equals neither text.
template <class E>
const char* ChoiceText(E value, const StoredChoice<E>& choice) {
  if (value == choice.first) return choice.firstText;
  if (value == choice.second) return choice.secondText;
  return kNoValue;
}

}  // namespace

const char* const MetadataRecord::TYPENAME = "Velmontari::Metadata::MetadataRecord";
// Initialized from a constant expression, so the key is already set when a record is constructed
// during static initialization elsewhere.
const char* const MetadataBase::VERSION_KEY = RecordKeys::VERSION;

MetadataRecord::~MetadataRecord() = default;
// MetadataWrite has no base class, so this virtual destructor is what lets a delete through the
// writing face destroy the whole record.
MetadataWrite::~MetadataWrite() = default;

// Delegating with a null session still runs SetNewVersion, so a session-less record carries its
// version too.
MetadataBase::MetadataBase() : MetadataBase(nullptr) {}

MetadataBase::MetadataBase(const MetadataSession* session)
    : PropertyBag(nullptr), m_metadataSession(session) {
  SetNewVersion();
}

// Skips SetNewVersion, so until the bag is filled even BaseGetVersion finds nothing.
MetadataBase::MetadataBase(const MetadataSession* session, Unfilled)
    : PropertyBag(nullptr), m_metadataSession(session) {}

// The qualified call bypasses virtual dispatch and writes straight to the bag, which also suits
// its use from the constructor.
void MetadataBase::SetNewVersion() { PropertyBag::SetValue(VERSION_KEY, kCurrentVersion); }

// m_entry is not listed, so it takes its initializer 0. A copy of a record whose entry is 7
// (session number 3, still its own) starts with 0 and does not pass for the listed one.
MetadataBase::MetadataBase(const MetadataBase& other)
    : PropertyBag(other), m_metadataSession(other.m_metadataSession) {}

// Only the bag and the session pointer change, and the pointer may become null. From here on the
// record depends on the lifetime of other's session, while m_entry still tells where this object
// itself was entered.
MetadataBase& MetadataBase::operator=(const MetadataBase& other) {
  if (this != &other) {
    PropertyBag::operator=(other);
    m_metadataSession = other.m_metadataSession;
  }
  return *this;
}

MetadataBase::~MetadataBase() = default;

const char* MetadataBase::BaseGetVersion() const { return ValueOf(VERSION_KEY); }
void MetadataBase::BaseSetVersion(const char* version) { SetValue(VERSION_KEY, version); }

int MetadataBase::Equals(const MetadataBase& a, const MetadataBase& b, int flags1, int flags2) {
  return PropertyBag::Equals(a, b, flags1, flags2);
}

// A record's VmObject part belongs to its reading face, which is a sibling of the bag part and not
// its base. Only dynamic_cast can cross from one to the other, and it yields null for an object
// that has no bag part.
int MetadataBase::EqualsRecords(const Utilities::VmObject& a, const Utilities::VmObject& b,
                                int flags1, int flags2) {
  const auto* bagA = dynamic_cast<const MetadataBase*>(&a);
  const auto* bagB = dynamic_cast<const MetadataBase*>(&b);
  if (bagA == nullptr || bagB == nullptr) return 0;
  return Equals(*bagA, *bagB, flags1, flags2);
}

char* MetadataBase::SessionText(const MetadataRecord& face) const {
  return GetMetadataSession().ToString(face);
}

// FromText calls this while a unique_ptr holds the new record, so the exception also destroys that
// record.
void MetadataBase::RefuseText(const char* text, const char* refusal) {
  if (!StrUtils::IsEmpty(text)) throw Utilities::UnsupportedException(refusal);
}

void MetadataBase::ReadElement(Utilities::VmDocument& document, int node, MetadataBase& record) {
  PropertyBag::FromDocument(document, node, record);
}

const MetadataSession& MetadataBase::GetMetadataSession() const {
  if (m_metadataSession == nullptr) {
    throw Utilities::UninitializedException(MessageCodes::RECORD_NO_SESSION);
  }
  return *m_metadataSession;
}

// These overrides must name PropertyBag explicitly; an unqualified call would come back to the
// override itself and recurse without end.
Utilities::ConstIterator<char*>* MetadataBase::GetKeys() const { return PropertyBag::GetKeys(); }

// The bag was built with a null properties session, so the answer has to come from the
// back-pointer. A missing session gives null here, where GetMetadataSession throws.
const FileSystem::PropertiesSession* MetadataBase::GetPropertiesSession() const {
  return m_metadataSession != nullptr ? m_metadataSession->GetPropertiesSessionPtr() : nullptr;
}

const char* MetadataBase::GetValue(const char* key) const { return PropertyBag::GetValue(key); }
bool MetadataBase::HasKey(const char* key) const { return PropertyBag::HasKey(key); }

void MetadataBase::PopulateDocument(Utilities::VmDocumentWrite& document, int node) const {
  PropertyBag::PopulateDocument(document, node);
}

void MetadataBase::Remove(const char* key) { PropertyBag::Remove(key); }
void MetadataBase::RemoveAll() { PropertyBag::RemoveAll(); }

void MetadataBase::SetValue(const char* key, const char* value) {
  PropertyBag::SetValue(key, value);
}

// Stricter than GetBool: a stored "true" or "01" is false here. A key written with SetBool
// therefore has to be read with GetBool.
bool MetadataBase::GetOneZeroFlag(std::string_view key) const {
  const char* value = ValueOf(key);
  return !StrUtils::IsEmpty(value) && StrUtils::Equals(value, "1");
}

void MetadataBase::SetOneZeroFlag(const char* key, bool value) { SetValue(key, value ? "1" : "0"); }

int MetadataBase::GetInt(std::string_view key) const {
  return StrUtils::FromStringToInt(ValueOf(key));  // absent and empty read as 0 (false)
}

// The buffer ends with this call, which is enough because the bag copies the value. The int widens
// to 64 bits without loss, so -5 is stored as "-5".
void MetadataBase::SetInt(const char* key, int value) {
  DecimalText text;
  SetValue(key, Decimal(value, text));
}

long MetadataBase::GetLong(std::string_view key) const {
  return StrUtils::FromStringToLong(ValueOf(key));  // absent and empty read as 0 (false)
}

void MetadataBase::SetLong(const char* key, long value) {
  DecimalText text;
  SetValue(key, Decimal(value, text));
}

std::int64_t MetadataBase::GetInt64(std::string_view key) const {
  return StrUtils::FromStringToINT64(ValueOf(key));  // absent and empty read as 0 (false)
}

void MetadataBase::SetInt64(const char* key, std::int64_t value) {
  DecimalText text;
  SetValue(key, Decimal(value, text));
}

bool MetadataBase::GetBool(std::string_view key) const {
  return StrUtils::FromStringToBool(ValueOf(key));  // absent and empty read as 0 (false)
}

// False is stored as a text of its own and does not remove the key, so HasKey still finds it.
void MetadataBase::SetBool(const char* key, bool value) {
  SetValue(key, value ? "true" : "false");  // the utilities' boolean spelling
}

PermsType MetadataBase::GetPermsAfterDownloadOf(std::string_view key) const {
  return ReadChoice(ValueOf(key), kDownloadPerms);
}

void MetadataBase::SetPermsAfterDownloadOf(const char* key, PermsType perms) {
  SetValue(key, ChoiceText(perms, kDownloadPerms));
}

PermsType MetadataBase::GetPermsAfterUploadOf(std::string_view key) const {
  return ReadChoice(ValueOf(key), kUploadPerms);
}

void MetadataBase::SetPermsAfterUploadOf(const char* key, PermsType perms) {
  SetValue(key, ChoiceText(perms, kUploadPerms));
}

DeletionType MetadataBase::GetDeletionTypeOf(std::string_view key) const {
  return ReadChoice(ValueOf(key), kDeletionTypes);
}

void MetadataBase::SetDeletionTypeOf(const char* key, DeletionType type) {
  SetValue(key, ChoiceText(type, kDeletionTypes));
}

}  // namespace Metadata
}  // namespace Velmontari
