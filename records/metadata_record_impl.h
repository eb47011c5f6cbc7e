// MetadataRecordImpl<Read, Write> carries what every record implementation shares: the reading
// interface Read and the writing interface Write over the one bag of its MetadataBase part, in
// this order of parts: bag, reading part, writing part. DirMetadataImpl, ItemMetadataImpl and
// WorkAreaMetadataImpl derive from it and add their typed properties, each a text under a fixed
// key. Only the session and the text and document readers construct records; callers may copy
// one (the copy is unknown to the session) and delete it through any of its parts.
#ifndef VELMONTARI_RECORDS_METADATA_RECORD_IMPL_H
#define VELMONTARI_RECORDS_METADATA_RECORD_IMPL_H

#include <memory>

#include "velmontari/records/metadata_base.h"

namespace Velmontari {
namespace Utilities {
class VmDocument;
class VmDocumentWrite;
}  // namespace Utilities
namespace Metadata {

template <class Read, class Write>
class MetadataRecordImpl : public MetadataBase, public Read, public Write {
 public:
  // MetadataRecord: every key, any key's value and "version", read from the bag.
  Utilities::ConstIterator<char*>* GetCustomKeys() const override { return GetKeys(); }
  const char* GetCustomValue(const char* key) const override { return GetValue(key); }
  const char* GetVersion() const override { return BaseGetVersion(); }
  // The property string of this record from its session; UninitializedException
  // "QRXMDT6900463E" without a session, InvalidArgumentException "QRXINC6900112E" when the
  // session does not know this object (a copy).
  char* AsString() const override { return SessionText(static_cast<const Read&>(*this)); }
  const char* GetTypeName() const override { return Read::TYPENAME; }
  // The record's bag, as the bag itself writes it.
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override {
    MetadataBase::PopulateDocument(document, node);
  }

  // MetadataWrite: any key, "version" included, changed in the bag.
  void RemoveAllCustom() override { RemoveAll(); }
  void RemoveCustom(const char* key) override { Remove(key); }
  void SetCustomValue(const char* key, const char* value) override { SetValue(key, value); }
  void SetVersion(const char* version) override { BaseSetVersion(version); }

 protected:
  MetadataRecordImpl() = default;  // no session
  explicit MetadataRecordImpl(const MetadataSession* session) : MetadataBase(session) {}
  MetadataRecordImpl(const MetadataSession* session, Unfilled unfilled)
      : MetadataBase(session, unfilled) {}
  MetadataRecordImpl(const MetadataRecordImpl& other)
      : MetadataBase(other), Read(other), Write(other) {}
  MetadataRecordImpl& operator=(const MetadataRecordImpl& other) {
    MetadataBase::operator=(other);
    return *this;
  }

  // The readers behind the faces' static FromString and FromDocument; record is a new,
  // session-less record, which they take over.
  // FromString: a null or empty text gives record (holding only "version"), owned by the
  // caller; any other text raises UnsupportedException refusal, and record goes.
  static Utilities::VmObject* FromText(const char* text, const char* refusal,
                                       MetadataRecordImpl* record) {
    std::unique_ptr<MetadataRecordImpl> owned(record);
    RefuseText(text, refusal);
    return static_cast<Read*>(owned.release());
  }
  // FromDocument: the properties of the element node, read into record.
  static Utilities::VmObject* FromElement(Utilities::VmDocument& document, int node,
                                          MetadataRecordImpl* record) {
    std::unique_ptr<MetadataRecordImpl> owned(record);
    ReadElement(document, node, *owned);
    return static_cast<Read*>(owned.release());
  }
};

}  // namespace Metadata
}  // namespace Velmontari

#endif
