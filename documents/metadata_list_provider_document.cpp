// The document form and the comparer of the file-list provider. Its element holds the file
// list, then a file element with one index element per location that holds a record, in
// ascending order, holding the record and, when the provider made them, the item properties.
// Records not read yet are not written; the provider read back reads them from the store on
// first request.
#include <memory>

#include "velmontari/documents/document_parts.h"
#include "velmontari/platform/filesystem/local_file_list.h"
#include "velmontari/providers/metadata_list_provider_impl.h"

namespace Velmontari {
namespace Providers {

using FileSystem::LocalFileList;
using Metadata::ItemMetadata;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmObject;
using namespace DocumentParts;

void MetadataListProviderImpl::PopulateDocument(VmDocumentWrite& document, int node) const {
  m_fileList->AddToDocument(document, node);
  AddItemEntries(document, node, *m_itemMetadata, *m_itemProperties);
}

VmObject* MetadataListProvider::FromDocument(VmDocument& document, int node) {
  // Every part is held by an owner until the provider takes them all; a failure on the way
  // deletes what was read so far.
  std::unique_ptr<LocalFileList> list =
      ReadRequiredPart<LocalFileList>(document, node, LocalFileList::TYPENAME);
  RecordOwners<ItemMetadata> records;
  PropertiesOwners properties;
  ReadItemEntries(document, node, list->GetList(), records, properties);
  auto recordMap = Pointers(records);
  auto propertiesMap = Pointers(properties);
  MetadataListProvider* provider =
      new MetadataListProviderImpl(list.get(), recordMap.get(), propertiesMap.get());
  list.release();
  recordMap.release();
  propertiesMap.release();
  Release(records);
  Release(properties);
  return provider;
}

int MetadataListProvider::Equals(const VmObject& a, const VmObject& b, int, int) {
  using Impl = MetadataListProviderImpl;
  return SameViews<Impl>(a, b, &Impl::GetRootList,
                         {nullptr, nullptr, &Impl::GetRawItemMetadata, &Impl::GetRawItemProperties,
                          &Impl::GetRawLocalStat});
}

}  // namespace Providers
}  // namespace Velmontari
