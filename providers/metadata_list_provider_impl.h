// MetadataListProviderImpl is the file-list provider: a LocalFileList of files named by the
// caller inside one folder, each entry joined with its item record (read through the provider's
// own session, at construction for every entry that has one, and cached) and with item
// properties made on first request. It owns its list, its options, its session (and the records
// read through it), its properties session and the records and properties handed to its
// constructor. Not copied.
#ifndef VELMONTARI_PROVIDERS_METADATA_LIST_PROVIDER_IMPL_H
#define VELMONTARI_PROVIDERS_METADATA_LIST_PROVIDER_IMPL_H

#include <map>
#include <memory>
#include <vector>

#include "velmontari/platform/filesystem/local_file_list.h"
#include "velmontari/platform/filesystem/provider_properties_session.h"
#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/providers.h"
#include "velmontari/providers/metadata_list_provider.h"
#include "velmontari/providers/provider_support.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Providers {

class VM_METADATA_API MetadataListProviderImpl : public MetadataListProvider,
                                                 public Utilities::UniPathProviderWrite {
 public:
  using ItemMap = std::map<int, Metadata::ItemMetadata*>;
  using PropertiesMap = std::map<int, ItemProperties*>;

  // Builds the list of the named files inside folder (only read) and reads the record of every
  // entry; the names are consumed, not freed. A name that is a metadata path raises
  // InvalidArgumentException "QRXMDT6900161E" before anything is listed, a null folder or name
  // "QRXFSL0000508E"; exceptions of the listing and of the reads pass and leave no provider.
  MetadataListProviderImpl(Utilities::UniPath* folder, Utilities::ConstIterator<char*>& names);
  MetadataListProviderImpl(const MetadataListProviderImpl&) = delete;
  MetadataListProviderImpl& operator=(const MetadataListProviderImpl&) = delete;
  ~MetadataListProviderImpl() override;

  const char* GetTypeName() const override;  // MetadataListProvider::TYPENAME
  // The file list, then the records held (with the item properties made for them), by
  // location; records not read yet are not written.
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;

  // Provider and UniPathProvider.
  int Find(const Utilities::VmObject& object, int flags) const override;
  // The entry's item record, or VmNULL when it has none.
  const Utilities::VmObject& GetElement(int location) const override;
  // The entry's path, or VmNULL for a location without an entry.
  const Utilities::VmObject& GetLocation(int location) const override;
  int GetOptions(int location, bool flag) const override;
  int GetOptionsByType(const char* typeName) const override;
  Utilities::Navigator& GetRootNavigator() const override;
  const Utilities::UniPath& GetUniPath(int location) const override;

  // MetadataListProvider.
  const Metadata::ItemMetadata& GetItemMetadata(int location) const override;
  ItemProperties& GetItemProperties(int location) const override;
  const FileSystem::LocalStat& GetLocalStat(int location) const override;
  Utilities::ListNavigator& GetRootList() const override;

  // UniPathProviderWrite.
  Utilities::Provider& GetProvider() override;
  Utilities::NavigatorWrite& GetRootNavigatorWrite() override;
  // Not offered: UnsupportedException "QRXMDT6901249E".
  void SetOptionsByLocation(int location, int options) override;
  void SetOptionsByType(const char* typeName, int options) override;
  Utilities::UniPathProvider& GetUniPathProvider() override;

 protected:
  // Takes the list and both maps over (a null list or map: an empty one), with the records and
  // properties they hold; reads nothing and does not call the provider hook. When it raises (out
  // of memory) it has taken nothing: the parts are still the caller's. For the document reader.
  MetadataListProviderImpl(FileSystem::LocalFileList* fileList, ItemMap* records,
                           PropertiesMap* properties);

  // Without reading: the entry's stat (null for an entry without one), the held record and
  // properties (null without an entry).
  const FileSystem::LocalStat* GetRawLocalStat(int location) const;
  const Metadata::ItemMetadata* GetRawItemMetadata(int location) const;
  const ItemProperties* GetRawItemProperties(int location) const;
  const FileSystem::LocalFileList& GetRawFileList() const { return *m_fileList; }
  const ItemMap& GetRawItemMap() const { return *m_itemMetadata; }
  const PropertiesMap& GetRawPropertiesMap() const { return *m_itemProperties; }

 private:
  friend class MetadataListProvider;  // its document reader and comparer

  std::unique_ptr<FileSystem::LocalFileList> m_fileList;
  std::unique_ptr<Support::OptionsMap> m_options;
  mutable std::unique_ptr<Metadata::MetadataOutput> m_session;
  std::unique_ptr<ItemMap> m_itemMetadata;
  mutable std::unique_ptr<ProviderPropertiesSession> m_propertiesSession;
  std::unique_ptr<PropertiesMap> m_itemProperties;
  // Records handed to the constructor, which the provider deletes itself.
  std::vector<const Utilities::VmObject*> m_givenRecords;
  // The scan engine of the construction that reads from disk, while it runs; null otherwise.
  FileSystem::ScanEngine* m_engine = nullptr;
};

}  // namespace Providers
}  // namespace Velmontari

#endif
