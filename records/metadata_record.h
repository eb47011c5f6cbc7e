// The two faces every record shows. MetadataRecord is the reading interface (a VmObject: it
// names its type, writes itself into documents and has a text form through its session);
// MetadataWrite is the writing interface. Both hold no data: one implementation object per
// record (DirMetadataImpl, ItemMetadataImpl, WorkAreaMetadataImpl) carries both faces over
// the one property bag of its MetadataBase part.
#ifndef VELMONTARI_RECORDS_METADATA_RECORD_H
#define VELMONTARI_RECORDS_METADATA_RECORD_H

#include "velmontari/metadata_export.h"
#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/vm_object.h"

namespace Velmontari {
namespace Metadata {

class VM_METADATA_API MetadataRecord : public Utilities::VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::Metadata::MetadataRecord"

  MetadataRecord() = default;
  MetadataRecord(const MetadataRecord&) {}
  MetadataRecord& operator=(const MetadataRecord&) { return *this; }
  ~MetadataRecord() override;

  // A new iterator over every key of the record, standard keys and "version" included; the
  // caller deletes it.
  virtual Utilities::ConstIterator<char*>* GetCustomKeys() const = 0;
  // The value of any key, or null when absent; owned by the record.
  virtual const char* GetCustomValue(const char* key) const = 0;
  // The value of "version"; null once it has been removed.
  virtual const char* GetVersion() const = 0;
};

class VM_METADATA_API MetadataWrite {
 public:
  MetadataWrite() = default;
  MetadataWrite(const MetadataWrite&) {}
  MetadataWrite& operator=(const MetadataWrite&) { return *this; }
  virtual ~MetadataWrite();

  // Empties the record completely, "version" included.
  virtual void RemoveAllCustom() = 0;
  // Removes any key, standard ones included.
  virtual void RemoveCustom(const char* key) = 0;
  // Sets any key, standard ones included; key and value are copied.
  virtual void SetCustomValue(const char* key, const char* value) = 0;
  virtual void SetVersion(const char* version) = 0;
};

}  // namespace Metadata
}  // namespace Velmontari

// The statics every record kind's reading interface offers, declared in its class:
// - FromString: a null or empty text gives a new session-less record holding only "version" =
//   "8.5", owned by the caller; any other text raises UnsupportedException with the kind's code;
// - FromDocument: a new session-less record with the properties of the element node;
// - Equals: the one record comparer, the same for every kind (MetadataBase::EqualsRecords).
#define VM_DECLARE_RECORD_READERS()                                       \
  static ::Velmontari::Utilities::VmObject* FromString(const char* text); \
  static ::Velmontari::Utilities::VmObject* FromDocument(                 \
      ::Velmontari::Utilities::VmDocument& document, int node);           \
  static int Equals(const ::Velmontari::Utilities::VmObject& a,           \
                    const ::Velmontari::Utilities::VmObject& b, int flags1, int flags2)

// Their definitions for the reading interface Read implemented by Impl, FromString refusing
// text with refusal. Impl names Read a friend, which may build session-less records.
#define VM_DEFINE_RECORD_READERS(Read, Impl, refusal)                                    \
  ::Velmontari::Utilities::VmObject* Read::FromString(const char* text) {                \
    return Impl::FromText(text, refusal, new Impl());                                    \
  }                                                                                      \
  ::Velmontari::Utilities::VmObject* Read::FromDocument(                                 \
      ::Velmontari::Utilities::VmDocument& document, int node) {                         \
    return Impl::FromElement(document, node, new Impl());                                \
  }                                                                                      \
  int Read::Equals(const ::Velmontari::Utilities::VmObject& a,                           \
                   const ::Velmontari::Utilities::VmObject& b, int flags1, int flags2) { \
    return ::Velmontari::Metadata::MetadataBase::EqualsRecords(a, b, flags1, flags2);    \
  }

#endif
