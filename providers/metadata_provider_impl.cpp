#include "velmontari/providers/metadata_provider_impl.h"

#include <type_traits>

#include "velmontari/errors/message_codes.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/local_os.h"
#include "velmontari/platform/filesystem/local_view_codes.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Providers {

namespace Codes = Metadata::MessageCodes;
using FileSystem::LocalOS;
using FileSystem::LocalStat;
using Metadata::MetadataUtils;
using Metadata::NoMetadataException;
using Metadata::ScopedText;
using Utilities::UniPath;
using Utilities::VmObject;

namespace {

// The constructors over a folder and a name need both.
void RefuseMissing(const UniPath* folder, const char* name) {
  if (folder == nullptr || name == nullptr) {
    throw Utilities::InvalidArgumentException(FileSystem::Codes::kNullArgument,
                                              "no folder or no name for the entry");
  }
}

}  // namespace

const char* const MetadataProvider::TYPENAME = "Velmontari::Providers::MetadataProvider";

MetadataProvider::~MetadataProvider() = default;

// Exactly one of m_localStat and m_path is set when this returns. A NoFileException selects the
// bare path; other exceptions leave the constructor, and the members already built are then
// released by their own destructors.
template <class StatCall>
void MetadataProviderImpl::LookUp(StatCall stat, const UniPath& fallback) {
  try {
    m_localStat.reset(stat());
    // Has to precede GetElement, which picks the kind of record and the path to read from the path
    // held in the stat.
    MetadataUtils::FromPath(*m_localStat);
    GetElement();
  } catch (const FileSystem::NoFileException&) {
    // The exception can also come from reading the record, after the stat was stored. GetUniPath
    // prefers a stat to m_path, so a leftover one would hide the fallback.
    m_localStat.reset();
    m_path = std::make_unique<UniPath>(fallback);
  }
}

MetadataProviderImpl::MetadataProviderImpl(const UniPath& path)
    : m_atomNavigator(Utilities::UtilsFactory::NewAtomNavigatorWrite()) {
  if (MetadataUtils::IsPath(path)) {
    throw Utilities::InvalidArgumentException(Codes::ITEM_PATH_IN_METADATA);
  }
  UniPath metadataPath(path);
  int recordClass = MetadataUtils::CLASS_ITEM;
  if (!metadataPath.IsFile()) {
    // A folder's own record is looked up under the folder's name as a file of its parent: for
    // /work/src/ the last folder is detached and set as the file, giving /work/src, which ToPath
    // then maps with CLASS_DIR.
    ScopedText name(metadataPath.DetachFolder());
    metadataPath.SetFile(name.Get());
    recordClass = MetadataUtils::CLASS_DIR;
  }
  MetadataUtils::ToPath(metadataPath, recordClass);
  // The stat is wrapped in a lambda so that it runs inside LookUp's try block, where a missing
  // metadata file is handled. The fallback is the unchanged path, not metadataPath.
  LookUp([&] { return LocalOS::Stat(metadataPath); }, path);
}

MetadataProviderImpl::MetadataProviderImpl(UniPath* folder, const char* name)
    : m_atomNavigator(Utilities::UtilsFactory::NewAtomNavigatorWrite()) {
  // Must stay first, as the lambda below dereferences folder and name goes straight into IsPath.
  RefuseMissing(folder, name);
  if (MetadataUtils::IsPath(name, true)) {
    throw Utilities::InvalidArgumentException(Codes::ITEM_NAME_IN_METADATA);
  }
  ScopedText metadataName(MetadataUtils::ToPath(name, MetadataUtils::CLASS_ITEM));
  LookUp([&] { return LocalOS::Stat(*folder, metadataName.Get()); }, UniPath(folder, name, true));
}

