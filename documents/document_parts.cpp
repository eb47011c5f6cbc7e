/*
 * Reads and writes the parts that documents of items have in common: optional properties, file
 * entries and the index values that name locations of a view. Reading and writing mirror each
 * other through the same tag names, so a tag changed on one side must change on the other. Bad
 * index values end in an exception, while absent properties are a normal null. The comparisons at
 * the end treat two absent parts as equal.
 */
#include "velmontari/documents/document_parts.h"

#include <charconv>
#include <cstring>

#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/xml_file_tags.h"
#include "velmontari/platform/utilities/str_utils.h"

namespace Velmontari {
namespace Providers {
namespace DocumentParts {

using Utilities::VmDocument;
using Utilities::XmlUtilTags;

// Takes the first match and ignores later ones; -1 stands for no match, which
// ReadOptionalProperties turns into null.
int FindOptionalChild(const VmDocument& document, int node, const char* name) {
  std::unique_ptr<Utilities::ConstIterator<int>> children(document.FindChildren(node, name));
  return children->HasNext() ? children->Next() : -1;
}

std::unique_ptr<ItemProperties> ReadOptionalProperties(VmDocument& document, int node) {
  const int child = FindOptionalChild(document, node, XmlUtilTags::PROPERTIES);
  if (child < 0) return nullptr;
  return std::unique_ptr<ItemProperties>(ItemProperties::FromDocument(document, child));
}

// Never returns, and ReadLocation relies on that: after a null value is refused, strlen may run on
// it. A null value is shown as "(none)", since a std::string cannot be built from null.
void RefuseIndex(const char* value, const char* why) {
  throw Utilities::InvalidArgumentException(
      Metadata::MessageCodes::DOCUMENT_BAD_INDEX,
      std::string("the index \"") + (value != nullptr ? value : "(none)") + "\" " + why);
}

int ReadLocation(const VmDocument& document, int index, const Utilities::Navigator& view) {
  const char* value = document.GetAttribute(index, XmlUtilTags::VALUE);
  if (value == nullptr) RefuseIndex(value, "has no value");
  // The whole text, digits with an optional minus sign, in the range of a location.
  const char* end = value + std::strlen(value);
  int location = 0;
  const std::from_chars_result read = std::from_chars(value, end, location);
  // from_chars skips no blanks and takes no plus sign, so " 5" and "+5" fail, as do an empty text
  // and a number too large for int. "12x" parses as 12 but stops before the end, and is refused by
  // the second test.
  if (read.ec != std::errc() || read.ptr != end) RefuseIndex(value, "is not a location");
  if (!view.Contains(location)) RefuseIndex(value, "names no location of the view");
  return location;
}

void ReadItemEntries(VmDocument& document, int node, const Utilities::Navigator& view,
                     RecordOwners<Metadata::ItemMetadata>& records, PropertiesOwners& properties) {
  ReadRecordEntries(document, document.FindChild(node, FileSystem::XmlFileTags::FILE), view,
                    Metadata::ItemMetadata::TYPENAME, records, &properties);
}

// The enclosing element is added before the entries, so it is present even when both maps are
// empty.
void AddItemEntries(Utilities::VmDocumentWrite& document, int node,
                    const std::map<int, Metadata::ItemMetadata*>& records,
                    const std::map<int, ItemProperties*>& properties) {
  AddRecordEntries(document, document.AddElement(node, FileSystem::XmlFileTags::FILE, nullptr),
                   records, &properties);
}

int AddIndex(Utilities::VmDocumentWrite& document, int parent, int location) {
  const int index = document.AddElement(parent, XmlUtilTags::INDEX, nullptr);
  // The holder keeps the number's text until the attribute is set and releases it on return or on
  // an exception.
  Metadata::ScopedText value(Utilities::StrUtils::ToString(location));
  document.SetAttribute(index, XmlUtilTags::VALUE, value.Get());
  return index;
}

void AddProperties(Utilities::VmDocumentWrite& document, int parent,
                   const ItemProperties& properties) {
  properties.PopulateDocument(document,
                              document.AddElement(parent, XmlUtilTags::PROPERTIES, nullptr));
}

bool SameObject(const Utilities::VmObject& a, const Utilities::VmObject& b) {
  return Utilities::VmDisp::GetDouble().Equals(a, b, 0, 0) != 0;
}

bool SameHeldPart(const Utilities::VmObject* a, const Utilities::VmObject* b) {
  // With one side null this gives false, with both null true; past this line both can be
  // dereferenced.
  if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
  return SameObject(*a, *b);
}

bool SameHeldProperties(const ItemProperties* a, const ItemProperties* b) {
  if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
  return ItemProperties::Equals(*a, *b, 0, 0) != 0;
}

}  // namespace DocumentParts
}  // namespace Providers
}  // namespace Velmontari
