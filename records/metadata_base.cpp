#include "velmontari/records/metadata_base.h"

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

}  // namespace

const char* const MetadataRecord::TYPENAME = "Velmontari::Metadata::MetadataRecord";
const char* const MetadataBase::VERSION_KEY = RecordKeys::VERSION;

MetadataRecord::~MetadataRecord() = default;
MetadataWrite::~MetadataWrite() = default;

MetadataBase::MetadataBase() : MetadataBase(nullptr) {}

MetadataBase::MetadataBase(const MetadataSession* session)
    : PropertyBag(nullptr), m_metadataSession(session) {
  PropertyBag::SetValue(VERSION_KEY, kCurrentVersion);
}

MetadataBase::MetadataBase(const MetadataBase& other)
    : PropertyBag(other), m_metadataSession(other.m_metadataSession) {}

MetadataBase& MetadataBase::operator=(const MetadataBase& other) {
  if (this != &other) {
    PropertyBag::operator=(other);
    m_metadataSession = other.m_metadataSession;
  }
  return *this;
}

MetadataBase::~MetadataBase() = default;

const char* MetadataBase::BaseGetVersion() const { return GetValue(VERSION_KEY); }
void MetadataBase::BaseSetVersion(const char* version) { SetValue(VERSION_KEY, version); }

int MetadataBase::Equals(const MetadataBase& a, const MetadataBase& b, int flags1, int flags2) {
  return PropertyBag::Equals(a, b, flags1, flags2);
}

const MetadataSession& MetadataBase::GetMetadataSession() const {
  if (m_metadataSession == nullptr) {
    throw Utilities::UninitializedException(MessageCodes::RECORD_NO_SESSION);
  }
  return *m_metadataSession;
}

Utilities::ConstIterator<char*>* MetadataBase::GetKeys() const { return PropertyBag::GetKeys(); }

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

bool MetadataBase::GetOneZeroFlag(const char* key) const {
  const char* value = GetValue(key);
  return !StrUtils::IsEmpty(value) && StrUtils::Equals(value, "1");
}

void MetadataBase::SetOneZeroFlag(const char* key, bool value) { SetValue(key, value ? "1" : "0"); }

int MetadataBase::GetInt(const char* key) const {
  const char* value = GetValue(key);
  return StrUtils::IsEmpty(value) ? 0 : StrUtils::FromStringToInt(value);
}

void MetadataBase::SetInt(const char* key, int value) {
  ScopedText text(StrUtils::ToString(value));
  SetValue(key, text.Get());
}

long MetadataBase::GetLong(const char* key) const {
  const char* value = GetValue(key);
  return StrUtils::IsEmpty(value) ? 0 : StrUtils::FromStringToLong(value);
}

void MetadataBase::SetLong(const char* key, long value) {
  ScopedText text(StrUtils::ToString(value));
  SetValue(key, text.Get());
}

std::int64_t MetadataBase::GetInt64(const char* key) const {
  const char* value = GetValue(key);
  return StrUtils::IsEmpty(value) ? 0 : StrUtils::FromStringToINT64(value);
}

void MetadataBase::SetInt64(const char* key, std::int64_t value) {
  ScopedText text(StrUtils::ToStringFromINT64(value));
  SetValue(key, text.Get());
}

bool MetadataBase::GetBool(const char* key) const {
  const char* value = GetValue(key);
  return StrUtils::IsEmpty(value) ? false : StrUtils::FromStringToBool(value);
}

void MetadataBase::SetBool(const char* key, bool value) {
  ScopedText text(StrUtils::ToString(value));
  SetValue(key, text.Get());
}

PermsType MetadataBase::GetPermsAfterDownloadOf(const char* key) const {
  const char* value = GetValue(key);
  if (StrUtils::IsEmpty(value)) return Providers::PERMS_DEFAULT;
  if (StrUtils::Equals(value, kReadOnly)) return Providers::PERMS_READ_ONLY;
  if (StrUtils::Equals(value, kWritable)) return Providers::PERMS_WRITABLE;
  return Providers::PERMS_DEFAULT;
}

void MetadataBase::SetPermsAfterDownloadOf(const char* key, PermsType perms) {
  switch (perms) {
    case Providers::PERMS_READ_ONLY:
      SetValue(key, kReadOnly);
      break;
    case Providers::PERMS_WRITABLE:
      SetValue(key, kWritable);
      break;
    default:
      SetValue(key, kNoValue);
      break;
  }
}

PermsType MetadataBase::GetPermsAfterUploadOf(const char* key) const {
  const char* value = GetValue(key);
  if (StrUtils::IsEmpty(value)) return Providers::PERMS_DEFAULT;
  if (StrUtils::Equals(value, kKeep)) return Providers::PERMS_KEEP;
  if (StrUtils::Equals(value, kReadOnly)) return Providers::PERMS_READ_ONLY;
  return Providers::PERMS_DEFAULT;
}

void MetadataBase::SetPermsAfterUploadOf(const char* key, PermsType perms) {
  switch (perms) {
    case Providers::PERMS_KEEP:
      SetValue(key, kKeep);
      break;
    case Providers::PERMS_READ_ONLY:
      SetValue(key, kReadOnly);
      break;
    default:
      SetValue(key, kNoValue);
      break;
  }
}

DeletionType MetadataBase::GetDeletionTypeOf(const char* key) const {
  const char* value = GetValue(key);
  if (StrUtils::IsEmpty(value)) return Providers::DELETION_DEFAULT;
  if (StrUtils::Equals(value, kFromProject)) return Providers::DELETION_FROM_PROJECT;
  if (StrUtils::Equals(value, kFromRepository)) return Providers::DELETION_FROM_REPOSITORY;
  return Providers::DELETION_DEFAULT;
}

void MetadataBase::SetDeletionTypeOf(const char* key, DeletionType type) {
  switch (type) {
    case Providers::DELETION_FROM_PROJECT:
      SetValue(key, kFromProject);
      break;
    case Providers::DELETION_FROM_REPOSITORY:
      SetValue(key, kFromRepository);
      break;
    default:
      SetValue(key, kNoValue);
      break;
  }
}

}  // namespace Metadata
}  // namespace Velmontari
