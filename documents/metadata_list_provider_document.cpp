// The document form and the comparer of the file-list provider. Its element holds the file
// list, then a file element with one index element per location that holds a record, in
// ascending order, holding the record and, when the provider made them, the item properties.
// Records not read yet are not written; the provider read back reads them from the store on
// first request.
#include <memory>

#include "velmontari/documents/document_parts.h"
#include "velmontari/platform/filesystem/local_file_list.h"
#include "velmontari/platform/filesystem/xml_file_tags.h"
#include "velmontari/providers/metadata_list_provider_impl.h"

namespace Velmontari {
namespace Providers {

using FileSystem::LocalFileList;
using FileSystem::XmlFileTags;
using Metadata::ItemMetadata;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmObject;
using namespace DocumentParts;

void MetadataListProviderImpl::PopulateDocument(VmDocumentWrite& document, int node) const {
  m_fileList->AddToDocument(document, node);
  AddRecordEntries(document, document.AddElement(node, XmlFileTags::FILE, nullptr), *m_itemMetadata,
                   m_itemProperties.get());
}

VmObject* MetadataListProvider::FromDocument(VmDocument& document, int node) {
  // Every part is held by an owner until the provider takes them all; a failure on the way
  // deletes what was read so far.
  std::unique_ptr<LocalFileList> list =
      ReadRequiredPart<LocalFileList>(document, node, LocalFileList::TYPENAME);
  RecordOwners<ItemMetadata> records;
  PropertiesOwners properties;
  ReadRecordEntries(document, document.FindChild(node, XmlFileTags::FILE), list->GetList(),
                    ItemMetadata::TYPENAME, records, &properties);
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
  const auto* first = dynamic_cast<const MetadataListProviderImpl*>(&a);
  const auto* second = dynamic_cast<const MetadataListProviderImpl*>(&b);
  if (first == nullptr || second == nullptr) return 0;
  if (!SameObject(first->GetRootList(), second->GetRootList())) return 0;
  // Location by location of the first list; the first difference decides.
  return SameAtEveryLocation(*first, *second, first->GetRootList(), [&](int location) {
    return SameHeldPart(first->GetRawItemMetadata(location),
                        second->GetRawItemMetadata(location)) &&
           SameHeldProperties(first->GetRawItemProperties(location),
                              second->GetRawItemProperties(location)) &&
           SameHeldPart(first->GetRawLocalStat(location), second->GetRawLocalStat(location));
  });
}

}  // namespace Providers
}  // namespace Velmontari
