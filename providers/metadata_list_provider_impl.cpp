#include "velmontari/providers/metadata_list_provider_impl.h"

#include <deque>
#include <utility>
#include <vector>

#include "velmontari/errors/message_codes.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/local_view_codes.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/filesystem/scan_engine.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Providers {

namespace Codes = Metadata::MessageCodes;
using FileSystem::LocalStat;
using Metadata::ItemMetadata;
using Metadata::MetadataUtils;
using Metadata::NoMetadataException;
using Metadata::ScopedText;
using Utilities::UniPath;
using Utilities::VmObject;

const char* const MetadataListProvider::TYPENAME = "Velmontari::Providers::MetadataListProvider";

MetadataListProvider::~MetadataListProvider() = default;

MetadataListProviderImpl::MetadataListProviderImpl(UniPath* folder,
                                                   Utilities::ConstIterator<char*>& names)
    : m_fileList(std::make_unique<FileSystem::LocalFileList>()),
      m_itemMetadata(std::make_unique<ItemMap>()),
      m_itemProperties(std::make_unique<PropertiesMap>()) {
  auto refuseMissing = [](const void* argument) {
    if (argument == nullptr) {
      throw Utilities::InvalidArgumentException(FileSystem::Codes::kNullArgument,
                                                "no folder or a null name for the file list");
    }
  };
  refuseMissing(folder);
  // The names of the entries' record files, held until the list is populated.
  std::deque<ScopedText> owned;  // built in place: a holder is never moved
  std::vector<char*> recordNames;
  while (names.HasNext()) {
    const char* name = names.Next();
    refuseMissing(name);
    if (MetadataUtils::IsPath(name, true)) {
      throw Utilities::InvalidArgumentException(Codes::LIST_NAME_IN_METADATA);
    }
    owned.emplace_back(MetadataUtils::ToPath(name, MetadataUtils::CLASS_ITEM));
    recordNames.push_back(owned.back().Get());
  }
  Utilities::VectorIterator<char*> listed(std::move(recordNames));
  m_fileList->Populate(*folder, listed, true);

  // The entries' record files are read ahead while their records are read, in list order.
  FileSystem::ScanEngine engine;
  engine.ReadAheadOf(*m_fileList);
  m_engine = &engine;
  std::unique_ptr<Utilities::ConstIterator<int>> entries(GetRootList().GetIterator(0));
  while (entries->HasNext()) {
    const int location = entries->Next();
    MetadataUtils::FromPath(m_fileList->GetLocalStat(location));
    GetElement(location);
  }
  m_engine = nullptr;
  engine.EndReadAhead();  // its threads end before the hook runs, as before
  Utilities::VmDisp::Get().ProviderCreated(*this);
}

MetadataListProviderImpl::MetadataListProviderImpl(FileSystem::LocalFileList* fileList,
                                                   ItemMap* records, PropertiesMap* properties) {
  // What can fail (out of memory) comes first, so that a failure leaves the parts to the caller.
  Support::GivenOrMade<FileSystem::LocalFileList> list(fileList);
  Support::GivenOrMade<ItemMap> recordMap(records);
  Support::GivenOrMade<PropertiesMap> propertiesMap(properties);
  std::vector<const VmObject*> given;
  // With the room reserved, the push_backs below cannot allocate: for three records there is one
  // allocation here and none in the loop.
  given.reserve(recordMap->size());
  for (const auto& entry : *recordMap) given.push_back(entry.second);
  // Nothing fails from here on.
  m_fileList.reset(list.Take());
  m_itemMetadata.reset(recordMap.Take());
  m_itemProperties.reset(propertiesMap.Take());
  // Swapping vectors allocates nothing, so this step cannot fail after the parts have been taken
  // over.
  m_givenRecords.swap(given);
}

// The record map mixes records owned by the session with records handed to the constructor, and
// deletes neither. The former go with m_session, the latter through m_givenRecords; deleting
// through the map would free the session's records twice.
MetadataListProviderImpl::~MetadataListProviderImpl() {
  m_fileList.reset();
  m_options.reset();
  m_session.reset();
  Support::DeleteGivenRecords(m_givenRecords);
  m_itemMetadata.reset();
  // Properties made by the properties session leave it when deleted.
  for (const auto& entry : *m_itemProperties) ItemProperties::Destroy(entry.second);
  // Has to follow the loop above, since properties being destroyed still need the session they
  // leave.
  m_propertiesSession.reset();
  m_itemProperties.reset();
}

const char* MetadataListProviderImpl::GetTypeName() const { return MetadataListProvider::TYPENAME; }

int MetadataListProviderImpl::Find(const VmObject& object, int flags) const {
  return Utilities::SimpleProviderImpl::Find(*this, object, flags);
}

