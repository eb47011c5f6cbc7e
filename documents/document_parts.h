// The steps the providers' document forms share. Writing: an index element for a location, the
// item properties under a properties element, and the records of a location map each under its
// index. Reading (a document comes from outside, so every step checks what it finds): a part
// read through the object dispatcher from the child named by its type name, required (the
// document's UnavailableException when absent) or optional (absent: none); an index element's
// location, which must be a decimal location of the view, named once; and the records of a
// location map read back into owners that delete them unless a provider takes them. Comparing:
// two objects through the double dispatcher, two parts a provider may or may not hold, and two
// list or folder-tree providers location by location.
#ifndef VELMONTARI_DOCUMENTS_DOCUMENT_PARTS_H
#define VELMONTARI_DOCUMENTS_DOCUMENT_PARTS_H

#include <map>
#include <memory>
#include <string>

#include "velmontari/errors/message_codes.h"
#include "velmontari/platform/filesystem/item_properties.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/platform/utilities/vm_object.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"

namespace Velmontari {
namespace Providers {
namespace DocumentParts {

// node's first child named name, or -1 when it has none.
int FindOptionalChild(const Utilities::VmDocument& document, int node, const char* name);

// element read through the object dispatcher, which must give back a Part: anything else
// raises InvalidArgumentException "QRXMDT6901303E" (and is deleted).
template <class Part>
std::unique_ptr<Part> ReadAs(Utilities::VmDocument& document, int element) {
  std::unique_ptr<Utilities::VmObject> object(
      Utilities::VmDisp::Get().FromDocument(document, element));
  Part* part = dynamic_cast<Part*>(object.get());
  if (part == nullptr) {
    throw Utilities::InvalidArgumentException(
        Metadata::MessageCodes::DOCUMENT_BAD_PART,
        std::string("the element ") + document.GetName(element) + " gave another kind of object");
  }
  object.release();
  return std::unique_ptr<Part>(part);
}

// The child of node named typeName, read as a Part; UnavailableException of the document when
// node has no such child.
template <class Part>
std::unique_ptr<Part> ReadRequiredPart(Utilities::VmDocument& document, int node,
                                       const char* typeName) {
  return ReadAs<Part>(document, document.FindChild(node, typeName));
}

// The same, null when node has no such child. Only the absence of the child means no part: a
// child that is there and cannot be read fails the reader.
template <class Part>
std::unique_ptr<Part> ReadOptionalPart(Utilities::VmDocument& document, int node,
                                       const char* typeName) {
  const int child = FindOptionalChild(document, node, typeName);
  if (child < 0) return nullptr;
  return ReadAs<Part>(document, child);
}

// Item properties from what they wrote under a properties child of node; null when node has no
// such child.
std::unique_ptr<ItemProperties> ReadOptionalProperties(Utilities::VmDocument& document, int node);

// The location an index element names: its value attribute, a decimal number that is a
// location of view. A missing or malformed value, a location view does not have, or one that
// taken already holds, raises InvalidArgumentException "QRXMDT6901302E".
template <class Taken>
int ReadIndex(const Utilities::VmDocument& document, int index, const Utilities::Navigator& view,
              const Taken& taken);
int ReadLocation(const Utilities::VmDocument& document, int index,
                 const Utilities::Navigator& view);
[[noreturn]] void RefuseIndex(const char* value, const char* why);

template <class Taken>
int ReadIndex(const Utilities::VmDocument& document, int index, const Utilities::Navigator& view,
              const Taken& taken) {
  const int location = ReadLocation(document, index, view);
  if (taken.count(location) != 0) {
    RefuseIndex(document.GetAttribute(index, Utilities::XmlUtilTags::VALUE), "is named twice");
  }
  return location;
}

// Parts read from a document, held until a provider takes them over; whatever a failed
// reader holds is deleted with its owners.
template <class Record>
using RecordOwners = std::map<int, std::unique_ptr<Record>>;
using PropertiesOwners = std::map<int, std::unique_ptr<ItemProperties>>;

// Every index child of parent: its location, its record (a required child named typeName) and,
// when properties is given, its optional item properties.
template <class Record>
void ReadRecordEntries(Utilities::VmDocument& document, int parent,
                       const Utilities::Navigator& view, const char* typeName,
                       RecordOwners<Record>& records, PropertiesOwners* properties) {
  std::unique_ptr<Utilities::ConstIterator<int>> indexes(
      document.FindChildren(parent, Utilities::XmlUtilTags::INDEX));
  while (indexes->HasNext()) {
    const int index = indexes->Next();
    const int location = ReadIndex(document, index, view, records);
    std::unique_ptr<Record> record = ReadRequiredPart<Record>(document, index, typeName);
    records[location] = std::move(record);
    if (properties == nullptr) continue;
    std::unique_ptr<ItemProperties> found = ReadOptionalProperties(document, index);
    if (found != nullptr) (*properties)[location] = std::move(found);
  }
}

// The file child of node, which must be there: the item record of each of its index children
// and, when there are any, their item properties.
void ReadItemEntries(Utilities::VmDocument& document, int node, const Utilities::Navigator& view,
                     RecordOwners<Metadata::ItemMetadata>& records, PropertiesOwners& properties);

// A map the provider takes over, of the owners' pointers; the owners keep owning until
// Release.
template <class Value>
std::unique_ptr<std::map<int, Value*>> Pointers(
    const std::map<int, std::unique_ptr<Value>>& owners) {
  std::unique_ptr<std::map<int, Value*>> map(new std::map<int, Value*>());
  for (const auto& entry : owners) map->emplace_hint(map->end(), entry.first, entry.second.get());
  return map;
}

// The owners give their parts up once a provider holds them.
template <class Value>
void Release(std::map<int, std::unique_ptr<Value>>& owners) {
  for (auto& entry : owners) entry.second.release();
}

// Adds under parent an index element whose value is location in decimal; returns it.
int AddIndex(Utilities::VmDocumentWrite& document, int parent, int location);

// Adds under parent a properties element holding what properties write of themselves.
void AddProperties(Utilities::VmDocumentWrite& document, int parent,
                   const ItemProperties& properties);

// For every location of records with a record, in ascending order, an index element under
// parent holding the record's element and, when properties has a non-null entry for the
// location, its item properties.
template <class Record>
void AddRecordEntries(Utilities::VmDocumentWrite& document, int parent,
                      const std::map<int, Record*>& records,
                      const std::map<int, ItemProperties*>* properties) {
  for (const auto& entry : records) {
    if (entry.second == nullptr) continue;
    const int index = AddIndex(document, parent, entry.first);
    entry.second->AddToDocument(document, index);
    if (properties == nullptr) continue;
    auto found = properties->find(entry.first);
    if (found != properties->end() && found->second != nullptr) {
      AddProperties(document, index, *found->second);
    }
  }
}

// Adds under node the file element of the item records and their item properties.
void AddItemEntries(Utilities::VmDocumentWrite& document, int node,
                    const std::map<int, Metadata::ItemMetadata*>& records,
                    const std::map<int, ItemProperties*>& properties);

// Equal through the double dispatcher, with 0 and 0.
bool SameObject(const Utilities::VmObject& a, const Utilities::VmObject& b);
// Two parts as a provider holds them: both absent is equal, one absent is different, else
// they are compared through the dispatcher (item properties with their own comparer).
bool SameHeldPart(const Utilities::VmObject* a, const Utilities::VmObject* b);
bool SameHeldProperties(const ItemProperties* a, const ItemProperties* b);

// What a list or folder-tree provider holds for a location, through its accessors: whether the
// location is a folder and its directory record (both null for a list, which has no folders),
// its item record and item properties, and its local stat.
template <class Impl>
struct HeldParts {
  bool (Impl::*isFolder)(int) const;
  const Metadata::DirMetadata* (Impl::*dirRecord)(int) const;
  const Metadata::ItemMetadata* (Impl::*itemRecord)(int) const;
  const ItemProperties* (Impl::*itemProperties)(int) const;
  const FileSystem::LocalStat* (Impl::*stat)(int) const;
};

// The comparer of two list or two folder-tree providers: 0 unless both are Impl. Their
// navigators (root) through the dispatcher; then, for each location of a's navigator in its
// order: the elements; for a folder the directory records held, otherwise the item records and
// then the item properties held; the local stats held; the locations; the paths. The first
// difference answers 0; exceptions of the providers pass.
template <class Impl, class View>
int SameViews(const Utilities::VmObject& a, const Utilities::VmObject& b,
              View& (Impl::*root)() const, const HeldParts<Impl>& held) {
  const Impl* first = dynamic_cast<const Impl*>(&a);
  const Impl* second = dynamic_cast<const Impl*>(&b);
  if (first == nullptr || second == nullptr) return 0;
  const View& navigator = (first->*root)();
  if (!SameObject(navigator, (second->*root)())) return 0;
  auto same = [first, second](auto part, int location) {
    return SameHeldPart((first->*part)(location), (second->*part)(location));
  };
  std::unique_ptr<Utilities::ConstIterator<int>> locations(navigator.GetIterator(0));
  while (locations->HasNext()) {
    const int location = locations->Next();
    if (!SameObject(first->GetElement(location), second->GetElement(location))) return 0;
    if (held.isFolder != nullptr && (first->*held.isFolder)(location)) {
      if (!same(held.dirRecord, location)) return 0;
    } else if (!same(held.itemRecord, location) ||
               !SameHeldProperties((first->*held.itemProperties)(location),
                                   (second->*held.itemProperties)(location))) {
      return 0;
    }
    if (!same(held.stat, location) ||
        !SameObject(first->GetLocation(location), second->GetLocation(location)) ||
        !SameObject(first->GetUniPath(location), second->GetUniPath(location))) {
      return 0;
    }
  }
  return 1;
}

}  // namespace DocumentParts
}  // namespace Providers
}  // namespace Velmontari

#endif
