// The document form and the comparer of the folder-tree provider. Its element holds the local
// folder, a read element holding the dynamic-reads flag, a folder element with one index
// element per location that holds a directory record, and a file element with one index element
// per location that holds an item record (with the item properties the provider made for it),
// both in ascending order. Records not read yet are not written.
#include <memory>

#include "velmontari/documents/document_parts.h"
#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/filesystem/xml_file_tags.h"
#include "velmontari/providers/metadata_folder_provider_impl.h"

namespace Velmontari {
namespace Providers {

using FileSystem::LocalFolder;
using FileSystem::XmlFileTags;
using Metadata::DirMetadata;
using Metadata::ItemMetadata;
using Utilities::VmBool;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmObject;
using namespace DocumentParts;

void MetadataFolderProviderImpl::PopulateDocument(VmDocumentWrite& document, int node) const {
  m_localFolder->AddToDocument(document, node);
  VmBool(m_allowDynamicReads)
      .AddToDocument(document, document.AddElement(node, XmlFileTags::read, nullptr));
  AddRecordEntries(document, document.AddElement(node, XmlFileTags::FOLDER, nullptr),
                   *m_dirMetadata, nullptr);
  AddItemEntries(document, node, *m_itemMetadata, *m_itemProperties);
}

VmObject* MetadataFolderProvider::FromDocument(VmDocument& document, int node) {
  // Every part is held by an owner until the provider takes them all; a failure on the way
  // deletes what was read so far.
  std::unique_ptr<LocalFolder> folder =
      ReadRequiredPart<LocalFolder>(document, node, LocalFolder::TYPENAME);
  std::unique_ptr<VmBool> dynamicReads = ReadRequiredPart<VmBool>(
      document, document.FindChild(node, XmlFileTags::read), VmBool::TYPENAME);
  RecordOwners<DirMetadata> dirs;
  ReadRecordEntries(document, document.FindChild(node, XmlFileTags::FOLDER), folder->GetTree(),
                    DirMetadata::TYPENAME, dirs, nullptr);
  RecordOwners<ItemMetadata> items;
  PropertiesOwners properties;
  ReadItemEntries(document, node, folder->GetTree(), items, properties);
  auto dirMap = Pointers(dirs);
  auto itemMap = Pointers(items);
  auto propertiesMap = Pointers(properties);
  auto* provider = new MetadataFolderProviderImpl(folder.get(), dirMap.get(), itemMap.get(),
                                                  propertiesMap.get());
  folder.release();
  dirMap.release();
  itemMap.release();
  propertiesMap.release();
  Release(dirs);
  Release(items);
  Release(properties);
  // The constructor starts with dynamic reads on; the document says what the provider had.
  provider->SetAllowDynamicReads(dynamicReads->GetValue());
  MetadataFolderProvider* result = provider;
  return result;
}

int MetadataFolderProvider::Equals(const VmObject& a, const VmObject& b, int, int) {
  using Impl = MetadataFolderProviderImpl;
  // Item properties count for file nodes only.
  return SameViews<Impl>(a, b, &Impl::GetRootTree,
                         {&Impl::IsFolder, &Impl::GetRawDirMetadata, &Impl::GetRawItemMetadata,
                          &Impl::GetRawItemProperties, &Impl::GetRawLocalStat});
}

}  // namespace Providers
}  // namespace Velmontari