// Only a missing record becomes VmNULL; any other exception of the read reaches the caller.
const VmObject& MetadataListProviderImpl::GetElement(int location) const {
  try {
    return GetItemMetadata(location);
  } catch (const NoMetadataException&) {
    return Utilities::VmNULL::Get();
  }
}

const VmObject& MetadataListProviderImpl::GetLocation(int location) const {
  try {
    return GetUniPath(location);
  } catch (const Utilities::UnavailableException&) {
    return Utilities::VmNULL::Get();
  }
}

int MetadataListProviderImpl::GetOptions(int location, bool flag) const {
  return Support::GetOptions(m_options.get(), *this, location, flag);
}

int MetadataListProviderImpl::GetOptionsByType(const char* typeName) const {
  return Support::GetOptionsByType(m_options.get(), typeName);
}

Utilities::Navigator& MetadataListProviderImpl::GetRootNavigator() const { return GetRootList(); }

const UniPath& MetadataListProviderImpl::GetUniPath(int location) const {
  return m_fileList->GetUniPath(location);
}

const ItemMetadata& MetadataListProviderImpl::GetItemMetadata(int location) const {
  auto found = m_itemMetadata->find(location);
  if (found != m_itemMetadata->end() && found->second != nullptr) return *found->second;
  LocalStat* stat;
  ScopedText path;
  try {
    stat = &m_fileList->GetLocalStat(location);
    path.Reset(GetUniPath(location).GetPath());
  } catch (const Utilities::UnavailableException&) {
    throw NoMetadataException(Codes::LIST_NO_ITEM_METADATA, nullptr);
  }
  auto read = Support::ReadItem(m_session, path.Get(), false, m_engine);
  Support::ApplyMovedFromSimple(read, false, *stat);
  ItemMetadata* record = const_cast<ItemMetadata*>(&read.record);
  (*m_itemMetadata)[location] = record;
  return *record;
}

ItemProperties& MetadataListProviderImpl::GetItemProperties(int location) const {
  auto found = m_itemProperties->find(location);
  if (found != m_itemProperties->end() && found->second != nullptr) return *found->second;
  // Fetched before a properties object is made, so a missing record leaves neither an object nor a
  // map entry behind. On a first request for location 3 the record comes from its map, or is read,
  // and the properties are filled and stored under 3; the second request returns the same object.
  const ItemMetadata& record = GetItemMetadata(location);
  if (!m_propertiesSession) m_propertiesSession = std::make_unique<ProviderPropertiesSession>();
  ItemProperties* properties = m_propertiesSession->NewItemProperties();
  Support::FillItemProperties(record, *properties);
  (*m_itemProperties)[location] = properties;
  return *properties;
}

const LocalStat& MetadataListProviderImpl::GetLocalStat(int location) const {
  try {
    return m_fileList->GetLocalStat(location);
  } catch (const Utilities::UnavailableException&) {
    throw NoMetadataException(Codes::LIST_NO_LOCAL_STAT, nullptr);
  }
}

Utilities::ListNavigator& MetadataListProviderImpl::GetRootList() const {
  return m_fileList->GetList();
}

Utilities::Provider& MetadataListProviderImpl::GetProvider() { return *this; }

Utilities::NavigatorWrite& MetadataListProviderImpl::GetRootNavigatorWrite() {
  return m_fileList->GetListWrite();
}

void MetadataListProviderImpl::SetOptionsByLocation(int, int) {
  throw Utilities::UnsupportedException(Codes::LIST_OPTIONS_BY_LOCATION);
}

void MetadataListProviderImpl::SetOptionsByType(const char* typeName, int options) {
  // Passes the owning pointer itself, unlike the getters, which pass the plain pointer and may
  // pass null.
  Support::SetOptionsByType(m_options, typeName, options);
}

Utilities::UniPathProvider& MetadataListProviderImpl::GetUniPathProvider() { return *this; }

const LocalStat* MetadataListProviderImpl::GetRawLocalStat(int location) const {
  try {
    return &m_fileList->GetLocalStat(location);
  } catch (const Utilities::UnavailableException&) {
    return nullptr;
  }
}

const ItemMetadata* MetadataListProviderImpl::GetRawItemMetadata(int location) const {
  auto found = m_itemMetadata->find(location);
  // Null can mean no entry or an entry holding null; neither case starts a read.
  return found == m_itemMetadata->end() ? nullptr : found->second;
}

const ItemProperties* MetadataListProviderImpl::GetRawItemProperties(int location) const {
  auto found = m_itemProperties->find(location);
  return found == m_itemProperties->end() ? nullptr : found->second;
}

}  // namespace Providers
}  // namespace Velmontari