MetadataProviderImpl::MetadataProviderImpl(UniPath* folder, const char* name, bool isFile)
    : m_atomNavigator(Utilities::UtilsFactory::NewAtomNavigatorWrite()) {
  RefuseMissing(folder, name);
  if (MetadataUtils::IsPath(name, isFile)) {
    throw Utilities::InvalidArgumentException(Codes::ITEM_FLAGGED_NAME_IN_METADATA);
  }
  // IsPath and the fallback path take isFile as it is, while ToPath gets its negation: a folder
  // passes false to those two and true here.
  ScopedText metadataName(MetadataUtils::ToPath(name, !isFile));
  LookUp([&] { return LocalOS::Stat(*folder, metadataName.Get()); }, UniPath(folder, name, isFile));
}

MetadataProviderImpl::MetadataProviderImpl(LocalStat* stat, Metadata::ItemMetadata* record)
    : m_localStat(stat),
      m_itemMetadata(record),
      m_atomNavigator(Utilities::UtilsFactory::NewAtomNavigatorWrite()),
      m_givenItemMetadata(record) {}

// Without a stat, ReadOnce raises NoMetadataException before it looks at the held record, so
// GetElement answers VmNULL; the record stays visible through GetRawItemMetadata.
MetadataProviderImpl::MetadataProviderImpl(UniPath* path, Metadata::ItemMetadata* record)
    : m_path(path),
      m_itemMetadata(record),
      m_atomNavigator(Utilities::UtilsFactory::NewAtomNavigatorWrite()),
      m_givenItemMetadata(record) {}

MetadataProviderImpl::MetadataProviderImpl(LocalStat* stat, UniPath* path,
                                           Metadata::DirMetadata* dirRecord,
                                           Metadata::ItemMetadata* itemRecord,
                                           ItemProperties* properties,
                                           Utilities::AtomNavigatorWrite* navigator)
    : m_localStat(stat),
      m_path(path),
      m_dirMetadata(dirRecord),
      m_itemMetadata(itemRecord),
      m_itemProperties(properties),
      m_atomNavigator(navigator != nullptr ? navigator
                                           : Utilities::UtilsFactory::NewAtomNavigatorWrite()),
      m_givenDirMetadata(dirRecord),
      m_givenItemMetadata(itemRecord) {}

MetadataProviderImpl::~MetadataProviderImpl() {
  m_localStat.reset();
  m_path.reset();
  m_session.reset();
  // Deletion goes through the given pointers because m_dirMetadata and m_itemMetadata may point at
  // records the session owned and has just deleted. For a provider that read its own records, both
  // given pointers are null.
  delete m_givenDirMetadata;
  delete m_givenItemMetadata;
  // Properties made by the properties session leave it when deleted, so deleting them first is
  // safe whoever made them.
  ItemProperties::Destroy(m_itemProperties);
  m_propertiesSession.reset();
  m_atomNavigator.reset();
  m_options.reset();
}

const char* MetadataProviderImpl::GetTypeName() const { return MetadataProvider::TYPENAME; }

int MetadataProviderImpl::Find(const VmObject& object, int flags) const {
  return Utilities::SimpleProviderImpl::Find(*this, object, flags);
}

const VmObject& MetadataProviderImpl::GetElement(int) const { return GetElement(); }

const VmObject& MetadataProviderImpl::GetLocation(int) const { return GetUniPath(); }

int MetadataProviderImpl::GetOptions(int location, bool flag) const {
  return Support::GetOptions(m_options.get(), *this, location, flag);
}

int MetadataProviderImpl::GetOptionsByType(const char* typeName) const {
  return Support::GetOptionsByType(m_options.get(), typeName);
}

Utilities::Navigator& MetadataProviderImpl::GetRootNavigator() const { return GetRootAtom(); }

const UniPath& MetadataProviderImpl::GetUniPath(int) const { return GetUniPath(); }

// Only the lack of metadata becomes VmNULL. A provider with neither stat nor path still raises
// IllegalStateException from IsFolder, and a failed read is passed on.
const VmObject& MetadataProviderImpl::GetElement() const {
  try {
    if (IsFolder()) return GetDirMetadata();
    return GetItemMetadata();
  } catch (const NoMetadataException&) {
    return Utilities::VmNULL::Get();
  }
}

