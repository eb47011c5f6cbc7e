// The document form and the comparer of the single-item provider. Its element holds, in this
// order and each only when the provider holds it: the local stat, the path, a metadata element
// whose stat attribute says folder or file and which holds the directory or item record, the
// item properties under a properties element, and always the atom navigator of its element.
#include <memory>

#include "velmontari/documents/document_parts.h"
#include "velmontari/platform/filesystem/xml_file_tags.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/providers/metadata_provider_impl.h"

namespace Velmontari {
namespace Providers {

using FileSystem::LocalStat;
using FileSystem::XmlFileTags;
using Metadata::DirMetadata;
using Metadata::ItemMetadata;
using Utilities::StrUtils;
using Utilities::UniPath;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmObject;
using Utilities::XmlUtilTags;
using namespace DocumentParts;

void MetadataProviderImpl::PopulateDocument(VmDocumentWrite& document, int node) const {
  if (m_localStat != nullptr) m_localStat->AddToDocument(document, node);
  if (m_path != nullptr) m_path->AddToDocument(document, node);
  const VmObject* record = nullptr;
  const char* kind = nullptr;
  if (m_dirMetadata != nullptr) {
    record = m_dirMetadata;
    kind = XmlFileTags::FOLDER;
  } else if (m_itemMetadata != nullptr) {
    record = m_itemMetadata;
    kind = XmlFileTags::FILE;
  }
  if (record != nullptr) {
    const int metadata = document.AddElement(node, XmlFileTags::METADATA, nullptr);
    document.SetAttribute(metadata, XmlFileTags::STAT, kind);
    record->AddToDocument(document, metadata);
  }
  if (m_itemProperties != nullptr) AddProperties(document, node, *m_itemProperties);
  GetRootAtom().AddToDocument(document, node);
}

VmObject* MetadataProvider::FromDocument(VmDocument& document, int node) {
  // Each part is held by its owner until the provider takes them all; a failure on the way
  // deletes what was read so far.
  std::unique_ptr<LocalStat> stat =
      ReadOptionalPart<LocalStat>(document, node, LocalStat::TYPENAME);
  std::unique_ptr<UniPath> path = ReadOptionalPart<UniPath>(document, node, UniPath::TYPENAME);
  std::unique_ptr<DirMetadata> dirRecord;
  std::unique_ptr<ItemMetadata> itemRecord;
  const int metadata = FindOptionalChild(document, node, XmlFileTags::METADATA);
  if (metadata >= 0) {
    // A kind other than folder or file means no record.
    const char* kind = document.GetAttribute(metadata, XmlFileTags::STAT);
    if (StrUtils::Equals(kind, XmlFileTags::FOLDER)) {
      dirRecord = ReadOptionalPart<DirMetadata>(document, metadata, DirMetadata::TYPENAME);
    } else if (StrUtils::Equals(kind, XmlFileTags::FILE)) {
      itemRecord = ReadOptionalPart<ItemMetadata>(document, metadata, ItemMetadata::TYPENAME);
    }
  }
  std::unique_ptr<ItemProperties> properties = ReadOptionalProperties(document, node);
  std::unique_ptr<Utilities::AtomNavigatorWrite> navigator =
      ReadRequiredPart<Utilities::AtomNavigatorWrite>(document, node,
                                                      Utilities::AtomNavigator::TYPENAME);
  MetadataProvider* provider = new MetadataProviderImpl(
      stat.get(), path.get(), dirRecord.get(), itemRecord.get(), properties.get(), navigator.get());
  stat.release();
  path.release();
  dirRecord.release();
  itemRecord.release();
  properties.release();
  navigator.release();
  return provider;
}

int MetadataProvider::Equals(const VmObject& a, const VmObject& b, int, int) {
  const auto* first = dynamic_cast<const MetadataProviderImpl*>(&a);
  const auto* second = dynamic_cast<const MetadataProviderImpl*>(&b);
  if (first == nullptr || second == nullptr) return 0;
  // In this order; the first difference decides. The elements are read on first use.
  if (!SameObject(first->GetElement(), second->GetElement())) return 0;
  if (!SameHeldPart(first->GetRawDirMetadata(), second->GetRawDirMetadata())) return 0;
  if (!SameHeldPart(first->GetRawItemMetadata(), second->GetRawItemMetadata())) return 0;
  if (!SameHeldProperties(first->GetRawItemProperties(), second->GetRawItemProperties())) {
    return 0;
  }
  if (!SameHeldPart(first->GetRawLocalStat(), second->GetRawLocalStat())) return 0;
  if (!SameObject(first->GetLocation(), second->GetLocation())) return 0;
  if (!SameObject(first->GetRootAtom(), second->GetRootAtom())) return 0;
  return SameObject(first->GetUniPath(), second->GetUniPath()) ? 1 : 0;
}

}  // namespace Providers
}  // namespace Velmontari