template <class Write, class Record>
const Record& MetadataProviderImpl::ReadOnce(const Record*& held, const char* noStat,
                                             const char* otherKind,
                                             Support::Reader<Write, Record> reader) const {
  constexpr bool folder = std::is_same<Record, Metadata::DirMetadata>::value;
  if (!m_localStat) throw NoMetadataException(noStat, nullptr);
  if (IsFolder() != folder) throw Metadata::MetadataException(otherKind);
  if (held != nullptr) return *held;
  ScopedText path(GetUniPath().GetPath());
  auto read = reader(m_session, path.Get(), false, nullptr);
  Support::ApplyMovedFromSimple(read, folder, *m_localStat);
  held = &read.record;
  return read.record;
}

const Metadata::DirMetadata& MetadataProviderImpl::GetDirMetadata() const {
  return ReadOnce(m_dirMetadata, Codes::ITEM_NO_DIR_METADATA, Codes::ITEM_NOT_DIRECTORY,
                  &Support::ReadDir);
}

const Metadata::ItemMetadata& MetadataProviderImpl::GetItemMetadata() const {
  return ReadOnce(m_itemMetadata, Codes::ITEM_NO_ITEM_METADATA, Codes::ITEM_IS_DIRECTORY,
                  &Support::ReadItem);
}

ItemProperties& MetadataProviderImpl::GetItemProperties() const {
  if (m_itemProperties != nullptr) return *m_itemProperties;
  if (!m_propertiesSession) m_propertiesSession = std::make_unique<ProviderPropertiesSession>();
  m_itemProperties = m_propertiesSession->NewItemProperties();
  // A folder has no item record and GetItemMetadata would raise for it, so its properties stay as
  // the session made them.
  if (!IsFolder()) Support::FillItemProperties(GetItemMetadata(), *m_itemProperties);
  return *m_itemProperties;
}

const LocalStat& MetadataProviderImpl::GetLocalStat() const {
  if (!m_localStat) throw NoMetadataException(Codes::ITEM_NO_LOCAL_STAT, nullptr);
  return *m_localStat;
}

const VmObject& MetadataProviderImpl::GetLocation() const { return GetUniPath(); }

int MetadataProviderImpl::GetOptions(bool flag) const {
  return GetOptions(GetRootAtom().GetAtom(), flag);
}

Utilities::AtomNavigator& MetadataProviderImpl::GetRootAtom() const {
  return m_atomNavigator->GetAtomNavigator();
}

const UniPath& MetadataProviderImpl::GetUniPath() const {
  // The stat wins when both are set, which the six-argument constructor allows.
  if (m_localStat) return m_localStat->GetUniPath();
  if (m_path) return *m_path;
  throw Utilities::IllegalStateException(Codes::ITEM_NO_PATH);
}

bool MetadataProviderImpl::IsFolder() const { return GetUniPath().IsFolder(); }

Utilities::Provider& MetadataProviderImpl::GetProvider() { return *this; }

Utilities::NavigatorWrite& MetadataProviderImpl::GetRootNavigatorWrite() {
  return *m_atomNavigator;
}

void MetadataProviderImpl::SetOptionsByLocation(int, int) {
  throw Utilities::UnsupportedException(Codes::ITEM_OPTIONS_BY_LOCATION);
}

void MetadataProviderImpl::SetOptionsByType(const char* typeName, int options) {
  // m_options starts out null, so the owning pointer itself is passed and a map can be put into
  // it; the getters pass the raw pointer, null or not.
  Support::SetOptionsByType(m_options, typeName, options);
}

Utilities::UniPathProvider& MetadataProviderImpl::GetUniPathProvider() { return *this; }

}  // namespace Providers
}  // namespace Velmontari
